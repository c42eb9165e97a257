/*
 * Read the eight inputs of an AIN8-AOUT2 board and set its two outputs, with the C
 * library. The board sits at I2C address 0x20 on adapter 1, its ADC and DAC on SPI bus 0,
 * chip selects 0 and 1.
 */
#define _DEFAULT_SOURCE /* usleep */

#include "OrvelAin8Aout2.h"
#include "OrvelSpi.h"

#include <stdio.h>
#include <unistd.h>

#define I2C_CHANNEL     1
#define ADDRESS         0x20
#define ADC_CHIP_SELECT 0
#define DAC_CHIP_SELECT 1
#define SPI_SPEED_HZ    10000000
/* With the 1 ms sleep after each unsuccessful poll, the wait lasts at least a second before it
   gives up. */
#define READY_POLLS     1000

static int_t waitUntilReady(const OrvelAin8Aout2Ctrl_t* pBoard)
{
    for (int poll = 0; poll < READY_POLLS; ++poll)
    {
        uint8_t ready = 0;
        int_t result = OrvelAin8Aout2GetAdcReady(pBoard, &ready);
        /* A failed call and a ready ADC leave by the same return, so 0 reaches the caller only
           when the flag read 1. */
        if (result != 0 || ready == 1)
        {
            return result;
        }
        usleep(1000);
    }
    return 62; /* ETIME */
}

/* Converts volts to a code for the given output, then loads it. Output 0 is A and any other number
   is B; a failed conversion returns its error with nothing loaded. */
static int_t setOutput(const OrvelAin8Aout2Ctrl_t* pBoard, uint8_t output, double_t volts)
{
    uint32_t code = 0;
    int_t result = OrvelAin8Aout2EngToDac(pBoard, output, volts, &code);
    if (result == 0)
    {
        result = output == 0 ? OrvelAin8Aout2SetDacLoadA(pBoard, code)
                             : OrvelAin8Aout2SetDacLoadB(pBoard, code);
    }
    return result;
}

/* Stops at the first failure and returns its code. Releasing the records is left to main, which
   does so on success and failure alike. */
static int_t run(OrvelAin8Aout2Ctrl_t* pBoard, OrvelSpiCtrl_t* pAdc, OrvelSpiCtrl_t* pDac)
{
    int_t result = OrvelAin8Aout2Construct(pBoard, I2C_CHANNEL, ADDRESS);
    if (result != 0)
    {
        fprintf(stderr, "no AIN8-AOUT2 board at 0x%02x (error %d)\n", ADDRESS, result);
        return result;
    }
    /* The || chain runs left to right and stops at the first nonzero result, so each step can rely
       on those before it: both channels are open before the board gets them, and sampling starts
       before the wait, the read and the conversion to volts. If opening the DAC channel returned
       5, the board would not be initialised and error 5 would be printed. */
    if ((result = OrvelSpiConstruct(pAdc, ORVEL_SPI_BUS_0, 1, NULL)) != 0 ||
        (result = OrvelSpiConstruct(pDac, ORVEL_SPI_BUS_0, 1, NULL)) != 0 ||
        (result = OrvelSpiOpen(pAdc, ADC_CHIP_SELECT, SPI_SPEED_HZ, 0)) != 0 ||
        (result = OrvelSpiOpen(pDac, DAC_CHIP_SELECT, SPI_SPEED_HZ, 0)) != 0 ||
        (result = OrvelAin8Aout2Initialise(pBoard, pAdc, pDac)) != 0 ||
        (result = OrvelAin8Aout2GetCalibrations(pBoard)) != 0 ||
        (result = OrvelAin8Aout2SetSamplingMode(pBoard, OVAD_ADC_START, NULL, 0)) != 0 ||
        (result = waitUntilReady(pBoard)) != 0 || (result = OrvelAin8Aout2AdcRead(pBoard)) != 0 ||
        (result = OrvelAin8Aout2AdcToEng(pBoard)) != 0)
    {
        fprintf(stderr, "reading the inputs failed (error %d)\n", result);
        return result;
    }
    printf("input      code     volts\n");
    for (int input = 0; input < 8; ++input)
    {
        printf("%5d  %8d  %8.4f\n", input, pBoard->readings.rawReading[input],
               pBoard->readings.engReading[input]);
    }
    /* A is set before B, so a failure on B comes after A has already been loaded. */
    if ((result = setOutput(pBoard, 0, 2.5)) != 0 || (result = setOutput(pBoard, 1, 1.0)) != 0)
    {
        fprintf(stderr, "setting the outputs failed (error %d)\n", result);
        return result;
    }
    printf("output A set to 2.50 V\noutput B set to 1.00 V\n");
    return 0;
}

int main(void)
{
    /* Zeroed because run can return before it constructs the SPI records, yet all three are passed
       to their destroy calls. */
    OrvelAin8Aout2Ctrl_t board = {0};
    OrvelSpiCtrl_t adc = {0};
    OrvelSpiCtrl_t dac = {0};
    int_t result = run(&board, &adc, &dac);
    (void)OrvelSpiDestroy(&dac);
    (void)OrvelSpiDestroy(&adc);
    (void)OrvelAin8Aout2Destroy(&board);
    return result == 0 ? 0 : 1;
}
