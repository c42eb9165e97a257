/**
 * @file OrvelEthPower.h
 * ETH-POWER board driver: the Power-over-Ethernet supply of the Pi. Its management
 * microcontroller measures the input voltages V1, V2 (the switched second output) and
 * VP, the 5 V rail's voltage and current and the board temperature, switches V2, runs
 * the fans, counts power cycles, runs a watchdog fed from a Pi GPIO line, applies
 * power-on and power-off delays and knows which Pi GPIO lines carry its signals. The
 * host reaches it over I2C only; the board has no SPI devices.
 *
 * Calibration entries 0 to 5, one per measurement (value = (raw + zero) * span); the
 * board temperature (entry 5) is converted from its NTC divider instead and does not use
 * its entry.
 *
 * Every operation returns 0 or a positive errno: 5 for a null or unconstructed record or
 * board address 0, and for a transfer that moved another number of bytes than the
 * record; 19 when another board type answers; 22 for a calibration number above 5.
 */
#ifndef ORVEL_ETH_POWER_H
#define ORVEL_ETH_POWER_H

#include "OrvelAnalogueIo.h"
#include "OrvelBoardCommon.h"
#include "OrvelDataTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/** The measurements: indexes into the readings and the calibration table. */
typedef enum orvelEthPowerMeasure_t
{
    OV_ETH_POWER_MEASURE_V1 = 0,       /**< voltage V1 */
    OV_ETH_POWER_MEASURE_V2 = 1,       /**< voltage V2, the output switched by SetV2 */
    OV_ETH_POWER_MEASURE_VP = 2,       /**< voltage VP */
    OV_ETH_POWER_MEASURE_5V = 3,       /**< 5 V rail voltage */
    OV_ETH_POWER_MEASURE_5I = 4,       /**< 5 V rail current */
    OV_ETH_POWER_MEASURE_BRD_TEMP = 5, /**< board temperature, degrees Celsius (NTC) */
    OV_ETH_POWER_MEASURE_MAX = 6       /**< number of measurements */
} OrvelEthPowerMeasure_t;

/** The last readings. */
typedef struct orvelEthPowerReadings_t
{
    uint8_t powerCyclesOverTemp; /**< power cycles caused by over-temperature */
    uint8_t powerCyclesWdog;     /**< power cycles caused by the watchdog */
    uint8_t supplyStatus;        /**< bit 0 power on/off signal, bit 1 T2, bit 4 watchdog */
    uint16_t powerCycles;        /**< all power cycles */
    int32_t rawReading[OV_ETH_POWER_MEASURE_MAX]; /**< raw counts, by OrvelEthPowerMeasure_t */
    double_t
        engReading[OV_ETH_POWER_MEASURE_MAX]; /**< engineering values, by OrvelEthPowerMeasure_t */
} OrvelEthPowerReadings_t;

/** The control record of one ETH-POWER board, owned by the caller. */
typedef struct orvelEthPowerCtrl_t
{
    bool_t calibrationsLoadedFlg;     /**< 1 once a default was written; not read here */
    bool_t constructedFlg;            /**< 1 between a successful construct and destroy */
    uint16_t i2cAddress;              /**< the board's 7-bit address; 0 disables every operation */
    uint_t i2cChannel;                /**< the Pi I2C channel */
    OrvelAnlCalibs_t calibrations;    /**< entries 0..5: the measurements */
    OrvelEthPowerReadings_t readings; /**< the last readings */
} OrvelEthPowerCtrl_t;

/** Clears the record, reads the board's information record and checks its type.
 * @param pCtrl the record
 * @param i2cChannel the board's I2C adapter, 0 to 5
 * @param i2cAddress the board's address
 * @return 0; 5 (EIO) for a null record; 19 (ENODEV) when a board of another type answers;
 *         otherwise the error of the information read */
int_t OrvelEthPowerConstruct(OrvelEthPowerCtrl_t* pCtrl, uint_t i2cChannel, uint16_t i2cAddress);
/** Unconstructs the record; it may be constructed again.
 * @param pCtrl the record
 * @return 0, or 5 (EIO) for a null or unconstructed record */
int_t OrvelEthPowerDestroy(OrvelEthPowerCtrl_t* pCtrl);

/** Reads the board's readings record (action 32) into readings: the raw measurements, the
 * status signals and the power-cycle counters. The readings are cleared first and left
 * cleared on failure.
 * @param pCtrl a constructed record
 * @return 0, or an error (see OrvelEthPower.h) */
int_t OrvelEthPowerGetReadings(OrvelEthPowerCtrl_t* pCtrl);
/** Scales readings.rawReading into readings.engReading with entries 0..4; the board
 * temperature comes from its NTC divider. No bus traffic.
 * @param pCtrl a constructed record
 * @return 0, or 5 (EIO) for a null or unconstructed record */
int_t OrvelEthPowerRawToEng(OrvelEthPowerCtrl_t* pCtrl);

/** Reads the fan states (action 33). Both outputs are 0 unless the read succeeds, also on a
 * refused record.
 * @param pCtrl a constructed record
 * @param pCpuStateFlg receives 1 while the CPU fan runs, else 0
 * @param pBoardStateFlg receives 1 while the board fan runs, else 0
 * @return 0, or an error (see OrvelEthPower.h) */
int_t OrvelEthPowerGetFanState(const OrvelEthPowerCtrl_t* pCtrl, uint8_t* pCpuStateFlg,
                               uint8_t* pBoardStateFlg);
/** Sets the CPU fan (action 33).
 * @param pCtrl a constructed record
 * @param stateFlg the CPU fan state byte, sent as given
 * @return 0, or an error (see OrvelEthPower.h) */
