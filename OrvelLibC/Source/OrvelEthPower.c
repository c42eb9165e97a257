/*
 * ETH-POWER board driver.
 *
 * Everything happens in the board's management microcontroller; each operation is one
 * one-shot I2C block transfer on one of the board's actions (32 to 39), or the calibration
 * actions that every analogue board shares.
 */
#include "OrvelEthPower.h"

#include "OrvelInternal.h"

#include <errno.h>
#include <string.h>

/* The measure numbers double as calibration entry numbers, so the default table has to keep its
   rows in the order of the measures. */
#define ORVEL_ETH_POWER_CALIB_ENTRIES OV_ETH_POWER_MEASURE_MAX
/* The scaling loop stops at the board temperature's number, so that measure has to stay behind the
   ones scaled through the calibration table. */
#define ORVEL_ETH_POWER_SCALED        OV_ETH_POWER_MEASURE_BRD_TEMP /* 0 to 4 by the table */

/* Readings record: status, V1, V2, VP, board temperature, power cycles (16-bit words,
 * little-endian), watchdog and over-temperature cycles (bytes), 5 V rail voltage and
 * current (words). */
#define ORVEL_ETH_POWER_READINGS_SIZE 17u
/* Byte offsets into the record. The single status byte puts each word at an odd offset, so words
   are put together from bytes: V1 fills bytes 1 and 2, V2 starts at 3, and the word at 15 ends the
   17-byte record. */
#define ORVEL_ETH_POWER_AT_STATUS     0u
#define ORVEL_ETH_POWER_AT_V1         1u
#define ORVEL_ETH_POWER_AT_V2         3u
#define ORVEL_ETH_POWER_AT_VP         5u
#define ORVEL_ETH_POWER_AT_TEMP       7u
#define ORVEL_ETH_POWER_AT_CYCLES     9u
#define ORVEL_ETH_POWER_AT_WDOG       11u
#define ORVEL_ETH_POWER_AT_OVER_TEMP  12u
#define ORVEL_ETH_POWER_AT_5V         13u
#define ORVEL_ETH_POWER_AT_5I         15u

/* Fan state byte: bit 2 the CPU fan, bit 3 the board fan. */
#define ORVEL_ETH_POWER_FAN_CPU_BIT   2u
#define ORVEL_ETH_POWER_FAN_BOARD_BIT 3u

/* V2 control byte. */
#define ORVEL_ETH_POWER_V2_ON         0x01u
#define ORVEL_ETH_POWER_V2_WHEN_V1_GT 0x02u

#define ORVEL_ETH_POWER_ON_OFF_SIZE 8u /* on delay, off delay: little-endian 32-bit seconds */
#define ORVEL_ETH_POWER_GPIO_SIZE   6u

/* Default calibration: the voltages at 0.058 V per count, the 5 V rail at 0.0055627907 V
 * per count, its current at 5 mA per count above an offset of 112.5 counts; the board
 * temperature's entry is the identity. */
static const OrvelAnlCalib_t orvelEthPowerDefaults[ORVEL_ETH_POWER_CALIB_ENTRIES] = {
    {0, 0.0f, 0.058f},        {0, 0.0f, 0.058f},    {0, 0.0f, 0.058f},
    {0, 0.0f, 0.0055627907f}, {0, -112.5f, 0.005f}, {0, 0.0f, 1.0f},
};

/* 0 for a constructed record, else 5. */
static int_t orvelEthPowerCheckRecord(const OrvelEthPowerCtrl_t* pCtrl)
{
    /* The NULL test has to come first, as the flag is read through the pointer. */
    return pCtrl != NULL ? orvelCheckConstructed(pCtrl->constructedFlg) : EIO;
}

/* As orvelEthPowerCheckRecord, and 5 when the record has no board address. */
static int_t orvelEthPowerCheckBoard(const OrvelEthPowerCtrl_t* pCtrl)
{
    return pCtrl != NULL ? orvelCheckBoard(pCtrl->constructedFlg, pCtrl->i2cAddress) : EIO;
}

/* Writes `length` bytes (0: the action alone, as a command) to a board action. */
static int_t orvelEthPowerWriteAction(const OrvelEthPowerCtrl_t* pCtrl, uint8_t action,
                                      const uint8_t* pData, uint_t length)
{
    /* Checked before the call below, whose arguments already read the channel and address through
       pCtrl. */
    const int_t result = orvelEthPowerCheckBoard(pCtrl);
    if (result != 0)
    {
        return result;
    }
    return orvelBoardWriteAction(pCtrl->i2cChannel, pCtrl->i2cAddress, action, pData, length);
}

