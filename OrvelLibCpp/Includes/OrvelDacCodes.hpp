/**
 * @file OrvelDacCodes.hpp
 * The output codes of the board objects with 16-bit DACs (AIN8-AOUT2, LOOP-OUT8 and
 * LOOP-OUT16). A DAC's load frame carries 16 bits of code, so that a code beyond them
 * would set some other level (its low 16 bits): the objects refuse such a code, and a
 * value in engineering units that would give one, with 22 (EINVAL) before anything is
 * sent.
 */
#ifndef ORVEL_DAC_CODES_HPP
#define ORVEL_DAC_CODES_HPP

#include "OrvelAnalogueIo.h"
#include "OrvelDataTypes.h"

#include <cerrno>

/** Checks codes given for the outputs.
 * @param pCodes the codes
 * @param count how many
 * @return 0 when every code lies in 0 to OVANL_DAC_CODE_MAX, else 22 (EINVAL) */
inline int_t orvelCheckDacCodes(const int32_t* pCodes, uint_t count)
{
    for (uint_t output = 0; output < count; ++output)
    {
        if (pCodes[output] < 0 || static_cast<uint32_t>(pCodes[output]) > OVANL_DAC_CODE_MAX)
        {
            return EINVAL;
        }
    }
    return 0;
}

/** The codes of values in engineering units, each through its output's calibration entry
 * (OrvelAnlIoEngToDac16()).
 * @param pValues the values
 * @param pEntries the calibration entries, pEntries[n] for pValues[n]
 * @param count how many
 * @param pCodes receives the codes; complete only when every value has one
 * @return 0, or 22 (EINVAL) when a value's code lies beyond the DAC's or is not a number */
inline int_t orvelDacCodesOf(const double_t* pValues, const OrvelAnlCalib_t* pEntries, uint_t count,
                             int32_t* pCodes)
{
    for (uint_t output = 0; output < count; ++output)
    {
        uint16_t code = 0;
        const int_t result = OrvelAnlIoEngToDac16(pValues[output], &pEntries[output], &code);
        if (result != 0)
        {
            return result;
        }
        pCodes[output] = code;
    }
    return 0;
}

#endif /* ORVEL_DAC_CODES_HPP */
