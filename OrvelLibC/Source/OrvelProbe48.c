/*
 * PROBE4 / PROBE8 temperature board driver.
 *
 * The converters run with the input buffer on, unipolar, gain 1 and no channel enabled
 * until inputs are selected; their results come with the status byte appended, whose
 * channel field tells which input a result belongs to. Degrees come from the sensor
 * conversions (thermocouple voltage in millivolts, RTD resistance in ohms).
 */
#include "OrvelProbe48.h"

#include "OrvelAd7193Board.h"
#include "OrvelInternal.h"

#include <errno.h>
#include <math.h>
#include <string.h>

/* Also the bound of the conversion loops, which cover all eight inputs whatever the number of
   converters in use. */
#define ORVEL_PROBE48_INPUTS         8u
/* The configuration leaves the pseudo-differential bit 18 clear, so an input takes a pair of pins
   and a converter has four inputs, not eight. LO holds inputs 0 to 3 and HI 4 to 7. */
#define ORVEL_PROBE48_INPUTS_PER_ADC 4u
#define ORVEL_PROBE48_CALIB_ENTRIES  8u

/* Configuration of both converters: input buffer on (bit 4), unipolar (bit 3), gain 1,
 * no channel enabled. */
#define ORVEL_PROBE48_CONFIG 0x000018u

/* Cold-junction record: a signed 16-bit count, little-endian, of 1/16 degC in bits 15..3. */
#define ORVEL_PROBE48_CJ_SIZE     2u
/* Applies after the three low bits have been removed, not to the raw count; see GetCjTemperature. */
#define ORVEL_PROBE48_CJ_PER_DEGC 16.0

/* 0 for a constructed record, else 5. */
static int_t orvelProbe48CheckRecord(const OrvelProbe48Ctrl_t* pCtrl)
{
    return pCtrl != NULL ? orvelCheckConstructed(pCtrl->constructedFlg) : EIO;
}

/* As orvelProbe48CheckRecord, and 5 when the record has no board address. */
static int_t orvelProbe48CheckBoard(const OrvelProbe48Ctrl_t* pCtrl)
{
    return pCtrl != NULL ? orvelCheckBoard(pCtrl->constructedFlg, pCtrl->i2cAddress) : EIO;
}

/* As orvelProbe48CheckRecord, and 22 for a converter id above 1. */
static int_t orvelProbe48CheckAdc(const OrvelProbe48Ctrl_t* pCtrl, OrvelProbe48Adc_t adcId)
{
    const int_t result = orvelProbe48CheckRecord(pCtrl);
    if (result != 0)
    {
        return result;
    }
    /* Range only: Initialise needs this form, because its converter is not counted in numAdc yet. */
    return (uint_t)adcId < ORVEL_AD7193_BOARD_MAX ? 0 : EINVAL;
}

/* As orvelProbe48CheckRecord, and 22 for a converter the board does not use. */
static int_t orvelProbe48CheckUsedAdc(const OrvelProbe48Ctrl_t* pCtrl, OrvelProbe48Adc_t adcId)
{
    /* The range check runs first, so the signed comparison below it sees just 0 or 1. */
    const int_t result = orvelProbe48CheckAdc(pCtrl, adcId);
    if (result != 0)
    {
        return result;
    }
    /* After Construct numAdc is 0 and both converters are refused until Initialise has counted
       them. */
    return (int_t)adcId < pCtrl->numAdc ? 0 : EINVAL;
}

/* The input switches: LO takes the low nibbles of the input masks, HI the high ones. */
static int_t orvelProbe48SwitchInputs(OrvelProbe48Ctrl_t* pCtrl, uint32_t inputs, uint32_t rtds)
{
    /* The first nibble says which inputs' switches to change, the second which of those go to the
       RTD position. LO is written even when its nibble is empty: for input 5 the mask is 0x20, so
       LO gets 0 and HI gets 0x2. An error from LO ends the work before HI is touched. */
    int_t result = OrvelAd7193SetGpOutput(&pCtrl->control[ORVEL_AD7193_BOARD_LO],
                                          (uint8_t)(inputs & 0x0Fu), (uint8_t)(rtds & 0x0Fu));
    /* With one converter the high nibbles are dropped without an error. */
    if (result == 0 && pCtrl->numAdc > 1)
    {
        result = OrvelAd7193SetGpOutput(&pCtrl->control[ORVEL_AD7193_BOARD_HI],
                                        (uint8_t)((inputs >> 4) & 0x0Fu),
                                        (uint8_t)((rtds >> 4) & 0x0Fu));
    }
    return result;
}

