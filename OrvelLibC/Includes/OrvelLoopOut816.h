/**
 * @file OrvelLoopOut816.h
 * LOOP-OUT8 / LOOP-OUT16 board driver: 8 or 16 current-loop outputs on one or two
 * DAC80508 converters, eight outputs per converter, with the chip-select decoding and 16
 * calibration entries held by the board's management microcontroller on I2C.
 *
 * Output i (0 to 15) is channel i mod 8 of the Lo converter (i < 8) or of the Hi
 * converter. Calibration entry i belongs to output i: code = zero + value x span. The
 * driver's default entry is the identity (the value is the code).
 *
 * Every operation but the pure look-ups returns 0 or a positive errno: 5 for a null or
 * unconstructed record, an I2C address of 0 (operations on the management microcontroller)
 * or a missing converter; 19 when another board type answers; 22 for an output or
 * calibration number above 15.
 */
#ifndef ORVEL_LOOP_OUT_816_H
#define ORVEL_LOOP_OUT_816_H

#include "OrvelAnalogueIo.h"
#include "OrvelDataTypes.h"
#include "OrvelSpi.h"

#ifdef __cplusplus
extern "C" {
#endif

/** The converters of a board: Lo carries outputs 0 to 7, Hi (a LOOP-OUT16's second
 * converter) outputs 8 to 15. */
typedef enum orvelLoopOut816Dac_t
{
    OV_LOOP_OUT_816_DAC_LO = 0, /**< the converter on the first chip select */
    OV_LOOP_OUT_816_DAC_HI = 1, /**< the converter on the second chip select */
    OV_LOOP_OUT_816_DAC_MAX = 2 /**< count of values */
} OrvelLoopOut816Dac_t;

/** Where a board output is driven: a converter and one of its channels. */
typedef struct orvelLoopOut816Place_t
{
    OrvelLoopOut816Dac_t dac; /**< the converter */
    uint_t channel;           /**< its channel (DAC output), 0 to 7 for outputs 0 to 15 */
} OrvelLoopOut816Place_t;

/** The control record of one LOOP-OUT8 or LOOP-OUT16 board, owned by the caller. */
typedef struct orvelLoopOut816Ctrl_t
{
    bool_t constructedFlg;         /**< 1 between a successful construct and destroy */
    uint16_t i2cAddress;           /**< the board's 7-bit address; 0 disables I2C operations */
    int_t numDac;                  /**< number of converters; the operations leave it alone */
    uint_t i2cChannel;             /**< the Pi I2C channel */
    OrvelSpiCtrl_t* pSpiDacLo;     /**< converter of outputs 0..7, borrowed; may be null */
    OrvelSpiCtrl_t* pSpiDacHi;     /**< converter of outputs 8..15, borrowed; may be null */
    OrvelAnlCalibs_t calibrations; /**< entries 0..15: outputs 0..15 */
} OrvelLoopOut816Ctrl_t;

/** Clears the record, reads the board's information record and checks its type (LOOP-OUT8
 * or LOOP-OUT16).
 * @param pCtrl the record
 * @param i2cChannel the board's I2C adapter, 0 to 5
 * @param i2cAddress the board's address
 * @return 0; 5 (EIO) for a null record; 19 (ENODEV) when a board of another type answers;
 *         otherwise the error of the information read */
int_t OrvelLoopOut816Construct(OrvelLoopOut816Ctrl_t* pCtrl, uint_t i2cChannel,
                               uint16_t i2cAddress);
/** Remembers the converters' opened SPI channels (also for an unconstructed record) and
 * initialises each one given, Lo first (OrvelDac80508Initialise()).
 * @param pCtrl the record
 * @param pSpiDacLo the SPI channel of the converter of outputs 0..7; borrowed, may be null
 * @param pSpiDacHi the SPI channel of the converter of outputs 8..15; borrowed, may be null
 * @return 0, or an error (see OrvelLoopOut816.h); the first converter's error stops before the
 * second */
int_t OrvelLoopOut816Initialise(OrvelLoopOut816Ctrl_t* pCtrl, OrvelSpiCtrl_t* pSpiDacLo,
                                OrvelSpiCtrl_t* pSpiDacHi);
/** Unconstructs the record; it may be constructed again.
 * @param pCtrl the record
 * @return 0, or 5 (EIO) for a null or unconstructed record */
int_t OrvelLoopOut816Destroy(OrvelLoopOut816Ctrl_t* pCtrl);

/** The converter and channel of a board output: output i is channel i of Lo below 8 and
 * channel i - 8 of Hi from 8 on (from 16 on, a channel that Hi does not have, which it
 * refuses with 22). A pure look-up: no record, no result code.
 * @param outputId the output
 * @return its converter and channel */
OrvelLoopOut816Place_t OrvelLoopOut816OutputPlace(uint_t outputId);

/** The DAC code of an output value: zero + value x span with the output's entry,
 * truncated and saturated to the converter's codes, 0..65535 (a value beyond full scale
 * gives full scale). OrvelAnlIoEngToDac16() refuses such a value instead.
 * @param pCtrl a constructed record
 * @param outputId the output, 0 to 15
 * @param engValue the value in engineering units
 * @param pValue receives the code
 * @return 0; 22 (EINVAL) for an output above 15; 5 (EIO) for a null or unconstructed record */
int_t OrvelLoopOut816EngToDac(const OrvelLoopOut816Ctrl_t* pCtrl, uint8_t outputId,
                              float_t engValue, uint32_t* pValue);
/** Writes one code to an output.
 * @param pCtrl a constructed record
 * @param outputId the output, 0 to 15
 * @param value the code; its low 16 bits are sent
 * @return 0; 5 (EIO) without the converter of that output; 22 (EINVAL) for an output above 15;
 *         otherwise the converter's error */
int_t OrvelLoopOut816SetValue(const OrvelLoopOut816Ctrl_t* pCtrl, uint_t outputId, uint32_t value);
/** Writes the codes of every output: 0..7, then 8..15 with a Hi converter.
 * @param pCtrl a constructed record
 * @param pValues the codes, pValues[n] for output n: 8 entries, or 16 with a Hi converter
 * @return 0; 5 (EIO) without a Lo converter; otherwise the first converter error */
int_t OrvelLoopOut816SetValues(const OrvelLoopOut816Ctrl_t* pCtrl, uint32_t* pValues);

/** Sets the chip-select decoding of a LOOP-OUT8: its converter on CE0.
 * @param pCtrl a constructed record
 * @param usedMask the decode entries in use
 * @param polMask the decode polarity (bits 3..0)
 * @param pAdrIds the four sub-address identifiers
 * @return 0, or an error (see OrvelLoopOut816.h); 5 (EIO) also for a record without an I2C address
 */
int_t OrvelLoopOut816SetCeDecode8(OrvelLoopOut816Ctrl_t* pCtrl, uint8_t usedMask, uint8_t polMask,
                                  uint8_t* pAdrIds);
/** Sets the chip-select decoding of a LOOP-OUT16: Lo on CE0, then Hi on CE1 (not sent when
 * CE0 failed). Bit 7 of either used mask is set in both records.
 * @param pCtrl a constructed record
 * @param usedLoMask the decode entries Lo uses
 * @param polLoMask Lo's decode polarity (bits 3..0)
 * @param usedHiMask the decode entries Hi uses
 * @param polHiMask Hi's decode polarity (bits 3..0)
 * @param pAdrIds the four sub-address identifiers
 * @return 0, or an error (see OrvelLoopOut816.h); 5 (EIO) also for a record without an I2C address
 */
int_t OrvelLoopOut816SetCeDecode16(OrvelLoopOut816Ctrl_t* pCtrl, uint8_t usedLoMask,
                                   uint8_t polLoMask, uint8_t usedHiMask, uint8_t polHiMask,
                                   uint8_t* pAdrIds);

/** Reads calibration entries 0..15 from the board into the record's table; a read that
 * fails part-way keeps the previous table.
 * @param pCtrl a constructed record
 * @return 0; 5 (EIO) also for a record without an I2C address; otherwise the first error (see
 *         OrvelLoopOut816.h) */
int_t OrvelLoopOut816GetCalibrations(OrvelLoopOut816Ctrl_t* pCtrl);
/** Sets a user calibration: the record's entry first, then the board's.
 * @param pCtrl a constructed record
 * @param calibNumber the entry, 0 to 15
 * @param zeroValue the zero constant
 * @param spanValue the span constant
 * @return 0, or an error (see OrvelLoopOut816.h); 22 (EINVAL) for a number above 15 */
int_t OrvelLoopOut816SetCalibration(OrvelLoopOut816Ctrl_t* pCtrl, uint8_t calibNumber,
                                    float_t zeroValue, float_t spanValue);
/** Resets one entry to the identity (zero 0.0, span 1.0), in the record and on the board.
 * @param pCtrl a constructed record
 * @param calibNumber the entry, 0 to 15
 * @return 0, or an error (see OrvelLoopOut816.h); 22 (EINVAL) for a number above 15 */
int_t OrvelLoopOut816DefaultCalibration(OrvelLoopOut816Ctrl_t* pCtrl, uint8_t calibNumber);
/** Resets entries 0..15 to the identity, one after another.
 * @param pCtrl a constructed record
 * @return 0, or the first error (see OrvelLoopOut816.h) */
int_t OrvelLoopOut816DefaultCalibrations(OrvelLoopOut816Ctrl_t* pCtrl);
/** The default entry of any calibration number: the identity (set bit 0, zero 0.0, span
 * 1.0: the value is the code).
 * @param calibNumber the entry (not range-checked)
 * @param pCalibration receives the default */
void OrvelLoopOut816GetDefaultCalibration(uint8_t calibNumber, OrvelAnlCalib_t* pCalibration);

#ifdef __cplusplus
}
#endif

#endif /* ORVEL_LOOP_OUT_816_H */
