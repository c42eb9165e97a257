/*
 * LOOP-IN8 / LOOP-IN16 current-loop input board driver.
 *
 * The converters run unbuffered, unipolar, gain 1, each input against the common input
 * (pseudo-differential), with the status byte appended to every result. There are no
 * sensor types and no degrees: the engineering value is the reading.
 */
#include "OrvelLoopIn816.h"

#include "OrvelAd7193Board.h"
#include "OrvelInternal.h"

#include <errno.h>
#include <string.h>

/* Input numbers run across the whole board: converter 0 holds inputs 0 to 7 and converter 1 holds
   8 to 15. AdcRead and AdcToEng both rely on this spacing, so they must keep using the same
   constant. */
#define ORVEL_LOOP_IN_816_INPUTS_PER_ADC 8u
/* One entry for each input of the larger board. The calibration helpers receive it as the table
   size, also when the board has eight inputs. */
#define ORVEL_LOOP_IN_816_CALIB_ENTRIES  16u

/* Configuration of both converters: pseudo-differential inputs (bit 18), unipolar
 * (bit 3), gain 1, unbuffered, no channel enabled. */
#define ORVEL_LOOP_IN_816_CONFIG 0x040008u

/* Default span, counts to engineering units (single-precision bits 0x4A200000). */
#define ORVEL_LOOP_IN_816_DEFAULT_SPAN 2621440.0f

/* 0 for a constructed record, else 5. */
static int_t orvelLoopIn816CheckRecord(const OrvelLoopIn816Ctrl_t* pCtrl)
{
    /* The null test has to come first, since the flag is read through the pointer. */
    return pCtrl != NULL ? orvelCheckConstructed(pCtrl->constructedFlg) : EIO;
}

/* As orvelLoopIn816CheckRecord, and 5 when the record has no board address. */
static int_t orvelLoopIn816CheckBoard(const OrvelLoopIn816Ctrl_t* pCtrl)
{
    return pCtrl != NULL ? orvelCheckBoard(pCtrl->constructedFlg, pCtrl->i2cAddress) : EIO;
}

/* As orvelLoopIn816CheckRecord, and 22 for a converter id above 1. */
static int_t orvelLoopIn816CheckAdc(const OrvelLoopIn816Ctrl_t* pCtrl, OrvelLoopIn816Adc_t adcId)
{
    /* The record is judged before the id, so a null record with a bad id gives 5 and not 22. */
    const int_t result = orvelLoopIn816CheckRecord(pCtrl);
    if (result != 0)
    {
        return result;
    }
    /* The unsigned cast makes a negative id a huge number, so one comparison rejects both ends of
       the range. Whether the converter has been initialised is not asked here. */
    return (uint_t)adcId < ORVEL_AD7193_BOARD_MAX ? 0 : EINVAL;
}

/* Whether the board uses converter adcId (its Initialise has run). */
static bool_t orvelLoopIn816Uses(const OrvelLoopIn816Ctrl_t* pCtrl, OrvelLoopIn816Adc_t adcId)
{
    /* The unsigned test runs first, so the signed comparison with numAdc sees just 0 or 1. With
       numAdc 0 no converter counts as used; with numAdc 1, id 0 passes and id 1 does not. */
    return (uint_t)adcId < ORVEL_AD7193_BOARD_MAX && (int_t)adcId < pCtrl->numAdc;
}

/* Must come before the other calls, which test the flag whose address is handed over here. Running
   it again on a live record discards its readings, calibrations and converter state. */
int_t OrvelLoopIn816Construct(OrvelLoopIn816Ctrl_t* pCtrl, uint_t i2cChannel, uint16_t i2cAddress)
{
    if (pCtrl == NULL)
    {
        return EIO;
    }
    /* Zeroing sets numAdc to 0 and calibrationsLoadedFlg to 0, so IsReady, AdcRead and AdcToEng
       refuse to work until Initialise and GetCalibrations have done their part. */
    memset(pCtrl, 0, sizeof *pCtrl);
    pCtrl->i2cChannel = i2cChannel;
    pCtrl->i2cAddress = i2cAddress;

    return orvelBoardConstructed(&pCtrl->constructedFlg, i2cChannel, i2cAddress, OVBC_TYP_LOOP_IN8,
                                 OVBC_TYP_LOOP_IN16);
}

/* Called once per converter, with the SPI control that reaches it. numAdc goes by address because
   this is where the count of used converters can grow; the board-wide functions pass that count on
   by value. */
