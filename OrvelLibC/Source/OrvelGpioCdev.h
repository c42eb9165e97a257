/*
 * Private to the library: edges of the SoC's GPIO lines through the kernel's GPIO character
 * device (/dev/gpiochipN, uAPI v2), for kernels without the sysfs GPIO interface.
 *
 * The SoC's pin controller is found by its label, never by its number: the Pi 5's
 * "pinctrl-rp1" is /dev/gpiochip4 on kernels before 6.6.47 and /dev/gpiochip0 from then
 * on, and the further controllers (the firmware's expander, the BCM2712's own GPIO blocks)
 * take the other numbers. Header GPIO n is line n of that controller on every Pi.
 */
#ifndef ORVEL_GPIO_CDEV_H
#define ORVEL_GPIO_CDEV_H

#include "OrvelDataTypes.h"

/* 1 when a controller's label names the SoC's pin controller: "pinctrl-bcm2835" (BCM2835
 * to BCM2837), "pinctrl-bcm2711" or "pinctrl-rp1" (BCM2712). Other controllers number
 * their lines elsewhere. */
bool_t orvelGpioIsSocController(const char_t* pLabel);

/* Requests `line` of the SoC's controller as an input reporting the edges of
 * `edgeFlags` (GPIO_V2_LINE_FLAG_EDGE_RISING, _FALLING or both). Returns 0 with the line
 * descriptor in *pFd; 16 (EBUSY) when another user holds the line; 2 (ENOENT) when no
 * controller of the SoC is found; the errno of a chip that could not be opened (13
 * without permission) when none of those that opened is the SoC's; else the errno of
 * the request. */
int_t orvelGpioCdevRequestEdges(uint_t line, uint64_t edgeFlags, int* pFd);

/* Takes one edge event (48 bytes) from a line descriptor that poll() reported readable.
 * Returns 1 when a whole event was read. */
bool_t orvelGpioCdevTakeEvent(int fd);

#endif /* ORVEL_GPIO_CDEV_H */
