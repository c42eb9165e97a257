/*
 * DAC80508 driver.
 *
 * A write frame is the register address with the read bit (7) clear, then the data word.
 * The chip powers up (and soft-resets) with every output asynchronous: a write to a DAC
 * register drives its output at the end of the frame, so no load trigger is ever sent.
 */
#include "OrvelDac80508.h"

#include "OrvelInternal.h"

#include <errno.h>

#define ORVEL_DAC80508_FRAME 3u

/* TRIGGER: 1010 in bits 3..0 resets the chip to its power-on state. */
#define ORVEL_DAC80508_SOFT_RESET 0x000Au
/* CONFIG: nothing powered down, internal reference on, SDO push-pull, no CRC. */
#define ORVEL_DAC80508_CONFIG_WORKING 0x0000u
/* GAIN: reference not divided, every buffer at gain 1; the part that resets to mid-scale
 * starts at gain 2, so the gain is always written. */
#define ORVEL_DAC80508_GAIN_WORKING 0x0000u

int_t OrvelDac80508WriteRegister(const OrvelSpiCtrl_t* pCtrl, uint_t reg, uint32_t value)
{
    /* Beyond 15 the address byte would carry the read bit or reserved bits: the frame
     * would be a read command or ignored, not the write asked for. */
    if (reg > ORVEL_DAC80508_REG_MAX)
    {
        return EINVAL;
    }
    if (pCtrl == NULL || pCtrl->constructedFlg != 1 || pCtrl->handle < 0)
    {
        return EIO;
    }
    uint8_t frame[ORVEL_DAC80508_FRAME] = {(uint8_t)reg};
    orvelPutBe16(&frame[1], (uint16_t)(value & 0xFFFFu));
    return orvelTransferResult(OrvelSpiWriteRead(pCtrl, frame, frame, sizeof frame), sizeof frame);
}

int_t OrvelDac80508Initialise(OrvelSpiCtrl_t* pCtrl)
{
    int_t result =
        OrvelDac80508WriteRegister(pCtrl, ORVEL_DAC80508_REG_TRIGGER, ORVEL_DAC80508_SOFT_RESET);
    if (result == 0)
    {
        result = OrvelDac80508WriteRegister(pCtrl, ORVEL_DAC80508_REG_CONFIG,
                                            ORVEL_DAC80508_CONFIG_WORKING);
    }
    if (result == 0)
    {
        result =
            OrvelDac80508WriteRegister(pCtrl, ORVEL_DAC80508_REG_GAIN, ORVEL_DAC80508_GAIN_WORKING);
    }
    return result;
}

int_t OrvelDac80508WriteValue(OrvelSpiCtrl_t* pCtrl, uint_t dacId, uint32_t value)
{
    if (dacId >= ORVEL_DAC80508_OUTPUTS)
    {
        return EINVAL;
    }
    return OrvelDac80508WriteRegister(pCtrl, ORVEL_DAC80508_REG_DAC0 + dacId, value);
}

int_t OrvelDac80508WriteValues(OrvelSpiCtrl_t* pCtrl, uint32_t* pValues)
{
    for (uint_t dacId = 0; dacId < ORVEL_DAC80508_OUTPUTS; ++dacId)
    {
        const int_t result = OrvelDac80508WriteValue(pCtrl, dacId, pValues[dacId]);
        if (result != 0)
        {
            return result;
        }
    }
    return 0;
}
