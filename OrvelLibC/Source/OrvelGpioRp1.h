/*
 * Private to the library: the GPIO registers of BCM2712 boards (Pi 5, Pi 500, CM5), whose
 * 40-pin header carries bank 0 of the RP1 I/O controller, GPIOs 0 to 27.
 *
 * RP1's GPIO window is 0x30000 bytes: IO_BANK0 at 0x00000 (pin n: STATUS at 8n, CTRL at
 * 8n + 4), SYS_RIO0 at 0x10000 (OUT, OE, SYNC_IN) and PADS_BANK0 at 0x20000 (pin n at
 * 4 + 4n). Each block has atomic aliases of its registers: XOR at +0x1000, SET at +0x2000,
 * CLR at +0x3000, so that a store through SET or CLR changes the named bits only. The
 * GPIO module checks its record, pins and modes; these steps only touch the registers.
 */
#ifndef ORVEL_GPIO_RP1_H
#define ORVEL_GPIO_RP1_H

#include "OrvelDataTypes.h"

/* The window as /dev/gpiomem0 maps it: the whole of it, or nothing (EINVAL). */
#define ORVEL_GPIO_RP1_WINDOW_SIZE 0x30000u

/* Maps the window into *ppWindow: from /dev/gpiomem0 (the gpio group's node, whatever the
 * offset), else from /dev/mem at the window's physical address (root). Returns 0, the
 * errno of the /dev/gpiomem0 open when neither node opens, or the errno of mmap (then
 * *ppWindow is left alone). The node is closed again before returning. */
int_t orvelGpioRp1Map(volatile uint32_t** ppWindow);

/* Makes the pin a GPIO input or output, in the kernel's order: output enable cleared or
 * set, function select 5 with the overrides off, the pad's input enabled and its output
 * not disabled. */
void orvelGpioRp1SetDirection(volatile uint32_t* pWindow, uint_t pin, bool_t outputFlg);

/* Drives the pins of `bits` (bit n for GPIO n) high or low with one store to the SET or
 * CLR alias of OUT; bits beyond bank 0's 28 pins are left out. */
void orvelGpioRp1Drive(volatile uint32_t* pWindow, uint32_t bits, bool_t highFlg);

/* The levels of bank 0's pins, bit n for GPIO n. */
uint32_t orvelGpioRp1GetLevels(const volatile uint32_t* pWindow);

#endif /* ORVEL_GPIO_RP1_H */
