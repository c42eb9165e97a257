/**
 * @file OrvelLoopIn816.h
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

/** The converters of a current-loop input board. */
typedef enum orvelLoopIn816Adc_t
{
    OV_LOOP_IN_816_ADC_LO = 0, /**< inputs 0..7 */
    OV_LOOP_IN_816_ADC_HI = 1, /**< inputs 8..15 */
    OV_LOOP_IN_816_ADC_MAX = 2 /**< number of converters */
} OrvelLoopIn816Adc_t;

/** The last readings. */
typedef struct orvelLoopIn816Readings_t
{
    int32_t shorted[2];      /**< last code of each converter's shorted-input channel */
    int32_t temperature[2];  /**< last code of each converter's temperature-sensor channel */
    int32_t rawReading[16];  /**< last conversion code of inputs 0..15 (24-bit, unsigned) */
    double_t engReading[16]; /**< inputs in engineering units */
} OrvelLoopIn816Readings_t;

/** The control record of one LOOP-IN8 or LOOP-IN16 board, owned by the caller. */
typedef struct orvelLoopIn816Ctrl_t
{
    bool_t calibrationsLoadedFlg; /**< 1 after a complete get-calibrations */
    bool_t constructedFlg;        /**< 1 between construct and destroy */
    uint16_t i2cAddress; /**< the board's 7-bit address; 0 disables the board's I2C operations */
    int_t numAdc;        /**< converters in use, 1 or 2 */
    uint_t i2cChannel;   /**< the Pi I2C channel */
    OrvelAd7193Ctrl_t control[2];      /**< the converters: LO, HI */
    OrvelAnlCalibs_t calibrations;     /**< entries 0..15: inputs 0..15 */
    OrvelLoopIn816Readings_t readings; /**< the last readings */
} OrvelLoopIn816Ctrl_t;

/** Clears the record and checks that a LOOP-IN8 or LOOP-IN16 answers.
 * @param pCtrl the record
 * @param i2cChannel the board's I2C adapter, 0 to 5
 * @param i2cAddress the board's address
 * @return 0; 5 (EIO) for a null record; 19 (ENODEV) when a board of another type answers;
 *         otherwise the error of the information read */
int_t OrvelLoopIn816Construct(OrvelLoopIn816Ctrl_t* pCtrl, uint_t i2cChannel, uint16_t i2cAddress);
/** Sets up one converter on its opened SPI channel and resets it: pseudo-differential
 * unipolar inputs, gain 1, status appended, filter word 96, continuous conversion,
 * outputs P0..P3 enabled and low. Initialising HI (or a second converter) makes the board
 * two-converter.
 * @param pCtrl a constructed record
 * @param pSpi the converter's opened SPI channel; borrowed
 * @param adcId the converter: OV_LOOP_IN_816_ADC_LO (inputs 0..7) or OV_LOOP_IN_816_ADC_HI
 * (inputs 8..15)
 * @return 0, or an error (see OrvelLoopIn816.h); 22 (EINVAL) for a converter above HI */
int_t OrvelLoopIn816Initialise(OrvelLoopIn816Ctrl_t* pCtrl, OrvelSpiCtrl_t* pSpi,
                               OrvelLoopIn816Adc_t adcId);
/** Unconstructs the record; it may be constructed again.
 * @param pCtrl the record
 * @return 0, or 5 (EIO) for a null or unconstructed record */
int_t OrvelLoopIn816Destroy(OrvelLoopIn816Ctrl_t* pCtrl);
/** Runs the internal zero-scale, then the full-scale calibration of every converter in use,
 * polling every 10 ms and waiting for up to 100 ms per phase.
 * @param pCtrl a constructed record
 * @return 0; 62 (ETIME) when a phase does not finish in time; otherwise the error of a
 *         converter transfer or of the clock */
int_t OrvelLoopIn816CalibrateBoard(OrvelLoopIn816Ctrl_t* pCtrl);
/** Selects the channels the converters cycle through.
 * @param pCtrl a constructed record
 * @param channelMask bits 0..7 inputs 0..7 (LO), bits 8..15 inputs 8..15 (HI); bit 16 the
 *        temperature sensor and bit 17 the shorted input of every converter
 * @return 0, or an error (see OrvelLoopIn816.h); HI is not written when LO failed */
int_t OrvelLoopIn816SelectInputs(OrvelLoopIn816Ctrl_t* pCtrl, uint32_t channelMask);
/** Sets one converter's gain, filter word, averaging, chopping, 50/60 Hz rejection and
 * filter type, in that order; the first failure stops the sequence.
 * @param pCtrl a constructed record
 * @param adcId the converter: OV_LOOP_IN_816_ADC_LO (inputs 0..7) or OV_LOOP_IN_816_ADC_HI
 * (inputs 8..15)
 * @param gain the gain: 1, 8, 16, 32, 64 or 128
 * @param filter the filter word FS (10 bits): output rate 4.92 MHz / (1024 x FS)
 * @param average fast-settling averaging: 2, 8 or 16 results, any other value off
 * @param chopFlg exactly 1 for chopping
 * @param notchFlg exactly 1 for 50/60 Hz rejection
 * @param sinc3Flg exactly 1 for the sinc3 filter, else sinc4
 * @return 0, or an error (see OrvelLoopIn816.h); 22 (EINVAL) for a converter above HI */
