/**
 * @file OrvelProbe48.h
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

/** The converters of a temperature board. */
typedef enum orvelProbe48Adc_t
{
    OV_PROBE_48_ADC_LO = 0, /**< inputs 0..3 */
    OV_PROBE_48_ADC_HI = 1, /**< inputs 4..7 */
    OV_PROBE_48_ADC_MAX = 2 /**< number of converters */
} OrvelProbe48Adc_t;

/** The last readings. */
typedef struct orvelProbe48Readings_t
{
    int32_t shorted[2];     /**< last code of each converter's shorted-input channel */
    int32_t temperature[2]; /**< last code of each converter's temperature-sensor channel */
    int32_t rawReading[8];  /**< last conversion code of inputs 0..7 (24-bit, unsigned) */
    double_t cjTemperature; /**< last cold-junction temperature read from the board, degC */
    double_t engReading[8]; /**< inputs in engineering units */
    double_t degReading[8]; /**< inputs in degC (the engineering value for raw inputs) */
} OrvelProbe48Readings_t;

/** The control record of one PROBE4 or PROBE8 board, owned by the caller. */
typedef struct orvelProbe48Ctrl_t
{
    bool_t constructedFlg;           /**< 1 between construct and destroy */
    uint16_t i2cAddress;             /**< 0 disables the chip-select and interrupt operations */
    uint32_t applyCj;                /**< bit i = 1: input i is cold-junction compensated */
    int_t numAdc;                    /**< converters in use, 1 or 2 (set by Initialise) */
    uint_t i2cChannel;               /**< the Pi I2C channel */
    OrvelAd7193Ctrl_t control[2];    /**< the converters: LO, HI */
    OrvelAnlCalibs_t calibrations;   /**< entries 0..7: inputs 0..7 */
    OrvelProbe48Readings_t readings; /**< the last readings */
    OrvelCvtTcType_t tcType[8];      /**< thermocouple type of each input */
    OrvelAnlIpSensorType_t sensorType[8]; /**< sensor of each input */
} OrvelProbe48Ctrl_t;

/** Clears the record (inputs raw, no thermocouple type, no compensation) and checks that
 * a PROBE4 or PROBE8 answers.
 * @param pCtrl the record
 * @param i2cChannel the board's I2C adapter, 0 to 5
 * @param i2cAddress the board's address
 * @return 0; 5 (EIO) for a null record; 19 (ENODEV) when a board of another type answers;
 *         otherwise the error of the information read */
int_t OrvelProbe48Construct(OrvelProbe48Ctrl_t* pCtrl, uint_t i2cChannel, uint16_t i2cAddress);
/** Sets up one converter on its opened SPI channel and resets it: input buffer on,
 * unipolar, gain 1, status appended, filter word 96, continuous conversion, outputs P0..P3
 * enabled and low. Initialising HI (or a second converter) makes the board two-converter.
 * @param pCtrl a constructed record
 * @param pSpi the converter's opened SPI channel; borrowed
 * @param adcId the converter: OV_PROBE_48_ADC_LO (inputs 0..3) or OV_PROBE_48_ADC_HI (inputs 4..7)
 * @return 0, or an error (see OrvelProbe48.h); 22 (EINVAL) for a converter above HI */
int_t OrvelProbe48Initialise(OrvelProbe48Ctrl_t* pCtrl, OrvelSpiCtrl_t* pSpi,
                             OrvelProbe48Adc_t adcId);
/** Unconstructs the record; it may be constructed again.
 * @param pCtrl the record
 * @return 0, or 5 (EIO) for a null or unconstructed record */
int_t OrvelProbe48Destroy(OrvelProbe48Ctrl_t* pCtrl);

/** Runs the internal zero-scale, then the full-scale calibration of every converter in use,
 * polling every 10 ms and waiting for up to 100 ms per phase.
 * @param pCtrl a constructed record
 * @return 0; 62 (ETIME) when a phase does not finish in time; otherwise the error of a
 *         converter transfer or of the clock */