/* Must come before the other calls, which test the flag set up here. Repeating it on a live record
   loses the sensor types and calibrations. */
int_t OrvelProbe48Construct(OrvelProbe48Ctrl_t* pCtrl, uint_t i2cChannel, uint16_t i2cAddress)
{
    if (pCtrl == NULL)
    {
        return EIO;
    }
    /* Zeroing also turns cold-junction compensation off for all inputs and starts cjTemperature at
       0 degrees, the value used until GetCjTemperature has read the board. */
    memset(pCtrl, 0, sizeof *pCtrl);
    pCtrl->i2cChannel = i2cChannel;
    pCtrl->i2cAddress = i2cAddress;

    return orvelBoardConstructed(&pCtrl->constructedFlg, i2cChannel, i2cAddress, OVBC_TYP_PROBE4,
                                 OVBC_TYP_PROBE8);
}

/* Called once per converter. SetInputType accepts inputs 4 to 7 only when numAdc has reached 2, so
   initialise both converters of an eight-input board before setting its input types. */
int_t OrvelProbe48Initialise(OrvelProbe48Ctrl_t* pCtrl, OrvelSpiCtrl_t* pSpi,
                             OrvelProbe48Adc_t adcId)
{
    const int_t result = orvelProbe48CheckAdc(pCtrl, adcId);
    if (result != 0)
    {
        return result;
    }
    return orvelAd7193BoardInitialise(pCtrl->control, &pCtrl->numAdc, pSpi, (uint_t)adcId,
                                      ORVEL_PROBE48_CONFIG);
}

int_t OrvelProbe48Destroy(OrvelProbe48Ctrl_t* pCtrl)
{
    return pCtrl != NULL ? orvelRecordDestroy(&pCtrl->constructedFlg) : EIO;
}

/* Calibrates the converters themselves. It does not touch the record's zero and span table, which
   GetCalibrations and SetCalibration look after. */
int_t OrvelProbe48CalibrateBoard(OrvelProbe48Ctrl_t* pCtrl)
{
    const int_t result = orvelProbe48CheckRecord(pCtrl);
    if (result != 0)
    {
        return result;
    }
    return orvelAd7193BoardCalibrate(pCtrl->control, pCtrl->numAdc);
}

/* Bits 0 to 3 select LO's inputs and bits 4 to 7 HI's; both nibbles move to bit 8, where a
   converter's channel enables start. For 0x31, LO gets 0x100 and HI gets 0x300. */
int_t OrvelProbe48SelectInputs(OrvelProbe48Ctrl_t* pCtrl, uint32_t channelMask)
{
    const int_t result = orvelProbe48CheckRecord(pCtrl);
    if (result != 0)
    {
        return result;
    }
    /* Internal channels exist in both converters, so these bits go unshifted to LO and HI alike. */
    const uint32_t internal = channelMask & ORVEL_AD7193_BOARD_INTERNAL;
    return orvelAd7193BoardSelect(pCtrl->control, pCtrl->numAdc,
                                  ((channelMask & 0x0Fu) << 8) | internal,
                                  (((channelMask >> 4) & 0x0Fu) << 8) | internal);
}

int_t OrvelProbe48SetConfiguration(OrvelProbe48Ctrl_t* pCtrl, OrvelProbe48Adc_t adcId, uint8_t gain,
                                   uint16_t filter, uint8_t average, uint8_t chopFlg,
                                   uint8_t notchFlg, uint8_t sinc3Flg)
{
    const int_t result = orvelProbe48CheckAdc(pCtrl, adcId);
    if (result != 0)
    {
        return result;
    }
    /* Positional initialiser: keep the values in the order of the structure's fields, since the
       compiler will not notice two swapped ones of the same type. */
    const orvelAd7193Settings_t settings = {gain, filter, average, chopFlg, notchFlg, sinc3Flg};
    return orvelAd7193BoardConfigure(&pCtrl->control[adcId], &settings);
}

int_t OrvelProbe48SetConfigurationBoard(OrvelProbe48Ctrl_t* pCtrl, uint8_t gain, uint16_t filter,
                                        uint8_t average, uint8_t chopFlg, uint8_t notchFlg,
                                        uint8_t sinc3Flg)
{
    const int_t result = orvelProbe48CheckRecord(pCtrl);
    if (result != 0)
    {
        return result;
    }
    const orvelAd7193Settings_t settings = {gain, filter, average, chopFlg, notchFlg, sinc3Flg};
    return orvelAd7193BoardConfigureAll(pCtrl->control, pCtrl->numAdc, &settings);
}