/* Reads `length` bytes from a board action; *pData is written only by a complete read. */
static int_t orvelEthPowerReadAction(const OrvelEthPowerCtrl_t* pCtrl, uint8_t action,
                                     uint8_t* pData, uint_t length)
{
    const int_t result = orvelEthPowerCheckBoard(pCtrl);
    if (result != 0)
    {
        return result;
    }
    return orvelBoardReadAction(pCtrl->i2cChannel, pCtrl->i2cAddress, action, pData, length);
}

/* Fills in the record that the other calls check. A board address is needed for transfers, while
   scaling stored readings needs only the constructed flag. */
int_t OrvelEthPowerConstruct(OrvelEthPowerCtrl_t* pCtrl, uint_t i2cChannel, uint16_t i2cAddress)
{
    if (pCtrl == NULL)
    {
        return EIO;
    }
    /* Clearing comes before the channel and address are stored, or it would wipe them. It also
       leaves the flags, readings and calibrations at zero until later calls fill them. */
    memset(pCtrl, 0, sizeof *pCtrl);
    pCtrl->i2cChannel = i2cChannel;
    pCtrl->i2cAddress = i2cAddress;

    return orvelBoardConstructed(&pCtrl->constructedFlg, i2cChannel, i2cAddress, OVBC_TYP_ETH_POWER,
                                 OVBC_TYP_ETH_POWER);
}

int_t OrvelEthPowerDestroy(OrvelEthPowerCtrl_t* pCtrl)
{
    /* Only the flag is handed over; the readings and calibrations in the record are not cleared
       here. */
    return pCtrl != NULL ? orvelRecordDestroy(&pCtrl->constructedFlg) : EIO;
}

int_t OrvelEthPowerGetReadings(OrvelEthPowerCtrl_t* pCtrl)
{
    /* The read below repeats this check, but the readings are cleared before it, and that must not
       happen through a NULL pointer. */
    int_t result = orvelEthPowerCheckBoard(pCtrl);
    if (result != 0)
    {
        return result;
    }
    OrvelEthPowerReadings_t* pReadings = &pCtrl->readings;
    /* Old values go before the transfer, so after a failed read the record holds zeros and not
       stale readings. The engineering values are cleared too and stay zero until
       OrvelEthPowerRawToEng runs. */
    memset(pReadings, 0, sizeof *pReadings);
    uint8_t record[ORVEL_ETH_POWER_READINGS_SIZE];
    result = orvelEthPowerReadAction(pCtrl, OVBC_ACT_ETHPOWER_READINGS, record, sizeof record);
    if (result != 0)
    {
        return result;
    }
    /* Pairs each measure with its offset, because the board's order differs from the measure
       order: the temperature comes before the 5 V rail in the record but has the last measure
       number. */
    static const struct
    {
        uint8_t measure;
        uint8_t at;
    } words[] = {
        {OV_ETH_POWER_MEASURE_V1, ORVEL_ETH_POWER_AT_V1},
        {OV_ETH_POWER_MEASURE_V2, ORVEL_ETH_POWER_AT_V2},
        {OV_ETH_POWER_MEASURE_VP, ORVEL_ETH_POWER_AT_VP},
        {OV_ETH_POWER_MEASURE_5V, ORVEL_ETH_POWER_AT_5V},
        {OV_ETH_POWER_MEASURE_5I, ORVEL_ETH_POWER_AT_5I},
        {OV_ETH_POWER_MEASURE_BRD_TEMP, ORVEL_ETH_POWER_AT_TEMP},
    };
    for (size_t i = 0; i < sizeof words / sizeof words[0]; ++i)
    {
        /* The low byte comes first: bytes 0x10 0x02 give 0x0210, a raw reading of 528. */
        pReadings->rawReading[words[i].measure] = (int32_t)orvelGetLe16(&record[words[i].at]);
    }
    pReadings->supplyStatus = record[ORVEL_ETH_POWER_AT_STATUS];
    pReadings->powerCycles = orvelGetLe16(&record[ORVEL_ETH_POWER_AT_CYCLES]);
    pReadings->powerCyclesWdog = record[ORVEL_ETH_POWER_AT_WDOG];
    pReadings->powerCyclesOverTemp = record[ORVEL_ETH_POWER_AT_OVER_TEMP];
    return 0;
}

/* Works on the stored readings without touching the bus, so call OrvelEthPowerGetReadings first.
   The calibrations must be in place as well, since construction leaves them zeroed. */