int_t OrvelProbe48CalibrateBoard(OrvelProbe48Ctrl_t* pCtrl);
/** Selects the channels the converters cycle through.
 * @param pCtrl a constructed record
 * @param channelMask bits 0..3 inputs 0..3 (LO), bits 4..7 inputs 4..7 (HI); bit 16 the
 *        temperature sensor and bit 17 the shorted input of every converter
 * @return 0, or an error (see OrvelProbe48.h); HI is not written when LO failed */
int_t OrvelProbe48SelectInputs(OrvelProbe48Ctrl_t* pCtrl, uint32_t channelMask);
/** Sets one converter's gain, filter word, averaging, chopping, 50/60 Hz rejection and
 * filter type, in that order; the first failure stops the sequence.
 * @param pCtrl a constructed record
 * @param adcId the converter: OV_PROBE_48_ADC_LO (inputs 0..3) or OV_PROBE_48_ADC_HI (inputs 4..7)
 * @param gain the gain: 1, 8, 16, 32, 64 or 128
 * @param filter the filter word FS (10 bits): output rate 4.92 MHz / (1024 x FS)
 * @param average fast-settling averaging: 2, 8 or 16 results, any other value off
 * @param chopFlg exactly 1 for chopping
 * @param notchFlg exactly 1 for 50/60 Hz rejection
 * @param sinc3Flg exactly 1 for the sinc3 filter, else sinc4
 * @return 0, or an error (see OrvelProbe48.h); 22 (EINVAL) for a converter above HI */
int_t OrvelProbe48SetConfiguration(OrvelProbe48Ctrl_t* pCtrl, OrvelProbe48Adc_t adcId, uint8_t gain,
                                   uint16_t filter, uint8_t average, uint8_t chopFlg,
                                   uint8_t notchFlg, uint8_t sinc3Flg);
/** Sets the configuration of every converter in use (LO, then HI when LO succeeded).
 * @param pCtrl a constructed record
 * @param gain the gain: 1, 8, 16, 32, 64 or 128
 * @param filter the filter word FS (10 bits): output rate 4.92 MHz / (1024 x FS)
 * @param average fast-settling averaging: 2, 8 or 16 results, any other value off
 * @param chopFlg exactly 1 for chopping
 * @param notchFlg exactly 1 for 50/60 Hz rejection
 * @param sinc3Flg exactly 1 for the sinc3 filter, else sinc4
 * @return 0, or an error (see OrvelProbe48.h) */
int_t OrvelProbe48SetConfigurationBoard(OrvelProbe48Ctrl_t* pCtrl, uint8_t gain, uint16_t filter,
                                        uint8_t average, uint8_t chopFlg, uint8_t notchFlg,
                                        uint8_t sinc3Flg);
/** Starts or stops one converter.
 * @param pCtrl a constructed record
 * @param adcId the converter: OV_PROBE_48_ADC_LO (inputs 0..3) or OV_PROBE_48_ADC_HI (inputs 4..7)
 * @param action OVAD_ADC_START (one conversion), OVAD_ADC_STOP or OVAD_ADC_CONTINUOUS
 * @return 0, or an error (see OrvelProbe48.h); 22 (EINVAL) for a converter above HI or another
 * action (OVAD_ADC_START_GPIO too) */
int_t OrvelProbe48SetSamplingMode(OrvelProbe48Ctrl_t* pCtrl, OrvelProbe48Adc_t adcId,
                                  OrvelAdcStartAction_t action);
/** Starts or stops every converter in use (LO, then HI when LO succeeded).
 * @param pCtrl a constructed record
 * @param action OVAD_ADC_START (one conversion), OVAD_ADC_STOP or OVAD_ADC_CONTINUOUS
 * @return 0, or an error (see OrvelProbe48.h); 22 (EINVAL) for another action */
int_t OrvelProbe48SetSamplingModeBoard(OrvelProbe48Ctrl_t* pCtrl, OrvelAdcStartAction_t action);
/** Tells whether a converter has a result ready.
 * @param pCtrl a constructed record
 * @param adcId the converter: OV_PROBE_48_ADC_LO (inputs 0..3) or OV_PROBE_48_ADC_HI (inputs 4..7)
 * @param pReady receives 1 when a result is ready, else 0
 * @return 0, or an error (see OrvelProbe48.h); 22 (EINVAL) for a converter not in use */
