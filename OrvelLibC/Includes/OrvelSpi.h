/**
 * @file OrvelSpi.h
 * Full-duplex SPI transfers through the Linux spidev driver, with optional sub-address
 * chip selects.
 *
 * A channel number names one chip: a chip-enable line of the Pi, plus, when the bus has
 * a sub-address control, a 4-bit sub-address driven on up to four GPIO lines. A board's
 * management microcontroller decodes chip-enable and sub-address into the select line
 * of one chip, so that many chips on stacked boards share the Pi's few chip-enables.
 * With a sub-address control, channel = sub-address x chip-enables of the bus +
 * chip-enable (bus 0 has CE0 and CE1, bus 1 CE0 to CE2); without one, the channel is
 * the spidev chip-select number itself.
 *
 * The sub-address control is shared by every SPI record of its bus; its mutex is held
 * from driving the address lines until the transfer has completed, so transfers on
 * different channels of one bus from several threads never see each other's lines.
 */
#ifndef ORVEL_SPI_H
#define ORVEL_SPI_H

#include <pthread.h>

#include "OrvelDataTypes.h"
#include "OrvelGpio.h"

#ifdef __cplusplus
extern "C" {
#endif

/** The Pi's SPI buses. */
typedef enum orvelSpiBus_t
{
    ORVEL_SPI_BUS_0 = 0,
    ORVEL_SPI_BUS_1 = 1,
    ORVEL_SPI_BUS_MAX = 2 /**< number of buses */
} OrvelSpiBus_t;

/** Channel numbers (the operations take them as uint_t). Bus 0 accepts 0 to 31, bus 1
 * 0 to 47. */
typedef enum orvelSpiChannel_t
{
    ORVEL_SPI_CHAN_0 = 0,
    ORVEL_SPI_CHAN_1 = 1,
    ORVEL_SPI_CHAN_2 = 2,
    ORVEL_SPI_CHAN_3 = 3,
    ORVEL_SPI_CHAN_4 = 4,
    ORVEL_SPI_CHAN_5 = 5,
    ORVEL_SPI_CHAN_6 = 6,
    ORVEL_SPI_CHAN_7 = 7,
    ORVEL_SPI_CHAN_8 = 8,
    ORVEL_SPI_CHAN_9 = 9,
    ORVEL_SPI_CHAN_10 = 10,
    ORVEL_SPI_CHAN_11 = 11,
    ORVEL_SPI_CHAN_12 = 12,
    ORVEL_SPI_CHAN_13 = 13,
    ORVEL_SPI_CHAN_14 = 14,
    ORVEL_SPI_CHAN_15 = 15,
    ORVEL_SPI_CHAN_16 = 16,
    ORVEL_SPI_CHAN_17 = 17,
    ORVEL_SPI_CHAN_18 = 18,
    ORVEL_SPI_CHAN_19 = 19,
    ORVEL_SPI_CHAN_20 = 20,
    ORVEL_SPI_CHAN_21 = 21,
    ORVEL_SPI_CHAN_22 = 22,
    ORVEL_SPI_CHAN_23 = 23,
    ORVEL_SPI_CHAN_24 = 24,
    ORVEL_SPI_CHAN_25 = 25,
    ORVEL_SPI_CHAN_26 = 26,
    ORVEL_SPI_CHAN_27 = 27,
    ORVEL_SPI_CHAN_28 = 28,
    ORVEL_SPI_CHAN_29 = 29,
    ORVEL_SPI_CHAN_30 = 30,
    ORVEL_SPI_CHAN_31 = 31,
    ORVEL_SPI_CHAN_32 = 32,
    ORVEL_SPI_CHAN_33 = 33,
    ORVEL_SPI_CHAN_34 = 34,
    ORVEL_SPI_CHAN_35 = 35,
    ORVEL_SPI_CHAN_36 = 36,
    ORVEL_SPI_CHAN_37 = 37,
    ORVEL_SPI_CHAN_38 = 38,
    ORVEL_SPI_CHAN_39 = 39,
    ORVEL_SPI_CHAN_40 = 40,
    ORVEL_SPI_CHAN_41 = 41,
    ORVEL_SPI_CHAN_42 = 42,
    ORVEL_SPI_CHAN_43 = 43,
    ORVEL_SPI_CHAN_44 = 44,
    ORVEL_SPI_CHAN_45 = 45,
    ORVEL_SPI_CHAN_46 = 46,
    ORVEL_SPI_CHAN_47 = 47,
    ORVEL_SPI_CHAN_MAX = 48,  /**< number of channels */
    ORVEL_SPI_CHAN_NONE = 255 /**< no channel: a chip that is not used */
} OrvelSpiChannel_t;

/** Wiring of one bus's sub-address lines, owned by the caller for as long as a
 * sub-address control uses it. Only GPIO 5, 6, 12, 13, 19, 20, 21, 22, 23, 24, 25 and
 * 27 may carry a line. */
typedef struct orvelSpiDesc_t
{
    OrvelSpiBus_t busId;          /**< the bus whose sub-address the lines carry */
    OrvelGpioPin_t adrGpioMap[4]; /**< GPIO of sub-address bits 0 to 3; 0: the bit has no line */
} OrvelSpiDesc_t;

/** Sub-address control of one bus, owned by the caller and shared by the SPI records of
 * that bus. */
typedef struct orvelSpiSubAdrGpioCtrl_t
{
    bool_t constructedFlg;        /**< 1 after ConstructGpioSA */
    pthread_mutex_t lock;         /**< held from driving the lines until the transfer is done */
    const OrvelGpioCtrl_t* pGpio; /**< the mapped GPIO record; not owned */
    const OrvelSpiDesc_t* pDesc;  /**< the line wiring; not owned */
} OrvelSpiSubAdrGpioCtrl_t;

/** SPI control record of one chip, owned by the caller and zero-filled before use. */
typedef struct orvelSpiCtrl_t
{
    bool_t constructedFlg;             /**< 1 after Construct */
    uint8_t bitsPerWord;               /**< always 8 */
    uint8_t channel;                   /**< channel of the last successful Open */
    uint8_t subAddress;                /**< sub-address of that channel (0 without control) */
    uint16_t usecsDelay;               /**< delay after each transfer, microseconds */
    int_t handle;                      /**< spidev descriptor, -1 when closed */
    uint_t speedHz;                    /**< clock rate: 100000 after Construct, then Open's */
    OrvelSpiBus_t busId;               /**< bus chosen at Construct */
    OrvelSpiSubAdrGpioCtrl_t* pSaGpio; /**< shared sub-address control, or null; not owned */
} OrvelSpiCtrl_t;

/** Prepares the record for bus busId, closing and resetting it first if it was already
 * constructed. The clock rate starts at 100 kHz until Open sets it.
 * @param pCtrl the record
 * @param busId the SPI bus, 0 or 1
 * @param usecsDelay the delay after each transfer, in microseconds
 * @param pSaGpio the bus's shared sub-address control, or null for plain spidev chip
 *        selects
 * @return 0; 5 (EIO) for a null record; 22 (EINVAL) when busId > 1 (the record is then
 *         left unconstructed) */
int_t OrvelSpiConstruct(OrvelSpiCtrl_t* pCtrl, OrvelSpiBus_t busId, uint16_t usecsDelay,
                        OrvelSpiSubAdrGpioCtrl_t* pSaGpio);

/** Opens "/dev/spidevB.C" of the channel and sets its clock mode, 8 bits per word and
 * speedHz. A descriptor still open from an earlier Open is closed first.
 * @param pCtrl a constructed record
 * @param channel the channel: 0 to 31 on bus 0, 0 to 47 on bus 1 (with a sub-address
 *        control, sub-address x chip-enables of the bus + chip-enable)
 * @param speedHz the clock rate in Hz
 * @param mode the SPI mode; only mode AND 3 (clock polarity and phase) is used
 * @return 0; 5 (EIO) for a null or unconstructed record; 22 (EINVAL) for a channel out of
 *         range for the bus (or 255) or a sub-address control that is not constructed;
 *         otherwise the errno of the failed open or configuration request (the node is
 *         then closed) */
int_t OrvelSpiOpen(OrvelSpiCtrl_t* pCtrl, uint_t channel, uint_t speedHz, uint_t mode);

/** One full-duplex transfer of length bytes. With a sub-address control, the channel's
 * sub-address is driven on the lines first, under the control's mutex; the usecsDelay of
 * the record follows the transfer.
 * @param pCtrl an open record
 * @param pDataIn receives length bytes (may be the same buffer as pDataOut)
 * @param pDataOut the length bytes to send
 * @param length the byte count; 0 returns 0 at once
 * @return the byte count; -22 (-EINVAL) for a null, unconstructed or closed record, a null
 *         buffer or a sub-address control that is not constructed; otherwise the negated
 *         errno of the failed transfer */
int_t OrvelSpiWriteRead(const OrvelSpiCtrl_t* pCtrl, uint8_t* pDataIn, uint8_t* pDataOut,
                        uint_t length);

/** Closes the descriptor if open; the handle is -1 afterwards even when close fails.
 * @param pCtrl the record
 * @return 0, the errno of a failed close, or 5 (EIO) for a null or unconstructed record */
int_t OrvelSpiClose(OrvelSpiCtrl_t* pCtrl);

/** Closes the descriptor if open and unconstructs the record.
 * @param pCtrl the record
 * @return 0, the errno of a failed close, or 5 (EIO) for a null or unconstructed record */
int_t OrvelSpiDestroy(OrvelSpiCtrl_t* pCtrl);

/** Prepares a sub-address control: checks the wiring, sets every line to output and
 * drives it low. A control that was already constructed is released first.
 * @param pCtrl the control
 * @param pDesc the wiring of the bus's lines; must outlive the control
 * @param pGpio the mapped GPIO record that drives the lines; must outlive the control
 * @return 0; 5 (EIO) for a null control; 22 (EINVAL) for a null pDesc or pGpio, a bus
 *         above 1 or a pin not allowed as a line; otherwise the error of the mutex set-up
 *         or of setting a line's mode */
int_t OrvelSpiConstructGpioSA(OrvelSpiSubAdrGpioCtrl_t* pCtrl, const OrvelSpiDesc_t* pDesc,
                              const OrvelGpioCtrl_t* pGpio);

/** Releases the control: destroys its mutex and returns its lines to input. Call it
 * after every SPI record using it is destroyed.
 * @param pCtrl the control
 * @return 0, or 5 (EIO) for a null control or one that is not constructed */
int_t OrvelSpiDestroyGpioSA(OrvelSpiSubAdrGpioCtrl_t* pCtrl);

#ifdef __cplusplus
}
#endif

#endif /* ORVEL_SPI_H */
