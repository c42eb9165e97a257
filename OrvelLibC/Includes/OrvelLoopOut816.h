/*
 * LOOP-OUT8 / LOOP-OUT16 board driver: 8 or 16 current-loop outputs on one or two
 * DAC80508 converters, eight outputs per converter, with the chip-select decoding and 16
 * calibration entries held by the board's management microcontroller on I2C.
 *
 * Output i (0 to 15) is channel i mod 8 of the Lo converter (i < 8) or of the Hi
 * converter. Calibration entry i belongs to output i: code = zero + value x span. The
 * driver's default entry is the identity (the value is the code).
 *
 * Every operation returns 0 or a positive errno: 5 for a null or unconstructed record,
 * an I2C address of 0 (operations on the management microcontroller) or a missing
 * converter; 19 when another board type answers; 22 for an output or calibration number
 * above 15.
 */
#ifndef ORVEL_LOOP_OUT_816_H
#define ORVEL_LOOP_OUT_816_H

#include "OrvelAnalogueIo.h"
#include "OrvelDataTypes.h"
#include "OrvelSpi.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct orvelLoopOut816Ctrl_t
{
    bool_t constructedFlg;         /* 1 between a successful construct and destroy */
    uint16_t i2cAddress;           /* the board's 7-bit address; 0 disables I2C operations */
    int_t numDac;                  /* number of converters; the operations leave it alone */
    uint_t i2cChannel;             /* the Pi I2C channel */
    OrvelSpiCtrl_t* pSpiDacLo;     /* converter of outputs 0..7, borrowed; may be null */
    OrvelSpiCtrl_t* pSpiDacHi;     /* converter of outputs 8..15, borrowed; may be null */
    OrvelAnlCalibs_t calibrations; /* entries 0..15: outputs 0..15 */
} OrvelLoopOut816Ctrl_t;

/* Clears the record, reads the board's information record and checks its type. */
int_t OrvelLoopOut816Construct(OrvelLoopOut816Ctrl_t* pCtrl, uint_t i2cChannel,
                               uint16_t i2cAddress);
/* Remembers the converters' opened SPI channels (either may be null; they are stored
 * even for an unconstructed record) and initialises each one given, Lo first. */
int_t OrvelLoopOut816Initialise(OrvelLoopOut816Ctrl_t* pCtrl, OrvelSpiCtrl_t* pSpiDacLo,
                                OrvelSpiCtrl_t* pSpiDacHi);
int_t OrvelLoopOut816Destroy(OrvelLoopOut816Ctrl_t* pCtrl);

/* The DAC code for engValue on output outputId with its calibration entry, truncated
 * and saturated to 0..4294967295; only its low 16 bits reach the converter. */
int_t OrvelLoopOut816EngToDac(const OrvelLoopOut816Ctrl_t* pCtrl, uint8_t outputId,
                              float_t engValue, uint32_t* pValue);
/* Writes one code (its low 16 bits) to output outputId. */
int_t OrvelLoopOut816SetValue(const OrvelLoopOut816Ctrl_t* pCtrl, uint_t outputId, uint32_t value);
/* Writes the codes of outputs 0..7 from pValues[0..7] and, with a Hi converter, of
 * outputs 8..15 from pValues[8..15]. */
int_t OrvelLoopOut816SetValues(const OrvelLoopOut816Ctrl_t* pCtrl, uint32_t* pValues);

/* Chip-select decoding: one converter on CE0, or Lo on CE0 and Hi on CE1; pAdrIds holds
 * 4 sub-address identifiers. */
int_t OrvelLoopOut816SetCeDecode8(OrvelLoopOut816Ctrl_t* pCtrl, uint8_t usedMask, uint8_t polMask,
                                  uint8_t* pAdrIds);
int_t OrvelLoopOut816SetCeDecode16(OrvelLoopOut816Ctrl_t* pCtrl, uint8_t usedLoMask,
                                   uint8_t polLoMask, uint8_t usedHiMask, uint8_t polHiMask,
                                   uint8_t* pAdrIds);

/* Calibration: read entries 0..15 from the board; set a user calibration; reset one
 * entry or all sixteen to the identity (host and board); the default entry of a number. */
int_t OrvelLoopOut816GetCalibrations(OrvelLoopOut816Ctrl_t* pCtrl);
int_t OrvelLoopOut816SetCalibration(OrvelLoopOut816Ctrl_t* pCtrl, uint8_t calibNumber,
                                    float_t zeroValue, float_t spanValue);
int_t OrvelLoopOut816DefaultCalibration(OrvelLoopOut816Ctrl_t* pCtrl, uint8_t calibNumber);
int_t OrvelLoopOut816DefaultCalibrations(OrvelLoopOut816Ctrl_t* pCtrl);
void OrvelLoopOut816GetDefaultCalibration(uint8_t calibNumber, OrvelAnlCalib_t* pCalibration);

#ifdef __cplusplus
}
#endif

#endif /* ORVEL_LOOP_OUT_816_H */
