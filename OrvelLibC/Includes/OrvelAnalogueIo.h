/**
 * @file OrvelAnalogueIo.h
 * Analogue vocabulary, calibration store and engineering scaling.
 *
 * Every analogue board keeps up to 16 calibration entries (a zero and a span, both
 * IEEE-754 single, and a set bit telling a user calibration from a default) in its
 * management microcontroller. The transfers here read, write and reset one entry over
 * the board-config registers, each as one-shot I2C block transfers with 7-bit
 * addressing:
 *
 * <pre>
 *   action 22, written, 1 byte:   the calibration number the next read of action 24 returns
 *   action 23, read, 4 bytes:     the set-bits mask, bit n for entry n, little-endian
 *   action 24, read/written, 13:  number, whole mask (LE32), zero (LE float), span (LE float)
 * </pre>
 *
 * The transfers give 0 or a positive errno. The scaling functions are pure:
 *
 * <pre>
 *   input entries (ADC):  engineering value = (raw + zero) * span, in double precision
 *   output entries (DAC): code = zero + value * span, in single precision, truncated and
 *                         saturated to the 32-bit range
 * </pre>
 *
 * The boards' DACs take 16-bit codes (0 to OVANL_DAC_CODE_MAX), and their load frames
 * carry only a code's low 16 bits: OrvelAnlIoEngToDac16() gives the code of an output
 * value or refuses one that lies beyond them.
 *
 * The two directions are not inverses of each other. The identity entry is set bit 0,
 * zero 0.0, span 1.0. A signedFlg counts as signed only when it is exactly 1.
 */
#ifndef ORVEL_ANALOGUE_IO_H
#define ORVEL_ANALOGUE_IO_H

#include "OrvelBoardCommon.h"
#include "OrvelConvert.h"
#include "OrvelDataTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/** The largest code of the boards' 16-bit DACs (AIN8-AOUT2, LOOP-OUT8, LOOP-OUT16). */
#define OVANL_DAC_CODE_MAX 65535u

/** One calibration entry. */
typedef struct orvelAnlCalib_t
{
    uint_t setFlg : 1; /**< 1 = user calibration, 0 = default */
    float_t zero;      /**< offset, in raw converter counts */
    float_t span;      /**< inputs: units per count; outputs: counts per unit */
} OrvelAnlCalib_t;

/** A board's whole calibration table, indexed by calibration number (0 to 15). */
typedef struct orvelAnlCalibs_t
{
    OrvelAnlCalib_t calibration[16]; /**< entry n is calibration number n */
} OrvelAnlCalibs_t;

/** How a board's converters are started (each board accepts only some). */
typedef enum orvelAdcStartAction_t
{
    OVAD_ADC_START = 0,      /**< start conversions by command */
    OVAD_ADC_START_GPIO = 1, /**< start a conversion with a pulse on a Pi GPIO line */
    OVAD_ADC_STOP = 2,       /**< stop conversions */
    OVAD_ADC_CONTINUOUS = 3, /**< convert continuously */
    OVANL_ADC_SA_MAX = 4     /**< count of values; never valid as an argument */
} OrvelAdcStartAction_t;

/** The sensor wired to a temperature input. */
typedef enum orvelAnlIpSensorType_t
{
    OVANL_IPS_RAW = 0,          /**< no conversion to degrees */
    OVANL_IPS_THERMOCOUPLE = 1, /**< thermocouple of a given letter type */
    OVANL_IPS_RTD = 2,          /**< 100 ohm platinum RTD */
    OVANL_IPS_MAX = 3           /**< count of values; never valid as an argument */
} OrvelAnlIpSensorType_t;

/** Which DAC output(s) a load updates. */
typedef enum orvelDacLoadAction_t
{
    OVAD_DAC_LD_A = 0,    /**< output A */
    OVAD_DAC_LD_B = 1,    /**< output B */
    OVAD_DAC_LD_BOTH = 2, /**< both outputs together */
    OVANL_DAC_LD_MAX = 3  /**< count of values; never valid as an argument */
} OrvelDacLoadAction_t;

/** Reads one calibration entry of a board: selects the number (action 22), reads the
 * set-bits mask (action 23) and the entry (action 24).
 * @param i2cChannel the board's I2C adapter, 0 to 5
 * @param i2cAddress the board's address
 * @param calibNumber the entry, 0 to 15
 * @param pCalibValue receives the entry
 * @return 0; 22 (EINVAL) for a number above 15 (no traffic, entry untouched) or when the
 *         board answers with another entry (entry left as the identity); 5 (EIO) when a
 *         transfer moved another byte count; otherwise the errno of a failed transfer */
