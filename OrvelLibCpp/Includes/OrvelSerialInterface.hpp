/*
 * OrvelSerialInterface: one serial UART ("/dev/ttySCN") as a raw 8N1 line, with the byte
 * counts of its transfers handed back through output parameters and errors as positive
 * numbers.
 */
#ifndef ORVEL_SERIAL_INTERFACE_HPP
#define ORVEL_SERIAL_INTERFACE_HPP

#include "OrvelDataTypes.h"
#include "OrvelSerial.h"

class OrvelSerialInterface
{
  public:
    OrvelSerialInterface() : mConstructResult(0), mChannel(0), mUartControl{}
    {
        mConstructResult = OrvelSerialUartConstruct(&mUartControl);
    }

    /* Releases the record, closing the port if it is still open. */
    ~OrvelSerialInterface() { OrvelSerialUartDestroy(&mUartControl); }

    /* The object owns a descriptor: it is not copied. */
    OrvelSerialInterface(const OrvelSerialInterface&) = delete;
    OrvelSerialInterface& operator=(const OrvelSerialInterface&) = delete;

    /* Opens the port at baudRate; reads wait at most timeout100mS tenths of a second;
     * rs485ModeFlg 1 enables RS-485 direction control. After a failed construction: the
     * construct result, and nothing changes. */
    int_t Open(uint_t channel, uint_t baudRate, uint32_t timeout100mS, bool_t rs485ModeFlg)
    {
        if (mConstructResult != 0)
        {
            return mConstructResult;
        }
        mChannel = channel;
        return OrvelSerialUartOpen(&mUartControl, channel, baudRate, timeout100mS, rs485ModeFlg);
    }

    int_t Close() { return OrvelSerialUartClose(&mUartControl); }
    int_t Flush() { return OrvelSerialUartFlush(&mUartControl); }
    int_t GetConstructResult() const { return mConstructResult; }
    int_t GetHandle() const { return mUartControl.handle; }

    /* The number of received bytes waiting, into *pCount. */
    int_t IsAvailable(uint_t* pCount)
    {
        return countResult(OrvelSerialUartRxAvailable(&mUartControl), pCount);
    }

    /* One read of at most `length` bytes; *pLength receives the count (0 after the
     * time-out). */
    int_t Read(uint_t length, uint8_t* pData, uint_t* pLength)
    {
        return countResult(OrvelSerialUartRead(&mUartControl, pData, length), pLength);
    }

    /* One write of `length` bytes; *pLength receives the count written. */
    int_t Write(uint_t length, uint8_t* pData, uint_t* pLength)
    {
        return countResult(OrvelSerialUartWrite(&mUartControl, pData, length), pLength);
    }

  private:
    /* A count or negated errno of the driver: 0 with the count stored, or the errno with
     * the output untouched. */
    static int_t countResult(int_t result, uint_t* pCount)
    {
        if (result < 0)
        {
            return -result;
        }
        *pCount = static_cast<uint_t>(result);
        return 0;
    }

    int_t mConstructResult;
    uint_t mChannel; /* UART of the last Open */
    OrvelSerialUartCtrl_t mUartControl;
};

#endif /* ORVEL_SERIAL_INTERFACE_HPP */
