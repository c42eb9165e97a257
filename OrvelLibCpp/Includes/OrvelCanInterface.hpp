/*
 * OrvelCanInterface: one SocketCAN raw socket, with frames either as OrvelCanMsg_t records
 * or as separate identifier, data and flag values.
 */
#ifndef ORVEL_CAN_INTERFACE_HPP
#define ORVEL_CAN_INTERFACE_HPP

#include "OrvelCan.h"
#include "OrvelDataTypes.h"

#include <cerrno>
#include <cstring>

class OrvelCanInterface
{
  public:
    /* The messages start zero-filled, so that the first frame sent with separate values
     * is no error frame (its error flag is never set from outside). */
    OrvelCanInterface() : mRxMessage{}, mTxMessage{}, mConstructResult(0)
    {
        mCanControl.constructedFlg = 0;
        mCanControl.interface = 0;
        mCanControl.handle = 0;
        mConstructResult = OrvelCanConstruct(&mCanControl);
    }

    /* Releases the record, closing the socket if it is still open. */
    ~OrvelCanInterface() { OrvelCanDestroy(&mCanControl); }

    /* The object owns a socket: it is not copied. */
    OrvelCanInterface(const OrvelCanInterface&) = delete;
    OrvelCanInterface& operator=(const OrvelCanInterface&) = delete;

    /* Binds a socket to "can<interface>", or to every CAN interface when negative. After a
     * failed construction: the construct result, and nothing changes. */
    int_t Open(int_t interface)
    {
        if (mConstructResult != 0)
        {
            return mConstructResult;
        }
        return OrvelCanOpen(&mCanControl, interface);
    }

    int_t Close() { return OrvelCanClose(&mCanControl); }
    int_t GetConstructResult() const { return mConstructResult; }
    int_t GetHandle() const { return mCanControl.handle; }

    int_t Read(OrvelCanMsg_t* pMsg, uint32_t timeoutMs)
    {
        return OrvelCanRead(&mCanControl, pMsg, static_cast<int32_t>(timeoutMs));
    }
    int_t Write(OrvelCanMsg_t* pMsg, uint32_t timeoutMs)
    {
        return OrvelCanWrite(&mCanControl, pMsg, static_cast<int32_t>(timeoutMs));
    }

    /* One frame into the last received message. */
    int_t Read(uint32_t timeoutMs) { return Read(&mRxMessage, timeoutMs); }
    /* The message being sent, as the last separate-values Write left it. */
    int_t Write(uint32_t timeoutMs) { return Write(&mTxMessage, timeoutMs); }

    /* One frame with its parts in separate outputs (pData may be null; it receives at most
     * 8 bytes). On failure none of the outputs is written. */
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

    /* One frame of `length` data bytes (at most 8: a longer one is 22, and nothing is
     * sent); only bit 0 of each flag counts. */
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