int_t OrvelAnlIoGetCalibration(uint_t i2cChannel, uint16_t i2cAddress, uint8_t calibNumber,
                               OrvelAnlCalib_t* pCalibValue);

/** Writes one calibration entry of a board, setting or clearing the entry's bit in the
 * board's mask from setFlg and keeping every other bit as read from the board.
 * @param i2cChannel the board's I2C adapter, 0 to 5
 * @param i2cAddress the board's address
 * @param calibNumber the entry, 0 to 15
 * @param pCalibValue the entry to write
 * @return 0; 22 (EINVAL) for a number above 15, or for a zero or span that is NaN or
 *         infinite (every value scaled with it would be too), with no traffic; 5 (EIO) when a
 *         transfer moved another byte count; otherwise the errno of a failed transfer */
int_t OrvelAnlIoSetCalibration(uint_t i2cChannel, uint16_t i2cAddress, uint8_t calibNumber,
                               const OrvelAnlCalib_t* pCalibValue);

/** Writes the identity entry (zero 0.0, span 1.0) as entry calibNumber and clears its bit
 * in the mask.
 * @param i2cChannel the board's I2C adapter, 0 to 5
 * @param i2cAddress the board's address
 * @param calibNumber the entry, 0 to 15
 * @return as OrvelAnlIoSetCalibration() */
int_t OrvelAnlIoDefaultCalibration(uint_t i2cChannel, uint16_t i2cAddress, uint8_t calibNumber);

/** Scales a 32-bit raw count: (raw + zero) * span in double precision.
 * @param rawValue the raw count
 * @param signedFlg 1 to take the count as signed, anything else as unsigned
 * @param pCalibValue the input's calibration entry
 * @return the engineering value */
double_t OrvelAnlIoRaw32ToEng(uint32_t rawValue, uint8_t signedFlg,
                              const OrvelAnlCalib_t* pCalibValue);

/** Scales a 16-bit raw count as OrvelAnlIoRaw32ToEng() does.
 * @param rawValue the raw count
 * @param signedFlg 1 to sign-extend the count, anything else to take it as unsigned
 * @param pCalibValue the input's calibration entry
 * @return the engineering value */
double_t OrvelAnlIoRaw16ToEng(uint16_t rawValue, uint8_t signedFlg,
                              const OrvelAnlCalib_t* pCalibValue);

/** The output code of an engineering value: zero + engValue * span in single precision,
 * rounded toward zero and saturated to the 32-bit range. No converter width is applied.
 * @param engValue the engineering value
 * @param signedFlg 1 for the signed range (the code is returned as its bit pattern),
 *        anything else for the unsigned range
 * @param pCalibValue the output's calibration entry
 * @return the code; 0 for NaN */
uint32_t OrvelAnlIoEngToRaw32(float_t engValue, uint8_t signedFlg,
                              const OrvelAnlCalib_t* pCalibValue);

/** The code of an output value for a 16-bit DAC: zero + engValue * span in single
 * precision, truncated toward zero, as OrvelAnlIoEngToRaw32() forms it; a code that
 * falls outside 0 to OVANL_DAC_CODE_MAX is refused rather than saturated, as is one that
 * is not a number.
 * @param engValue the value, narrowed to single precision
 * @param pCalibValue the output's calibration entry
 * @param pCode receives the code; untouched on a refusal
 * @return 0; 22 (EINVAL) when the truncated code lies outside 0 to 65535, when the value or
 *         the entry makes it NaN, or when the value lies beyond single precision */
int_t OrvelAnlIoEngToDac16(double_t engValue, const OrvelAnlCalib_t* pCalibValue, uint16_t* pCode);

/** The temperature of an NTC thermistor (beta 3950, 10 kohm at 25 degC) on the low side
 * of a 30 kohm divider from 3.3 V, read at 2 mV per count.
 * @param rawValue the reading, taken as signed
 * @return degrees Celsius; NaN where the reading gives no positive resistance (1650 counts
 *         and above, 0 and below) */
double_t OrvelAnlIoNtcToEng(uint32_t rawValue);

#ifdef __cplusplus
}
#endif

#endif /* ORVEL_ANALOGUE_IO_H */