int_t OrvelLoopIn816Initialise(OrvelLoopIn816Ctrl_t* pCtrl, OrvelSpiCtrl_t* pSpi,
                               OrvelLoopIn816Adc_t adcId)
{
    const int_t result = orvelLoopIn816CheckAdc(pCtrl, adcId);
    if (result != 0)
    {
        return result;
    }
    return orvelAd7193BoardInitialise(pCtrl->control, &pCtrl->numAdc, pSpi, (uint_t)adcId,
                                      ORVEL_LOOP_IN_816_CONFIG);
}

/* Just the flag is handed over, so readings, calibrations and converter controls stay in the
   record as they were. */
int_t OrvelLoopIn816Destroy(OrvelLoopIn816Ctrl_t* pCtrl)
{
    return pCtrl != NULL ? orvelRecordDestroy(&pCtrl->constructedFlg) : EIO;
}

int_t OrvelLoopIn816CalibrateBoard(OrvelLoopIn816Ctrl_t* pCtrl)
{
    const int_t result = orvelLoopIn816CheckRecord(pCtrl);
    if (result != 0)
    {
        return result;
    }
    return orvelAd7193BoardCalibrate(pCtrl->control, pCtrl->numAdc);
}

/* Splits one board mask into a register-style mask per converter. For 0x0105, LO gets 0x05 shifted
   up to 0x0500 and HI gets 0x0100, which is input 8. The internal channel bits already sit at
   their register positions and therefore are not shifted. */
int_t OrvelLoopIn816SelectInputs(OrvelLoopIn816Ctrl_t* pCtrl, uint32_t channelMask)
{
    const int_t result = orvelLoopIn816CheckRecord(pCtrl);
    if (result != 0)
    {
        return result;
    }
    /* HI's inputs 8..15 sit in the mask where its channel enables sit in the register. */
    return orvelAd7193BoardSelect(pCtrl->control, pCtrl->numAdc,
                                  ((channelMask & 0xFFu) << 8) |
                                      (channelMask & ORVEL_AD7193_BOARD_INTERNAL),
                                  channelMask & ORVEL_AD7193_BOARD_CHANNELS);
}

/* Takes either converter id, whether or not the board uses it, unlike IsReady and AdcRead. */
int_t OrvelLoopIn816SetConfiguration(OrvelLoopIn816Ctrl_t* pCtrl, OrvelLoopIn816Adc_t adcId,
                                     uint8_t gain, uint16_t filter, uint8_t average,
                                     uint8_t chopFlg, uint8_t notchFlg, uint8_t sinc3Flg)
{
    const int_t result = orvelLoopIn816CheckAdc(pCtrl, adcId);
    if (result != 0)
    {
        return result;
    }
    /* The initialiser is positional. Several neighbouring fields share a type, so swapping two of
       them would still compile and quietly change the converter's setup. */
    const orvelAd7193Settings_t settings = {gain, filter, average, chopFlg, notchFlg, sinc3Flg};
    return orvelAd7193BoardConfigure(&pCtrl->control[adcId], &settings);
}

int_t OrvelLoopIn816SetConfigurationBoard(OrvelLoopIn816Ctrl_t* pCtrl, uint8_t gain,
                                          uint16_t filter, uint8_t average, uint8_t chopFlg,
                                          uint8_t notchFlg, uint8_t sinc3Flg)
{
    const int_t result = orvelLoopIn816CheckRecord(pCtrl);
    if (result != 0)
    {
        return result;
    }
    const orvelAd7193Settings_t settings = {gain, filter, average, chopFlg, notchFlg, sinc3Flg};
    return orvelAd7193BoardConfigureAll(pCtrl->control, pCtrl->numAdc, &settings);
}

int_t OrvelLoopIn816SetSamplingMode(OrvelLoopIn816Ctrl_t* pCtrl, OrvelLoopIn816Adc_t adcId,
                                    OrvelAdcStartAction_t action)
{
    const int_t result = orvelLoopIn816CheckAdc(pCtrl, adcId);
    if (result != 0)
    {
        return result;
    }
    return OrvelAd7193SetSamplingMode(&pCtrl->control[adcId], action);
}

int_t OrvelLoopIn816SetSamplingModeBoard(OrvelLoopIn816Ctrl_t* pCtrl, OrvelAdcStartAction_t action)
{
    const int_t result = orvelLoopIn816CheckRecord(pCtrl);
    if (result != 0)
    {
        return result;
    }
    return orvelAd7193BoardSetSampling(pCtrl->control, pCtrl->numAdc, action);
}

