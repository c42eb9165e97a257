// Use the Pi's own facilities with the C++ object layer: which Pi this is, a GPIO pin,
// register reads and writes on the I2C bus and a full-duplex SPI transfer. The AIN8-AOUT2
// board at I2C address 0x20 on adapter 1 answers on I2C (its information record, which
// every board keeps at register 16, and its conversion start and status registers) and its
// ADC, on SPI bus 0, chip select 0, on SPI.
#include "OrvelI2cInterface.hpp"
#include "OrvelPiGpio.hpp"
#include "OrvelPiInfo.hpp"
#include "OrvelSpiInterface.hpp"

#include <chrono>
#include <cstdio>
#include <thread>

namespace
{
constexpr uint8_t kI2cChannel = 1;
constexpr uint16_t kBoardAddress = 0x20;
constexpr uint8_t kInfoRegister = 16; // every board's 32-byte information record
constexpr uint8_t kInfoSize = 32;
constexpr uint8_t kRunRegister = 39;    // the AIN8-AOUT2's conversion start: write 1
constexpr uint8_t kStatusRegister = 41; // its status: bit 0 set while the ADC converts
constexpr int kReadyPolls = 1000;
constexpr uint8_t kSpiBus = 0;
constexpr uint8_t kAdcChipSelect = 0;
constexpr uint32_t kSpiSpeedHz = 1000000;
constexpr uint8_t kAdcFrameSize = 16; // eight 16-bit inputs, most significant byte first
constexpr int_t kGpioPin = 22;

int failed(const char* what, int_t result)
{
    std::fprintf(stderr, "%s failed (error %d)\n", what, result);
    return 1;
}

// The result code of a byte-moving call that should have moved `expected` bytes.
int_t transferResult(int_t count, int_t expected)
{
    return count < 0 ? -count : (count == expected ? 0 : 5);
}

// A conversion by command, then the status polled until the ADC is done.
int_t convert(OrvelI2cInterface& i2c)
{
    uint8_t run = 1;
    int_t result = transferResult(i2c.WriteReg(kRunRegister, &run, 1), 1);
    for (int poll = 0; result == 0 && poll < kReadyPolls; ++poll)
    {
        uint8_t status = 0;
        result = transferResult(i2c.ReadReg(kStatusRegister, &status, 1), 1);
        if (result == 0 && (status & 1u) == 0)
        {
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return result != 0 ? result : 62; // ETIME
}
} // namespace

int main()
{
    OrvelPiInfo info;
    if (int_t result = info.GetConstructResult())
    {
        return failed("reading /proc/cpuinfo", result);
    }
    std::printf("%s, revision code %06x, %d MB; library %s of %s\n", info.GetModelStr(),
                static_cast<unsigned>(info.GetCpuInfoRevision()), info.GetMemSize(),
                OrvelPiInfo::GetLibraryVersion(), OrvelPiInfo::GetLibraryDate());

    OrvelPiGpio gpio;
    int_t result = gpio.GetConstructResult();
    if (result == 0)
    {
        result = gpio.SetPinMode(kGpioPin, ORVEL_GPIO_MODE_OUTPUT);
    }
    if (result == 0)
    {
        result = gpio.SetPinValue(kGpioPin, 1);
    }
    if (result != 0)
    {
        return failed("driving GPIO 22", result);
    }
    std::printf("GPIO %d driven high, reads %d\n", kGpioPin, gpio.GetPinValue(kGpioPin));
    (void)gpio.SetPinValue(kGpioPin, 0);

    OrvelI2cInterface i2c;
    uint8_t record[kInfoSize] = {};
    if ((result = i2c.Open(kI2cChannel, kBoardAddress, 0)) != 0)
    {
        return failed("opening /dev/i2c-1", result);
    }
    if ((result = transferResult(i2c.ReadReg(kInfoRegister, record, kInfoSize), kInfoSize)))
    {
        return failed("reading the board's information record", result);
    }
    std::printf("board at 0x%02x: type %u, revision %u, firmware 0x%04x\n", kBoardAddress,
                record[1], record[2], static_cast<unsigned>(record[19] | record[20] << 8));
    if ((result = convert(i2c)) != 0)
    {
        return failed("the conversion", result);
    }

    OrvelSpiInterface spi(kSpiBus, 1);
    uint8_t out[kAdcFrameSize] = {};
    uint8_t in[kAdcFrameSize] = {};
    if ((result = spi.Open(kAdcChipSelect, kSpiSpeedHz, 0)) != 0)
    {
        return failed("opening /dev/spidev0.0", result);
    }
    if ((result = transferResult(spi.WriteRead(in, out, kAdcFrameSize), kAdcFrameSize)))
    {
        return failed("the SPI transfer", result);
    }
    std::printf("ADC frame on spidev0.0:");
    for (int byte = 0; byte < kAdcFrameSize; byte += 2)
    {
        std::printf(" %d", static_cast<int16_t>(in[byte] << 8 | in[byte + 1]));
    }
    std::printf("\n");
    return 0;
}
