/*
 * Print the measurements and status of an ETH-POWER board and switch its CPU fan on, with
 * the C library. The board sits at I2C address 0x25 on adapter 1.
 */
#include "OrvelEthPower.h"

#include <stdio.h>

#define I2C_CHANNEL 1
#define ADDRESS     0x25

static int_t run(OrvelEthPowerCtrl_t* pBoard)
{
    int_t result = OrvelEthPowerConstruct(pBoard, I2C_CHANNEL, ADDRESS);
    if (result != 0)
    {
        fprintf(stderr, "no ETH-POWER board at 0x%02x (error %d)\n", ADDRESS, result);
        return result;
    }
    /* The board's calibration scales the counts: read it before the first reading. */
    if ((result = OrvelEthPowerGetCalibrations(pBoard)) != 0 ||
        (result = OrvelEthPowerGetReadings(pBoard)) != 0 ||
        (result = OrvelEthPowerRawToEng(pBoard)) != 0)
    {
        fprintf(stderr, "reading the measurements failed (error %d)\n", result);
        return result;
    }
    static const char* const names[OV_ETH_POWER_MEASURE_MAX] = {
        "V1 (V)", "V2 (V)", "VP (V)", "5 V rail (V)", "5 V rail (A)", "board (degC)"};
    const OrvelEthPowerReadings_t* pReadings = &pBoard->readings;
    for (int measure = 0; measure < OV_ETH_POWER_MEASURE_MAX; ++measure)
    {
        printf("%-14s %6d %9.3f\n", names[measure], pReadings->rawReading[measure],
               pReadings->engReading[measure]);
    }
    printf("status 0x%02X, %u power cycles\n", pReadings->supplyStatus,
           (unsigned)pReadings->powerCycles);

    uint8_t cpuFan = 0;
    uint8_t boardFan = 0;
    if ((result = OrvelEthPowerSetFanState(pBoard, 1)) != 0 ||
        (result = OrvelEthPowerGetFanState(pBoard, &cpuFan, &boardFan)) != 0)
    {
        fprintf(stderr, "switching the CPU fan failed (error %d)\n", result);
        return result;
    }
    printf("CPU fan %s, board fan %s\n", cpuFan ? "on" : "off", boardFan ? "on" : "off");
    return 0;
}

int main(void)
{
    OrvelEthPowerCtrl_t board = {0};
    const int_t result = run(&board);
    (void)OrvelEthPowerDestroy(&board);
    return result == 0 ? 0 : 1;
}
