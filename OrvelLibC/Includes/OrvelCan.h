/**
 * @file OrvelCan.h
 * CAN socket access: classic CAN frames through Linux SocketCAN raw sockets on the
 * network interfaces "canN" that the CAN boards' controllers appear as. Bit rate and
 * interface state are the operating system's business: this module neither configures
 * nor raises an interface.
 *
 * Results: Construct, Open, Close and Destroy give 0 or a positive errno (5 for a null or
 * unconstructed record). SetFilter, Loopback, Read and Write give -22 for a null,
 * unconstructed or closed record, otherwise 0 or the positive errno of the failed call;
 * Read gives 11 (EAGAIN) when no frame came within the time-out, Write 5 for a short
 * write and 22 for a message of more than 8 data bytes.
 */
#ifndef ORVEL_CAN_H
#define ORVEL_CAN_H

#include "OrvelDataTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Data bytes of a classic frame. */
#define ORVEL_CAN_DATA_MAX 8u

/** A raw CAN socket, owned by the caller and zero-filled before use. */
typedef struct orvelCanCtrl_t
{
    bool_t constructedFlg; /**< 1 after Construct */
    int_t interface;       /**< interface number of the last Open; negative: every CAN interface */
    int_t handle;          /**< socket descriptor, -1 when closed */
} OrvelCanCtrl_t;

/** One frame as callers see it; the flags are bits 0 to 2 of the first byte. */
typedef struct orvelCanMsg_t
{
    unsigned int errorFlg : 1; /**< error frame */
    unsigned int rtrFlg : 1;   /**< remote transmission request */
    unsigned int xtdFlg : 1;   /**< 29-bit identifier */
    uint8_t length;            /**< data length 0 to 8 */
    uint32_t identifier;       /**< 11 or 29 bits, without flag bits */
    union
    {
        uint8_t data8[8];   /**< the data bytes */
        uint16_t data16[4]; /**< the same bytes as 16-bit words, in the host's order */
        uint32_t data32[2]; /**< the same bytes as 32-bit words, in the host's order */
    };
} OrvelCanMsg_t;

/** Prepares a record, closing the socket that a constructed record still has open.
 * @param pCtrl the record
 * @return 0, or 5 (EIO) for a null record */
int_t OrvelCanConstruct(OrvelCanCtrl_t* pCtrl);

/** Creates a raw CAN socket bound to "can<interface>", or to every CAN interface. A
 * record that is open is closed first. The interface's bit rate and state are the
 * operating system's: they are neither set nor checked.
 * @param pCtrl a constructed record
 * @param interface the interface number; negative for every CAN interface
 * @return 0; 5 (EIO) for a null or unconstructed record; 19 (ENODEV) for an interface
 *         that does not exist; otherwise the errno of the failed socket, lookup or bind
 *         (the socket is then closed) */
int_t OrvelCanOpen(OrvelCanCtrl_t* pCtrl, int_t interface);

/** Receives only frames whose identifier matches msgId under msgMask.
 * @param pCtrl an open record
 * @param msgId the identifier; with bit 31 set for an extended identifier, and the filter
 *        then also requires the extended flag
 * @param msgMask the identifier bits that must match
 * @return 0, -22 (-EINVAL) for a null, unconstructed or closed record, or the errno of the
 *         failed socket option */
int_t OrvelCanSetFilter(const OrvelCanCtrl_t* pCtrl, int_t msgId, int_t msgMask);

/** Switches the local loopback of this socket's frames to the host's other sockets.
 * @param pCtrl an open record
 * @param loopState 1 on, 0 off
 * @return 0, -22 (-EINVAL) for a null, unconstructed or closed record, or the errno of the
 *         failed socket option */
int_t OrvelCanLoopback(const OrvelCanCtrl_t* pCtrl, int_t loopState);

/** Waits for one frame and receives it.
 * @param pCtrl an open record
 * @param pMsg receives the frame: its flags, identifier, length and that many data bytes
 *        (at most 8); unchanged on failure
 * @param timeoutMs the longest wait in milliseconds; 0 waits without limit
 * @return 0; 11 (EAGAIN) when no frame came within the time-out; 5 (EIO) for a short read;
 *         -22 (-EINVAL) for a null, unconstructed or closed record; otherwise the errno of
 *         the failed read or socket option */
int_t OrvelCanRead(const OrvelCanCtrl_t* pCtrl, OrvelCanMsg_t* pMsg, int32_t timeoutMs);

/** Sends one frame.
 * @param pCtrl an open record
 * @param pMsg the frame
 * @param timeoutMs the longest wait for room in milliseconds; 0 waits without limit
 * @return 0; 22 (EINVAL) for a frame of more than 8 data bytes; 5 (EIO) for a short
 *         write; -22 (-EINVAL) for a null, unconstructed or closed record; otherwise the
 *         errno of the failed write or socket option */
int_t OrvelCanWrite(const OrvelCanCtrl_t* pCtrl, const OrvelCanMsg_t* pMsg, int32_t timeoutMs);

/** Closes the socket if it is open.
 * @param pCtrl the record
 * @return 0 (also when nothing was open), the errno of a failed close, or 5 (EIO) for a
 *         null or unconstructed record */
int_t OrvelCanClose(OrvelCanCtrl_t* pCtrl);

/** Closes the socket if it is open and unconstructs the record.
 * @param pCtrl the record
 * @return 0, the errno of a failed close, or 5 (EIO) for a null or unconstructed record */
int_t OrvelCanDestroy(OrvelCanCtrl_t* pCtrl);

#ifdef __cplusplus
}
#endif

#endif /* ORVEL_CAN_H */
