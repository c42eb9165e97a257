/**
 * @file OrvelIsr.h
 * Edge interrupts on the Pi's GPIO pins 0 to 27 (typically the lines carrying a board's
 * IRQ0 and IRQ1 outputs), delivered to a handler of the program on a thread of its own.
 *
 * Where the kernel offers the sysfs GPIO interface (/sys/class/gpio), a pin is exported
 * there, made an input and given the edge to wait for; one dispatcher thread per pin then
 * waits on the pin's value file and calls the handler after each edge (or after each
 * time-out without one). Kernels that number their GPIO lines from a dynamic base
 * (Raspberry Pi kernels from 6.6 on put the SoC's pins at 512 and up, a Pi 5's at 571;
 * 6.1 put a Pi 5's at 399) are handled: the base of the SoC's pin controller
 * ("pinctrl-bcm2835", "pinctrl-bcm2711" or "pinctrl-rp1") is looked up under
 * /sys/class/gpio and added to the pin number.
 *
 * A kernel without it (no /sys/class/gpio/export) is served through the GPIO character
 * device instead: the SoC's controller is found among /dev/gpiochip* by its label, and the
 * pin's line is requested as an input with its edges (consumer "OrvelIsr"); the thread
 * waits on the line descriptor and takes one edge event per call of the handler. Opening
 * the chip needs the gpio group's access to /dev/gpiochipN.
 *
 * The handler is called as handler(OrvelIsrGpio_t* pEntry, int_t state) with the pin's
 * entry, from which it reads gpioPin and pArg, and a state: 0 the pin is low after an
 * edge, 1 high after an edge, 2 the time-out expired without an edge. The level is the
 * one the GPIO level register (GPLEV0, on a Pi 5 RP1's SYNC_IN) shows right after the
 * wake-up. The handler runs concurrently with the caller and with the handlers of other
 * pins.
 *
 * SetHandler opens and arms the pin's value file (or requests its line) before it
 * returns: an edge that comes as soon as it has returned (a conversion started right
 * after it) calls the handler.
 *
 * SetHandler may change a pin's handler and argument while its thread runs: the thread
 * takes each new value whole from its next event on. A handler may remove (or replace)
 * its own pin's handler, or destroy the whole record, from inside its call: its thread
 * then ends as soon as the handler returns.
 */
#ifndef ORVEL_ISR_H
#define ORVEL_ISR_H

#include <pthread.h>

#include "OrvelDataTypes.h"
#include "OrvelGpio.h"

#ifdef __cplusplus
extern "C" {
#endif

/** The edge to wait for, and the text written to the pin's sysfs "edge" file (through the
 * character device: the line's edge flags). */
typedef enum orvelIsrEdge_t
{
    ORVEL_ISR_NONE = -1,   /**< no edge set yet */
    ORVEL_ISR_RISE = 0,    /**< "rising\n" */
    ORVEL_ISR_FALL = 1,    /**< "falling\n" */
    ORVEL_ISR_BOTH = 2,    /**< "both\n" */
    ORVEL_ISR_EDGE_MAX = 3 /**< number of edges */
} OrvelIsrEdge_t;

/** One pin's entry. pFunction, pArg and timeout are read by the pin's thread while
 * SetHandler may write them; both sides use atomic loads and stores on them. */
typedef struct orvelIsrGpio_t
{
    bool_t configuredFlg;        /**< 1 while the pin is exported (or, through the character
                                    device, taken into use) by this module */
    int_t handle;                /**< the thread's descriptor of the value file (of the line
                                    request, through the character device), else -1 */
    int_t gpioPin;               /**< pin number, -1 until first used */
    int_t timeout;               /**< wait limit of the thread in milliseconds; -1 = none */
    void* pArg;                  /**< the caller's argument, not interpreted */
    OrvelIsrEdge_t edge;         /**< edge last written to sysfs (or requested), -1 until set */
    pthread_t* pThread;          /**< id of the dispatcher thread; null when none runs */
    pVoidFuncUnspec_t pFunction; /**< the handler; null when none */
    OrvelGpioCtrl_t* pGpio;      /**< mapped GPIO record the level is read from; not owned */
    bool_t chardevFlg;           /**< 1 when the pin is watched through the GPIO character
                                    device (no sysfs GPIO), 0 through sysfs; set when the
                                    entry is taken into use */
} OrvelIsrGpio_t;

/** The dispatcher's record, owned by the caller and zero-filled before the first
 * Construct. Its address must stay valid while any dispatcher thread runs. */
typedef struct orvelIsrGpioCtrl_t
{
    bool_t configuredFlg;                       /**< 1 after Construct */
    OrvelIsrGpio_t gpioIsr[ORVEL_GPIO_PIN_MAX]; /**< indexed by pin number */
} OrvelIsrGpioCtrl_t;

/** Prepares every entry (nothing exported, no thread). A record that is already
 * constructed is left as it is.
 * @param pCtrl the record
 * @return 0, or 5 (EIO) for a null record */
int_t OrvelIsrGpioConstruct(OrvelIsrGpioCtrl_t* pCtrl);

/** Installs, changes or removes the handler of gpioPin.
 *
 * Installing exports the pin as an input on first use, writes the edge when it changed
 * and starts the pin's thread. A new edge or time-out restarts a running thread; a new
 * handler or argument alone does not. Removing stops the thread and unexports the pin.
 * Through the character device the thread's start requests the line with its edge, and
 * its stop releases the line.
 *
 * @param pCtrl a constructed record
 * @param pGpio a configured GPIO record: its level register gives the handler's state
 * @param gpioPin the pin, 0 to 27
 * @param edge the edge to wait for
 * @param timeout the wait limit in milliseconds; 0 or less waits without limit
 * @param pFunction the handler, called as handler(OrvelIsrGpio_t* pEntry, int_t state);
 *        null removes the pin's handler
 * @param pArg the argument the handler finds in its entry
 * @return 0; 5 (EIO) for a null or unconstructed record; 22 (EINVAL) for a pin outside 0
 *         to 27, an edge above 2, or (when installing) an edge below 0; 2 (ENOENT) when
 *         pGpio is not configured or a sysfs write was short; the errno of a sysfs file
 *         that cannot be opened (13 without permission). Through the character device: 16
 *         (EBUSY) when another user holds the pin's line, 2 (ENOENT) when no chip of the
 *         SoC's controller is found, the errno of a chip that cannot be opened (13 without
 *         permission), or of the line request. The error of the thread's creation (the pin
 *         then stays exported with its edge, and a later SetHandler starts the thread; a
 *         failed line request is likewise tried again by a later SetHandler). A pin that
 *         this call exported is unexported again when its set-up as an input fails. */
int_t OrvelIsrGpioSetHandler(OrvelIsrGpioCtrl_t* pCtrl, OrvelGpioCtrl_t* pGpio, int_t gpioPin,
                             OrvelIsrEdge_t edge, int_t timeout, const void* pFunction, void* pArg);

/** Stops every pin's thread (releasing its line through the character device), unexports
 * every pin this module exported (errors ignored) and clears configuredFlg.
 * @param pCtrl the record
 * @return 0, also for a record that is not constructed; 5 (EIO) for a null record */
int_t OrvelIsrGpioDestroy(OrvelIsrGpioCtrl_t* pCtrl);

#ifdef __cplusplus
}
#endif

#endif /* ORVEL_ISR_H */
