/**
 * @file OrvelGpio.h
 * Direct access to the Pi's GPIO pins 0 to 27 (the 40-pin header's GPIO lines) through
 * the SoC's registers, mapped into the process; the pin operations are then plain loads
 * and stores with no system call.
 *
 * Two register layouts exist:
 * - Pi 1 to 4 (BCM2835 to BCM2711): Construct maps one 4096-byte page of each of the
 *   clock-manager, GPIO, pads, PWM and ARM-timer blocks at the peripheral base of the Pi
 *   model, from /dev/mem (or from /dev/gpiomem when /dev/mem may not be opened), and starts
 *   the ARM timer's free-running counter. The set and clear registers act on the named pins
 *   only, so SetPinValue and SetPinsValue may be used from several threads; SetPinMode is a
 *   read-modify-write of a word shared by ten pins and is not.
 * - Pi 5, Pi 500, CM5 (BCM2712): the header's pins are bank 0 of the RP1 I/O controller.
 *   Construct maps RP1's GPIO window (0x30000 bytes: IO_BANK0, SYS_RIO0 and PADS_BANK0 with
 *   their atomic XOR, SET and CLR aliases) into pGpioMem, from /dev/gpiomem0 (open to the
 *   gpio group) or, when that cannot be opened, from /dev/mem at physical 0x1f000d0000
 *   (root). The other blocks of the older layout have no counterpart there and stay not
 *   mapped (pTimerRawIrq too). Modes are set as the kernel's pin driver sets a GPIO (output
 *   enable, function select 5 "GPIO", pad input enabled and output not disabled), levels
 *   are read from SYNC_IN and written through the SET and CLR aliases of OUT. Every store
 *   is atomic and acts on its own pin's registers, so all pin operations, SetPinMode too,
 *   may be used from several threads. The BCM alternate functions (modes 2 to 7) have no
 *   meaning on RP1 and are refused with 95 (EOPNOTSUPP).
 *
 * The layout follows the model code given to Construct; a code that names no known Pi
 * is looked up on the running Pi (its revision code's processor field, then the SoC named
 * in /proc/device-tree/compatible), so that a BCM2712 board never has ordinary memory
 * mapped in place of registers.
 */
#ifndef ORVEL_GPIO_H
#define ORVEL_GPIO_H

#include "OrvelDataTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/** GPIO pins of the 40-pin header. ORVEL_GPIO_PIN_NONE (the same value as pin 0) marks
 * "no pin" where a pin is optional. */
typedef enum orvelGpioPin_t
{
    ORVEL_GPIO_PIN_NONE = 0,
    ORVEL_GPIO_PIN_0 = 0,
    ORVEL_GPIO_PIN_1 = 1,
    ORVEL_GPIO_PIN_2 = 2,
    ORVEL_GPIO_PIN_3 = 3,
    ORVEL_GPIO_PIN_4 = 4,
    ORVEL_GPIO_PIN_5 = 5,
    ORVEL_GPIO_PIN_6 = 6,
    ORVEL_GPIO_PIN_7 = 7,
    ORVEL_GPIO_PIN_8 = 8,
    ORVEL_GPIO_PIN_9 = 9,
    ORVEL_GPIO_PIN_10 = 10,
    ORVEL_GPIO_PIN_11 = 11,
    ORVEL_GPIO_PIN_12 = 12,
    ORVEL_GPIO_PIN_13 = 13,
    ORVEL_GPIO_PIN_14 = 14,
    ORVEL_GPIO_PIN_15 = 15,
    ORVEL_GPIO_PIN_16 = 16,
    ORVEL_GPIO_PIN_17 = 17,
    ORVEL_GPIO_PIN_18 = 18,
    ORVEL_GPIO_PIN_19 = 19,
    ORVEL_GPIO_PIN_20 = 20,
    ORVEL_GPIO_PIN_21 = 21,
    ORVEL_GPIO_PIN_22 = 22,
    ORVEL_GPIO_PIN_23 = 23,
    ORVEL_GPIO_PIN_24 = 24,
    ORVEL_GPIO_PIN_25 = 25,
    ORVEL_GPIO_PIN_26 = 26,
    ORVEL_GPIO_PIN_27 = 27,
    ORVEL_GPIO_PIN_MAX = 28 /**< number of pins */
} OrvelGpioPin_t;

/** Pin functions: the codes of the SoC's 3-bit function-select field. */
typedef enum orvelGpioMode_t
{
    ORVEL_GPIO_MODE_INPUT = 0,
    ORVEL_GPIO_MODE_OUTPUT = 1,
    ORVEL_GPIO_MODE_ALT5 = 2,
    ORVEL_GPIO_MODE_ALT4 = 3,
    ORVEL_GPIO_MODE_ALT0 = 4,
    ORVEL_GPIO_MODE_ALT1 = 5,
    ORVEL_GPIO_MODE_ALT2 = 6,
    ORVEL_GPIO_MODE_ALT3 = 7,
    ORVEL_GPIO_MODE_MAX = 8 /**< number of modes */
} OrvelGpioMode_t;

/** The register layout a configured record has mapped. */
typedef enum orvelGpioLayout_t
{
    ORVEL_GPIO_LAYOUT_BCM = 0, /**< BCM2835 to BCM2711 (Pi 1 to 4): five 4096-byte blocks */
    ORVEL_GPIO_LAYOUT_RP1 = 1  /**< BCM2712 (Pi 5 family): RP1's GPIO window in pGpioMem */
} OrvelGpioLayout_t;

/** Placeholder descriptor, copied into the control record by Construct. */
typedef struct orvelGpioDesc_t
{
    bool_t dummy; /**< no meaning */
} OrvelGpioDesc_t;

