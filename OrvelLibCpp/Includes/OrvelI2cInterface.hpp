/*
 * OrvelI2cInterface: register reads and writes on one I2C adapter and slave address
 * through the Linux i2c-dev driver, with the descriptor kept open from Open to Close.
 */
#ifndef ORVEL_I2C_INTERFACE_HPP
#define ORVEL_I2C_INTERFACE_HPP

#include "OrvelDataTypes.h"
#include "OrvelI2c.h"

class OrvelI2cInterface
{
  public:
    OrvelI2cInterface() : mChannel(0), mConstructResult(0), mI2cControl{}
    {
        mConstructResult = OrvelI2cConstruct(&mI2cControl);
    }

    /* Releases the record, closing the adapter if it is still open. */
    ~OrvelI2cInterface() { OrvelI2cDestroy(&mI2cControl); }

    /* The object owns a descriptor: it is not copied. */
    OrvelI2cInterface(const OrvelI2cInterface&) = delete;
    OrvelI2cInterface& operator=(const OrvelI2cInterface&) = delete;

    /* Opens "/dev/i2c-<channel>" for the slave at address (tenBitAddr 1: a 10-bit address).
     * After a failed construction: the construct result, and nothing changes. */
    int_t Open(uint8_t channel, uint16_t address, uint8_t tenBitAddr)
    {
        if (mConstructResult != 0)
        {
            return mConstructResult;
        }
        mChannel = channel;
        return OrvelI2cOpen(&mI2cControl, channel, address, tenBitAddr);
    }

    int_t Close() { return OrvelI2cClose(&mI2cControl); }

    /* Re-targets the open adapter to another slave address. */
    int_t SetAddress(uint16_t address) { return OrvelI2cSetAddress(&mI2cControl, address); }

    /* One block transfer of at most 32 bytes: the byte count, or a negated errno. */
    int_t ReadReg(uint8_t devReg, uint8_t* pData, uint8_t length)
    {
        return OrvelI2cReadReg(&mI2cControl, devReg, pData, length);
    }
    int_t WriteReg(uint8_t devReg, uint8_t* pData, uint8_t length)
    {
        return OrvelI2cWriteReg(&mI2cControl, devReg, pData, length);
    }

    int_t GetConstructResult() const { return mConstructResult; }

  private:
    uint8_t mChannel; /* adapter of the last Open */
    int_t mConstructResult;
    OrvelI2cCtrl_t mI2cControl;
};

#endif /* ORVEL_I2C_INTERFACE_HPP */
