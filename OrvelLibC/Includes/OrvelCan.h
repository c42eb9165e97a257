/*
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

/* Data bytes of a classic frame. */
#define ORVEL_CAN_DATA_MAX 8u

typedef struct orvelCanCtrl_t
{
    bool_t constructedFlg; /* 1 after Construct */
    int_t interface;       /* interface number of the last Open; negative: every CAN interface */
    int_t handle;          /* socket descriptor, -1 when closed */
} OrvelCanCtrl_t;

/* One frame as callers see it; the flags are bits 0 to 2 of the first byte. */
typedef struct orvelCanMsg_t
{
    unsigned int errorFlg : 1; /* error frame */
    unsigned int rtrFlg : 1;   /* remote transmission request */
    unsigned int xtdFlg : 1;   /* 29-bit identifier */
    uint8_t length;            /* data length 0 to 8 */
    uint32_t identifier;       /* 11 or 29 bits, without flag bits */
    union
    {
        uint8_t data8[8];
        uint16_t data16[4];
        uint32_t data32[2];
    };
} OrvelCanMsg_t;

/* Prepares a record, closing the socket it still has open. 5 for a null record. */
int_t OrvelCanConstruct(OrvelCanCtrl_t* pCtrl);

/* Creates a raw CAN socket bound to "can<interface>", or to every CAN interface when
 * `interface` is negative. A record that is open is closed first. 19 (ENODEV) for an
 * interface that does not exist. */
int_t OrvelCanOpen(OrvelCanCtrl_t* pCtrl, int_t interface);

/* Receives only frames whose identifier matches msgId under msgMask. Give msgId with bit
 * 31 set for an extended identifier; the filter then also requires the extended flag. */
int_t OrvelCanSetFilter(const OrvelCanCtrl_t* pCtrl, int_t msgId, int_t msgMask);

/* Local loopback of this socket's frames to the host's other sockets: 1 on, 0 off. */
int_t OrvelCanLoopback(const OrvelCanCtrl_t* pCtrl, int_t loopState);

/* Waits at most timeoutMs (0: without limit) for one frame. On failure pMsg is unchanged;
 * of a frame's data only its length is written. */
int_t OrvelCanRead(const OrvelCanCtrl_t* pCtrl, OrvelCanMsg_t* pMsg, int32_t timeoutMs);

/* Sends one frame, waiting at most timeoutMs (0: without limit) for room. */
int_t OrvelCanWrite(const OrvelCanCtrl_t* pCtrl, const OrvelCanMsg_t* pMsg, int32_t timeoutMs);

/* Closes the socket if it is open (0 when nothing was open). */
int_t OrvelCanClose(OrvelCanCtrl_t* pCtrl);

/* Closes the socket if it is open and unconstructs the record. */
int_t OrvelCanDestroy(OrvelCanCtrl_t* pCtrl);

#ifdef __cplusplus
}
#endif

#endif /* ORVEL_CAN_H */