int_t OrvelProbe48IsReady(const OrvelProbe48Ctrl_t* pCtrl, OrvelProbe48Adc_t adcId,
                          uint8_t* pReady);
/** Collects one result of the converter into the readings, by the channel its status names
 * (an input, the temperature sensor or the shorted input). With several channels
 * selected the converter cycles through them: read once per channel.
 * @param pCtrl a constructed record
 * @param adcId the converter: OV_PROBE_48_ADC_LO (inputs 0..3) or OV_PROBE_48_ADC_HI (inputs 4..7)
 * @return 0, or an error (see OrvelProbe48.h); 22 (EINVAL) for a converter not in use or a result
 * from another channel (nothing stored) */
int_t OrvelProbe48AdcRead(OrvelProbe48Ctrl_t* pCtrl, OrvelProbe48Adc_t adcId);
/** Scales all eight raw readings with entries 0..7 (whatever the table holds: all zero
 * until the calibrations are read).
 * @param pCtrl a constructed record
 * @return 0, or 5 (EIO) for a null or unconstructed record */
int_t OrvelProbe48AdcToEng(OrvelProbe48Ctrl_t* pCtrl);
/** Converts all eight engineering readings to degrees Celsius by each input's sensor:
 * thermocouple inputs from millivolts with the stored cold-junction temperature, RTD
 * inputs from ohms; raw inputs keep their engineering value.
 * @param pCtrl a constructed record
 * @return 0, or 5 (EIO) for a null or unconstructed record */
int_t OrvelProbe48EngToDeg(OrvelProbe48Ctrl_t* pCtrl);
/** Reads the cold-junction temperature from the board (action 32) into the readings.
 * @param pCtrl a constructed record
 * @param pValue receives the temperature in degrees Celsius, the previous one when the
 *        read fails; may be null
 * @return 0; 5 (EIO) for a short read; otherwise the error of the I2C open or transfer */
int_t OrvelProbe48GetCjTemperature(OrvelProbe48Ctrl_t* pCtrl, double_t* pValue);
/** Sets the sensor of one input, in the record and in the input's hardware switch.
 * @param pCtrl a constructed record
 * @param inputId the input, 0..7 (0..3 with one converter)
 * @param sensorType the sensor
 * @param tcType the thermocouple type (for thermocouple inputs)
 * @param applyCjFlg exactly 1 to compensate the cold junction
 * @return 0, or an error (see OrvelProbe48.h); 22 (EINVAL) for an input, sensor or type out of
 * range */
int_t OrvelProbe48SetInputType(OrvelProbe48Ctrl_t* pCtrl, uint8_t inputId,
                               OrvelAnlIpSensorType_t sensorType, OrvelCvtTcType_t tcType,
                               bool_t applyCjFlg);
/** Sets the inputs' hardware switches alone; the record's sensor types stay.
 * @param pCtrl a constructed record
 * @param inputToChange the inputs to switch, bit i for input i
 * @param typeToSet their selection, bit i = 1 for an RTD on input i
 * @return 0, or an error (see OrvelProbe48.h) */
int_t OrvelProbe48SetInputTypeHw(OrvelProbe48Ctrl_t* pCtrl, uint8_t inputToChange,
                                 uint8_t typeToSet);
/** Sets the chip-select decoding of a PROBE4: its converter on CE0.
 * @param pCtrl a constructed record
 * @param usedMask the decode entries in use
 * @param polMask the decode polarity (bits 3..0)
 * @param pAdrIds the four sub-address identifiers
 * @return 0, or an error (see OrvelProbe48.h); 5 (EIO) also for a record without an I2C address */
int_t OrvelProbe48SetCeDecode4(const OrvelProbe48Ctrl_t* pCtrl, uint8_t usedMask, uint8_t polMask,
                               const uint8_t* pAdrIds);