int_t OrvelEthPowerRawToEng(OrvelEthPowerCtrl_t* pCtrl)
{
    const int_t result = orvelEthPowerCheckRecord(pCtrl);
    if (result != 0)
    {
        return result;
    }
    OrvelEthPowerReadings_t* pReadings = &pCtrl->readings;
    for (uint_t measure = 0; measure < ORVEL_ETH_POWER_SCALED; ++measure)
    {
        /* With the default calibration, a raw V1 of 200 is 200 * 0.058 = 11.6 V, and a raw 5 V
           rail current of 312 is (312 - 112.5) * 0.005 = 0.9975 A. */
        pReadings->engReading[measure] = OrvelAnlIoRaw32ToEng(
            (uint32_t)pReadings->rawReading[measure], 0, &pCtrl->calibrations.calibration[measure]);
    }
    /* The temperature has its own conversion from the raw count, so its calibration entry plays no
       part here. */
    pReadings->engReading[OV_ETH_POWER_MEASURE_BRD_TEMP] =
        OrvelAnlIoNtcToEng((uint32_t)pReadings->rawReading[OV_ETH_POWER_MEASURE_BRD_TEMP]);
    return 0;
}

/* Both outputs are zeroed before the read, so a 0 means a fan is off only when the call returns 0.
   A state byte of 0x04 gives CPU 1 and board 0; 0x0C gives 1 for both. */
int_t OrvelEthPowerGetFanState(const OrvelEthPowerCtrl_t* pCtrl, uint8_t* pCpuStateFlg,
                               uint8_t* pBoardStateFlg)
{
    *pCpuStateFlg = 0;
    *pBoardStateFlg = 0;
    uint8_t state = 0;
    const int_t result = orvelEthPowerReadAction(pCtrl, OVBC_ACT_ETHPOWER_FAN_CTRL, &state, 1);
    if (result != 0)
    {
        return result;
    }
    *pCpuStateFlg = (uint8_t)((state >> ORVEL_ETH_POWER_FAN_CPU_BIT) & 1u);
    *pBoardStateFlg = (uint8_t)((state >> ORVEL_ETH_POWER_FAN_BOARD_BIT) & 1u);
    return 0;
}

int_t OrvelEthPowerSetFanState(const OrvelEthPowerCtrl_t* pCtrl, uint8_t stateFlg)
{
    /* The caller's byte is sent as it stands, with no bit masked or moved. */
    return orvelEthPowerWriteAction(pCtrl, OVBC_ACT_ETHPOWER_FAN_CTRL, &stateFlg, 1);
}

int_t OrvelEthPowerSetPowerOnOff(const OrvelEthPowerCtrl_t* pCtrl, uint32_t onDelaySecs,
                                 uint32_t offDelaySecs)
{
    uint8_t record[ORVEL_ETH_POWER_ON_OFF_SIZE];
    /* Each delay goes out low byte first: 300 seconds is 0x12C, sent as 2C 01 00 00. */
    orvelPutLe32(&record[0], onDelaySecs);
    orvelPutLe32(&record[4], offDelaySecs);
    return orvelEthPowerWriteAction(pCtrl, OVBC_ACT_ETHPOWER_ON_OFF_PARAMS, record, sizeof record);
}

int_t OrvelEthPowerSetV2(const OrvelEthPowerCtrl_t* pCtrl, uint8_t v2OnFlg, uint8_t v1GtV2OnFlg)
{
    /* Only the value 1 sets a bit; 2, for example, counts as off. Both bits are sent on every
       call, so pass the wanted state of both: 1 and 1 send 0x03, 0 and 1 send 0x02. */
    const uint8_t control = (uint8_t)((v2OnFlg == 1 ? ORVEL_ETH_POWER_V2_ON : 0u) |
                                      (v1GtV2OnFlg == 1 ? ORVEL_ETH_POWER_V2_WHEN_V1_GT : 0u));
    return orvelEthPowerWriteAction(pCtrl, OVBC_ACT_ETHPOWER_V2_CTRL, &control, 1);
}

int_t OrvelEthPowerSetWatchdog(const OrvelEthPowerCtrl_t* pCtrl, uint8_t time, uint8_t signalTime)
{
    /* The board tells the two values apart by position alone, so the order matters. */
    const uint8_t record[2] = {time, signalTime};
    return orvelEthPowerWriteAction(pCtrl, OVBC_ACT_ETHPOWER_WATCHDOG, record, sizeof record);
}

int_t OrvelEthPowerWatchdogReset(const OrvelEthPowerCtrl_t* pCtrl)
{
    /* The action number is the whole command, hence no data and a length of 0. */
    return orvelEthPowerWriteAction(pCtrl, OVBC_ACT_ETHPOWER_WATCHDOG_RESET, NULL, 0);
}