/* Accepts either valid id without asking whether the board uses it; IsReady and AdcRead are
   stricter and return 22. */
int_t OrvelProbe48SetSamplingMode(OrvelProbe48Ctrl_t* pCtrl, OrvelProbe48Adc_t adcId,
                                  OrvelAdcStartAction_t action)
{
    const int_t result = orvelProbe48CheckAdc(pCtrl, adcId);
    if (result != 0)
    {
        return result;
    }
    return OrvelAd7193SetSamplingMode(&pCtrl->control[adcId], action);
}

int_t OrvelProbe48SetSamplingModeBoard(OrvelProbe48Ctrl_t* pCtrl, OrvelAdcStartAction_t action)
{
    const int_t result = orvelProbe48CheckRecord(pCtrl);
    if (result != 0)
    {
        return result;
    }
    return orvelAd7193BoardSetSampling(pCtrl->control, pCtrl->numAdc, action);
}

int_t OrvelProbe48IsReady(const OrvelProbe48Ctrl_t* pCtrl, OrvelProbe48Adc_t adcId, uint8_t* pReady)
{
    const int_t result = orvelProbe48CheckUsedAdc(pCtrl, adcId);
    if (result != 0)
    {
        return result;
    }
    return OrvelAd7193IsReady(&pCtrl->control[adcId], pReady);
}

int_t OrvelProbe48AdcRead(OrvelProbe48Ctrl_t* pCtrl, OrvelProbe48Adc_t adcId)
{
    const int_t result = orvelProbe48CheckUsedAdc(pCtrl, adcId);
    if (result != 0)
    {
        return result;
    }
    OrvelProbe48Readings_t* pReadings = &pCtrl->readings;
    /* The arrays cover the whole board, so the id and the four inputs per converter decide where a
       result is stored. */
    return orvelAd7193BoardRead(pCtrl->control, (uint_t)adcId, ORVEL_PROBE48_INPUTS_PER_ADC,
                                pReadings->rawReading, pReadings->temperature, pReadings->shorted);
}

/* Nothing checks that calibrations were loaded: after Construct the table is all zero, so run
   GetCalibrations first. The results feed EngToDeg. */
int_t OrvelProbe48AdcToEng(OrvelProbe48Ctrl_t* pCtrl)
{
    const int_t result = orvelProbe48CheckRecord(pCtrl);
    if (result != 0)
    {
        return result;
    }
    /* On a four-input board, inputs 4 to 7 are converted as well, from the raw values the record
       holds for them. */
    for (uint_t input = 0; input < ORVEL_PROBE48_INPUTS; ++input)
    {
        pCtrl->readings.engReading[input] =
            OrvelAnlIoRaw32ToEng((uint32_t)pCtrl->readings.rawReading[input], 0,
                                 &pCtrl->calibrations.calibration[input]);
    }
    return 0;
}

/* Last step of the chain AdcRead, AdcToEng, EngToDeg. It reads only the record, so call
   GetCjTemperature beforehand if thermocouples need a fresh cold-junction value. */
int_t OrvelProbe48EngToDeg(OrvelProbe48Ctrl_t* pCtrl)
{
    const int_t result = orvelProbe48CheckRecord(pCtrl);
    if (result != 0)
    {
        return result;
    }
    OrvelProbe48Readings_t* pReadings = &pCtrl->readings;
    for (uint_t input = 0; input < ORVEL_PROBE48_INPUTS; ++input)
    {
        const double_t engValue = pReadings->engReading[input];
        switch (pCtrl->sensorType[input])
        {
        case OVANL_IPS_THERMOCOUPLE:
            /* One bit per input switches the compensation: with applyCj 0x05, inputs 0 and 2 pass
               1 and the others pass 0. All thermocouples share the one cold-junction temperature. */
            pReadings->degReading[input] =
                OrvelConvertTcToDegC(engValue, pReadings->cjTemperature, pCtrl->tcType[input],
                                     (pCtrl->applyCj >> input) & 1u);
            break;
        case OVANL_IPS_RTD:
            pReadings->degReading[input] = OrvelConvertRtd100OhmsToDegC(engValue);
            break;
        default:
            /* Other sensor types are copied through, so degReading then holds the engineering
               value and not degrees. */
            pReadings->degReading[input] = engValue;
            break;
        }
    }
    return 0;
}

