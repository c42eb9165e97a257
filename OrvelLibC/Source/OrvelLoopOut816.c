/*
 * LOOP-OUT8 / LOOP-OUT16 board driver.
 *
 * The outputs are the channels of one or two DAC80508 converters on the Pi's SPI bus; the
 * board's voltage-to-current stages turn each channel's voltage into its loop current.
 * The management microcontroller holds only what every board holds (identity, chip-select
 * decoding) and the calibration entries: the board has no actions of its own.
 */
#include "OrvelLoopOut816.h"

#include "OrvelDac80508.h"
#include "OrvelInternal.h"

#include <errno.h>
#include <string.h>

#define ORVEL_LOOP_OUT_816_OUTPUTS       16u
#define ORVEL_LOOP_OUT_816_CALIB_ENTRIES 16u

/* 0 for a constructed record, else 5. */
static int_t orvelLoopOut816CheckRecord(const OrvelLoopOut816Ctrl_t* pCtrl)
{
    return pCtrl != NULL ? orvelCheckConstructed(pCtrl->constructedFlg) : EIO;
}

/* As orvelLoopOut816CheckRecord, and 5 when the record has no board address. */
static int_t orvelLoopOut816CheckBoard(const OrvelLoopOut816Ctrl_t* pCtrl)
{
    return pCtrl != NULL ? orvelCheckBoard(pCtrl->constructedFlg, pCtrl->i2cAddress) : EIO;
}

int_t OrvelLoopOut816Construct(OrvelLoopOut816Ctrl_t* pCtrl, uint_t i2cChannel, uint16_t i2cAddress)
{
    if (pCtrl == NULL)
    {
        return EIO;
    }
    memset(pCtrl, 0, sizeof *pCtrl);
    pCtrl->i2cChannel = i2cChannel;
    pCtrl->i2cAddress = i2cAddress;

    return orvelBoardConstructed(&pCtrl->constructedFlg, i2cChannel, i2cAddress, OVBC_TYP_LOOP_OUT8,
                                 OVBC_TYP_LOOP_OUT16);
}

int_t OrvelLoopOut816Initialise(OrvelLoopOut816Ctrl_t* pCtrl, OrvelSpiCtrl_t* pSpiDacLo,
                                OrvelSpiCtrl_t* pSpiDacHi)
{
    if (pCtrl == NULL)
    {
        return EIO;
    }
    pCtrl->pSpiDacLo = pSpiDacLo;
    pCtrl->pSpiDacHi = pSpiDacHi;
    int_t result = orvelLoopOut816CheckRecord(pCtrl);
    if (result == 0 && pSpiDacLo != NULL)
    {
        result = OrvelDac80508Initialise(pSpiDacLo);
    }
    if (result == 0 && pSpiDacHi != NULL)
    {
        result = OrvelDac80508Initialise(pSpiDacHi);
    }
    return result;
}

int_t OrvelLoopOut816Destroy(OrvelLoopOut816Ctrl_t* pCtrl)
{
    return pCtrl != NULL ? orvelRecordDestroy(&pCtrl->constructedFlg) : EIO;
}

int_t OrvelLoopOut816EngToDac(const OrvelLoopOut816Ctrl_t* pCtrl, uint8_t outputId,
                              float_t engValue, uint32_t* pValue)
{
    const int_t result = orvelLoopOut816CheckRecord(pCtrl);
    if (result != 0)
    {
        return result;
    }
    if (outputId >= ORVEL_LOOP_OUT_816_OUTPUTS)
    {
        return EINVAL;
    }
    /* Whatever the table holds is used: all zero (code 0) until it is read. */
    *pValue = orvelDacCodeSaturated(engValue, &pCtrl->calibrations.calibration[outputId]);
    return 0;
}

OrvelLoopOut816Place_t OrvelLoopOut816OutputPlace(uint_t outputId)
{
    OrvelLoopOut816Place_t place;
    place.dac = outputId < ORVEL_DAC80508_OUTPUTS ? OV_LOOP_OUT_816_DAC_LO : OV_LOOP_OUT_816_DAC_HI;
    place.channel =
        place.dac == OV_LOOP_OUT_816_DAC_LO ? outputId : outputId - ORVEL_DAC80508_OUTPUTS;
    return place;
}

int_t OrvelLoopOut816SetValue(const OrvelLoopOut816Ctrl_t* pCtrl, uint_t outputId, uint32_t value)
{
    const int_t result = orvelLoopOut816CheckRecord(pCtrl);
    if (result != 0)
    {
        return result;
    }
    const OrvelLoopOut816Place_t place = OrvelLoopOut816OutputPlace(outputId);
    OrvelSpiCtrl_t* pDac =
        place.dac == OV_LOOP_OUT_816_DAC_LO ? pCtrl->pSpiDacLo : pCtrl->pSpiDacHi;
    if (pDac == NULL)
    {
        return EIO;
    }
    /* Outputs from 16 up reach the Hi converter as channels it does not have (22). */
    return OrvelDac80508WriteValue(pDac, place.channel, value);
}

