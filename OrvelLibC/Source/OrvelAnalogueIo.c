#include "OrvelAnalogueIo.h"

#include "OrvelInternal.h"

#include <errno.h>
#include <float.h>
#include <math.h>
#include <string.h>

/* Calibration numbers a board holds: 0 to 15. */
#define ORVEL_ANLIO_CALIB_MAX 15u

/* Wire records of the calibration store. */
#define ORVEL_ANLIO_NUMBER_SIZE 1u
#define ORVEL_ANLIO_MASK_SIZE   4u
#define ORVEL_ANLIO_RECORD_SIZE 13u

/* Offsets within the 13-byte calibration record. */
#define ORVEL_ANLIO_RECORD_NUMBER 0u
#define ORVEL_ANLIO_RECORD_MASK   1u
#define ORVEL_ANLIO_RECORD_ZERO   5u
#define ORVEL_ANLIO_RECORD_SPAN   9u

/* The fixed NTC input: 2 mV per count, a 30 kohm resistor to 3.3 V above the thermistor,
 * and a thermistor of 10 kohm at 25 degC with beta 3950. */
#define ORVEL_ANLIO_NTC_VOLTS_PER_COUNT 0.002
#define ORVEL_ANLIO_NTC_SUPPLY_VOLTS    3.3
#define ORVEL_ANLIO_NTC_UPPER_OHMS      30000.0
#define ORVEL_ANLIO_NTC_OHMS_AT_25C     10000.0
#define ORVEL_ANLIO_NTC_BETA            3950.0

/* Limits of the output codes as single-precision values; all are powers of two and so
 * exact. A float below 2^32 (or 2^31, 2^16) truncates to a code that fits, and so does one
 * above -1 (its fraction truncates to 0). */
#define ORVEL_ANLIO_TWO_POW_32 4294967296.0f
#define ORVEL_ANLIO_TWO_POW_31 2147483648.0f
#define ORVEL_ANLIO_TWO_POW_16 65536.0f

int_t OrvelAnlIoGetCalibration(uint_t i2cChannel, uint16_t i2cAddress, uint8_t calibNumber,
                               OrvelAnlCalib_t* pCalibValue)
{
    if (calibNumber > ORVEL_ANLIO_CALIB_MAX)
    {
        return EINVAL;
    }
    /* The board returns the entry last selected, so select it first. */
    int_t result = orvelBoardWriteAction(i2cChannel, i2cAddress, OVBC_ACT_CONFIG_CALIB_NUMBER,
                                         &calibNumber, ORVEL_ANLIO_NUMBER_SIZE);
    if (result != 0)
    {
        return result;
    }
    /* From here on a failure leaves the identity rather than a stale or partial entry. */
    orvelCalibIdentity(calibNumber, pCalibValue);

    uint8_t record[ORVEL_ANLIO_RECORD_SIZE];
    result = orvelBoardReadAction(i2cChannel, i2cAddress, OVBC_ACT_CONFIG_CALIB_VALUES, record,
                                  sizeof record);
    if (result != 0)
    {
        return result;
    }
    /* The board echoes the number it returns; another number means the select was lost
     * and the values belong to another entry. */
    if (record[ORVEL_ANLIO_RECORD_NUMBER] != calibNumber)
    {
        return EINVAL;
    }
    /* The values are taken as stored whether or not the entry's set bit is on. */
    pCalibValue->zero = orvelGetFloatLe(&record[ORVEL_ANLIO_RECORD_ZERO]);
    pCalibValue->span = orvelGetFloatLe(&record[ORVEL_ANLIO_RECORD_SPAN]);
    const uint32_t mask = orvelGetLe32(&record[ORVEL_ANLIO_RECORD_MASK]);
    pCalibValue->setFlg = (mask >> calibNumber) & 1u;
    return 0;
}

/* Sends the whole 13-byte calibration record for entry calibNumber: the board replaces
 * the entry and its whole mask at once. The mask is first read from the board, and only
 * the entry's own bit is changed, from setFlg; every other bit is sent back as read.
 * The host keeps no copy of the mask, so two writers on one board can lose a bit. */
int_t OrvelAnlIoSetCalibration(uint_t i2cChannel, uint16_t i2cAddress, uint8_t calibNumber,
                               const OrvelAnlCalib_t* pCalibValue)
{
    if (calibNumber > ORVEL_ANLIO_CALIB_MAX ||
        !orvelCalibIsNumber(pCalibValue->zero, pCalibValue->span))
    {
        return EINVAL;
    }
    uint8_t maskBytes[ORVEL_ANLIO_MASK_SIZE];
    const int_t result = orvelBoardReadAction(i2cChannel, i2cAddress, OVBC_ACT_CONFIG_CALIB_SETBITS,
                                              maskBytes, sizeof maskBytes);
    if (result != 0)
    {
        return result;
    }
    const uint32_t bit = (uint32_t)1u << calibNumber;
    uint32_t mask = orvelGetLe32(maskBytes);
    mask = pCalibValue->setFlg == 1 ? (mask | bit) : (mask & ~bit);

    uint8_t record[ORVEL_ANLIO_RECORD_SIZE];
    record[ORVEL_ANLIO_RECORD_NUMBER] = calibNumber;
    orvelPutLe32(&record[ORVEL_ANLIO_RECORD_MASK], mask);
    orvelPutFloatLe(&record[ORVEL_ANLIO_RECORD_ZERO], pCalibValue->zero);
    orvelPutFloatLe(&record[ORVEL_ANLIO_RECORD_SPAN], pCalibValue->span);
    return orvelBoardWriteAction(i2cChannel, i2cAddress, OVBC_ACT_CONFIG_CALIB_VALUES, record,
                                 sizeof record);
}

