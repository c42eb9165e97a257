/*
 * Wraps a Linux raw CAN socket in a caller-owned record that holds the descriptor, the interface
 * number and a constructed flag. Construct comes first, then Open, which creates and binds the
 * socket; filter, loopback, read and write then work on that handle. Destroy clears the flag, so
 * the record must be constructed again before reuse. Results are 0 or a positive errno value,
 * except that filter, loopback, read and write return -EINVAL when the record is not open.
 */
#include "OrvelCan.h"

#include "OrvelDescriptor.h"

#include <linux/can.h>
#include <linux/can/raw.h>
#include <net/if.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>

#define ORVEL_CAN_NAME_SIZE      32
#define ORVEL_CAN_FILTER_ID_BITS 0x9FFFFFFFu /* the extended flag and the 29 identifier bits */
#define ORVEL_CAN_FLAG_SHIFT     29          /* error, remote and extended flags: bits 29-31 */

static bool_t orvelCanIsConstructed(const OrvelCanCtrl_t* pCtrl)
{
    return pCtrl != NULL && pCtrl->constructedFlg == 1;
}

static bool_t orvelCanIsOpen(const OrvelCanCtrl_t* pCtrl)
{
    return orvelCanIsConstructed(pCtrl) && pCtrl->handle != -1;
}

/* Sets SO_RCVTIMEO or SO_SNDTIMEO to timeoutMs; 0 means no limit. 0 or errno. */
static int_t orvelCanSetTimeout(int_t handle, int option, int32_t timeoutMs)
{
    /* Splits milliseconds into whole seconds and remaining microseconds: 2500 gives 2 s and 500000
       us. */
    struct timeval timeout;
    timeout.tv_sec = timeoutMs / 1000;
    timeout.tv_usec = (timeoutMs % 1000) * 1000;
    return setsockopt(handle, SOL_SOCKET, option, &timeout, sizeof timeout) != 0 ? errno : 0;
}

/* The binding part of Open on the record's fresh socket. */
static int_t orvelCanBind(OrvelCanCtrl_t* pCtrl, int_t interface)
{
    struct sockaddr_can address;
    memset(&address, 0, sizeof address);
    address.can_family = AF_CAN;
    /* A negative interface skips the lookup and leaves can_ifindex at 0, which binds the socket to
       all CAN interfaces. */
    if (interface >= 0)
    {
        char_t name[ORVEL_CAN_NAME_SIZE];
        (void)snprintf(name, sizeof name, "can%u", (uint_t)interface);
        struct ifreq request;
        memset(&request, 0, sizeof request);
        /* "can" and at most ten digits: the name always fits the request's 16 bytes. */
        const size_t length = strnlen(name, sizeof request.ifr_name - 1);
        /* The copy carries no terminator; the zeroed request supplies it. */
        memcpy(request.ifr_name, name, length);
        if (ioctl(pCtrl->handle, SIOCGIFINDEX, &request) != 0)
        {
            return orvelAbandonOpen(&pCtrl->handle, errno);
        }
        address.can_ifindex = request.ifr_ifindex;
    }
    if (bind(pCtrl->handle, (const struct sockaddr*)&address, sizeof address) != 0)
    {
        return orvelAbandonOpen(&pCtrl->handle, errno);
    }
    return 0;
}

int_t OrvelCanConstruct(OrvelCanCtrl_t* pCtrl)
{
    if (pCtrl == NULL)
    {
        return EIO;
    }
    /* The flag is read before it is ever set here, so a new record must be zeroed by its owner.
       Constructing a live record again releases its socket first. */
    if (pCtrl->constructedFlg == 1)
    {
        (void)orvelCloseDescriptor(&pCtrl->handle);
    }
    /* -1 marks "no socket", because 0 is a valid descriptor. */
    pCtrl->handle = -1;
    pCtrl->constructedFlg = 1;
    return 0;
}

int_t OrvelCanOpen(OrvelCanCtrl_t* pCtrl, int_t interface)
{
    if (!orvelCanIsConstructed(pCtrl))
    {
        return EIO;
    }
    /* A record opened twice would otherwise lose its first socket. */
    (void)orvelCloseDescriptor(&pCtrl->handle);
    pCtrl->handle = socket(PF_CAN, SOCK_RAW, CAN_RAW);
    if (pCtrl->handle < 0)
    {
        pCtrl->handle = -1;
        return errno;
    }
    pCtrl->interface = interface;
    return orvelCanBind(pCtrl, interface);
}

int_t OrvelCanSetFilter(const OrvelCanCtrl_t* pCtrl, int_t msgId, int_t msgMask)
{
    if (!orvelCanIsOpen(pCtrl))
    {
        return -EINVAL;
    }
    struct can_filter filter;
    /* Bit 29 of a filter identifier would invert the match in SocketCAN, so it is cleared along
       with the remote bit. */
    filter.can_id = (canid_t)msgId & ORVEL_CAN_FILTER_ID_BITS;
    /* An extended msgId also forces the extended flag into the mask, so a standard frame with the
       same low bits cannot match: msgId 0x80000123 with mask 0x1FFFFFFF gives mask 0x9FFFFFFF. */
    filter.can_mask = (canid_t)msgMask | ((canid_t)msgId & CAN_EFF_FLAG);
    return setsockopt(pCtrl->handle, SOL_CAN_RAW, CAN_RAW_FILTER, &filter, sizeof filter) != 0
               ? errno
               : 0;
}

