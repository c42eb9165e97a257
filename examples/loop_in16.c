/*
 * Read the sixteen 4-20 mA inputs of a LOOP-IN16 board in milliamps, with the C library.
 * The board sits at I2C address 0x22 on adapter 1, its two converters on SPI bus 1, chip
 * selects 2 (inputs 0 to 7) and 3 (inputs 8 to 15).
 */
#define _DEFAULT_SOURCE /* usleep */

#include "OrvelLoopIn816.h"
#include "OrvelSpi.h"

#include <stdio.h>
#include <unistd.h>

#define I2C_CHANNEL    1
#define ADDRESS        0x22
#define LO_CHIP_SELECT 2
#define HI_CHIP_SELECT 3
#define SPI_SPEED_HZ   10000000
#define INPUTS         16
#define READ_POLLS     5000

/* Converts until every input has a reading, taking each converter's results as they come
 * (each converter converts its eight inputs in turn). */
static int_t readEveryInput(OrvelLoopIn816Ctrl_t* pBoard)
{
    for (int poll = 0; poll < READ_POLLS; ++poll)
    {
        for (int adc = 0; adc < OV_LOOP_IN_816_ADC_MAX; ++adc)
        {
            uint8_t ready = 0;
            int_t result = OrvelLoopIn816IsReady(pBoard, (OrvelLoopIn816Adc_t)adc, &ready);
            if (result == 0 && ready == 1)
            {
                result = OrvelLoopIn816AdcRead(pBoard, (OrvelLoopIn816Adc_t)adc);
            }
            if (result != 0)
            {
                return result;
            }
        }
        int filled = 0;
        for (int input = 0; input < INPUTS; ++input)
        {
            filled += pBoard->readings.rawReading[input] != 0;
        }
        if (filled == INPUTS)
        {
            return 0;
        }
        usleep(1000);
    }
    return 62; /* ETIME */
}

static int_t run(OrvelLoopIn816Ctrl_t* pBoard, OrvelSpiCtrl_t* pLo, OrvelSpiCtrl_t* pHi)
{
    int_t result = OrvelLoopIn816Construct(pBoard, I2C_CHANNEL, ADDRESS);
    if (result != 0)
    {
        fprintf(stderr, "no LOOP-IN16 board at 0x%02x (error %d)\n", ADDRESS, result);
        return result;
    }
    /* Every input; gain 1, 50 Hz output rate with 50/60 Hz rejection, sinc4. */
    if ((result = OrvelSpiConstruct(pLo, ORVEL_SPI_BUS_1, 1, NULL)) != 0 ||
        (result = OrvelSpiConstruct(pHi, ORVEL_SPI_BUS_1, 1, NULL)) != 0 ||
        (result = OrvelSpiOpen(pLo, LO_CHIP_SELECT, SPI_SPEED_HZ, 0)) != 0 ||
        (result = OrvelSpiOpen(pHi, HI_CHIP_SELECT, SPI_SPEED_HZ, 0)) != 0 ||
        (result = OrvelLoopIn816Initialise(pBoard, pLo, OV_LOOP_IN_816_ADC_LO)) != 0 ||
        (result = OrvelLoopIn816Initialise(pBoard, pHi, OV_LOOP_IN_816_ADC_HI)) != 0 ||
        (result = OrvelLoopIn816CalibrateBoard(pBoard)) != 0 ||
        (result = OrvelLoopIn816GetCalibrations(pBoard)) != 0 ||
        (result = OrvelLoopIn816SelectInputs(pBoard, 0xFFFF)) != 0 ||
        (result = OrvelLoopIn816SetConfigurationBoard(pBoard, 1, 96, 0, 0, 1, 0)) != 0 ||
        (result = OrvelLoopIn816SetSamplingModeBoard(pBoard, OVAD_ADC_CONTINUOUS)) != 0 ||
        (result = readEveryInput(pBoard)) != 0 || (result = OrvelLoopIn816AdcToEng(pBoard)) != 0)
    {
        fprintf(stderr, "reading the inputs failed (error %d)\n", result);
        return result;
    }
    printf("input      code        mA\n");
    for (int input = 0; input < INPUTS; ++input)
    {
        printf("%5d  %8d  %8.3f\n", input, pBoard->readings.rawReading[input],
               pBoard->readings.engReading[input]);
    }
    return 0;
}

int main(void)
{
    OrvelLoopIn816Ctrl_t board = {0};
    OrvelSpiCtrl_t lo = {0};
    OrvelSpiCtrl_t hi = {0};
    int_t result = run(&board, &lo, &hi);
    (void)OrvelSpiDestroy(&hi);
    (void)OrvelSpiDestroy(&lo);
    (void)OrvelLoopIn816Destroy(&board);
    return result == 0 ? 0 : 1;
}