int_t OrvelAnlIoDefaultCalibration(uint_t i2cChannel, uint16_t i2cAddress, uint8_t calibNumber)
{
    OrvelAnlCalib_t identity;
    orvelCalibIdentity(calibNumber, &identity);
    return OrvelAnlIoSetCalibration(i2cChannel, i2cAddress, calibNumber, &identity);
}

/* (raw + zero) * span with zero and span widened to double first and the sum formed
 * before the product. */
static double_t orvelAnlIoScaleInput(double_t raw, const OrvelAnlCalib_t* pCalibValue)
{
    const double_t sum = raw + (double_t)pCalibValue->zero;
    return sum * (double_t)pCalibValue->span;
}

double_t OrvelAnlIoRaw32ToEng(uint32_t rawValue, uint8_t signedFlg,
                              const OrvelAnlCalib_t* pCalibValue)
{
    const double_t raw = signedFlg == 1 ? (double_t)orvelSigned32(rawValue) : (double_t)rawValue;
    return orvelAnlIoScaleInput(raw, pCalibValue);
}

double_t OrvelAnlIoRaw16ToEng(uint16_t rawValue, uint8_t signedFlg,
                              const OrvelAnlCalib_t* pCalibValue)
{
    const double_t raw =
        signedFlg == 1 ? (double_t)orvelSignExtend16(rawValue) : (double_t)rawValue;
    return orvelAnlIoScaleInput(raw, pCalibValue);
}

/* zero + value * span in single precision throughout: the product is rounded to single
 * before the zero is added, and the sum rounded again. Separate assignments keep the
 * compiler from fusing the two into one multiply-add or carrying extra precision. */
static float_t orvelAnlIoScaleOutput(float_t engValue, const OrvelAnlCalib_t* pCalibValue)
{
    const float_t product = engValue * pCalibValue->span;
    const float_t code = pCalibValue->zero + product;
    return code;
}

uint32_t OrvelAnlIoEngToRaw32(float_t engValue, uint8_t signedFlg,
                              const OrvelAnlCalib_t* pCalibValue)
{
    const float_t code = orvelAnlIoScaleOutput(engValue, pCalibValue);

    /* Converting a float outside the integer's range is undefined, so the range is
     * checked first; NaN fails every comparison and ends as 0. */
    if (signedFlg == 1)
    {
        int32_t value = 0;
        if (code >= ORVEL_ANLIO_TWO_POW_31)
        {
            value = INT32_MAX;
        }
        else if (code < -ORVEL_ANLIO_TWO_POW_31)
        {
            value = INT32_MIN;
        }
        else if (!isnan(code))
        {
            value = (int32_t)code;
        }
        /* The signed code is handed back as its 32-bit two's complement pattern. */
        return (uint32_t)value;
    }
    if (code >= ORVEL_ANLIO_TWO_POW_32)
    {
        return UINT32_MAX;
    }
    if (code > 0.0f)
    {
        return (uint32_t)code;
    }
    /* Negative results, -0.0 and NaN. */
    return 0;
}

int_t OrvelAnlIoEngToDac16(double_t engValue, const OrvelAnlCalib_t* pCalibValue, uint16_t* pCode)
{
    /* Narrowing a double beyond single precision is undefined; NaN fails the test too. */
    if (!(fabs(engValue) <= (double_t)FLT_MAX))
    {
        return EINVAL;
    }
    const float_t code = orvelAnlIoScaleOutput((float_t)engValue, pCalibValue);
    /* The DAC's frames carry 16 bits of code: any other code would set another level.
     * NaN fails both comparisons. */
    if (!(code > -1.0f && code < ORVEL_ANLIO_TWO_POW_16))
    {
        return EINVAL;
    }
    *pCode = (uint16_t)code;
    return 0;
}

double_t OrvelAnlIoNtcToEng(uint32_t rawValue)
{
    const double_t volts = (double_t)orvelSigned32(rawValue) * ORVEL_ANLIO_NTC_VOLTS_PER_COUNT;
    /* The divider current through the 30 kohm resistor also flows through the thermistor.
     * At and above the supply (1650 counts already comes out just above 3.3 V) the
     * resistance is infinite or negative and the conversion gives NaN. */
    const double_t current = (ORVEL_ANLIO_NTC_SUPPLY_VOLTS - volts) / ORVEL_ANLIO_NTC_UPPER_OHMS;
    const double_t ohms = volts / current;
    return OrvelConvertNtcOhmsToDegC(ohms, ORVEL_ANLIO_NTC_OHMS_AT_25C, 0.0, ORVEL_ANLIO_NTC_BETA,
                                     0.0);
}
