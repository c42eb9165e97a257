/*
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

/* The highest channel: "/dev/ttySC0" to "/dev/ttySC15". */
#define ORVEL_SERIAL_CHAN_MAX 15u

typedef struct orvelSerialUartCtrl_t
{
    bool_t constructedFlg; /* 1 after Construct */
    uint8_t channel;       /* port of the last Open that passed the argument checks */
    int_t flags;           /* not used by any operation */
    int_t handle;          /* tty descriptor, -1 when closed */
} OrvelSerialUartCtrl_t;

/* Prepares a record, closing the port it still has open. 5 for a null record. */
int_t OrvelSerialUartConstruct(OrvelSerialUartCtrl_t* pCtrl);

/* Opens "/dev/ttySC<channel>" as a raw 8N1 line at baudRate (one of the termios rates from
 * 50 to 4000000; any other is 22). A read returns what has arrived, or 0 bytes after
 * timeout100mS tenths of a second without data (0: at once; stored in one byte, so values
 * above 255 wrap). rs485ModeFlg exactly 1 enables RS-485 direction control. A record that
 * is open is closed first. */
int_t OrvelSerialUartOpen(OrvelSerialUartCtrl_t* pCtrl, uint_t channel, uint_t baudRate,
                          uint32_t timeout100mS, bool_t rs485ModeFlg);

/* One read() of up to `length` bytes: the count (0 when the time-out expired). */
int_t OrvelSerialUartRead(const OrvelSerialUartCtrl_t* pCtrl, uint8_t* pData, uint_t length);

/* One write() of `length` bytes: the count written. */
int_t OrvelSerialUartWrite(const OrvelSerialUartCtrl_t* pCtrl, uint8_t* pData, uint_t length);

/* The number of received bytes waiting to be read. */
int_t OrvelSerialUartRxAvailable(const OrvelSerialUartCtrl_t* pCtrl);

/* Discards what is queued in both directions. On a closed port: 9 (EBADF). */
int_t OrvelSerialUartFlush(const OrvelSerialUartCtrl_t* pCtrl);

/* Closes the port if it is open (0 when nothing was open). */
int_t OrvelSerialUartClose(OrvelSerialUartCtrl_t* pCtrl);

/* Closes the port if it is open and unconstructs the record. */
int_t OrvelSerialUartDestroy(OrvelSerialUartCtrl_t* pCtrl);

#ifdef __cplusplus
}
#endif

#endif /* ORVEL_SERIAL_H */
