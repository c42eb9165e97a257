/*
 * Drive the sixteen 4-20 mA outputs of a LOOP-OUT16 board with the C library. The board
 * sits at I2C address 0x23 on adapter 1, its two converters on SPI bus 1, chip selects 4
 * (outputs 0 to 7) and 5 (outputs 8 to 15).
 */
#include "OrvelLoopOut816.h"
#include "OrvelSpi.h"

#include <stdio.h>

#define I2C_CHANNEL    1
#define ADDRESS        0x23
#define LO_CHIP_SELECT 4
#define HI_CHIP_SELECT 5
#define SPI_SPEED_HZ   10000000
#define OUTPUTS        16

/* Repeated over the outputs by index modulo 5: outputs 0, 5, 10 and 15 get 4 mA, and output 7 gets
   entry 7 % 5 = 2, which is 12 mA. */
static const float_t kCurrentsMa[] = {4.0f, 8.0f, 12.0f, 16.0f, 20.0f};
#define CURRENTS (sizeof kCurrentsMa / sizeof kCurrentsMa[0])

/* Returns 0 or the first error. The early returns release nothing, because main() owns the three
   structures and destroys them whatever the result. */
static int_t run(OrvelLoopOut816Ctrl_t* pBoard, OrvelSpiCtrl_t* pLo, OrvelSpiCtrl_t* pHi)
{
    int_t result = OrvelLoopOut816Construct(pBoard, I2C_CHANNEL, ADDRESS);
    if (result != 0)
    {
        fprintf(stderr, "no LOOP-OUT16 board at 0x%02x (error %d)\n", ADDRESS, result);
        return result;
    }
    /* The chain stops at the first non-zero result and keeps that code for the message. Order
       matters: each SPI control is constructed, then opened, before the board receives both, and
       the calibrations must be loaded before the conversion loop below uses them. */
    if ((result = OrvelSpiConstruct(pLo, ORVEL_SPI_BUS_1, 1, NULL)) != 0 ||
        (result = OrvelSpiConstruct(pHi, ORVEL_SPI_BUS_1, 1, NULL)) != 0 ||
        (result = OrvelSpiOpen(pLo, LO_CHIP_SELECT, SPI_SPEED_HZ, 0)) != 0 ||
        (result = OrvelSpiOpen(pHi, HI_CHIP_SELECT, SPI_SPEED_HZ, 0)) != 0 ||
        (result = OrvelLoopOut816Initialise(pBoard, pLo, pHi)) != 0 ||
        (result = OrvelLoopOut816GetCalibrations(pBoard)) != 0)
    {
        fprintf(stderr, "setting up the board failed (error %d)\n", result);
        return result;
    }
    /* Milliamps become DAC codes through each output's calibration entry. */
    uint32_t codes[OUTPUTS];
    /* All sixteen codes are worked out before anything is sent, so a failed conversion returns
       with no new output value set. */
    for (uint8_t output = 0; output < OUTPUTS; ++output)
    {
        result =
            OrvelLoopOut816EngToDac(pBoard, output, kCurrentsMa[output % CURRENTS], &codes[output]);
        if (result != 0)
        {
            return result;
        }
    }
    if ((result = OrvelLoopOut816SetValues(pBoard, codes)) != 0)
    {
        fprintf(stderr, "setting the outputs failed (error %d)\n", result);
        return result;
    }
    for (uint8_t output = 0; output < OUTPUTS; ++output)
    {
        /* Prints the requested current and the code computed for it; nothing is read back from the
           board. */
        printf("output %2d set to %5.2f mA (code %u)\n", output,
               (double)kCurrentsMa[output % CURRENTS], (unsigned)codes[output]);
    }
    return 0;
}

int main(void)
{
    /* Zeroed first because run() can fail before it reaches the SPI controls, and all three are
       still passed to their destroy calls. */
    OrvelLoopOut816Ctrl_t board = {0};
    OrvelSpiCtrl_t lo = {0};
    OrvelSpiCtrl_t hi = {0};
    int_t result = run(&board, &lo, &hi);
    (void)OrvelSpiDestroy(&hi);
    (void)OrvelSpiDestroy(&lo);
    (void)OrvelLoopOut816Destroy(&board);
    return result == 0 ? 0 : 1;
}