int_t OrvelEthPowerSetFanState(const OrvelEthPowerCtrl_t* pCtrl, uint8_t stateFlg);
/** Sets the delays of switching the Pi on and off (action 34).
 * @param pCtrl a constructed record
 * @param onDelaySecs the power-on delay in seconds
 * @param offDelaySecs the power-off delay in seconds
 * @return 0, or an error (see OrvelEthPower.h) */
int_t OrvelEthPowerSetPowerOnOff(const OrvelEthPowerCtrl_t* pCtrl, uint32_t onDelaySecs,
                                 uint32_t offDelaySecs);
/** Controls the second output V2 (action 35).
 * @param pCtrl a constructed record
 * @param v2OnFlg exactly 1 switches V2 on
 * @param v1GtV2OnFlg exactly 1 switches V2 on while V1 is above V2
 * @return 0, or an error (see OrvelEthPower.h) */
int_t OrvelEthPowerSetV2(const OrvelEthPowerCtrl_t* pCtrl, uint8_t v2OnFlg, uint8_t v1GtV2OnFlg);
/** Sets the watchdog (action 36).
 * @param pCtrl a constructed record
 * @param time the watchdog time in seconds, as the board takes it
 * @param signalTime the length of its signal in seconds, as the board takes it
 * @return 0, or an error (see OrvelEthPower.h) */
int_t OrvelEthPowerSetWatchdog(const OrvelEthPowerCtrl_t* pCtrl, uint8_t time, uint8_t signalTime);
/** Restarts the watchdog (action 37).
 * @param pCtrl a constructed record
 * @return 0, or an error (see OrvelEthPower.h) */
int_t OrvelEthPowerWatchdogReset(const OrvelEthPowerCtrl_t* pCtrl);
/** Reads the Pi GPIO lines of the board's signals (action 38); each is a line number in bits
 * 0 to 6, inverted when bit 7 is set. The first three outputs are 0 unless the read
 * succeeds, also on a refused record; the other three are written only by a successful
 * read.
 * @param pCtrl a constructed record
 * @param pV1Gpio receives the V1-present output line
 * @param pPwrOnOffGpio receives the power on/off line
 * @param pWdogGpio receives the watchdog reset input line
 * @param pSigWdogGpio receives the watchdog signal output line
 * @param pCpuFanGpio receives the CPU fan control input line
 * @param pPwrOffGpio receives the power-off input line
 * @return 0, or an error (see OrvelEthPower.h) */
int_t OrvelEthPowerGetGpioPins(const OrvelEthPowerCtrl_t* pCtrl, uint8_t* pV1Gpio,
                               uint8_t* pPwrOnOffGpio, uint8_t* pWdogGpio, uint8_t* pSigWdogGpio,
                               uint8_t* pCpuFanGpio, uint8_t* pPwrOffGpio);
/** Sets the Pi GPIO lines of the board's signals (action 38); each is a line number in bits
 * 0 to 6, inverted when bit 7 is set.
 * @param pCtrl a constructed record
 * @param v1Gpio the V1-present output line
 * @param pwrOnOffGpio the power on/off line
 * @param wdogGpio the watchdog reset input line
 * @param sigWdogGpio the watchdog signal output line
 * @param cpuFanGpio the CPU fan control input line
 * @param pwrOffGpio the power-off input line
 * @return 0, or an error (see OrvelEthPower.h) */
int_t OrvelEthPowerSetGpioPins(const OrvelEthPowerCtrl_t* pCtrl, uint8_t v1Gpio,
                               uint8_t pwrOnOffGpio, uint8_t wdogGpio, uint8_t sigWdogGpio,
                               uint8_t cpuFanGpio, uint8_t pwrOffGpio);
/** Makes the board store its settings (action 39).
 * @param pCtrl a constructed record
 * @return 0, or an error (see OrvelEthPower.h) */
int_t OrvelEthPowerSaveSettings(const OrvelEthPowerCtrl_t* pCtrl);

/** Reads calibration entries 0..5 from the board into the record's table; a read that
 * fails part-way keeps the previous table.
 * @param pCtrl a constructed record
 * @return 0, or the first error (see OrvelEthPower.h) */
int_t OrvelEthPowerGetCalibrations(OrvelEthPowerCtrl_t* pCtrl);
/** Sets a user calibration: the record's entry, then the board's.
 * @param pCtrl a constructed record
 * @param calibNumber the entry, 0 to 5
 * @param zeroValue the zero constant
 * @param spanValue the span constant
 * @return 0, or an error (see OrvelEthPower.h); 22 (EINVAL) for a number above 5 */
int_t OrvelEthPowerSetCalibration(OrvelEthPowerCtrl_t* pCtrl, uint8_t calibNumber,
                                  float_t zeroValue, float_t spanValue);
/** Resets one entry to its default, in the record and on the board.
 * @param pCtrl a constructed record
 * @param calibNumber the entry, 0 to 5
 * @return 0, or an error (see OrvelEthPower.h); 22 (EINVAL) for a number above 5 */
int_t OrvelEthPowerDefaultCalibration(OrvelEthPowerCtrl_t* pCtrl, uint8_t calibNumber);
/** Resets entries 0..5 to their defaults, one after another.
 * @param pCtrl a constructed record
 * @return 0, or the first error (see OrvelEthPower.h) */
int_t OrvelEthPowerDefaultCalibrations(OrvelEthPowerCtrl_t* pCtrl);
/** The default entry of a calibration number (zero 0, span 1 above 5).
 * @param calibNumber the entry (not range-checked)
 * @param pCalibration receives the default */
void OrvelEthPowerGetDefaultCalibration(uint8_t calibNumber, OrvelAnlCalib_t* pCalibration);

#ifdef __cplusplus
}
#endif

#endif /* ORVEL_ETH_POWER_H */
