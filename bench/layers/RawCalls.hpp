// The raw programs' building blocks: the plain Linux calls that the product (or a
// pure-Python reader) makes on the Pi's devices, made directly.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <linux/spi/spidev.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace orvelbench::raw
{
// What Python's os.open() adds to the flags it is given: its descriptors are not inherited.
constexpr int kPythonOpenFlags = O_CLOEXEC;

// One SMBus I2C-block transfer of `count` bytes at register `reg` (into or from `pData`).
inline int smbusBlock(int fd, bool read, uint8_t reg, uint8_t* pData, uint8_t count)
{
    i2c_smbus_data block;
    block.block[0] = count;
    if (!read)
    {
        std::memcpy(&block.block[1], pData, count);
    }
    i2c_smbus_ioctl_data request{static_cast<uint8_t>(read ? I2C_SMBUS_READ : I2C_SMBUS_WRITE), reg,
                                 I2C_SMBUS_I2C_BLOCK_DATA, &block};
    const int result = ioctl(fd, I2C_SMBUS, &request);
    if (read && result == 0)
    {
        std::memcpy(pData, &block.block[1], count);
    }
    return result;
}

// The device steps of the library's I2C open: the node, its functions, 7-bit addressing and
// the slave address; the descriptor.
inline int i2cOpen(uint8_t address)
{
    const int fd = open("/dev/i2c-1", O_RDWR);
    unsigned long functions = 0;
    ioctl(fd, I2C_FUNCS, &functions);
    ioctl(fd, I2C_TENBIT, 0UL);
    ioctl(fd, I2C_SLAVE, static_cast<unsigned long>(address));
    return fd;
}

// The library's one-shot register transfer: open, one block transfer, close.
inline int i2cOneShot(uint8_t address, bool read, uint8_t reg, uint8_t* pData, uint8_t count)
{
    const int fd = i2cOpen(address);
    const int result = smbusBlock(fd, read, reg, pData, count);
    close(fd);
    return result;
}

// smbus2's SMBus(1): the node (as Python opens it) and its functions.
inline int smbus2Open()
{
    const int fd = open("/dev/i2c-1", O_RDWR | kPythonOpenFlags);
    unsigned long functions = 0;
    ioctl(fd, I2C_FUNCS, &functions);
    return fd;
}

// One SPI_IOC_MESSAGE(1) transfer of `length` bytes in place, as the library (with its
// delay after the transfer) or py-spidev (no delay) makes it.
inline int spiMessage(int fd, uint8_t* pFrame, uint32_t length, uint32_t speedHz,
                      uint16_t delayUsecs)
{
    spi_ioc_transfer transfer;
    std::memset(&transfer, 0, sizeof transfer);
    transfer.tx_buf = reinterpret_cast<uintptr_t>(pFrame);
    transfer.rx_buf = reinterpret_cast<uintptr_t>(pFrame);
    transfer.len = length;
    transfer.speed_hz = speedHz;
    transfer.delay_usecs = delayUsecs;
    transfer.bits_per_word = 8;
    return ioctl(fd, SPI_IOC_MESSAGE(1), &transfer);
}

// A spidev node opened and set up as py-spidev's open(), mode and max_speed_hz leave it.
int pySpidevOpen(const char* node, uint8_t mode, uint32_t speedHz);

// A spidev node as py-spidev holds it, closed when it goes.
struct PySpidev
{
    int fd;
    PySpidev(const char* node, uint8_t mode, uint32_t speedHz)
        : fd(pySpidevOpen(node, mode, speedHz))
    {
    }
    ~PySpidev() { close(fd); }
    PySpidev(const PySpidev&) = delete;
    PySpidev& operator=(const PySpidev&) = delete;
};

// 0 when an SPI message moved all `length` bytes, else the errno.
inline int spiMoved(int result, uint32_t length)
{
    return result == static_cast<int>(length) ? 0 : errno;
}

// A sleep as Python's time.sleep() makes it: the monotonic clock read, then a sleep until
// the deadline.
void pySleep(long durationNs);

// The AD7193 boards' converters, as their drivers and readers address them: the status
// register (one byte) and the data register with the status appended (four bytes), read
// by a frame of the command byte and the bytes clocked in.
constexpr uint8_t kAd7193StatusCommand = 0x40;
constexpr uint8_t kAd7193DataCommand = 0x58;
inline int ad7193Frame(int fd, uint8_t command, uint32_t dataBytes, uint32_t speedHz,
                       uint16_t delayUsecs)
{
    uint8_t frame[5] = {command};
    const uint32_t length = 1 + dataBytes;
    return spiMoved(spiMessage(fd, frame, length, speedHz, delayUsecs), length);
}

// The library's GPIO construct on the default stack's Pi 4: its revision read from
// /proc/cpuinfo, the five register blocks mapped from /dev/mem and the ARM timer started;
// the blocks are unmapped when it goes.
class PiRegisters
{
  public:
    PiRegisters();
    ~PiRegisters();
    PiRegisters(const PiRegisters&) = delete;
    PiRegisters& operator=(const PiRegisters&) = delete;

  private:
    static constexpr int kBlocks = 5;
    void* mBlocks[kBlocks] = {};
};
} // namespace orvelbench::raw
