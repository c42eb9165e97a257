/**
 * @file OrvelSerialInterface.hpp
 * OrvelSerialInterface: one serial UART ("/dev/ttySCN") as a raw 8N1 line, with the byte
 * counts of its transfers handed back through output parameters and errors as positive
 * numbers.
 */
#ifndef ORVEL_SERIAL_INTERFACE_HPP
#define ORVEL_SERIAL_INTERFACE_HPP

#include "OrvelDataTypes.h"
#include "OrvelSerial.h"

/** One serial UART ("/dev/ttySCN") as a raw 8N1 line; errors are positive numbers and the
 * byte counts come back through output parameters. */
class OrvelSerialInterface
{
  public:
    /** Prepares the record; its result is the construct result. */
    OrvelSerialInterface() : mConstructResult(0), mChannel(0), mUartControl{}
    {
        mConstructResult = OrvelSerialUartConstruct(&mUartControl);
    }

    /** Releases the record, closing the port if it is still open. */
    ~OrvelSerialInterface() { OrvelSerialUartDestroy(&mUartControl); }

    /** Not copied: the object owns a descriptor. */
    OrvelSerialInterface(const OrvelSerialInterface&) = delete;
    /** Not assigned: the object owns a descriptor. */
    OrvelSerialInterface& operator=(const OrvelSerialInterface&) = delete;

    /** Opens the port, closing what the object had open.
     * @param channel the port: "/dev/ttySC<channel>", 0 to 15
     * @param baudRate one of the termios rates from 50 to 4000000
     * @param timeout100mS how long a read waits for data, in tenths of a second (0: not at all)
     * @param rs485ModeFlg 1 enables RS-485 direction control
     * @return 0; after a failed construction the construct result, with nothing changed; 22
     *         (EINVAL) for a channel above 15 or another baud rate; otherwise the errno of the
     *         failed open or set-up */
    int_t Open(uint_t channel, uint_t baudRate, uint32_t timeout100mS, bool_t rs485ModeFlg)
    {
        if (mConstructResult != 0)
        {
            return mConstructResult;
        }
        mChannel = channel;
        return OrvelSerialUartOpen(&mUartControl, channel, baudRate, timeout100mS, rs485ModeFlg);
    }

    /** Closes the port if it is open.
     * @return 0, or the errno of a failed close */
    int_t Close() { return OrvelSerialUartClose(&mUartControl); }
    /** Discards what is queued in both directions.
     * @return 0, or the errno of tcflush (9 EBADF when not open) */
    int_t Flush() { return OrvelSerialUartFlush(&mUartControl); }
    /** The result of the construction.
     * @return 0 (the record needs nothing that can fail) */
    int_t GetConstructResult() const { return mConstructResult; }
    /** The port's descriptor, for poll() and the like.
     * @return the descriptor, -1 while closed */
    int_t GetHandle() const { return mUartControl.handle; }

    /** Counts the received bytes waiting to be read.
     * @param pCount receives the count; untouched on failure
     * @return 0, or the errno (22 EINVAL when not open) */
    int_t IsAvailable(uint_t* pCount)
    {
        return countResult(OrvelSerialUartRxAvailable(&mUartControl), pCount);
    }

    /** One read of at most `length` bytes.
     * @param length the most bytes to read
     * @param pData receives the bytes
     * @param pLength receives the count (0 after the time-out); untouched on failure
     * @return 0, or the errno (22 EINVAL when not open) */
    int_t Read(uint_t length, uint8_t* pData, uint_t* pLength)
    {
        return countResult(OrvelSerialUartRead(&mUartControl, pData, length), pLength);
    }

    /** One write of `length` bytes.
     * @param length the byte count
     * @param pData the bytes
     * @param pLength receives the count written; untouched on failure
     * @return 0, or the errno (22 EINVAL when not open) */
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
