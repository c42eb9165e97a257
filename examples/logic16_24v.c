/*
 * Read the 16 inputs of a LOGIC16-24V board and drive a pattern on its 16 outputs, with the
 * C library. The board sits at I2C address 0x24 on adapter 1; its two port expanders share
 * SPI bus 0, chip select 2.
 */
#include "OrvelLogic16_24V.h"
#include "OrvelSpi.h"

#include <stdio.h>

#define I2C_CHANNEL  1
#define ADDRESS      0x24
#define CHIP_SELECT  2
#define SPI_SPEED_HZ 10000000
#define CHANNELS     16

static int_t run(OrvelLogic16_24vCtrl_t* pBoard, OrvelSpiCtrl_t* pSpi)
{
    int_t result = OrvelLogic16_24vConstruct(pBoard, I2C_CHANNEL, ADDRESS);
    if (result != 0)
    {
        fprintf(stderr, "no LOGIC16-24V board at 0x%02x (error %d)\n", ADDRESS, result);
        return result;
    }
    uint16_t inputs = 0;
    if ((result = OrvelSpiConstruct(pSpi, ORVEL_SPI_BUS_0, 1, NULL)) != 0 ||
        (result = OrvelSpiOpen(pSpi, CHIP_SELECT, SPI_SPEED_HZ, 0)) != 0 ||
        (result = OrvelLogic16_24vInitialise(pBoard, pSpi)) != 0 ||
        (result = OrvelLogic16_24vGetInputs(pBoard, &inputs)) != 0)
    {
        fprintf(stderr, "reading the inputs failed (error %d)\n", result);
        return result;
    }
    printf("inputs 0x%04X\n", inputs);

    /* One output on at a time, each read back from the expanders. */
    for (int channel = 0; channel < CHANNELS; ++channel)
    {
        const uint16_t pattern = (uint16_t)(1u << channel);
        uint16_t outputs = 0;
        if ((result = OrvelLogic16_24vSetOutputs(pBoard, pattern)) != 0 ||
            (result = OrvelLogic16_24vGetOutputs(pBoard, &outputs)) != 0 || outputs != pattern)
        {
            fprintf(stderr, "driving output %d failed (error %d)\n", channel, result);
            return result != 0 ? result : 5;
        }
    }
    printf("walked one output on across all %d channels\n", CHANNELS);

    /* The outputs follow the inputs; any input change then raises the IRQ line. */
    uint16_t flags = 0;
    if ((result = OrvelLogic16_24vSetOutputs(pBoard, inputs)) != 0 ||
        (result = OrvelLogic16_24vSetIntOnChange(pBoard, 0x0000, 0x0000)) != 0 ||
        (result = OrvelLogic16_24vSetInterruptEnable(pBoard, 0xFFFF)) != 0 ||
        (result = OrvelLogic16_24vGetInterruptFlags(pBoard, &flags)) != 0)
    {
        fprintf(stderr, "setting the outputs and interrupts failed (error %d)\n", result);
        return result;
    }
    printf("outputs 0x%04X (the inputs); changed since: 0x%04X\n", inputs, flags);
    return 0;
}

int main(void)
{
    OrvelLogic16_24vCtrl_t board = {0};
    OrvelSpiCtrl_t spi = {0};
    const int_t result = run(&board, &spi);
    (void)OrvelSpiDestroy(&spi);
    (void)OrvelLogic16_24vDestroy(&board);
    return result == 0 ? 0 : 1;
}
