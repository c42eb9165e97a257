/**
 * @file OrvelCanInterface.hpp
 * OrvelCanInterface: one SocketCAN raw socket, with frames either as OrvelCanMsg_t records
 * or as separate identifier, data and flag values.
 */
#ifndef ORVEL_CAN_INTERFACE_HPP
#define ORVEL_CAN_INTERFACE_HPP

#include "OrvelCan.h"
#include "OrvelDataTypes.h"

#include <cerrno>
#include <cstring>

/** One SocketCAN raw socket. Frame results are the library's: 0, 11 (EAGAIN) when no frame
 * came within the time-out, a positive errno, or -22 when the socket is not open. */
class OrvelCanInterface
{
  public:
    /** Prepares the record. The messages start zero-filled, so that the first frame sent
     * with separate values is no error frame (its error flag is never set from outside). */
    OrvelCanInterface() : mRxMessage{}, mTxMessage{}, mConstructResult(0)
    {
        mCanControl.constructedFlg = 0;
        mCanControl.interface = 0;
        mCanControl.handle = 0;
        mConstructResult = OrvelCanConstruct(&mCanControl);
    }

    /** Releases the record, closing the socket if it is still open. */
    ~OrvelCanInterface() { OrvelCanDestroy(&mCanControl); }

    /** Not copied: the object owns a socket. */
    OrvelCanInterface(const OrvelCanInterface&) = delete;
    /** Not assigned: the object owns a socket. */
    OrvelCanInterface& operator=(const OrvelCanInterface&) = delete;

    /** Binds a raw socket to "can<interface>", or to every CAN interface.
     * @param interface the interface number; negative for every CAN interface
     * @return 0; after a failed construction the construct result, with nothing changed; 19
     *         (ENODEV) for an interface that does not exist; otherwise the errno of the socket or
     *         bind */
    int_t Open(int_t interface)
    {
        if (mConstructResult != 0)
        {
            return mConstructResult;
        }
        return OrvelCanOpen(&mCanControl, interface);
    }

    /** Closes the socket if it is open.
     * @return 0, or the errno of a failed close */
    int_t Close() { return OrvelCanClose(&mCanControl); }
    /** The result of the construction.
     * @return 0 (the record needs nothing that can fail) */
    int_t GetConstructResult() const { return mConstructResult; }
    /** The socket's descriptor, for poll() and the like.
     * @return the descriptor, -1 while closed */
    int_t GetHandle() const { return mCanControl.handle; }

    /** Waits for one frame and receives it.
     * @param pMsg receives the frame; unchanged on failure
     * @param timeoutMs the longest wait in milliseconds; 0 waits without limit
     * @return 0, 11 (EAGAIN) when no frame came in time, or an error (see the class) */
    int_t Read(OrvelCanMsg_t* pMsg, uint32_t timeoutMs)
    {
        return OrvelCanRead(&mCanControl, pMsg, static_cast<int32_t>(timeoutMs));
    }
    /** Sends one frame.
     * @param pMsg the frame
     * @param timeoutMs the longest wait for room in milliseconds; 0 waits without limit
     * @return 0; 22 (EINVAL) for more than 8 data bytes; otherwise an error (see the class) */
    int_t Write(OrvelCanMsg_t* pMsg, uint32_t timeoutMs)
    {
        return OrvelCanWrite(&mCanControl, pMsg, static_cast<int32_t>(timeoutMs));
    }

    /** Receives one frame into the object's last received message.
     * @param timeoutMs the longest wait in milliseconds; 0 waits without limit
     * @return as Read(OrvelCanMsg_t*, uint32_t) */
    int_t Read(uint32_t timeoutMs) { return Read(&mRxMessage, timeoutMs); }
    /** Sends the object's message again, as the last separate-values Write left it.
     * @param timeoutMs the longest wait for room in milliseconds
     * @return as Write(OrvelCanMsg_t*, uint32_t) */
    int_t Write(uint32_t timeoutMs) { return Write(&mTxMessage, timeoutMs); }

    /** Receives one frame with its parts in separate outputs. On failure none of the outputs is
     * written.
     * @param timeoutMs the longest wait in milliseconds; 0 waits without limit
     * @param pIdent receives the identifier (11 or 29 bits)
     * @param pData receives the data bytes, at most 8; may be null
     * @param pLength receives the data length
     * @param pXtdFlg receives 1 for an extended identifier
     * @param pRtrFlg receives 1 for a remote request
     * @param pErrorFlg receives 1 for an error frame
     * @return 0, 11 (EAGAIN) when no frame came in time, or an error (see the class) */
    int_t Read(uint32_t timeoutMs, uint32_t* pIdent, uint8_t* pData, uint16_t* pLength,
               uint8_t* pXtdFlg, uint8_t* pRtrFlg, uint8_t* pErrorFlg)
    {
        const int_t result = Read(&mRxMessage, timeoutMs);
        if (result != 0)
        {
            return result;
        }
        *pIdent = mRxMessage.identifier;
        *pLength = mRxMessage.length;
        if (pData != nullptr)
        {
            const size_t count =
                mRxMessage.length < ORVEL_CAN_DATA_MAX ? mRxMessage.length : ORVEL_CAN_DATA_MAX;
            std::memcpy(pData, mRxMessage.data8, count);
        }
        *pXtdFlg = mRxMessage.xtdFlg;
        *pRtrFlg = mRxMessage.rtrFlg;
        *pErrorFlg = mRxMessage.errorFlg;
        return 0;
    }

    /** Sends one frame from separate values; only bit 0 of each flag counts.
     * @param timeoutMs the longest wait for room in milliseconds; 0 waits without limit
     * @param ident the identifier
     * @param pData the data bytes
     * @param length the data length, at most 8
     * @param xtdFlg 1 for an extended identifier
     * @param rtrFlg 1 for a remote request
     * @return 0; 22 (EINVAL) for more than 8 data bytes, with nothing sent; otherwise an error (see
     *         the class) */
    int_t Write(uint32_t timeoutMs, uint32_t ident, uint8_t* pData, uint16_t length, uint8_t xtdFlg,
                uint8_t rtrFlg)
    {
        if (length > ORVEL_CAN_DATA_MAX)
        {
            return EINVAL;
        }
        mTxMessage.length = static_cast<uint8_t>(length);
        mTxMessage.xtdFlg = xtdFlg & 1u;
        mTxMessage.rtrFlg = rtrFlg & 1u;
        mTxMessage.identifier = ident;
        if (length != 0)
        {
            std::memcpy(mTxMessage.data8, pData, length);
        }
        return Write(&mTxMessage, timeoutMs);
    }

  private:
    OrvelCanMsg_t mRxMessage; /* the last received frame */
    OrvelCanMsg_t mTxMessage; /* the frame being sent */
    int_t mConstructResult;
    OrvelCanCtrl_t mCanControl;
};

#endif /* ORVEL_CAN_INTERFACE_HPP */
