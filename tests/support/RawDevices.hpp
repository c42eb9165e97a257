// The plain Linux calls a program makes on the Pi's device nodes, for the tests of the
// simulator itself (which must not lean on the product library).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <linux/spi/spidev.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace orveltest
{
// One SPI_IOC_MESSAGE(1) transfer on `node`, in SPI mode `mode`: the bytes clocked in
// while `out` went out.
inline std::vector<uint8_t> SpiExchange(const char* node, const std::vector<uint8_t>& out,
                                        uint8_t mode = SPI_MODE_0)
{
    int fd = open(node, O_RDWR);
    EXPECT_GE(fd, 0) << node;
    EXPECT_EQ(0, ioctl(fd, SPI_IOC_WR_MODE, &mode)) << node;
    std::vector<uint8_t> in(out.size(), 0);
    spi_ioc_transfer transfer{};
    transfer.tx_buf = reinterpret_cast<uintptr_t>(out.data());
    transfer.rx_buf = reinterpret_cast<uintptr_t>(in.data());
    transfer.len = static_cast<uint32_t>(out.size());
    EXPECT_EQ(static_cast<int>(out.size()), ioctl(fd, SPI_IOC_MESSAGE(1), &transfer));
    close(fd);
    return in;
}

// An I2C adapter descriptor bound to one slave, with SMBus I2C-block transfers.
class RawI2c
{
  public:
    RawI2c(const char* node, int address) : mFd(open(node, O_RDWR))
    {
        EXPECT_GE(mFd, 0) << node;
        EXPECT_EQ(0, ioctl(mFd, I2C_SLAVE, address));
    }
    ~RawI2c() { close(mFd); }
    RawI2c(const RawI2c&) = delete;
    RawI2c& operator=(const RawI2c&) = delete;

    int fd() const { return mFd; }

    // The ioctl's result (0, or -1 with errno).
    int Write(uint8_t reg, const std::vector<uint8_t>& bytes)
    {
        i2c_smbus_data data{};
        data.block[0] = static_cast<uint8_t>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), &data.block[1]);
        i2c_smbus_ioctl_data request{I2C_SMBUS_WRITE, reg, I2C_SMBUS_I2C_BLOCK_DATA, &data};
        return ioctl(mFd, I2C_SMBUS, &request);
    }

    // The `count` bytes read; the read must succeed.
    std::vector<uint8_t> Read(uint8_t reg, uint8_t count)
    {
        i2c_smbus_data data{};
        data.block[0] = count;
        i2c_smbus_ioctl_data request{I2C_SMBUS_READ, reg, I2C_SMBUS_I2C_BLOCK_DATA, &data};
        EXPECT_EQ(0, ioctl(mFd, I2C_SMBUS, &request))
            << "register " << int(reg) << ": " << std::strerror(errno);
        return std::vector<uint8_t>(data.block + 1, data.block + 1 + count);
    }

  private:
    int mFd;
};
} // namespace orveltest