int_t OrvelLoopIn816IsReady(const OrvelLoopIn816Ctrl_t* pCtrl, OrvelLoopIn816Adc_t adcId,
                            uint8_t* pReady)
{
    const int_t result = orvelLoopIn816CheckRecord(pCtrl);
    if (result != 0)
    {
        return result;
    }
    if (!orvelLoopIn816Uses(pCtrl, adcId))
    {
        /* A converter not in use gives 22 here but 5 in AdcRead, so a caller that tells errors
           apart must handle both codes. */
        return EINVAL;
    }
    return OrvelAd7193IsReady(&pCtrl->control[adcId], pReady);
}

int_t OrvelLoopIn816AdcRead(OrvelLoopIn816Ctrl_t* pCtrl, OrvelLoopIn816Adc_t adcId)
{
    const int_t result = orvelLoopIn816CheckRecord(pCtrl);
    if (result != 0)
    {
        return result;
    }
    if (!orvelLoopIn816Uses(pCtrl, adcId))
    {
        return EIO;
    }
    /* The arrays are passed from their start even for converter 1; the id and the inputs per
       converter are what tell the helper where a result belongs. */
    OrvelLoopIn816Readings_t* pReadings = &pCtrl->readings;
    return orvelAd7193BoardRead(pCtrl->control, (uint_t)adcId, ORVEL_LOOP_IN_816_INPUTS_PER_ADC,
                                pReadings->rawReading, pReadings->temperature, pReadings->shorted);
}

/* Works purely on the record, without touching the bus: it turns the raw values left by AdcRead
   into engReading. Run GetCalibrations once and AdcRead before it. */
int_t OrvelLoopIn816AdcToEng(OrvelLoopIn816Ctrl_t* pCtrl)
{
    const int_t result = orvelLoopIn816CheckRecord(pCtrl);
    if (result != 0)
    {
        return result;
    }
    /* GetCalibrations is the one function here that hands out this flag. Filling the table through
       SetCalibration or the default functions does not raise it, so this check still returns 22
       after them. */
    if (pCtrl->calibrationsLoadedFlg != 1)
    {
        return EINVAL;
    }
    /* A count of 0 or 1 gives 8 inputs, 2 gives 16. Inputs that were not selected are converted as
       well, from whatever raw value they last held. */
    const uint_t inputs = pCtrl->numAdc > 1 ? 2u * ORVEL_LOOP_IN_816_INPUTS_PER_ADC
                                            : ORVEL_LOOP_IN_816_INPUTS_PER_ADC;
    for (uint_t input = 0; input < inputs; ++input)
    {
        /* Input and calibration entry share one index, so entry 9 belongs to input 9, the second
           input of HI. */
        pCtrl->readings.engReading[input] =
            OrvelAnlIoRaw32ToEng((uint32_t)pCtrl->readings.rawReading[input], 0,
                                 &pCtrl->calibrations.calibration[input]);
    }
    return 0;
}

/* For the board with one converter, hence one chip select. The settings go to the board over I2C,
   so a board address is required and the record stays const. */
int_t OrvelLoopIn816SetCeDecode8(const OrvelLoopIn816Ctrl_t* pCtrl, uint8_t usedMask,
                                 uint8_t polMask, const uint8_t* pAdrIds)
{
    const int_t result = orvelLoopIn816CheckBoard(pCtrl);
    if (result != 0)
    {
        return result;
    }
    return orvelBoardSetCeDecode1(pCtrl->i2cChannel, pCtrl->i2cAddress, usedMask, polMask, pAdrIds);
}

int_t OrvelLoopIn816SetCeDecode16(const OrvelLoopIn816Ctrl_t* pCtrl, uint8_t usedLoMask,
                                  uint8_t polLoMask, uint8_t usedHiMask, uint8_t polHiMask,
                                  const uint8_t* pAdrIds)
{
    const int_t result = orvelLoopIn816CheckBoard(pCtrl);
    if (result != 0)
    {
        return result;
    }
    /* LO is selected through CE0, HI through CE1. */
    return orvelBoardSetCeDecode2(pCtrl->i2cChannel, pCtrl->i2cAddress, usedLoMask, polLoMask,
                                  usedHiMask, polHiMask, pAdrIds);
}

