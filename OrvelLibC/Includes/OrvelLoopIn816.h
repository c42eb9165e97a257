/*
 * LOOP-IN8 / LOOP-IN16 current-loop input board driver: 8 or 16 current-loop inputs on
 * one or two AD7193 converters (LO: inputs 0..7, HI: inputs 8..15), eight
 * pseudo-differential inputs each. Input i is channel CH(i mod 8) of converter i div 8.
 *
 * The board's management microcontroller holds the chip-select decoding, the interrupt
 * routing and calibration entries 0..15, one per input: engineering value =
 * (code + zero) x span; the default entry is zero 0.0, span 2621440.0. Scaling needs the
 * table read from the board first.
 *
 * Calling order and results as for the temperature boards (OrvelProbe48.h); in addition
 * 5 for an ADC read of a converter the board does not use and for reading the
 * calibrations of a record without a board address, and 22 for scaling before the
 * calibrations are loaded.
 */
#ifndef ORVEL_LOOP_IN_816_H
#define ORVEL_LOOP_IN_816_H

#include "OrvelAd7193.h"
#include "OrvelAnalogueIo.h"
#include "OrvelBoardCommon.h"
#include "OrvelDataTypes.h"
#include "OrvelSpi.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum orvelLoopIn816Adc_t
{
    OV_LOOP_IN_816_ADC_LO = 0, /* inputs 0..7 */
    OV_LOOP_IN_816_ADC_HI = 1, /* inputs 8..15 */
    OV_LOOP_IN_816_ADC_MAX = 2
} OrvelLoopIn816Adc_t;

/* The last readings. */
typedef struct orvelLoopIn816Readings_t
{
    int32_t shorted[2];      /* last code of each converter's shorted-input channel */
    int32_t temperature[2];  /* last code of each converter's temperature-sensor channel */
    int32_t rawReading[16];  /* last conversion code of inputs 0..15 (24-bit, unsigned) */
    double_t engReading[16]; /* inputs in engineering units */
} OrvelLoopIn816Readings_t;

typedef struct orvelLoopIn816Ctrl_t
{
    bool_t calibrationsLoadedFlg; /* 1 after a complete get-calibrations */
    bool_t constructedFlg;        /* 1 between construct and destroy */
    uint16_t i2cAddress;
    int_t numAdc; /* converters in use, 1 or 2 */
    uint_t i2cChannel;
    OrvelAd7193Ctrl_t control[2]; /* LO, HI */
    OrvelAnlCalibs_t calibrations;
    OrvelLoopIn816Readings_t readings;
} OrvelLoopIn816Ctrl_t;

int_t OrvelLoopIn816Construct(OrvelLoopIn816Ctrl_t* pCtrl, uint_t i2cChannel, uint16_t i2cAddress);
int_t OrvelLoopIn816Initialise(OrvelLoopIn816Ctrl_t* pCtrl, OrvelSpiCtrl_t* pSpi,
                               OrvelLoopIn816Adc_t adcId);
int_t OrvelLoopIn816Destroy(OrvelLoopIn816Ctrl_t* pCtrl);
int_t OrvelLoopIn816CalibrateBoard(OrvelLoopIn816Ctrl_t* pCtrl);
/* Channels to convert: bits 0..7 inputs 0..7 (LO), bits 8..15 inputs 8..15 (HI); bit 16
 * the temperature sensor and bit 17 the shorted input of every converter. */
int_t OrvelLoopIn816SelectInputs(OrvelLoopIn816Ctrl_t* pCtrl, uint32_t channelMask);
int_t OrvelLoopIn816SetConfiguration(OrvelLoopIn816Ctrl_t* pCtrl, OrvelLoopIn816Adc_t adcId,
                                     uint8_t gain, uint16_t filter, uint8_t average,
                                     uint8_t chopFlg, uint8_t notchFlg, uint8_t sinc3Flg);
int_t OrvelLoopIn816SetConfigurationBoard(OrvelLoopIn816Ctrl_t* pCtrl, uint8_t gain,
                                          uint16_t filter, uint8_t average, uint8_t chopFlg,
                                          uint8_t notchFlg, uint8_t sinc3Flg);
int_t OrvelLoopIn816SetSamplingMode(OrvelLoopIn816Ctrl_t* pCtrl, OrvelLoopIn816Adc_t adcId,
                                    OrvelAdcStartAction_t action);
int_t OrvelLoopIn816SetSamplingModeBoard(OrvelLoopIn816Ctrl_t* pCtrl, OrvelAdcStartAction_t action);
int_t OrvelLoopIn816IsReady(const OrvelLoopIn816Ctrl_t* pCtrl, OrvelLoopIn816Adc_t adcId,
                            uint8_t* pReady);
int_t OrvelLoopIn816AdcRead(OrvelLoopIn816Ctrl_t* pCtrl, OrvelLoopIn816Adc_t adcId);
/* Scales the raw readings of the inputs in use (8 or 16) with their entries. */
int_t OrvelLoopIn816AdcToEng(OrvelLoopIn816Ctrl_t* pCtrl);
int_t OrvelLoopIn816SetCeDecode8(const OrvelLoopIn816Ctrl_t* pCtrl, uint8_t usedMask,
                                 uint8_t polMask, const uint8_t* pAdrIds);
int_t OrvelLoopIn816SetCeDecode16(const OrvelLoopIn816Ctrl_t* pCtrl, uint8_t usedLoMask,
                                  uint8_t polLoMask, uint8_t usedHiMask, uint8_t polHiMask,
                                  const uint8_t* pAdrIds);
int_t OrvelLoopIn816SetIrq8(const OrvelLoopIn816Ctrl_t* pCtrl, uint16_t usedMask,
                            bool_t activeLowFlg, bool_t openDrainFlg);
int_t OrvelLoopIn816SetIrq16(const OrvelLoopIn816Ctrl_t* pCtrl, uint16_t usedLoMask,
                             bool_t activeLowLoFlg, bool_t openDrainLoFlg, uint16_t usedHiMask,
                             bool_t activeLowHiFlg, bool_t openDrainHiFlg);
int_t OrvelLoopIn816GetCalibrations(OrvelLoopIn816Ctrl_t* pCtrl);
int_t OrvelLoopIn816SetCalibration(OrvelLoopIn816Ctrl_t* pCtrl, uint8_t calibNumber,
                                   float_t zeroValue, float_t spanValue);
int_t OrvelLoopIn816DefaultCalibration(OrvelLoopIn816Ctrl_t* pCtrl, uint8_t calibNumber);
int_t OrvelLoopIn816DefaultCalibrations(OrvelLoopIn816Ctrl_t* pCtrl);
void OrvelLoopIn816GetDefaultCalibration(uint8_t calibNumber, OrvelAnlCalib_t* pCalibration);

#ifdef __cplusplus
}
#endif

#endif /* ORVEL_LOOP_IN_816_H */
