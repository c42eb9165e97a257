/**
 * @file OrvelSerial.h
 * Serial UART access through the Linux tty nodes "/dev/ttySCN" (channel 0 to 15) that the
 * serial boards' UARTs appear as.
 *
 * Open sets the port up as a raw 8N1 line without flow control, with a read time-out in
 * tenths of a second (termios VMIN 0, VTIME), DTR raised and, on request, RS-485 direction
 * control by the UART. The board's own settings (duplex, interrupt routing) belong to its
 * board driver.
 *
 * Results: Construct, Open, Flush, Close and Destroy give 0 or a positive errno (5 for a
 * null or unconstructed record, 22 for a bad argument); Read, Write and RxAvailable give a
 * byte count or a negated errno (-22 for a null, unconstructed or closed record).
 */
#ifndef ORVEL_SERIAL_H
#define ORVEL_SERIAL_H

#include "OrvelDataTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/** The highest channel: "/dev/ttySC0" to "/dev/ttySC15". */
#define ORVEL_SERIAL_CHAN_MAX 15u

/** A UART port, owned by the caller and zero-filled before use. */
typedef struct orvelSerialUartCtrl_t
{
    bool_t constructedFlg; /**< 1 after Construct */
    uint8_t channel;       /**< port of the last Open that passed the argument checks */
    int_t flags;           /**< not used by any operation */
    int_t handle;          /**< tty descriptor, -1 when closed */
} OrvelSerialUartCtrl_t;

/** Prepares a record, closing the port that a constructed record still has open.
 * @param pCtrl the record
 * @return 0, or 5 (EIO) for a null record */
int_t OrvelSerialUartConstruct(OrvelSerialUartCtrl_t* pCtrl);

/** Opens "/dev/ttySC<channel>" as a raw 8N1 line without flow control, with DTR raised.
 * A read then returns what has arrived, or 0 bytes after the time-out without data. A
 * record that is open is closed first.
 * @param pCtrl a constructed record
 * @param channel the port, 0 to #ORVEL_SERIAL_CHAN_MAX
 * @param baudRate one of the termios rates from 50 to 4000000
 * @param timeout100mS the read time-out in tenths of a second (0: a read returns at once;
 *        kept in one byte, so values above 255 wrap)
 * @param rs485ModeFlg exactly 1 enables RS-485 direction control by the UART
 * @return 0; 5 (EIO) for a null or unconstructed record; 22 (EINVAL) for a channel above
 *         15 or a baud rate that is not a termios rate; otherwise the errno of the failed
 *         open or set-up (the port is then closed) */
int_t OrvelSerialUartOpen(OrvelSerialUartCtrl_t* pCtrl, uint_t channel, uint_t baudRate,
                          uint32_t timeout100mS, bool_t rs485ModeFlg);

/** One read() of up to `length` bytes.
 * @param pCtrl an open record
 * @param pData receives the bytes
 * @param length the most bytes to read
 * @return the count received (0 when the time-out expired), -22 (-EINVAL) for a null,
 *         unconstructed or closed record, or the negated errno of the failed read */
int_t OrvelSerialUartRead(const OrvelSerialUartCtrl_t* pCtrl, uint8_t* pData, uint_t length);

/** One write() of `length` bytes.
 * @param pCtrl an open record
 * @param pData the bytes to send
 * @param length the byte count
 * @return the count written, -22 (-EINVAL) for a null, unconstructed or closed record, or
 *         the negated errno of the failed write */
int_t OrvelSerialUartWrite(const OrvelSerialUartCtrl_t* pCtrl, uint8_t* pData, uint_t length);

/** Counts the received bytes waiting to be read (FIONREAD).
 * @param pCtrl an open record
 * @return the count, -22 (-EINVAL) for a null, unconstructed or closed record, or the
 *         negated errno of the failed request */
int_t OrvelSerialUartRxAvailable(const OrvelSerialUartCtrl_t* pCtrl);

/** Discards what is queued in both directions.
 * @param pCtrl a constructed record
 * @return 0; 5 (EIO) for a null or unconstructed record; otherwise the errno of tcflush
 *         (9 EBADF on a closed port) */
int_t OrvelSerialUartFlush(const OrvelSerialUartCtrl_t* pCtrl);

/** Closes the port if it is open.
 * @param pCtrl the record
 * @return 0 (also when nothing was open), the errno of a failed close, or 5 (EIO) for a
 *         null or unconstructed record */
int_t OrvelSerialUartClose(OrvelSerialUartCtrl_t* pCtrl);

/** Closes the port if it is open and unconstructs the record.
 * @param pCtrl the record
 * @return 0, the errno of a failed close, or 5 (EIO) for a null or unconstructed record */
int_t OrvelSerialUartDestroy(OrvelSerialUartCtrl_t* pCtrl);

#ifdef __cplusplus
}
#endif

#endif /* ORVEL_SERIAL_H */
