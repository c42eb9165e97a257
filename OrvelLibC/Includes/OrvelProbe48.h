/*
 * PROBE4 / PROBE8 temperature board driver: four or eight sensor inputs on one or two
 * AD7193 converters (LO: inputs 0..3, HI: inputs 4..7), four differential inputs each.
 *
 * Input i is channel CH(i mod 4) of converter i div 4. Each input carries a thermocouple
 * or a 100 ohm platinum RTD; general-purpose output P(i mod 4) of its converter switches
 * the input's hardware: 1 = RTD, 0 = thermocouple or raw voltage. The board's management
 * microcontroller reports the cold-junction temperature (action 32: a 13-bit two's
 * complement count of 1/16 degC in bits 15..3, little-endian), holds the chip-select
 * decoding and interrupt routing, and stores calibration entries 0..7, one per input:
 * engineering value = (code + zero) x span (millivolts, or ohms, once calibrated),
 * default zero 0.0 and span 1.0.
 *
 * Calling order: construct; open the SPI channel(s); initialise LO (and HI for eight
 * inputs); calibrate the board; read the calibrations; set input types, select inputs,
 * configure, start sampling; then poll ready, read, scale, convert to degC.
 *
 * Results: 0 or a positive errno: 5 for a null or unconstructed record, or an I2C address
 * of 0 for the chip-select and interrupt operations; 19 when another board type answers;
 * 22 for a converter, input, type or calibration number out of range or a result from an
 * unknown channel; 62 when a calibration phase does not finish in time; else the failing
 * transfer's error.
 */
#ifndef ORVEL_PROBE48_H
#define ORVEL_PROBE48_H

#include "OrvelAd7193.h"
#include "OrvelAnalogueIo.h"
#include "OrvelBoardCommon.h"
#include "OrvelConvert.h"
#include "OrvelDataTypes.h"
#include "OrvelSpi.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum orvelProbe48Adc_t
{
    OV_PROBE_48_ADC_LO = 0, /* inputs 0..3 */
    OV_PROBE_48_ADC_HI = 1, /* inputs 4..7 */
    OV_PROBE_48_ADC_MAX = 2
} OrvelProbe48Adc_t;

/* The last readings. */
typedef struct orvelProbe48Readings_t
{
    int32_t shorted[2];     /* last code of each converter's shorted-input channel */
    int32_t temperature[2]; /* last code of each converter's temperature-sensor channel */
    int32_t rawReading[8];  /* last conversion code of inputs 0..7 (24-bit, unsigned) */
    double_t cjTemperature; /* last cold-junction temperature read from the board, degC */
    double_t engReading[8]; /* inputs in engineering units */
    double_t degReading[8]; /* inputs in degC (the engineering value for raw inputs) */
} OrvelProbe48Readings_t;

typedef struct orvelProbe48Ctrl_t
{
    bool_t constructedFlg; /* 1 between construct and destroy */
    uint16_t i2cAddress;   /* 0 disables the chip-select and interrupt operations */
    uint32_t applyCj;      /* bit i = 1: input i is cold-junction compensated */
    int_t numAdc;          /* converters in use, 1 or 2 (set by Initialise) */
    uint_t i2cChannel;
    OrvelAd7193Ctrl_t control[2]; /* LO, HI */
    OrvelAnlCalibs_t calibrations;
    OrvelProbe48Readings_t readings;
    OrvelCvtTcType_t tcType[8];
    OrvelAnlIpSensorType_t sensorType[8];
} OrvelProbe48Ctrl_t;

/* Clears the record (inputs raw, no thermocouple type, no compensation) and checks that
 * a PROBE4 or PROBE8 answers. */
int_t OrvelProbe48Construct(OrvelProbe48Ctrl_t* pCtrl, uint_t i2cChannel, uint16_t i2cAddress);
/* Sets up one converter on its opened SPI channel and resets it. */
int_t OrvelProbe48Initialise(OrvelProbe48Ctrl_t* pCtrl, OrvelSpiCtrl_t* pSpi,
                             OrvelProbe48Adc_t adcId);
int_t OrvelProbe48Destroy(OrvelProbe48Ctrl_t* pCtrl);

/* Internal zero-scale, then full-scale calibration of every converter in use, each phase
 * awaited for up to 100 ms. */
int_t OrvelProbe48CalibrateBoard(OrvelProbe48Ctrl_t* pCtrl);
/* Channels to convert: bits 0..3 inputs 0..3 (LO), bits 4..7 inputs 4..7 (HI); bit 16
 * the temperature sensor and bit 17 the shorted input of every converter. */