int_t OrvelLoopIn816SetIrq8(const OrvelLoopIn816Ctrl_t* pCtrl, uint16_t usedMask,
                            bool_t activeLowFlg, bool_t openDrainFlg)
{
    const int_t result = orvelLoopIn816CheckBoard(pCtrl);
    if (result != 0)
    {
        return result;
    }
    /* The single converter has one interrupt output, so NULL stands in the place of the second. */
    const orvelBoardIrqOutput_t irq0 = {usedMask, activeLowFlg, openDrainFlg};
    return orvelBoardSetIrqs(pCtrl->i2cChannel, pCtrl->i2cAddress, &irq0, NULL);
}

int_t OrvelLoopIn816SetIrq16(const OrvelLoopIn816Ctrl_t* pCtrl, uint16_t usedLoMask,
                             bool_t activeLowLoFlg, bool_t openDrainLoFlg, uint16_t usedHiMask,
                             bool_t activeLowHiFlg, bool_t openDrainHiFlg)
{
    const int_t result = orvelLoopIn816CheckBoard(pCtrl);
    if (result != 0)
    {
        return result;
    }
    const orvelBoardIrqOutput_t irq0 = {usedLoMask, activeLowLoFlg, openDrainLoFlg};
    const orvelBoardIrqOutput_t irq1 = {usedHiMask, activeLowHiFlg, openDrainHiFlg};
    return orvelBoardSetIrqs(pCtrl->i2cChannel, pCtrl->i2cAddress, &irq0, &irq1);
}

/* Passing the address of calibrationsLoadedFlg is what lets a successful load open the way for
   AdcToEng. */
int_t OrvelLoopIn816GetCalibrations(OrvelLoopIn816Ctrl_t* pCtrl)
{
    const int_t result = orvelLoopIn816CheckBoard(pCtrl);
    if (result != 0)
    {
        return result;
    }
    return orvelCalibLoad(pCtrl->i2cChannel, pCtrl->i2cAddress, &pCtrl->calibrations,
                          ORVEL_LOOP_IN_816_CALIB_ENTRIES, &pCtrl->calibrationsLoadedFlg);
}

/* calibNumber is not checked here; the table size goes along so that the helper can judge it. */
int_t OrvelLoopIn816SetCalibration(OrvelLoopIn816Ctrl_t* pCtrl, uint8_t calibNumber,
                                   float_t zeroValue, float_t spanValue)
{
    const int_t result = orvelLoopIn816CheckRecord(pCtrl);
    if (result != 0)
    {
        return result;
    }
    return orvelCalibSet(pCtrl->i2cChannel, pCtrl->i2cAddress, &pCtrl->calibrations,
                         ORVEL_LOOP_IN_816_CALIB_ENTRIES, calibNumber, zeroValue, spanValue);
}

/* The default comes through a callback, so GetDefaultCalibration must keep the signature the
   calibration helpers expect. */
int_t OrvelLoopIn816DefaultCalibration(OrvelLoopIn816Ctrl_t* pCtrl, uint8_t calibNumber)
{
    const int_t result = orvelLoopIn816CheckRecord(pCtrl);
    if (result != 0)
    {
        return result;
    }
    return orvelCalibDefault(pCtrl->i2cChannel, pCtrl->i2cAddress, &pCtrl->calibrations,
                             ORVEL_LOOP_IN_816_CALIB_ENTRIES, calibNumber,
                             OrvelLoopIn816GetDefaultCalibration, NULL);
}

int_t OrvelLoopIn816DefaultCalibrations(OrvelLoopIn816Ctrl_t* pCtrl)
{
    const int_t result = orvelLoopIn816CheckRecord(pCtrl);
    if (result != 0)
    {
        return result;
    }
    return orvelCalibDefaultAll(pCtrl->i2cChannel, pCtrl->i2cAddress, &pCtrl->calibrations,
                                ORVEL_LOOP_IN_816_CALIB_ENTRIES,
                                OrvelLoopIn816GetDefaultCalibration, NULL);
}

/* All entries share one default, so the number is ignored. pCalibration is written without a null
   test and must point to an entry. */
void OrvelLoopIn816GetDefaultCalibration(uint8_t calibNumber, OrvelAnlCalib_t* pCalibration)
{
    (void)calibNumber;
    /* Cleared together with the values, so an entry overwritten here does not keep its earlier
       flag. */
    pCalibration->setFlg = 0;
    pCalibration->zero = 0.0f;
    pCalibration->span = ORVEL_LOOP_IN_816_DEFAULT_SPAN;
}
