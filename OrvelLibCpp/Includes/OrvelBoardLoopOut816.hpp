/**
 * @file OrvelBoardLoopOut816.hpp
 * OrvelBoardLoopOut816: the family of the current-loop output boards, 8 or 16 outputs on
 * one or two DAC80508 converters (the Lo converter on the first chip select, the Hi
 * converter on the second), with the chip-select decoding and one calibration entry per
 * output held by the board's management microcontroller on I2C.
 *
 * A value in engineering units becomes a DAC code through its output's calibration entry
 * (code = zero + value x span; the boards leave the factory with entries in milliamps).
 * The converters take codes of 0 to 65535 only: a code beyond them, or a value that would
 * give one, is refused before anything is sent (OrvelDacCodes.hpp).
 * Every bus access is a call of the board driver (OrvelLoopOut816.h); the object owns
 * the driver record and the two SPI channels. The family is only a base: OrvelBoardLoopOut8
 * and OrvelBoardLoopOut16 fix the number of outputs and make public the Initialise and
 * SetCeDecode of their shape.
 */
#ifndef ORVEL_BOARD_LOOP_OUT_816_HPP
#define ORVEL_BOARD_LOOP_OUT_816_HPP

#include "OrvelBoardAioGeneric.hpp"
#include "OrvelConverterChannels.hpp"
#include "OrvelDacCodes.hpp"
#include "OrvelDataTypes.h"
#include "OrvelLoopOut816.h"
#include "OrvelSpiInterface.hpp"

#include <algorithm>
#include <cerrno>

/** The current-loop output boards LOOP-OUT8 and LOOP-OUT16. */
class OrvelBoardLoopOut816 : public OrvelBoardAioGeneric
{
  public:
    /** Not copied: the object owns descriptors. */
    OrvelBoardLoopOut816(const OrvelBoardLoopOut816&) = delete;
    /** Not assigned: the object owns descriptors. */
    OrvelBoardLoopOut816& operator=(const OrvelBoardLoopOut816&) = delete;

    /** Closes the Lo channel, then the Hi channel (both always); the converters keep driving
     * their outputs.
     * @return Lo's error if it had one, else Hi's result */
    int_t Close() override { return orvelCloseConverters(mSpiControlLo, mSpiControlHi); }

    /** Loads a DAC code into one output.
     * @param outputId the output, from 0
     * @param value the code, 0 to 65535
     * @return 0; 22 (EINVAL) for an output the board does not have or another code (nothing
     *         sent); 5 (EIO) before Initialise; otherwise the converter's error */
    int_t SetValue(uint8_t outputId, int32_t value) override
    {
        if (outputId >= mMaxOutputs)
        {
            return EINVAL;
        }
        const int_t result = orvelCheckDacCodes(&value, 1);
        if (result != 0)
        {
            return result;
        }
        return OrvelLoopOut816SetValue(&mBoardControl, outputId, static_cast<uint32_t>(value));
    }

    /** Sets one output to a value in engineering units through its calibration entry.
     * @param outputId the output, from 0
     * @param value the value (milliamps with the factory calibration)
     * @return as SetValue(uint8_t, int32_t); 22 (EINVAL) also for a value whose code lies
     *         beyond the converter's 0 to 65535 or is not a number (nothing sent) */
    int_t SetValue(uint8_t outputId, double_t value) override
    {
        if (outputId >= mMaxOutputs)
        {
            return EINVAL;
        }
        int32_t code = 0;
        const int_t result =
            orvelDacCodesOf(&value, &mBoardControl.calibrations.calibration[outputId], 1, &code);
        return result != 0 ? result : SetValue(outputId, code);
    }

    /** Loads the codes of every output; no more entries are read than the board has outputs.
     * @param pValues the codes, 0 to 65535, pValues[n] for output n
     * @return 0; 22 (EINVAL) when a code lies outside 0 to 65535 (nothing sent); 5 (EIO) before
     *         Initialise; otherwise the converter's first error */
    int_t SetValues(int32_t* pValues) override
    {
        const int_t result = orvelCheckDacCodes(pValues, mMaxOutputs);
        if (result != 0)
        {
            return result;
        }
        uint32_t codes[kMaxOutputs] = {};
        std::transform(pValues, pValues + mMaxOutputs, codes,
                       [](int32_t value) { return static_cast<uint32_t>(value); });
        return OrvelLoopOut816SetValues(&mBoardControl, codes);
    }

    /** Sets every output to a value in engineering units.
     * @param pValues the values, pValues[n] for output n
     * @return as SetValues(int32_t*); 22 (EINVAL) also when a value's code lies beyond the
     *         converter's or is not a number (nothing sent) */
    int_t SetValues(double_t* pValues) override
    {
        int32_t codes[kMaxOutputs] = {};
        const int_t result =
            orvelDacCodesOf(pValues, mBoardControl.calibrations.calibration, mMaxOutputs, codes);
        return result != 0 ? result : SetValues(codes);
    }

    /** The DAC code of a value on one output through its calibration entry, saturated to the
     * converter's codes (a value beyond full scale gives 65535); SetValue refuses such a
     * value instead.
     * @param outputId the output, from 0
     * @param engValue the value in engineering units
     * @return the code, 0 to 65535; 0 when it cannot be converted (an output the board does not
     *         have, or a board that was not constructed) */
    uint32_t EngToDac(uint8_t outputId, double_t engValue)
    {
        uint32_t code = 0;
        if (outputId >= mMaxOutputs ||
            OrvelLoopOut816EngToDac(&mBoardControl, outputId, static_cast<float_t>(engValue),
                                    &code) != 0)
        {
            return 0;
        }
        return code;
    }