int_t OrvelProbe48SelectInputs(OrvelProbe48Ctrl_t* pCtrl, uint32_t channelMask);
int_t OrvelProbe48SetConfiguration(OrvelProbe48Ctrl_t* pCtrl, OrvelProbe48Adc_t adcId, uint8_t gain,
                                   uint16_t filter, uint8_t average, uint8_t chopFlg,
                                   uint8_t notchFlg, uint8_t sinc3Flg);
int_t OrvelProbe48SetConfigurationBoard(OrvelProbe48Ctrl_t* pCtrl, uint8_t gain, uint16_t filter,
                                        uint8_t average, uint8_t chopFlg, uint8_t notchFlg,
                                        uint8_t sinc3Flg);
/* OVAD_ADC_START (one conversion), OVAD_ADC_STOP or OVAD_ADC_CONTINUOUS. */
int_t OrvelProbe48SetSamplingMode(OrvelProbe48Ctrl_t* pCtrl, OrvelProbe48Adc_t adcId,
                                  OrvelAdcStartAction_t action);
int_t OrvelProbe48SetSamplingModeBoard(OrvelProbe48Ctrl_t* pCtrl, OrvelAdcStartAction_t action);
int_t OrvelProbe48IsReady(const OrvelProbe48Ctrl_t* pCtrl, OrvelProbe48Adc_t adcId,
                          uint8_t* pReady);
/* Collects one result of the converter into the readings, by the channel it came from. */
int_t OrvelProbe48AdcRead(OrvelProbe48Ctrl_t* pCtrl, OrvelProbe48Adc_t adcId);
/* Scales all eight raw readings with entries 0..7. */
int_t OrvelProbe48AdcToEng(OrvelProbe48Ctrl_t* pCtrl);
/* Converts all eight engineering readings to degC by each input's sensor, with the
 * stored cold-junction temperature. */
int_t OrvelProbe48EngToDeg(OrvelProbe48Ctrl_t* pCtrl);
/* Reads the cold-junction temperature into the readings; pValue (may be null) receives
 * it, the previous one when the read fails. */
int_t OrvelProbe48GetCjTemperature(OrvelProbe48Ctrl_t* pCtrl, double_t* pValue);
/* The sensor of one input, in software and in the input's hardware. */
int_t OrvelProbe48SetInputType(OrvelProbe48Ctrl_t* pCtrl, uint8_t inputId,
                               OrvelAnlIpSensorType_t sensorType, OrvelCvtTcType_t tcType,
                               bool_t applyCjFlg);
/* The hardware switches alone: the inputs of bit mask inputToChange take the selection
 * of typeToSet (bit i = 1: input i RTD). */
int_t OrvelProbe48SetInputTypeHw(OrvelProbe48Ctrl_t* pCtrl, uint8_t inputToChange,
                                 uint8_t typeToSet);
/* Chip-select decoding of a PROBE4 (LO on CE0) or a PROBE8 (LO on CE0, HI on CE1);
 * pAdrIds holds four sub-address identifiers. */
int_t OrvelProbe48SetCeDecode4(const OrvelProbe48Ctrl_t* pCtrl, uint8_t usedMask, uint8_t polMask,
                               const uint8_t* pAdrIds);
int_t OrvelProbe48SetCeDecode8(const OrvelProbe48Ctrl_t* pCtrl, uint8_t usedLoMask,
                               uint8_t polLoMask, uint8_t usedHiMask, uint8_t polHiMask,
                               const uint8_t* pAdrIds);
/* Interrupt routing of a PROBE4 (IRQ0) or a PROBE8 (IRQ0 for LO, IRQ1 for HI). */
int_t OrvelProbe48SetIrq4(const OrvelProbe48Ctrl_t* pCtrl, uint16_t usedMask, bool_t activeLowFlg);
int_t OrvelProbe48SetIrq8(const OrvelProbe48Ctrl_t* pCtrl, uint16_t usedLoMask,
                          bool_t activeLowLoFlg, uint16_t usedHiMask, bool_t activeLowHiFlg);

/* Calibration: read entries 0..7; set a user calibration; reset one entry or all eight
 * to the identity (host and board); the default entry of any number. */
int_t OrvelProbe48GetCalibrations(OrvelProbe48Ctrl_t* pCtrl);
int_t OrvelProbe48SetCalibration(OrvelProbe48Ctrl_t* pCtrl, uint8_t calibNumber, float_t zeroValue,
                                 float_t spanValue);
int_t OrvelProbe48DefaultCalibration(OrvelProbe48Ctrl_t* pCtrl, uint8_t calibNumber);
int_t OrvelProbe48DefaultCalibrations(OrvelProbe48Ctrl_t* pCtrl);
void OrvelProbe48GetDefaultCalibration(uint8_t calibNumber, OrvelAnlCalib_t* pCalibration);

#ifdef __cplusplus
}
#endif

#endif /* ORVEL_PROBE48_H */