int_t OrvelCanLoopback(const OrvelCanCtrl_t* pCtrl, int_t loopState)
{
    if (!orvelCanIsOpen(pCtrl))
    {
        return -EINVAL;
    }
    int state = loopState;
    return setsockopt(pCtrl->handle, SOL_CAN_RAW, CAN_RAW_LOOPBACK, &state, sizeof state) != 0
               ? errno
               : 0;
}

int_t OrvelCanRead(const OrvelCanCtrl_t* pCtrl, OrvelCanMsg_t* pMsg, int32_t timeoutMs)
{
    if (!orvelCanIsOpen(pCtrl))
    {
        return -EINVAL;
    }
    /* The timeout stays on the socket, so it is set anew for each read. When it expires, read
       fails and its errno is returned. */
    int_t result = orvelCanSetTimeout(pCtrl->handle, SO_RCVTIMEO, timeoutMs);
    if (result != 0)
    {
        return result;
    }
    struct can_frame frame;
    const ssize_t count = read(pCtrl->handle, &frame, sizeof frame);
    if (count < 0)
    {
        return errno;
    }
    /* A classic frame carries at most 8 data bytes: one whose length byte says more is
     * not a frame of this socket (a faulty controller or peer), and a message holding it
     * would send a caller that trusts its length past the data. */
    if ((size_t)count != sizeof frame || frame.len > ORVEL_CAN_DATA_MAX)
    {
        return EIO;
    }
    /* Only the received bytes are written; the rest of data8 keeps its earlier content. */
    memcpy(pMsg->data8, frame.data, frame.len);
    pMsg->errorFlg = (frame.can_id & CAN_ERR_FLAG) != 0;
    pMsg->rtrFlg = (frame.can_id & CAN_RTR_FLAG) != 0;
    pMsg->xtdFlg = (frame.can_id & CAN_EFF_FLAG) != 0;
    pMsg->length = frame.len;
    /* Needs xtdFlg from the step above to pick 29 or 11 identifier bits: can_id 0x80012345 gives
       xtdFlg 1 and identifier 0x12345. */
    pMsg->identifier = frame.can_id & (pMsg->xtdFlg ? CAN_EFF_MASK : CAN_SFF_MASK);
    return 0;
}

int_t OrvelCanWrite(const OrvelCanCtrl_t* pCtrl, const OrvelCanMsg_t* pMsg, int32_t timeoutMs)
{
    if (!orvelCanIsOpen(pCtrl))
    {
        return -EINVAL;
    }
    if (pMsg->length > ORVEL_CAN_DATA_MAX)
    {
        return EINVAL; /* the frame's data field holds 8 bytes */
    }
    int_t result = orvelCanSetTimeout(pCtrl->handle, SO_SNDTIMEO, timeoutMs);
    if (result != 0)
    {
        return result;
    }
    struct can_frame frame;
    /* Clears padding and unused data bytes, so no stack content goes out with a short message. */
    memset(&frame, 0, sizeof frame);
    memcpy(frame.data, pMsg->data8, pMsg->length);
    frame.len = pMsg->length;
    /* Each flag must be 0 or 1, as Read delivers them; an errorFlg of 2 would land on the remote
       bit. Identifier 0x123 with only xtdFlg set gives 0x80000123. */
    frame.can_id = (pMsg->identifier & CAN_EFF_MASK) |
                   ((canid_t)pMsg->errorFlg << ORVEL_CAN_FLAG_SHIFT) |
                   ((canid_t)pMsg->rtrFlg << (ORVEL_CAN_FLAG_SHIFT + 1)) |
                   ((canid_t)pMsg->xtdFlg << (ORVEL_CAN_FLAG_SHIFT + 2));
    const ssize_t count = write(pCtrl->handle, &frame, sizeof frame);
    if (count < 0)
    {
        return errno;
    }
    return (size_t)count != sizeof frame ? EIO : 0;
}

int_t OrvelCanClose(OrvelCanCtrl_t* pCtrl)
{
    if (!orvelCanIsConstructed(pCtrl))
    {
        return EIO;
    }
    /* The constructed flag stays set, so the record can be opened again without another Construct. */
    return orvelCloseDescriptor(&pCtrl->handle);
}

int_t OrvelCanDestroy(OrvelCanCtrl_t* pCtrl)
{
    if (!orvelCanIsConstructed(pCtrl))
    {
        return EIO;
    }
    const int_t result = orvelCloseDescriptor(&pCtrl->handle);
    /* Cleared even when closing reports an error, which is still returned to the caller. */
    pCtrl->constructedFlg = 0;
    return result;
}