int_t OrvelLoopIn816SetConfiguration(OrvelLoopIn816Ctrl_t* pCtrl, OrvelLoopIn816Adc_t adcId,
                                     uint8_t gain, uint16_t filter, uint8_t average,
                                     uint8_t chopFlg, uint8_t notchFlg, uint8_t sinc3Flg);
/** Sets the configuration of every converter in use (LO, then HI when LO succeeded).
 * @param pCtrl a constructed record
 * @param gain the gain: 1, 8, 16, 32, 64 or 128
 * @param filter the filter word FS (10 bits): output rate 4.92 MHz / (1024 x FS)
 * @param average fast-settling averaging: 2, 8 or 16 results, any other value off
 * @param chopFlg exactly 1 for chopping
 * @param notchFlg exactly 1 for 50/60 Hz rejection
 * @param sinc3Flg exactly 1 for the sinc3 filter, else sinc4
 * @return 0, or an error (see OrvelLoopIn816.h) */
int_t OrvelLoopIn816SetConfigurationBoard(OrvelLoopIn816Ctrl_t* pCtrl, uint8_t gain,
                                          uint16_t filter, uint8_t average, uint8_t chopFlg,
                                          uint8_t notchFlg, uint8_t sinc3Flg);
/** Starts or stops one converter.
 * @param pCtrl a constructed record
 * @param adcId the converter: OV_LOOP_IN_816_ADC_LO (inputs 0..7) or OV_LOOP_IN_816_ADC_HI
 * (inputs 8..15)
 * @param action OVAD_ADC_START (one conversion), OVAD_ADC_STOP or OVAD_ADC_CONTINUOUS
 * @return 0, or an error (see OrvelLoopIn816.h); 22 (EINVAL) for a converter above HI or another
 * action (OVAD_ADC_START_GPIO too) */
int_t OrvelLoopIn816SetSamplingMode(OrvelLoopIn816Ctrl_t* pCtrl, OrvelLoopIn816Adc_t adcId,
                                    OrvelAdcStartAction_t action);
/** Starts or stops every converter in use (LO, then HI when LO succeeded).
 * @param pCtrl a constructed record
 * @param action OVAD_ADC_START (one conversion), OVAD_ADC_STOP or OVAD_ADC_CONTINUOUS
 * @return 0, or an error (see OrvelLoopIn816.h); 22 (EINVAL) for another action */
int_t OrvelLoopIn816SetSamplingModeBoard(OrvelLoopIn816Ctrl_t* pCtrl, OrvelAdcStartAction_t action);
/** Tells whether a converter has a result ready.
 * @param pCtrl a constructed record
 * @param adcId the converter: OV_LOOP_IN_816_ADC_LO (inputs 0..7) or OV_LOOP_IN_816_ADC_HI
 * (inputs 8..15)
 * @param pReady receives 1 when a result is ready, else 0
 * @return 0, or an error (see OrvelLoopIn816.h); 22 (EINVAL) for a converter not in use */
int_t OrvelLoopIn816IsReady(const OrvelLoopIn816Ctrl_t* pCtrl, OrvelLoopIn816Adc_t adcId,
                            uint8_t* pReady);
/** Collects one result of the converter into the readings, by the channel its status names
 * (an input, the temperature sensor or the shorted input). With several channels
 * selected the converter cycles through them: read once per channel.
 * @param pCtrl a constructed record
 * @param adcId the converter: OV_LOOP_IN_816_ADC_LO (inputs 0..7) or OV_LOOP_IN_816_ADC_HI
 * (inputs 8..15)
 * @return 0; 5 (EIO) for a converter not in use; 22 (EINVAL) for a result from another
 *         channel (nothing stored); otherwise an error (see OrvelLoopIn816.h) */
int_t OrvelLoopIn816AdcRead(OrvelLoopIn816Ctrl_t* pCtrl, OrvelLoopIn816Adc_t adcId);
/** Scales the raw readings of the inputs in use (8 or 16) with their entries.
 * @param pCtrl a constructed record
 * @return 0; 22 (EINVAL) before the calibrations are loaded; 5 (EIO) for a null or
 *         unconstructed record */
int_t OrvelLoopIn816AdcToEng(OrvelLoopIn816Ctrl_t* pCtrl);
/** Sets the chip-select decoding of a LOOP-IN8: its converter on CE0.
 * @param pCtrl a constructed record
 * @param usedMask the decode entries in use
 * @param polMask the decode polarity (bits 3..0)
 * @param pAdrIds the four sub-address identifiers
 * @return 0, or an error (see OrvelLoopIn816.h); 5 (EIO) also for a record without an I2C address
 */