  protected:
    /** Checks the board and reads its calibration entries; the first failure is kept as the
     * construct result.
     * @param i2cChannel the board's I2C adapter, 0 to 5
     * @param i2cAddress the board's address
     * @param maxOutputs 8 or 16
     * @param busId the SPI bus both converters share
     * @param usecsDelay the delay after each SPI transfer, in microseconds */
    OrvelBoardLoopOut816(uint_t i2cChannel, uint_t i2cAddress, uint_t maxOutputs, uint8_t busId,
                         uint16_t usecsDelay)
        : OrvelBoardAioGeneric(),
          mMaxOutputs(std::min(maxOutputs, uint_t{kMaxOutputs})), mBoardControl{},
          mSpiControlLo(busId, usecsDelay), mSpiControlHi(busId, usecsDelay)
    {
        SetMaxCalibs(mMaxOutputs);
        SetCalibrationsPtr(&mBoardControl.calibrations);
        mConstructResult =
            OrvelLoopOut816Construct(&mBoardControl, i2cChannel, static_cast<uint16_t>(i2cAddress));
        const int_t result = GetCalibrations();
        if (mConstructResult == 0)
        {
            mConstructResult = result;
        }
    }

    /** Closes both channels; the converters keep driving their outputs. The channels are
     * released after the driver record, Hi first. */
    virtual ~OrvelBoardLoopOut816()
    {
        Close();
        OrvelLoopOut816Destroy(&mBoardControl);
    }

    /** Opens the Lo converter and sets it up; a failed set-up closes the channel again.
     * @param channel the converter's chip-select channel
     * @param speedHz the clock rate in Hz
     * @return 0, or the error of the open or the set-up */
    int_t Initialise(uint8_t channel, uint32_t speedHz) override
    {
        return orvelOpenConverter(
            mSpiControlLo, channel, speedHz,
            [this] {
                return OrvelLoopOut816Initialise(&mBoardControl, mSpiControlLo.GetControl(),
                                                 nullptr);
            },
            [this] { return Close(); });
    }

    /** Opens the Lo and Hi converters and sets both up; a failure after the first open closes
     * both channels again.
     * @param channel0 the Lo converter's chip-select channel
     * @param channel1 the Hi converter's
     * @param speedHz the clock rate in Hz
     * @return 0, or the error of an open or the set-up */
    int_t Initialise(uint8_t channel0, uint8_t channel1, uint32_t speedHz) override
    {
        return orvelOpenConverters(
            mSpiControlLo, channel0, mSpiControlHi, channel1, speedHz,
            [this] {
                return OrvelLoopOut816Initialise(&mBoardControl, mSpiControlLo.GetControl(),
                                                 mSpiControlHi.GetControl());
            },
            [this] { return Close(); });
    }

    /** Sets the chip-select decoding of the one converter (CE0).
     * @param usedMask the decode entries in use
     * @param polMask the decode polarity
     * @param pAdrIds the four sub-address identifiers
     * @return 0, or the driver's error (see OrvelLoopOut816.h) */
    int_t SetCeDecode(uint8_t usedMask, uint8_t polMask, uint8_t* pAdrIds)
    {
        return OrvelLoopOut816SetCeDecode8(&mBoardControl, usedMask, polMask, pAdrIds);
    }

    /** Sets the chip-select decoding of the Lo (CE0) and Hi (CE1) converters.
     * @param usedLoMask the decode entries Lo uses
     * @param polLoMask Lo's decode polarity
     * @param usedHiMask the decode entries Hi uses
     * @param polHiMask Hi's decode polarity
     * @param pAdrIds the four sub-address identifiers
     * @return 0, or the driver's error (see OrvelLoopOut816.h) */
    int_t SetCeDecode(uint8_t usedLoMask, uint8_t polLoMask, uint8_t usedHiMask, uint8_t polHiMask,
                      uint8_t* pAdrIds)
    {
        return OrvelLoopOut816SetCeDecode16(&mBoardControl, usedLoMask, polLoMask, usedHiMask,
                                            polHiMask, pAdrIds);
    }

    int_t defaultCalibration(uint8_t calibNumber) override
    {
        return OrvelLoopOut816DefaultCalibration(&mBoardControl, calibNumber);
    }

    int_t defaultCalibrations() override
    {
        return OrvelLoopOut816DefaultCalibrations(&mBoardControl);
    }

    int_t getCalibrations() override { return OrvelLoopOut816GetCalibrations(&mBoardControl); }

    int_t setCalibration(uint8_t calibNumber, float_t zeroValue, float_t spanValue) override
    {
        return OrvelLoopOut816SetCalibration(&mBoardControl, calibNumber, zeroValue, spanValue);
    }

  private:
    static constexpr uint8_t kMaxOutputs = 16u; /* two converters of eight */

    uint_t mMaxOutputs;
    OrvelLoopOut816Ctrl_t mBoardControl;
    OrvelSpiInterface mSpiControlLo;
    OrvelSpiInterface mSpiControlHi;
};

#endif /* ORVEL_BOARD_LOOP_OUT_816_HPP */
