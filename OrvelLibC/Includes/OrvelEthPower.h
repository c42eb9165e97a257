/*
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

/* The measurements: indexes into the readings and the calibration table. */
typedef enum orvelEthPowerMeasure_t
{
    OV_ETH_POWER_MEASURE_V1 = 0,       /* voltage V1 */
    OV_ETH_POWER_MEASURE_V2 = 1,       /* voltage V2, the output switched by SetV2 */
    OV_ETH_POWER_MEASURE_VP = 2,       /* voltage VP */
    OV_ETH_POWER_MEASURE_5V = 3,       /* 5 V rail voltage */
    OV_ETH_POWER_MEASURE_5I = 4,       /* 5 V rail current */
    OV_ETH_POWER_MEASURE_BRD_TEMP = 5, /* board temperature, degrees Celsius (NTC) */
    OV_ETH_POWER_MEASURE_MAX = 6
} OrvelEthPowerMeasure_t;

/* The last readings. */
typedef struct orvelEthPowerReadings_t
{
    uint8_t powerCyclesOverTemp; /* power cycles caused by over-temperature */
    uint8_t powerCyclesWdog;     /* power cycles caused by the watchdog */
    uint8_t supplyStatus;        /* bit 0 power on/off signal, bit 1 T2, bit 4 watchdog */
    uint16_t powerCycles;        /* all power cycles */
    int32_t rawReading[OV_ETH_POWER_MEASURE_MAX];
    double_t engReading[OV_ETH_POWER_MEASURE_MAX];
} OrvelEthPowerReadings_t;

typedef struct orvelEthPowerCtrl_t
{
    bool_t calibrationsLoadedFlg; /* 1 once a default was written; not read here */
    bool_t constructedFlg;        /* 1 between a successful construct and destroy */
    uint16_t i2cAddress;          /* the board's 7-bit address; 0 disables every operation */
    uint_t i2cChannel;            /* the Pi I2C channel */
    OrvelAnlCalibs_t calibrations;
    OrvelEthPowerReadings_t readings;
} OrvelEthPowerCtrl_t;

/* Clears the record, reads the board's information record and checks its type. */
int_t OrvelEthPowerConstruct(OrvelEthPowerCtrl_t* pCtrl, uint_t i2cChannel, uint16_t i2cAddress);
int_t OrvelEthPowerDestroy(OrvelEthPowerCtrl_t* pCtrl);

/* Reads the readings record into readings (cleared first, and left cleared on failure). */
int_t OrvelEthPowerGetReadings(OrvelEthPowerCtrl_t* pCtrl);
/* Scales readings.rawReading into readings.engReading; no bus traffic. */
int_t OrvelEthPowerRawToEng(OrvelEthPowerCtrl_t* pCtrl);

/* The CPU and board fans: each output 1 while that fan runs (both 0 unless the read
 * succeeds, even on a refused record). Setting writes the CPU fan state byte as given. */
int_t OrvelEthPowerGetFanState(const OrvelEthPowerCtrl_t* pCtrl, uint8_t* pCpuStateFlg,
                               uint8_t* pBoardStateFlg);
int_t OrvelEthPowerSetFanState(const OrvelEthPowerCtrl_t* pCtrl, uint8_t stateFlg);
/* The delays, in seconds, of switching the Pi on and off. */
int_t OrvelEthPowerSetPowerOnOff(const OrvelEthPowerCtrl_t* pCtrl, uint32_t onDelaySecs,
                                 uint32_t offDelaySecs);
/* V2 on (v2OnFlg 1), and switched on while V1 is above V2 (v1GtV2OnFlg 1); only exactly 1
 * counts. */
int_t OrvelEthPowerSetV2(const OrvelEthPowerCtrl_t* pCtrl, uint8_t v2OnFlg, uint8_t v1GtV2OnFlg);
/* The watchdog time and the time of its signal, as the board takes them. */
int_t OrvelEthPowerSetWatchdog(const OrvelEthPowerCtrl_t* pCtrl, uint8_t time, uint8_t signalTime);
/* Restarts the watchdog. */
int_t OrvelEthPowerWatchdogReset(const OrvelEthPowerCtrl_t* pCtrl);
/* The Pi GPIO lines of the board's signals (line in bits 0 to 6, inverted when bit 7 is
 * set), in record order. The first three outputs are 0 unless the read succeeds, even on
 * a refused record; the other three are written only by a successful read. */
int_t OrvelEthPowerGetGpioPins(const OrvelEthPowerCtrl_t* pCtrl, uint8_t* pV1Gpio,
                               uint8_t* pPwrOnOffGpio, uint8_t* pWdogGpio, uint8_t* pSigWdogGpio,
                               uint8_t* pCpuFanGpio, uint8_t* pPwrOffGpio);
int_t OrvelEthPowerSetGpioPins(const OrvelEthPowerCtrl_t* pCtrl, uint8_t v1Gpio,
                               uint8_t pwrOnOffGpio, uint8_t wdogGpio, uint8_t sigWdogGpio,
                               uint8_t cpuFanGpio, uint8_t pwrOffGpio);
/* The board stores its settings. */
int_t OrvelEthPowerSaveSettings(const OrvelEthPowerCtrl_t* pCtrl);

/* Calibration: read entries 0..5 from the board (a read that fails part-way keeps the
 * previous table); set a user calibration; reset one entry or all six to their defaults
 * (host and board); the default entry of a number (zero 0, span 1 above 5). */
int_t OrvelEthPowerGetCalibrations(OrvelEthPowerCtrl_t* pCtrl);
int_t OrvelEthPowerSetCalibration(OrvelEthPowerCtrl_t* pCtrl, uint8_t calibNumber,
                                  float_t zeroValue, float_t spanValue);
int_t OrvelEthPowerDefaultCalibration(OrvelEthPowerCtrl_t* pCtrl, uint8_t calibNumber);
int_t OrvelEthPowerDefaultCalibrations(OrvelEthPowerCtrl_t* pCtrl);
void OrvelEthPowerGetDefaultCalibration(uint8_t calibNumber, OrvelAnlCalib_t* pCalibration);

#ifdef __cplusplus
}
#endif

#endif /* ORVEL_ETH_POWER_H */