/** Sets the chip-select decoding of a PROBE8: LO on CE0, then HI on CE1 (not sent when CE0
 * failed). Bit 7 of either used mask is set in both records.
 * @param pCtrl a constructed record
 * @param usedLoMask the decode entries LO uses
 * @param polLoMask LO's decode polarity (bits 3..0)
 * @param usedHiMask the decode entries HI uses
 * @param polHiMask HI's decode polarity (bits 3..0)
 * @param pAdrIds the four sub-address identifiers
 * @return 0, or an error (see OrvelProbe48.h); 5 (EIO) also for a record without an I2C address */
int_t OrvelProbe48SetCeDecode8(const OrvelProbe48Ctrl_t* pCtrl, uint8_t usedLoMask,
                               uint8_t polLoMask, uint8_t usedHiMask, uint8_t polHiMask,
                               const uint8_t* pAdrIds);
/** Sets the interrupt routing of a PROBE4: its sources on IRQ0.
 * @param pCtrl a constructed record
 * @param usedMask the sources routed to IRQ0
 * @param activeLowFlg exactly 1 for an active-low output
 * @return 0, or an error (see OrvelProbe48.h); 5 (EIO) also for a record without an I2C address */
int_t OrvelProbe48SetIrq4(const OrvelProbe48Ctrl_t* pCtrl, uint16_t usedMask, bool_t activeLowFlg);
/** Sets the interrupt routing of a PROBE8: LO's sources on IRQ0, HI's on IRQ1.
 * @param pCtrl a constructed record
 * @param usedLoMask the sources routed to IRQ0
 * @param activeLowLoFlg exactly 1 for an active-low IRQ0
 * @param usedHiMask the sources routed to IRQ1
 * @param activeLowHiFlg exactly 1 for an active-low IRQ1
 * @return 0, or an error (see OrvelProbe48.h); 5 (EIO) also for a record without an I2C address */
int_t OrvelProbe48SetIrq8(const OrvelProbe48Ctrl_t* pCtrl, uint16_t usedLoMask,
                          bool_t activeLowLoFlg, uint16_t usedHiMask, bool_t activeLowHiFlg);

/** Reads calibration entries 0..7 from the board into the record's table.
 * @param pCtrl a constructed record
 * @return 0, or the first error (see OrvelProbe48.h) */
int_t OrvelProbe48GetCalibrations(OrvelProbe48Ctrl_t* pCtrl);
/** Sets a user calibration: the record's entry first (it keeps the values even when the
 * write fails), then the board's.
 * @param pCtrl a constructed record
 * @param calibNumber the entry, 0 to 7
 * @param zeroValue the zero constant
 * @param spanValue the span constant
 * @return 0, or an error (see OrvelProbe48.h); 22 (EINVAL) for a number above 7 */
int_t OrvelProbe48SetCalibration(OrvelProbe48Ctrl_t* pCtrl, uint8_t calibNumber, float_t zeroValue,
                                 float_t spanValue);
/** Resets one entry to the identity (zero 0.0, span 1.0), in the record and on the board.
 * @param pCtrl a constructed record
 * @param calibNumber the entry, 0 to 7
 * @return 0, or an error (see OrvelProbe48.h); 22 (EINVAL) for a number above 7 */
int_t OrvelProbe48DefaultCalibration(OrvelProbe48Ctrl_t* pCtrl, uint8_t calibNumber);
/** Resets entries 0..7 to the identity, one after another.
 * @param pCtrl a constructed record
 * @return 0, or the first error (see OrvelProbe48.h) */
int_t OrvelProbe48DefaultCalibrations(OrvelProbe48Ctrl_t* pCtrl);
/** The default entry of any calibration number: the identity (set bit 0, zero 0.0, span
 * 1.0).
 * @param calibNumber the entry (not range-checked)
 * @param pCalibration receives the default */
void OrvelProbe48GetDefaultCalibration(uint8_t calibNumber, OrvelAnlCalib_t* pCalibration);

#ifdef __cplusplus
}
#endif

#endif /* ORVEL_PROBE48_H */