int_t OrvelLoopOut816SetValues(const OrvelLoopOut816Ctrl_t* pCtrl, uint32_t* pValues)
{
    int_t result = orvelLoopOut816CheckRecord(pCtrl);
    if (result != 0)
    {
        return result;
    }
    if (pCtrl->pSpiDacLo == NULL)
    {
        return EIO;
    }
    result = OrvelDac80508WriteValues(pCtrl->pSpiDacLo, pValues);
    if (result == 0 && pCtrl->pSpiDacHi != NULL)
    {
        result = OrvelDac80508WriteValues(pCtrl->pSpiDacHi, &pValues[ORVEL_DAC80508_OUTPUTS]);
    }
    return result;
}

int_t OrvelLoopOut816SetCeDecode8(OrvelLoopOut816Ctrl_t* pCtrl, uint8_t usedMask, uint8_t polMask,
                                  uint8_t* pAdrIds)
{
    const int_t result = orvelLoopOut816CheckBoard(pCtrl);
    if (result != 0)
    {
        return result;
    }
    /* The one converter is selected through CE0. */
    return orvelBoardSetCeDecode1(pCtrl->i2cChannel, pCtrl->i2cAddress, usedMask, polMask, pAdrIds);
}

int_t OrvelLoopOut816SetCeDecode16(OrvelLoopOut816Ctrl_t* pCtrl, uint8_t usedLoMask,
                                   uint8_t polLoMask, uint8_t usedHiMask, uint8_t polHiMask,
                                   uint8_t* pAdrIds)
{
    const int_t result = orvelLoopOut816CheckBoard(pCtrl);
    if (result != 0)
    {
        return result;
    }
    /* The Lo converter is selected through CE0, the Hi converter through CE1. */
    return orvelBoardSetCeDecode2(pCtrl->i2cChannel, pCtrl->i2cAddress, usedLoMask, polLoMask,
                                  usedHiMask, polHiMask, pAdrIds);
}

int_t OrvelLoopOut816GetCalibrations(OrvelLoopOut816Ctrl_t* pCtrl)
{
    const int_t result = orvelLoopOut816CheckBoard(pCtrl);
    if (result != 0)
    {
        return result;
    }
    return orvelCalibLoad(pCtrl->i2cChannel, pCtrl->i2cAddress, &pCtrl->calibrations,
                          ORVEL_LOOP_OUT_816_CALIB_ENTRIES, NULL);
}

int_t OrvelLoopOut816SetCalibration(OrvelLoopOut816Ctrl_t* pCtrl, uint8_t calibNumber,
                                    float_t zeroValue, float_t spanValue)
{
    const int_t result = orvelLoopOut816CheckBoard(pCtrl);
    if (result != 0)
    {
        return result;
    }
    return orvelCalibSet(pCtrl->i2cChannel, pCtrl->i2cAddress, &pCtrl->calibrations,
                         ORVEL_LOOP_OUT_816_CALIB_ENTRIES, calibNumber, zeroValue, spanValue);
}

/* A default is written to the board too: without a board address there is none to
 * write to (address 0 would be the bus's general call). */
int_t OrvelLoopOut816DefaultCalibration(OrvelLoopOut816Ctrl_t* pCtrl, uint8_t calibNumber)
{
    const int_t result = orvelLoopOut816CheckBoard(pCtrl);
    if (result != 0)
    {
        return result;
    }
    return orvelCalibDefault(pCtrl->i2cChannel, pCtrl->i2cAddress, &pCtrl->calibrations,
                             ORVEL_LOOP_OUT_816_CALIB_ENTRIES, calibNumber, orvelCalibIdentity,
                             NULL);
}

int_t OrvelLoopOut816DefaultCalibrations(OrvelLoopOut816Ctrl_t* pCtrl)
{
    const int_t result = orvelLoopOut816CheckBoard(pCtrl);
    if (result != 0)
    {
        return result;
    }
    return orvelCalibDefaultAll(pCtrl->i2cChannel, pCtrl->i2cAddress, &pCtrl->calibrations,
                                ORVEL_LOOP_OUT_816_CALIB_ENTRIES, orvelCalibIdentity, NULL);
}

void OrvelLoopOut816GetDefaultCalibration(uint8_t calibNumber, OrvelAnlCalib_t* pCalibration)
{
    orvelCalibIdentity(calibNumber, pCalibration);
}
