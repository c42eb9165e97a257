/*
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

/* The last values read. */
typedef struct orvelAin8Aout2Readings_t
{
    int32_t rawReading[8];  /* ADC codes of inputs 0..7, sign-extended from 16 bits */
    double_t engReading[8]; /* the same in engineering units (volts by default) */
} OrvelAin8Aout2Readings_t;

typedef struct orvelAin8Aout2Ctrl_t
{
    bool_t calibrationsLoadedFlg; /* 1 once the calibration table is valid */
    bool_t constructedFlg;        /* 1 between a successful construct and destroy */
    uint16_t i2cAddress;          /* the board's 7-bit address; 0 disables I2C operations */
    uint_t i2cChannel;            /* the Pi I2C channel */
    OrvelSpiCtrl_t* pSpiAdc;      /* SPI channel of the ADC, borrowed */
    OrvelSpiCtrl_t* pSpiDac;      /* SPI channel of the DAC, borrowed */
    OrvelAnlCalibs_t calibrations;
    OrvelAin8Aout2Readings_t readings;
} OrvelAin8Aout2Ctrl_t;

/* Clears the record, reads the board's information record and checks its type. */
int_t OrvelAin8Aout2Construct(OrvelAin8Aout2Ctrl_t* pCtrl, uint_t i2cChannel, uint16_t i2cAddress);
/* Remembers the two SPI channels (either may be null). */
int_t OrvelAin8Aout2Initialise(OrvelAin8Aout2Ctrl_t* pCtrl, OrvelSpiCtrl_t* pSpiAdc,
                               OrvelSpiCtrl_t* pSpiDac);
int_t OrvelAin8Aout2Destroy(OrvelAin8Aout2Ctrl_t* pCtrl);

/* Reads all eight inputs in one SPI frame into readings.rawReading. */
int_t OrvelAin8Aout2AdcRead(OrvelAin8Aout2Ctrl_t* pCtrl);
/* Scales readings.rawReading into readings.engReading with entries 0..7. */
int_t OrvelAin8Aout2AdcToEng(OrvelAin8Aout2Ctrl_t* pCtrl);
/* The DAC code for engValue on output 0 (A) or 1 (B), with entry 8 or 9. */
int_t OrvelAin8Aout2EngToDac(const OrvelAin8Aout2Ctrl_t* pCtrl, uint8_t dacChannel,
                             double_t engValue, uint32_t* pValue);
/* Load output A, output B, or both together (the low 16 bits of each code). */
int_t OrvelAin8Aout2SetDacLoadA(const OrvelAin8Aout2Ctrl_t* pCtrl, uint32_t value);
int_t OrvelAin8Aout2SetDacLoadB(const OrvelAin8Aout2Ctrl_t* pCtrl, uint32_t value);
int_t OrvelAin8Aout2SetDacLoadAB(const OrvelAin8Aout2Ctrl_t* pCtrl, uint32_t valueA,
                                 uint32_t valueB);

/* Board settings held by the management microcontroller. */
int_t OrvelAin8Aout2SetAdcRange(const OrvelAin8Aout2Ctrl_t* pCtrl, OrvelBcRange_t range);
int_t OrvelAin8Aout2GetAdcRange(const OrvelAin8Aout2Ctrl_t* pCtrl, OrvelBcRange_t* pRange);
int_t OrvelAin8Aout2SetDacRange(const OrvelAin8Aout2Ctrl_t* pCtrl, OrvelBcRange_t range);
int_t OrvelAin8Aout2GetDacRange(const OrvelAin8Aout2Ctrl_t* pCtrl, OrvelBcRange_t* pRange);
int_t OrvelAin8Aout2SetAdcOsBits(const OrvelAin8Aout2Ctrl_t* pCtrl, uint8_t osValue);
int_t OrvelAin8Aout2GetAdcOsBits(const OrvelAin8Aout2Ctrl_t* pCtrl, uint8_t* pOsValue);
int_t OrvelAin8Aout2SetAdcConvstSource(const OrvelAin8Aout2Ctrl_t* pCtrl, uint8_t srcValue);
int_t OrvelAin8Aout2GetAdcConvstSource(const OrvelAin8Aout2Ctrl_t* pCtrl, uint8_t* pSrcValue);
int_t OrvelAin8Aout2SetExtPort(const OrvelAin8Aout2Ctrl_t* pCtrl, uint8_t extPort);
int_t OrvelAin8Aout2GetExtPort(const OrvelAin8Aout2Ctrl_t* pCtrl, uint8_t* pExtPort);
int_t OrvelAin8Aout2SetAdcRunStop(const OrvelAin8Aout2Ctrl_t* pCtrl, uint8_t runFlg);
/* *pReady = 1 when the ADC result is ready (status bit 0 clear). */
int_t OrvelAin8Aout2GetAdcReady(const OrvelAin8Aout2Ctrl_t* pCtrl, uint8_t* pReady);
/* Timed sampling every timeBetweenUs (16 to 1048576 µs), signalled on gpioPin. */
int_t OrvelAin8Aout2SetTimedAdc(const OrvelAin8Aout2Ctrl_t* pCtrl, uint32_t timeBetweenUs,
                                OrvelGpioPin_t gpioPin);
int_t OrvelAin8Aout2GetTimedAdc(const OrvelAin8Aout2Ctrl_t* pCtrl, uint32_t* pTimeBetweenUs,
                                OrvelGpioPin_t* pGpioPin);
/* Start (by command or a pulse on gpioPin) or stop conversions. */
int_t OrvelAin8Aout2SetSamplingMode(const OrvelAin8Aout2Ctrl_t* pCtrl, OrvelAdcStartAction_t action,
                                    const OrvelGpioCtrl_t* pGpioCtrl, OrvelGpioPin_t gpioPin);
int_t OrvelAin8Aout2SaveSettings(const OrvelAin8Aout2Ctrl_t* pCtrl);
/* Chip-select decoding of the ADC (CE0) and the DAC (CE1); pAdrIds holds 4 identifiers. */
int_t OrvelAin8Aout2SetCeDecode(const OrvelAin8Aout2Ctrl_t* pCtrl, uint8_t usedAdcMask,
                                uint8_t polAdcMask, uint8_t usedDacMask, uint8_t polDacMask,
                                const uint8_t* pAdrIds);
int_t OrvelAin8Aout2SetIrq(const OrvelAin8Aout2Ctrl_t* pCtrl, uint16_t usedMask,
                           bool_t activeLowFlg, bool_t openDrainFlg);

/* Calibration: read entries 0..9 from the board; set a user calibration; reset one entry
 * or all ten to their defaults (host and board); the default entry of a number. */
int_t OrvelAin8Aout2GetCalibrations(OrvelAin8Aout2Ctrl_t* pCtrl);
int_t OrvelAin8Aout2SetCalibration(OrvelAin8Aout2Ctrl_t* pCtrl, uint8_t calibNumber,
                                   float_t zeroValue, float_t spanValue);
int_t OrvelAin8Aout2DefaultCalibration(OrvelAin8Aout2Ctrl_t* pCtrl, uint8_t calibNumber);
int_t OrvelAin8Aout2DefaultCalibrations(OrvelAin8Aout2Ctrl_t* pCtrl);
void OrvelAin8Aout2GetDefaultCalibration(uint8_t calibNumber, OrvelAnlCalib_t* pCalibration);

#ifdef __cplusplus
}
#endif

#endif /* ORVEL_AIN8_AOUT2_H */
