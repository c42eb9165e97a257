#include "OrvelI2c.h"

#include "OrvelDescriptor.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#define ORVEL_I2C_PATH_SIZE 32
#define ORVEL_I2C_READ      1
#define ORVEL_I2C_WRITE     0

/* Fills the kernel's transfer block and issues one I2C_SMBUS request: the ioctl's result,
 * or the negated errno when it fails. */
static int_t orvelI2cSmbusAccess(int_t handle, char_t rw, uint8_t command, int_t size,
                                 union i2c_smbus_data* pData)
{
    struct i2c_smbus_ioctl_data request;
    request.read_write = (uint8_t)rw;
    request.command = command;
    request.size = (uint32_t)size;
    request.data = pData;
    int_t result = ioctl(handle, I2C_SMBUS, &request);
    return result < 0 ? -errno : result;
}

/* "/dev/i2c-<channel>" into pPath (ORVEL_I2C_PATH_SIZE bytes). Every exchange with a
 * board opens the node again, and formatting its name through snprintf() cost more than
 * the rest of the open's own work: the digits are written here. */
static void orvelI2cNodePath(char_t* pPath, uint_t channel)
{
    static const char_t kPrefix[] = "/dev/i2c-";
    char_t digits[10];
    size_t count = 0;
    do
    {
        digits[count++] = (char_t)('0' + channel % 10u);
        channel /= 10u;
    } while (channel != 0);
    memcpy(pPath, kPrefix, sizeof kPrefix - 1);
    for (size_t i = 0; i < count; i++)
    {
        pPath[sizeof kPrefix - 1 + i] = digits[count - 1 - i];
    }
    pPath[sizeof kPrefix - 1 + count] = '\0';
}

/* The device part of Open: node, functionality, addressing mode, slave address. */
static int_t orvelI2cOpenDevice(OrvelI2cCtrl_t* pCtrl, uint_t channel, uint16_t address,
                                uint_t tenBitAddr)
{
    char_t path[ORVEL_I2C_PATH_SIZE];
    orvelI2cNodePath(path, channel);
    pCtrl->handle = open(path, O_RDWR);
    if (pCtrl->handle < 0)
    {
        pCtrl->handle = -1;
        return errno;
    }
    /* The kernel writes an unsigned long, which is wider than the record's 32-bit field
     * on 64-bit systems; the functionality bits all fit in 32. */
    unsigned long functions = 0;
    if (ioctl(pCtrl->handle, I2C_FUNCS, &functions) < 0)
    {
        return orvelAbandonOpen(&pCtrl->handle, EINVAL);
    }
    pCtrl->functions = (ulong_t)functions;
    if (tenBitAddr == 1 && (pCtrl->functions & I2C_FUNC_10BIT_ADDR) == 0)
    {
        /* The adapter cannot send 10-bit addresses. */
        return orvelAbandonOpen(&pCtrl->handle, EOPNOTSUPP);
    }
    /* The kernel takes any non-zero argument as "10-bit on", while only exactly 1 asks
     * for it here (and only then was the adapter's support checked). */
    const uint_t addressMode = tenBitAddr == 1 ? 1u : 0u;
    if (ioctl(pCtrl->handle, I2C_TENBIT, (unsigned long)addressMode) < 0)
    {
        return orvelAbandonOpen(&pCtrl->handle, errno);
    }
    if (ioctl(pCtrl->handle, I2C_SLAVE, (unsigned long)address) < 0)
    {
        return orvelAbandonOpen(&pCtrl->handle, errno);
    }
    pCtrl->address = address;
    pCtrl->channel = channel;
    pCtrl->tenBitAddr = addressMode;
    return 0;
}

static bool_t orvelI2cIsConstructed(const OrvelI2cCtrl_t* pCtrl)
{
    return pCtrl != NULL && pCtrl->configuredFlg == 1;
}

static bool_t orvelI2cIsOpen(const OrvelI2cCtrl_t* pCtrl)
{
    return orvelI2cIsConstructed(pCtrl) && pCtrl->handle != -1;
}

int_t OrvelI2cConstruct(OrvelI2cCtrl_t* pCtrl)
{
    if (pCtrl == NULL)
    {
        return EIO;
    }
    if (pCtrl->configuredFlg == 1)
    {
        (void)orvelCloseDescriptor(&pCtrl->handle);
    }
    pCtrl->handle = -1;
    pCtrl->configuredFlg = 1;
    return 0;
}

int_t OrvelI2cDestroy(OrvelI2cCtrl_t* pCtrl)
{
    if (!orvelI2cIsConstructed(pCtrl))
    {
        return EIO;
    }
    int_t result = orvelCloseDescriptor(&pCtrl->handle);
    pCtrl->configuredFlg = 0;
    return result;
}

