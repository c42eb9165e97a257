/**
 * @file OrvelI2cInterface.hpp
 * OrvelI2cInterface: register reads and writes on one I2C adapter and slave address
 * through the Linux i2c-dev driver, with the descriptor kept open from Open to Close.
 */
#ifndef ORVEL_I2C_INTERFACE_HPP
#define ORVEL_I2C_INTERFACE_HPP

#include "OrvelDataTypes.h"
#include "OrvelI2c.h"

/** Register reads and writes on one I2C adapter and slave address. */
class OrvelI2cInterface
{
  public:
    /** Prepares the record; its result is the construct result. */
    OrvelI2cInterface() : mChannel(0), mConstructResult(0), mI2cControl{}
    {
        mConstructResult = OrvelI2cConstruct(&mI2cControl);
    }

    /** Releases the record, closing the adapter if it is still open. */
    ~OrvelI2cInterface() { OrvelI2cDestroy(&mI2cControl); }

    /** Not copied: the object owns a descriptor. */
    OrvelI2cInterface(const OrvelI2cInterface&) = delete;
    /** Not assigned: the object owns a descriptor. */
    OrvelI2cInterface& operator=(const OrvelI2cInterface&) = delete;

    /** Opens "/dev/i2c-<channel>" for one slave address, closing what the object had open.
     * @param channel the adapter, 0 to 5
     * @param address the slave address
     * @param tenBitAddr 1 for a 10-bit address
     * @return 0; after a failed construction the construct result, with nothing changed; 22
     *         (EINVAL) for a channel above 5; 95 (EOPNOTSUPP) for 10-bit addressing on an adapter
     *         without it; otherwise the errno of the failed open (2 ENOENT: no such adapter) */
    int_t Open(uint8_t channel, uint16_t address, uint8_t tenBitAddr)
    {
        if (mConstructResult != 0)
        {
            return mConstructResult;
        }
        mChannel = channel;
        return OrvelI2cOpen(&mI2cControl, channel, address, tenBitAddr);
    }

    /** Closes the adapter if it is open.
     * @return 0, or the errno of a failed close */
    int_t Close() { return OrvelI2cClose(&mI2cControl); }

    /** Re-targets the open adapter to another slave address.
     * @param address the slave address
     * @return 0; 22 (EINVAL) when not open; otherwise the errno of the request */
    int_t SetAddress(uint16_t address) { return OrvelI2cSetAddress(&mI2cControl, address); }

    /** One block read of at most 32 bytes from a register.
     * @param devReg the register
     * @param pData receives the bytes
     * @param length the bytes wanted
     * @return the byte count, or a negated errno (-22 when not open) */
    int_t ReadReg(uint8_t devReg, uint8_t* pData, uint8_t length)
    {
        return OrvelI2cReadReg(&mI2cControl, devReg, pData, length);
    }
    /** One block write of at most 32 bytes to a register.
     * @param devReg the register
     * @param pData the bytes
     * @param length the byte count
     * @return the byte count, or a negated errno (-22 when not open) */
    int_t WriteReg(uint8_t devReg, uint8_t* pData, uint8_t length)
    {
        return OrvelI2cWriteReg(&mI2cControl, devReg, pData, length);
    }

    /** The result of the construction.
     * @return 0 (the record needs nothing that can fail) */
    int_t GetConstructResult() const { return mConstructResult; }

  private:
    uint8_t mChannel; /* adapter of the last Open */
    int_t mConstructResult;
    OrvelI2cCtrl_t mI2cControl;
};

#endif /* ORVEL_I2C_INTERFACE_HPP */
