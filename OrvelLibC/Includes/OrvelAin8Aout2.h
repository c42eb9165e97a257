/**
 * @file OrvelAin8Aout2.h
 * AIN8-AOUT2 board driver: eight bipolar 16-bit analogue inputs on one ADC and two
 * 16-bit analogue outputs (A and B) on one DAC, both on SPI, with the converters'
 * settings, chip-select decoding, interrupt routing and calibration held by the board's
 * management microcontroller on I2C.
 *
 * Calibration entries: 0..7 the inputs (value = (code + zero) * span; default span
 * 10/65536 V per count), 8 and 9 the outputs A and B (code = zero + value * span;
 * default span 13107 counts per volt).
 *
 * Every operation returns 0 or a positive errno: 5 for a null or unconstructed record,
 * an I2C address of 0 (I2C operations) or a missing SPI channel; 19 when another board
 * type answers; 22 for a bad argument or scaling before the calibrations are loaded.
 */
#ifndef ORVEL_AIN8_AOUT2_H
#define ORVEL_AIN8_AOUT2_H

#include "OrvelAnalogueIo.h"
#include "OrvelBoardCommon.h"
#include "OrvelDataTypes.h"
#include "OrvelGpio.h"
#include "OrvelSpi.h"

#ifdef __cplusplus
extern "C" {
#endif

/** The last values read. */
typedef struct orvelAin8Aout2Readings_t
{
    int32_t rawReading[8];  /**< ADC codes of inputs 0..7, sign-extended from 16 bits */
    double_t engReading[8]; /**< the same in engineering units (volts by default) */
} OrvelAin8Aout2Readings_t;

/** The control record of one AIN8-AOUT2 board, owned by the caller. */
typedef struct orvelAin8Aout2Ctrl_t
{
    bool_t calibrationsLoadedFlg;      /**< 1 once the calibration table is valid */
    bool_t constructedFlg;             /**< 1 between a successful construct and destroy */
    uint16_t i2cAddress;               /**< the board's 7-bit address; 0 disables I2C operations */
    uint_t i2cChannel;                 /**< the Pi I2C channel */
    OrvelSpiCtrl_t* pSpiAdc;           /**< SPI channel of the ADC, borrowed */
    OrvelSpiCtrl_t* pSpiDac;           /**< SPI channel of the DAC, borrowed */
    OrvelAnlCalibs_t calibrations;     /**< entries 0..9: inputs 0..7, outputs A and B */
    OrvelAin8Aout2Readings_t readings; /**< the last readings */
} OrvelAin8Aout2Ctrl_t;

/** Clears the record, reads the board's information record and checks its type.
 * @param pCtrl the record
 * @param i2cChannel the board's I2C adapter, 0 to 5
 * @param i2cAddress the board's address
 * @return 0; 5 (EIO) for a null record; 19 (ENODEV) when a board of another type answers;
 *         otherwise the error of the information read */
int_t OrvelAin8Aout2Construct(OrvelAin8Aout2Ctrl_t* pCtrl, uint_t i2cChannel, uint16_t i2cAddress);
/** Remembers the two SPI channels, which the caller opens and owns.
 * @param pCtrl the record
 * @param pSpiAdc the ADC's SPI channel; may be null
 * @param pSpiDac the DAC's SPI channel; may be null
 * @return 0, or 5 (EIO) for a record that is not constructed (the channels are stored
 *         anyway) */
int_t OrvelAin8Aout2Initialise(OrvelAin8Aout2Ctrl_t* pCtrl, OrvelSpiCtrl_t* pSpiAdc,
                               OrvelSpiCtrl_t* pSpiDac);
/** Unconstructs the record; it may be constructed again.
 * @param pCtrl the record
 * @return 0, or 5 (EIO) for a null or unconstructed record */
int_t OrvelAin8Aout2Destroy(OrvelAin8Aout2Ctrl_t* pCtrl);

/** Reads all eight inputs in one 16-byte SPI frame into readings.rawReading. It starts no
 * conversion: the run action, a sampling-mode pulse or timed sampling do.
 * @param pCtrl a constructed record
 * @return 0; 5 (EIO) without an ADC channel or for a short transfer (the readings are then
 *         unchanged); otherwise an error (see OrvelAin8Aout2.h) */
int_t OrvelAin8Aout2AdcRead(OrvelAin8Aout2Ctrl_t* pCtrl);
/** Scales readings.rawReading into readings.engReading with entries 0..7.
 * @param pCtrl a constructed record
 * @return 0; 22 (EINVAL) before the calibrations are loaded; 5 (EIO) for a null or
 *         unconstructed record */
int_t OrvelAin8Aout2AdcToEng(OrvelAin8Aout2Ctrl_t* pCtrl);
/** The DAC code of an output value, with entry 8 (A) or 9 (B): zero + value x span,
 * truncated and saturated to the DAC's codes, 0..65535 (a value beyond full scale gives
 * full scale). OrvelAnlIoEngToDac16() refuses such a value instead.
 * @param pCtrl a constructed record
 * @param dacChannel 0 for output A, 1 for output B
 * @param engValue the value in engineering units (volts by default)
 * @param pValue receives the code
 * @return 0; 22 (EINVAL) for a channel above 1; 5 (EIO) for a null or unconstructed
 *         record */
int_t OrvelAin8Aout2EngToDac(const OrvelAin8Aout2Ctrl_t* pCtrl, uint8_t dacChannel,
                             double_t engValue, uint32_t* pValue);
/** Loads output A with a code.
 * @param pCtrl a constructed record
 * @param value the code; its low 16 bits are sent
 * @return 0; 5 (EIO) without a DAC channel or for a short transfer; otherwise an error
 *         (see OrvelAin8Aout2.h) */
int_t OrvelAin8Aout2SetDacLoadA(const OrvelAin8Aout2Ctrl_t* pCtrl, uint32_t value);
/** Loads output B with a code.
 * @param pCtrl a constructed record
 * @param value the code; its low 16 bits are sent
 * @return 0; 5 (EIO) without a DAC channel or for a short transfer; otherwise an error
 *         (see OrvelAin8Aout2.h) */
int_t OrvelAin8Aout2SetDacLoadB(const OrvelAin8Aout2Ctrl_t* pCtrl, uint32_t value);
/** Loads both outputs so that they change together (on the second frame).
 * @param pCtrl a constructed record
 * @param valueA the code of output A; its low 16 bits are sent
 * @param valueB the code of output B; its low 16 bits are sent
 * @return 0; 5 (EIO) without a DAC channel or for a short transfer; otherwise an error
 *         (see OrvelAin8Aout2.h). A failed first frame stops before the second. */
int_t OrvelAin8Aout2SetDacLoadAB(const OrvelAin8Aout2Ctrl_t* pCtrl, uint32_t valueA,
                                 uint32_t valueB);

/* Board settings held by the management microcontroller. */
/** Sets the input range (action 36).
 * @param pCtrl a constructed record
 * @param range OVBC_RNG_10V for 10 V; any other value selects 5 V
 * @return 0, or an error (see OrvelAin8Aout2.h) */
int_t OrvelAin8Aout2SetAdcRange(const OrvelAin8Aout2Ctrl_t* pCtrl, OrvelBcRange_t range);
/** Reads the input range (action 36).
 * @param pCtrl a constructed record
 * @param pRange receives OVBC_RNG_10V or OVBC_RNG_5V (also for any byte but 1)
 * @return 0, or an error (see OrvelAin8Aout2.h) */
int_t OrvelAin8Aout2GetAdcRange(const OrvelAin8Aout2Ctrl_t* pCtrl, OrvelBcRange_t* pRange);
/** Sets the output range (action 37).
 * @param pCtrl a constructed record
 * @param range OVBC_RNG_10V for 10 V; any other value selects 5 V
 * @return 0, or an error (see OrvelAin8Aout2.h) */
int_t OrvelAin8Aout2SetDacRange(const OrvelAin8Aout2Ctrl_t* pCtrl, OrvelBcRange_t range);
/** Reads the output range (action 37).
 * @param pCtrl a constructed record
 * @param pRange receives OVBC_RNG_10V or OVBC_RNG_5V (also for any byte but 1)
 * @return 0, or an error (see OrvelAin8Aout2.h) */
int_t OrvelAin8Aout2GetDacRange(const OrvelAin8Aout2Ctrl_t* pCtrl, OrvelBcRange_t* pRange);
/** Sets the ADC oversampling (action 35).
 * @param pCtrl a constructed record
 * @param osValue the oversampling setting, 0 to 6
 * @return 0; 22 (EINVAL) above 6, with nothing sent; otherwise an error (see
 *         OrvelAin8Aout2.h) */
int_t OrvelAin8Aout2SetAdcOsBits(const OrvelAin8Aout2Ctrl_t* pCtrl, uint8_t osValue);
/** Reads the ADC oversampling (action 35).
 * @param pCtrl a constructed record
 * @param pOsValue receives the setting (0 when the read fails)
 * @return 0, or an error (see OrvelAin8Aout2.h) */
int_t OrvelAin8Aout2GetAdcOsBits(const OrvelAin8Aout2Ctrl_t* pCtrl, uint8_t* pOsValue);
/** Sets the conversion-start (CONVST) source (action 33), passed to the board as given.
 * @param pCtrl a constructed record
 * @param srcValue the source value
 * @return 0, or an error (see OrvelAin8Aout2.h) */
int_t OrvelAin8Aout2SetAdcConvstSource(const OrvelAin8Aout2Ctrl_t* pCtrl, uint8_t srcValue);
/** Reads the conversion-start (CONVST) source (action 33).
 * @param pCtrl a constructed record
 * @param pSrcValue receives the source value (0 when the read fails)
 * @return 0, or an error (see OrvelAin8Aout2.h) */
int_t OrvelAin8Aout2GetAdcConvstSource(const OrvelAin8Aout2Ctrl_t* pCtrl, uint8_t* pSrcValue);
/** Sets the external port byte (action 34), passed to the board as given.
 * @param pCtrl a constructed record
 * @param extPort the port byte
 * @return 0, or an error (see OrvelAin8Aout2.h) */
int_t OrvelAin8Aout2SetExtPort(const OrvelAin8Aout2Ctrl_t* pCtrl, uint8_t extPort);
/** Reads the external port byte (action 34).
 * @param pCtrl a constructed record
 * @param pExtPort receives the port byte (0 when the read fails)
 * @return 0, or an error (see OrvelAin8Aout2.h) */
int_t OrvelAin8Aout2GetExtPort(const OrvelAin8Aout2Ctrl_t* pCtrl, uint8_t* pExtPort);
/** Starts or stops conversions (and timed mode) by command (action 39).
 * @param pCtrl a constructed record
 * @param runFlg 1 to start, 0 to stop; sent as given
 * @return 0, or an error (see OrvelAin8Aout2.h) */
int_t OrvelAin8Aout2SetAdcRunStop(const OrvelAin8Aout2Ctrl_t* pCtrl, uint8_t runFlg);
/** Reads whether an ADC result is ready (action 41, bit 0 clear).
 * @param pCtrl a constructed record
 * @param pReady receives 1 when ready, 0 while busy (0 when the read fails)
 * @return 0, or an error (see OrvelAin8Aout2.h) */
int_t OrvelAin8Aout2GetAdcReady(const OrvelAin8Aout2Ctrl_t* pCtrl, uint8_t* pReady);
/** Sets timed sampling (action 38): a conversion every timeBetweenUs, signalled on a Pi
 * GPIO line. The board counts in steps of 2, 4, 8 or 16 us (the finest that reaches the
 * interval); the remainder of a step is dropped, and 1048576 us sets 1048560 us.
 * @param pCtrl a constructed record
 * @param timeBetweenUs the interval, 16 to 1048576 microseconds
 * @param gpioPin the signalling pin: 0 (none), 5, 6, 12, 13, 19, 20, 21 or 25
 * @return 0; 22 (EINVAL) for an interval or pin outside those, with nothing sent; otherwise
 *         an error (see OrvelAin8Aout2.h) */
int_t OrvelAin8Aout2SetTimedAdc(const OrvelAin8Aout2Ctrl_t* pCtrl, uint32_t timeBetweenUs,
                                OrvelGpioPin_t gpioPin);
/** Reads the timed-sampling settings (action 38).
 * @param pCtrl a constructed record
 * @param pTimeBetweenUs receives the interval in microseconds; may be null
 * @param pGpioPin receives the signalling pin; may be null
 * @return 0, or an error (see OrvelAin8Aout2.h) */
int_t OrvelAin8Aout2GetTimedAdc(const OrvelAin8Aout2Ctrl_t* pCtrl, uint32_t* pTimeBetweenUs,
                                OrvelGpioPin_t* pGpioPin);
/** Starts or stops conversions: by command (action 39), or with a pulse on a Pi GPIO line
 * (low, 1 us, high; the pin must already be an output).
 * @param pCtrl a constructed record
 * @param action OVAD_ADC_START, OVAD_ADC_STOP or OVAD_ADC_START_GPIO
 * @param pGpioCtrl the mapped GPIO record for OVAD_ADC_START_GPIO; may be null otherwise
 * @param gpioPin the conversion-start pin for OVAD_ADC_START_GPIO, 0 to 27
 * @return 0; 22 (EINVAL) for another action (OVAD_ADC_CONTINUOUS too), or for
 *         OVAD_ADC_START_GPIO without a GPIO record or with a pin above 27; otherwise the
 *         error of the command or of the pin write */
int_t OrvelAin8Aout2SetSamplingMode(const OrvelAin8Aout2Ctrl_t* pCtrl, OrvelAdcStartAction_t action,
                                    const OrvelGpioCtrl_t* pGpioCtrl, OrvelGpioPin_t gpioPin);
/** Stores the board's current settings in its EEPROM (action 40).
 * @param pCtrl a constructed record
 * @return 0, or an error (see OrvelAin8Aout2.h) */
int_t OrvelAin8Aout2SaveSettings(const OrvelAin8Aout2Ctrl_t* pCtrl);
/** Sets the chip-select decoding of the ADC (CE0), then of the DAC (CE1). Bit 7 of either
 * used mask is set in both records.
 * @param pCtrl a constructed record
 * @param usedAdcMask the decode entries the ADC uses
 * @param polAdcMask the ADC's decode polarity (bits 3..0)
 * @param usedDacMask the decode entries the DAC uses
 * @param polDacMask the DAC's decode polarity (bits 3..0)
 * @param pAdrIds the four sub-address identifiers, the same for both
 * @return 0, or the first error (see OrvelAin8Aout2.h); CE1 is not sent when CE0 failed */
int_t OrvelAin8Aout2SetCeDecode(const OrvelAin8Aout2Ctrl_t* pCtrl, uint8_t usedAdcMask,
                                uint8_t polAdcMask, uint8_t usedDacMask, uint8_t polDacMask,
                                const uint8_t* pAdrIds);
/** Sets the interrupt routing of the board's one interrupt output, IRQ0.
 * @param pCtrl a constructed record
 * @param usedMask the interrupt sources routed to IRQ0
 * @param activeLowFlg exactly 1 for an active-low output
 * @param openDrainFlg exactly 1 for an open-drain output
 * @return 0, or an error (see OrvelAin8Aout2.h) */
int_t OrvelAin8Aout2SetIrq(const OrvelAin8Aout2Ctrl_t* pCtrl, uint16_t usedMask,
                           bool_t activeLowFlg, bool_t openDrainFlg);

/** Reads calibration entries 0..9 from the board into the record's table (entries 10..15
 * are cleared) and marks the table loaded.
 * @param pCtrl a constructed record
 * @return 0, or the first error (see OrvelAin8Aout2.h), with the loaded flag unchanged */
int_t OrvelAin8Aout2GetCalibrations(OrvelAin8Aout2Ctrl_t* pCtrl);
/** Sets a user calibration: the record's entry first (it keeps the values even when the
 * write fails), then the board's.
 * @param pCtrl a constructed record
 * @param calibNumber the entry, 0 to 9
 * @param zeroValue the zero constant
 * @param spanValue the span constant
 * @return 0; 22 (EINVAL) for a number above 9; otherwise an error (see OrvelAin8Aout2.h) */
int_t OrvelAin8Aout2SetCalibration(OrvelAin8Aout2Ctrl_t* pCtrl, uint8_t calibNumber,
                                   float_t zeroValue, float_t spanValue);
/** Resets one entry to its default, in the record (which then counts as loaded) and on
 * the board (its set bit cleared).
 * @param pCtrl a constructed record
 * @param calibNumber the entry, 0 to 9
 * @return 0; 22 (EINVAL) for a number above 9; otherwise an error (see OrvelAin8Aout2.h) */
int_t OrvelAin8Aout2DefaultCalibration(OrvelAin8Aout2Ctrl_t* pCtrl, uint8_t calibNumber);
/** Resets entries 0..9 to their defaults, one after another.
 * @param pCtrl a constructed record
 * @return 0, or the first error (see OrvelAin8Aout2.h) */
int_t OrvelAin8Aout2DefaultCalibrations(OrvelAin8Aout2Ctrl_t* pCtrl);
/** The default entry of a calibration number: zero 0.0, set bit 0, span 10/65536 (volts
 * per count) for numbers 0..7 and 13107.0 (counts per volt) for every other number.
 * @param calibNumber the entry (not range-checked)
 * @param pCalibration receives the default */
void OrvelAin8Aout2GetDefaultCalibration(uint8_t calibNumber, OrvelAnlCalib_t* pCalibration);

#ifdef __cplusplus
}
#endif

#endif /* ORVEL_AIN8_AOUT2_H */