int_t OrvelEthPowerGetGpioPins(const OrvelEthPowerCtrl_t* pCtrl, uint8_t* pV1Gpio,
                               uint8_t* pPwrOnOffGpio, uint8_t* pWdogGpio, uint8_t* pSigWdogGpio,
                               uint8_t* pCpuFanGpio, uint8_t* pPwrOffGpio)
{
    *pV1Gpio = 0;
    *pPwrOnOffGpio = 0;
    *pWdogGpio = 0;
    uint8_t record[ORVEL_ETH_POWER_GPIO_SIZE];
    const int_t result =
        orvelEthPowerReadAction(pCtrl, OVBC_ACT_ETHPOWER_GPIO, record, sizeof record);
    /* The record is uninitialised until a read completes, so nothing is copied from it after an
       error. */
    if (result != 0)
    {
        return result;
    }
    *pV1Gpio = record[0];
    *pPwrOnOffGpio = record[1];
    *pWdogGpio = record[2];
    *pSigWdogGpio = record[3];
    *pCpuFanGpio = record[4];
    *pPwrOffGpio = record[5];
    return 0;
}

int_t OrvelEthPowerSetGpioPins(const OrvelEthPowerCtrl_t* pCtrl, uint8_t v1Gpio,
                               uint8_t pwrOnOffGpio, uint8_t wdogGpio, uint8_t sigWdogGpio,
                               uint8_t cpuFanGpio, uint8_t pwrOffGpio)
{
    /* Same byte order as OrvelEthPowerGetGpioPins. All six pins are sent together, so to change
       one, read the current set and pass the other five back. */
    const uint8_t record[ORVEL_ETH_POWER_GPIO_SIZE] = {v1Gpio,      pwrOnOffGpio, wdogGpio,
                                                       sigWdogGpio, cpuFanGpio,   pwrOffGpio};
    return orvelEthPowerWriteAction(pCtrl, OVBC_ACT_ETHPOWER_GPIO, record, sizeof record);
}

int_t OrvelEthPowerSaveSettings(const OrvelEthPowerCtrl_t* pCtrl)
{
    return orvelEthPowerWriteAction(pCtrl, OVBC_ACT_ETHPOWER_SAVE, NULL, 0);
}

int_t OrvelEthPowerGetCalibrations(OrvelEthPowerCtrl_t* pCtrl)
{
    const int_t result = orvelEthPowerCheckBoard(pCtrl);
    if (result != 0)
    {
        return result;
    }
    return orvelCalibLoad(pCtrl->i2cChannel, pCtrl->i2cAddress, &pCtrl->calibrations,
                          ORVEL_ETH_POWER_CALIB_ENTRIES, NULL);
}

int_t OrvelEthPowerSetCalibration(OrvelEthPowerCtrl_t* pCtrl, uint8_t calibNumber,
                                  float_t zeroValue, float_t spanValue)
{
    const int_t result = orvelEthPowerCheckBoard(pCtrl);
    if (result != 0)
    {
        return result;
    }
    /* The number is not range-checked here; it goes down together with the entry count. */
    return orvelCalibSet(pCtrl->i2cChannel, pCtrl->i2cAddress, &pCtrl->calibrations,
                         ORVEL_ETH_POWER_CALIB_ENTRIES, calibNumber, zeroValue, spanValue);
}

int_t OrvelEthPowerDefaultCalibration(OrvelEthPowerCtrl_t* pCtrl, uint8_t calibNumber)
{
    const int_t result = orvelEthPowerCheckBoard(pCtrl);
    if (result != 0)
    {
        return result;
    }
    /* The default values are fetched through the callback, so the table at the top is their one
       source for this call and for OrvelEthPowerDefaultCalibrations. */
    return orvelCalibDefault(pCtrl->i2cChannel, pCtrl->i2cAddress, &pCtrl->calibrations,
                             ORVEL_ETH_POWER_CALIB_ENTRIES, calibNumber,
                             OrvelEthPowerGetDefaultCalibration, &pCtrl->calibrationsLoadedFlg);
}

int_t OrvelEthPowerDefaultCalibrations(OrvelEthPowerCtrl_t* pCtrl)
{
    const int_t result = orvelEthPowerCheckBoard(pCtrl);
    if (result != 0)
    {
        return result;
    }
    return orvelCalibDefaultAll(pCtrl->i2cChannel, pCtrl->i2cAddress, &pCtrl->calibrations,
                                ORVEL_ETH_POWER_CALIB_ENTRIES, OrvelEthPowerGetDefaultCalibration,
                                &pCtrl->calibrationsLoadedFlg);
}

/* Needs no record or board, as the values are constants. There is no error result: a number beyond
   the table gets the identity calibration. */
void OrvelEthPowerGetDefaultCalibration(uint8_t calibNumber, OrvelAnlCalib_t* pCalibration)
{
    if (calibNumber < ORVEL_ETH_POWER_CALIB_ENTRIES)
    {
        *pCalibration = orvelEthPowerDefaults[calibNumber];
        return;
    }
    orvelCalibIdentity(calibNumber, pCalibration);
}
