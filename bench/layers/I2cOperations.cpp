// The board-config protocol over I2C: a one-shot register read and the information
// record, of the AIN8-AOUT2 board at 0x20 of the default stack.
#include "Operation.hpp"
#include "RawCalls.hpp"

#include "OrvelBoardConfig.h"
#include "OrvelI2c.h"
#include "OrvelI2cInterface.hpp"

namespace orvelbench
{
namespace
{
constexpr uint8_t kAddress = 0x20;
constexpr uint8_t kStatusAction = 41; // the board's one-byte status
constexpr uint8_t kInfoAction = 16;
constexpr uint8_t kInfoBytes = 32;
constexpr uint8_t kBaseAddressAction = 7;
constexpr uint8_t kBaseAddressBytes = 2;

// The read returns the number of bytes it got, so 1 is success here and is turned into the job's
// 0.
int registerReadC()
{
    uint8_t status = 0;
    return OrvelI2cRead(ORVEL_I2C_CHAN_1, kAddress, kStatusAction, &status, 1, 0) == 1 ? 0 : 1;
}

// The object outlives the runs, but each run opens and closes it, to match the one-shot C call.
// Close runs even after a failed step, and its own result counts only when the open and the read
// succeeded.
int registerReadCpp(OrvelI2cInterface& i2c)
{
    uint8_t status = 0;
    int_t result = i2c.Open(1, kAddress, 0);
    if (result == 0)
    {
        result = i2c.ReadReg(kStatusAction, &status, 1) == 1 ? 0 : 1;
    }
    const int_t closed = i2c.Close();
    return result != 0 ? result : closed;
}

int registerReadRaw()
{
    uint8_t status = 0;
    return raw::i2cOneShot(kAddress, true, kStatusAction, &status, 1);
}

// smbus2: with SMBus(1) as bus: bus.read_i2c_block_data(0x20, 41, 1)
int registerReadPureRaw()
{
    const int fd = raw::smbus2Open();
    ioctl(fd, I2C_SLAVE, static_cast<unsigned long>(kAddress));
    uint8_t status = 0;
    // Kept in a variable so that the descriptor can be closed before the transfer's result is
    // returned.
    const int result = raw::smbusBlock(fd, true, kStatusAction, &status, 1);
    close(fd);
    return result;
}

int infoReadC()
{
    OrvelBcInfoSettings_t info;
    return OrvelBoardConfigGetInfo(ORVEL_I2C_CHAN_1, kAddress, &info);
}

// One open: the information record, then the board's base address.
int infoReadRaw()
{
    uint8_t record[kInfoBytes];
    uint8_t base[kBaseAddressBytes];
    // Both transfers share this descriptor. A second open would repeat its four calls and add
    // another close, giving 12 calls instead of 7.
    const int fd = raw::i2cOpen(kAddress);
    raw::smbusBlock(fd, true, kInfoAction, record, kInfoBytes);
    raw::smbusBlock(fd, true, kBaseAddressAction, base, kBaseAddressBytes);
    return close(fd);
}

} // namespace

// The minimum of 6 is four calls to open, one transfer and one close; the information read has a
// second transfer, hence 7. The pure_raw variant names no twin, so its calls are not compared with
// another layer's.
std::vector<Operation> i2cOperations()
{
    return {
        {"register_read",
         "one-shot register read (1 byte)",
         6,
         "open, I2C_FUNCS, I2C_TENBIT, I2C_SLAVE, the transfer, close: an open checks the "
         "adapter's functions, then sets the addressing mode and the address",
         {plain("C", registerReadC, "raw"), on("C++", registerReadCpp, "raw"),
          plain("raw", registerReadRaw), plain("pure_raw", registerReadPureRaw)}},
        {"info_read",
         "board information read (32 bytes)",
         7,
         "the open's steps, the record and the board's base address, close",
         {plain("C", infoReadC, "raw"), plain("raw", infoReadRaw)}},
    };
}
} // namespace orvelbench