int_t OrvelI2cOpen(OrvelI2cCtrl_t* pCtrl, uint_t channel, uint16_t address, uint_t tenBitAddr)
{
    if (!orvelI2cIsConstructed(pCtrl))
    {
        return EIO;
    }
    if (channel >= ORVEL_I2C_CHAN_MAX)
    {
        return EINVAL;
    }
    /* A record opened twice would otherwise lose its first descriptor. */
    (void)orvelCloseDescriptor(&pCtrl->handle);
    return orvelI2cOpenDevice(pCtrl, channel, address, tenBitAddr);
}

int_t OrvelI2cClose(OrvelI2cCtrl_t* pCtrl)
{
    if (!orvelI2cIsConstructed(pCtrl))
    {
        return EIO;
    }
    return orvelCloseDescriptor(&pCtrl->handle);
}

int_t OrvelI2cSetAddress(const OrvelI2cCtrl_t* pCtrl, uint16_t address)
{
    if (!orvelI2cIsOpen(pCtrl))
    {
        return EINVAL;
    }
    return ioctl(pCtrl->handle, I2C_SLAVE, (unsigned long)address) < 0 ? errno : 0;
}

int_t OrvelI2cReadReg(const OrvelI2cCtrl_t* pCtrl, uint8_t devReg, uint8_t* pData, uint_t length)
{
    if (!orvelI2cIsOpen(pCtrl))
    {
        return -EINVAL;
    }
    const uint_t asked = length < I2C_SMBUS_BLOCK_MAX ? length : I2C_SMBUS_BLOCK_MAX;
    union i2c_smbus_data block;
    block.block[0] = (uint8_t)asked;
    int_t result = orvelI2cSmbusAccess(pCtrl->handle, ORVEL_I2C_READ, devReg,
                                       I2C_SMBUS_I2C_BLOCK_DATA, &block);
    if (result < 0)
    {
        return result;
    }
    /* The count comes back from the adapter driver; whatever it says, the caller's
     * buffer holds only what was asked for. */
    const uint_t count = block.block[0];
    const uint_t copied = count < asked ? count : asked;
    if (copied != 0)
    {
        memcpy(pData, &block.block[1], copied);
    }
    return (int_t)count;
}

int_t OrvelI2cWriteReg(const OrvelI2cCtrl_t* pCtrl, uint8_t devReg, const uint8_t* pData,
                       uint_t length)
{
    if (!orvelI2cIsOpen(pCtrl))
    {
        return -EINVAL;
    }
    const uint_t count = length < I2C_SMBUS_BLOCK_MAX ? length : I2C_SMBUS_BLOCK_MAX;
    union i2c_smbus_data block;
    if (length != 0)
    {
        memcpy(&block.block[1], pData, count);
    }
    block.block[0] = (uint8_t)count;
    int_t result = orvelI2cSmbusAccess(pCtrl->handle, ORVEL_I2C_WRITE, devReg,
                                       I2C_SMBUS_I2C_BLOCK_DATA, &block);
    return result < 0 ? result : (int_t)block.block[0];
}

/* The one-shot transfer of either direction, on a private record: pReadData receives a
 * read, pWriteData is sent by a write. */
static int_t orvelI2cOneShot(bool_t readFlg, OrvelI2cChannel_t channel, uint16_t i2cAddress,
                             uint8_t devReg, uint8_t* pReadData, const uint8_t* pWriteData,
                             uint_t length, uint_t tenBitAddr)
{
    OrvelI2cCtrl_t ctrl = {0};
    ctrl.configuredFlg = 1;
    ctrl.handle = -1;
    if ((uint_t)channel >= ORVEL_I2C_CHAN_MAX)
    {
        return -EINVAL;
    }
    int_t error = orvelI2cOpenDevice(&ctrl, (uint_t)channel, i2cAddress, tenBitAddr);
    if (error != 0)
    {
        return -error;
    }
    if (ctrl.handle == -1)
    {
        return -EINVAL;
    }
    int_t result = readFlg == 1 ? OrvelI2cReadReg(&ctrl, devReg, pReadData, length)
                                : OrvelI2cWriteReg(&ctrl, devReg, pWriteData, length);
    if (result >= 0 && (uint_t)result != length)
    {
        result = -EIO;
    }
    (void)orvelCloseDescriptor(&ctrl.handle);
    return result;
}

int_t OrvelI2cRead(OrvelI2cChannel_t channel, uint16_t i2cAddress, uint8_t devReg, uint8_t* pData,
                   uint_t length, uint_t tenBitAddr)
{
    return orvelI2cOneShot(1, channel, i2cAddress, devReg, pData, NULL, length, tenBitAddr);
}

int_t OrvelI2cWrite(OrvelI2cChannel_t channel, uint16_t i2cAddress, uint8_t devReg,
                    const uint8_t* pData, uint_t length, uint_t tenBitAddr)
{
    return orvelI2cOneShot(0, channel, i2cAddress, devReg, NULL, pData, length, tenBitAddr);
}