/* Once the record check has passed, pValue is filled even if the read fails, and then carries the
   last good temperature, or 0 if there was none. Check the result before treating the value as
   new. */
int_t OrvelProbe48GetCjTemperature(OrvelProbe48Ctrl_t* pCtrl, double_t* pValue)
{
    int_t result = orvelProbe48CheckRecord(pCtrl);
    if (result != 0)
    {
        return result;
    }
    uint8_t record[ORVEL_PROBE48_CJ_SIZE];
    result = orvelBoardReadAction(pCtrl->i2cChannel, pCtrl->i2cAddress, OVBC_ACT_PROBE48_CJ, record,
                                  sizeof record);
    if (result == 0)
    {
        /* The low three bits carry no temperature; the shift is arithmetic. */
        const int32_t count = orvelSignExtend16(orvelGetLe16(record));
        /* Dividing and rounding down does the shift without shifting a negative number. A count of
           3200 gives 400, then 25.0 degrees. A count of -20 gives -2.5, rounded down to -3, then
           -0.1875; integer division would have given -2. */
        pCtrl->readings.cjTemperature = floor(count / 8.0) / ORVEL_PROBE48_CJ_PER_DEGC;
    }
    /* The output is optional: a caller may pass NULL and let EngToDeg pick the temperature up from
       the record. */
    if (pValue != NULL)
    {
        *pValue = pCtrl->readings.cjTemperature;
    }
    return result;
}

int_t OrvelProbe48SetInputType(OrvelProbe48Ctrl_t* pCtrl, uint8_t inputId,
                               OrvelAnlIpSensorType_t sensorType, OrvelCvtTcType_t tcType,
                               bool_t applyCjFlg)
{
    const int_t result = orvelProbe48CheckRecord(pCtrl);
    if (result != 0)
    {
        return result;
    }
    /* The limit follows the converters initialised so far, so inputs 4 to 7 are refused while
       numAdc is below 2. */
    const uint_t inputs = pCtrl->numAdc < 2 ? ORVEL_PROBE48_INPUTS_PER_ADC : ORVEL_PROBE48_INPUTS;
    /* All arguments are checked before anything is stored, so a 22 leaves the record and the
       switches as they were. */
    if (inputId >= inputs || (uint_t)tcType >= (uint_t)OVCVT_TC_TYPE_MAX ||
        (uint_t)sensorType >= (uint_t)OVANL_IPS_MAX)
    {
        return EINVAL;
    }
    /* The record changes before the switches do. If the converter write fails, the new type stays
       recorded although the switch may not have moved, so repeat the call. */
    pCtrl->sensorType[inputId] = sensorType;
    pCtrl->tcType[inputId] = tcType;
    const uint32_t bit = 1u << inputId;
    /* Changes this input's bit alone: from 0x05, setting input 1 gives 0x07 and clearing input 0
       gives 0x04. The flag is compared with 1, so any other value clears the bit. */
    pCtrl->applyCj = applyCjFlg == 1 ? pCtrl->applyCj | bit : pCtrl->applyCj & ~bit;
    /* The type matters to the hardware just as RTD or not RTD. Input 2 as an RTD passes 0x04 and
       0x04; as a thermocouple it passes 0x04 and 0. */
    return orvelProbe48SwitchInputs(pCtrl, bit, sensorType == OVANL_IPS_RTD ? bit : 0u);
}

/* Moves the switches of several inputs at once but leaves sensorType alone, so EngToDeg goes on
   converting by the type SetInputType recorded. */
int_t OrvelProbe48SetInputTypeHw(OrvelProbe48Ctrl_t* pCtrl, uint8_t inputToChange,
                                 uint8_t typeToSet)
{
    const int_t result = orvelProbe48CheckRecord(pCtrl);
    if (result != 0)
    {
        return result;
    }
    return orvelProbe48SwitchInputs(pCtrl, inputToChange, typeToSet);
}

int_t OrvelProbe48SetCeDecode4(const OrvelProbe48Ctrl_t* pCtrl, uint8_t usedMask, uint8_t polMask,
                               const uint8_t* pAdrIds)
{
    const int_t result = orvelProbe48CheckBoard(pCtrl);
    if (result != 0)
    {
        return result;
    }
    return orvelBoardSetCeDecode1(pCtrl->i2cChannel, pCtrl->i2cAddress, usedMask, polMask, pAdrIds);
}