/** GPIO control record, owned by the caller and zero-filled before Construct. A block
 * pointer holding the all-ones address (MAP_FAILED) marks a block that is not mapped: a
 * caller checks for it before using any block, pTimerRawIrq included, directly. */
typedef struct orvelGpioCtrl_t
{
    bool_t configuredFlg;            /**< 1 while the blocks are mapped */
    uint32_t baseOffset;             /**< physical peripheral base of the Pi model; 0 on RP1,
                                        whose window lies above 4 GiB (0x1f000d0000) */
    uint32_t pullUpDnOffset;         /**< word index of the pull-up/down register in the GPIO
                                        block (37, or 57 on BCM2711 boards; 0 on RP1, whose
                                        pulls are in its pads); not used here */
    volatile uint32_t* pClockMem;    /**< clock-manager block; not mapped on RP1 */
    volatile uint32_t* pGpioMem;     /**< GPIO block, or RP1's whole GPIO window */
    volatile uint32_t* pPadsMem;     /**< pads block; not mapped on RP1 */
    volatile uint32_t* pPwmMem;      /**< PWM block; not mapped on RP1 */
    volatile uint32_t* pTimerMem;    /**< ARM-timer block; not mapped on RP1 */
    volatile uint32_t* pTimerRawIrq; /**< the timer's raw-interrupt register, for callers;
                                        not mapped on RP1 */
    OrvelGpioDesc_t descriptor;      /**< copy of the descriptor given to Construct */
    OrvelGpioLayout_t layout;        /**< the layout mapped, valid while configured */
} OrvelGpioCtrl_t;

/** Maps the GPIO registers of the Pi model's layout: on a Pi 1 to 4 the register blocks
 * at its peripheral base, starting the ARM timer's free-running counter; on a BCM2712
 * board RP1's GPIO window. The device node is closed again before returning; the mappings
 * stay until Destroy.
 * @param pCtrl a zero-filled (or destroyed) record
 * @param pDesc the descriptor to copy into the record
 * @param piModel the Pi's model code (OrvelPiModel_t, as OrvelInfoRead() reads it); a
 *        code that names no known Pi is checked against the running Pi's SoC
 * @return 0; 5 (EIO) for a null record; 16 (EBUSY) when the record is already
 *         configured; otherwise the errno of the failed open or mmap, with nothing left
 *         mapped: on a Pi 1 to 4 of the open of /dev/gpiomem (tried after /dev/mem), on a
 *         BCM2712 board of the open of /dev/gpiomem0 (/dev/mem is tried after it) */
int_t OrvelGpioConstruct(OrvelGpioCtrl_t* pCtrl, const OrvelGpioDesc_t* pDesc, int_t piModel);

/** Unmaps every mapped block, sets the pointers back to all-ones and clears
 * configuredFlg.
 * @param pCtrl the record
 * @return 0, also for a record that is not configured (then it does nothing); 5 (EIO)
 *         for a null record */
int_t OrvelGpioDestroy(OrvelGpioCtrl_t* pCtrl);

/** Sets the pin's function to mode. On a Pi 1 to 4 this changes only the pin's own 3-bit
 * field (a read-modify-write of a register shared by ten pins: not for concurrent use). On
 * RP1 an input or output becomes a GPIO of that direction, as the kernel sets one up.
 * @param pCtrl a configured record
 * @param pin the pin, 0 to 27
 * @param mode the function
 * @return 0; 6 (ENXIO) when the record is not configured; 22 (EINVAL) when pin > 27 or
 *         mode > 7; 95 (EOPNOTSUPP) for modes 2 to 7 on RP1, with nothing written */
int_t OrvelGpioSetPinMode(const OrvelGpioCtrl_t* pCtrl, OrvelGpioPin_t pin, OrvelGpioMode_t mode);

/** Drives an output pin high or low through the set or clear register.
 * @param pCtrl a configured record
 * @param pin the pin, 0 to 27
 * @param stateFlg non-zero for high, 0 for low
 * @return 0; 6 (ENXIO) when the record is not configured; 22 (EINVAL) when pin > 27 */
int_t OrvelGpioSetPinValue(const OrvelGpioCtrl_t* pCtrl, OrvelGpioPin_t pin, bool_t stateFlg);

/** Drives the output pins of clearBits low, then those of setBits high (a pin in both
 * ends high). No pin is checked (on RP1, whose bank 0 has 28 pins, bits 28 to 31 are left
 * out).
 * @param pCtrl a configured record
 * @param clearBits the pins to drive low, bit n for GPIO n
 * @param setBits the pins to drive high, bit n for GPIO n
 * @return 0, or 6 (ENXIO) when the record is not configured */
int_t OrvelGpioSetPinsValue(const OrvelGpioCtrl_t* pCtrl, uint32_t clearBits, uint32_t setBits);

/** Reads the level of one pin.
 * @param pCtrl a configured record
 * @param pin the pin, 0 to 27
 * @return 1 high, 0 low; 0 also when pin > 27 or the record is not configured */
bool_t OrvelGpioGetPinValue(const OrvelGpioCtrl_t* pCtrl, OrvelGpioPin_t pin);

/** Reads the levels of GPIO 0 to 31 (0 to 27 on RP1, whose bits 28 to 31 read 0).
 * @param pCtrl a configured record
 * @return the levels, bit n for GPIO n; 0 when the record is not configured */
uint32_t OrvelGpioGetPinsValue(const OrvelGpioCtrl_t* pCtrl);

#ifdef __cplusplus
}
#endif

#endif /* ORVEL_GPIO_H */