int_t OrvelLoopIn816SetCeDecode8(const OrvelLoopIn816Ctrl_t* pCtrl, uint8_t usedMask,
                                 uint8_t polMask, const uint8_t* pAdrIds);
/** Sets the chip-select decoding of a LOOP-IN16: LO on CE0, then HI on CE1 (not sent when
 * CE0 failed). Bit 7 of either used mask is set in both records.
 * @param pCtrl a constructed record
 * @param usedLoMask the decode entries LO uses
 * @param polLoMask LO's decode polarity (bits 3..0)
 * @param usedHiMask the decode entries HI uses
 * @param polHiMask HI's decode polarity (bits 3..0)
 * @param pAdrIds the four sub-address identifiers
 * @return 0, or an error (see OrvelLoopIn816.h); 5 (EIO) also for a record without an I2C address
 */
int_t OrvelLoopIn816SetCeDecode16(const OrvelLoopIn816Ctrl_t* pCtrl, uint8_t usedLoMask,
                                  uint8_t polLoMask, uint8_t usedHiMask, uint8_t polHiMask,
                                  const uint8_t* pAdrIds);
/** Sets the interrupt routing of a LOOP-IN8: its sources on IRQ0.
 * @param pCtrl a constructed record
 * @param usedMask the sources routed to IRQ0
 * @param activeLowFlg exactly 1 for an active-low output
 * @param openDrainFlg exactly 1 for an open-drain output
 * @return 0, or an error (see OrvelLoopIn816.h); 5 (EIO) also for a record without an I2C address
 */
int_t OrvelLoopIn816SetIrq8(const OrvelLoopIn816Ctrl_t* pCtrl, uint16_t usedMask,
                            bool_t activeLowFlg, bool_t openDrainFlg);
/** Sets the interrupt routing of a LOOP-IN16: LO's sources on IRQ0, HI's on IRQ1.
 * @param pCtrl a constructed record
 * @param usedLoMask the sources routed to IRQ0
 * @param activeLowLoFlg exactly 1 for an active-low IRQ0
 * @param openDrainLoFlg exactly 1 for an open-drain IRQ0
 * @param usedHiMask the sources routed to IRQ1
 * @param activeLowHiFlg exactly 1 for an active-low IRQ1
 * @param openDrainHiFlg exactly 1 for an open-drain IRQ1
 * @return 0, or an error (see OrvelLoopIn816.h); 5 (EIO) also for a record without an I2C address
 */
int_t OrvelLoopIn816SetIrq16(const OrvelLoopIn816Ctrl_t* pCtrl, uint16_t usedLoMask,
                             bool_t activeLowLoFlg, bool_t openDrainLoFlg, uint16_t usedHiMask,
                             bool_t activeLowHiFlg, bool_t openDrainHiFlg);
/** Reads calibration entries 0..15 from the board into the record's table and marks the
 * table loaded.
 * @param pCtrl a constructed record
 * @return 0; 5 (EIO) also for a record without an I2C address; otherwise the first error (see
 *         OrvelLoopIn816.h), with the loaded flag unchanged */
int_t OrvelLoopIn816GetCalibrations(OrvelLoopIn816Ctrl_t* pCtrl);
/** Sets a user calibration: the record's entry first (it keeps the values even when the
 * write fails), then the board's.
 * @param pCtrl a constructed record
 * @param calibNumber the entry, 0 to 15
 * @param zeroValue the zero constant
 * @param spanValue the span constant
 * @return 0, or an error (see OrvelLoopIn816.h); 22 (EINVAL) for a number above 15 */
int_t OrvelLoopIn816SetCalibration(OrvelLoopIn816Ctrl_t* pCtrl, uint8_t calibNumber,
                                   float_t zeroValue, float_t spanValue);
/** Resets one entry to its default (zero 0.0, span 2621440.0), in the record and on the
 * board; the loaded flag is not changed.
 * @param pCtrl a constructed record
 * @param calibNumber the entry, 0 to 15
 * @return 0, or an error (see OrvelLoopIn816.h); 22 (EINVAL) for a number above 15 */
int_t OrvelLoopIn816DefaultCalibration(OrvelLoopIn816Ctrl_t* pCtrl, uint8_t calibNumber);
/** Resets entries 0..15 to their defaults, one after another.
 * @param pCtrl a constructed record
 * @return 0, or the first error (see OrvelLoopIn816.h) */
int_t OrvelLoopIn816DefaultCalibrations(OrvelLoopIn816Ctrl_t* pCtrl);
/** The default entry of any calibration number: set bit 0, zero 0.0, span 2621440.0.
 * @param calibNumber the entry (not range-checked)
 * @param pCalibration receives the default */
void OrvelLoopIn816GetDefaultCalibration(uint8_t calibNumber, OrvelAnlCalib_t* pCalibration);

#ifdef __cplusplus
}
#endif

#endif /* ORVEL_LOOP_IN_816_H */