int_t OrvelProbe48SetCeDecode8(const OrvelProbe48Ctrl_t* pCtrl, uint8_t usedLoMask,
                               uint8_t polLoMask, uint8_t usedHiMask, uint8_t polHiMask,
                               const uint8_t* pAdrIds)
{
    const int_t result = orvelProbe48CheckBoard(pCtrl);
    if (result != 0)
    {
        return result;
    }
    /* LO is selected through CE0, HI through CE1. */
    return orvelBoardSetCeDecode2(pCtrl->i2cChannel, pCtrl->i2cAddress, usedLoMask, polLoMask,
                                  usedHiMask, polHiMask, pAdrIds);
}

int_t OrvelProbe48SetIrq4(const OrvelProbe48Ctrl_t* pCtrl, uint16_t usedMask, bool_t activeLowFlg)
{
    const int_t result = orvelProbe48CheckBoard(pCtrl);
    if (result != 0)
    {
        return result;
    }
    /* The board's interrupt outputs are push-pull. */
    const orvelBoardIrqOutput_t irq0 = {usedMask, activeLowFlg, 0};
    /* NULL takes the place of the second interrupt output, which belongs to HI. */
    return orvelBoardSetIrqs(pCtrl->i2cChannel, pCtrl->i2cAddress, &irq0, NULL);
}

int_t OrvelProbe48SetIrq8(const OrvelProbe48Ctrl_t* pCtrl, uint16_t usedLoMask,
                          bool_t activeLowLoFlg, uint16_t usedHiMask, bool_t activeLowHiFlg)
{
    const int_t result = orvelProbe48CheckBoard(pCtrl);
    if (result != 0)
    {
        return result;
    }
    /* The closing 0 in both initialisers is the open-drain flag, left off because the outputs are
       push-pull. */
    const orvelBoardIrqOutput_t irq0 = {usedLoMask, activeLowLoFlg, 0};
    const orvelBoardIrqOutput_t irq1 = {usedHiMask, activeLowHiFlg, 0};
    return orvelBoardSetIrqs(pCtrl->i2cChannel, pCtrl->i2cAddress, &irq0, &irq1);
}

/* NULL is passed where the LOOP-IN driver passes its loaded flag, so the record does not remember
   a load; the caller must act on the result. */
int_t OrvelProbe48GetCalibrations(OrvelProbe48Ctrl_t* pCtrl)
{
    const int_t result = orvelProbe48CheckRecord(pCtrl);
    if (result != 0)
    {
        return result;
    }
    return orvelCalibLoad(pCtrl->i2cChannel, pCtrl->i2cAddress, &pCtrl->calibrations,
                          ORVEL_PROBE48_CALIB_ENTRIES, NULL);
}

int_t OrvelProbe48SetCalibration(OrvelProbe48Ctrl_t* pCtrl, uint8_t calibNumber, float_t zeroValue,
                                 float_t spanValue)
{
    const int_t result = orvelProbe48CheckRecord(pCtrl);
    if (result != 0)
    {
        return result;
    }
    return orvelCalibSet(pCtrl->i2cChannel, pCtrl->i2cAddress, &pCtrl->calibrations,
                         ORVEL_PROBE48_CALIB_ENTRIES, calibNumber, zeroValue, spanValue);
}

/* The helper fetches the default through the callback, so a change to GetDefaultCalibration alters
   what both default functions store. */
int_t OrvelProbe48DefaultCalibration(OrvelProbe48Ctrl_t* pCtrl, uint8_t calibNumber)
{
    const int_t result = orvelProbe48CheckRecord(pCtrl);
    if (result != 0)
    {
        return result;
    }
    return orvelCalibDefault(pCtrl->i2cChannel, pCtrl->i2cAddress, &pCtrl->calibrations,
                             ORVEL_PROBE48_CALIB_ENTRIES, calibNumber,
                             OrvelProbe48GetDefaultCalibration, NULL);
}

int_t OrvelProbe48DefaultCalibrations(OrvelProbe48Ctrl_t* pCtrl)
{
    const int_t result = orvelProbe48CheckRecord(pCtrl);
    if (result != 0)
    {
        return result;
    }
    return orvelCalibDefaultAll(pCtrl->i2cChannel, pCtrl->i2cAddress, &pCtrl->calibrations,
                                ORVEL_PROBE48_CALIB_ENTRIES, OrvelProbe48GetDefaultCalibration,
                                NULL);
}

void OrvelProbe48GetDefaultCalibration(uint8_t calibNumber, OrvelAnlCalib_t* pCalibration)
{
    /* The number is passed on unchanged; this wrapper gives callers the same defaults that the two
       functions above use. */
    orvelCalibIdentity(calibNumber, pCalibration);
}
