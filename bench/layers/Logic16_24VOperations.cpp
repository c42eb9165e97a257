// The LOGIC16-24V board at 0x24 of the default stack: its two port expanders share chip
// select 2 of SPI bus 0 (10 MHz); channels 0..7 are on expander 0, 8..15 on expander 1,
// inputs on port A and outputs on port B of each.
#include "Operation.hpp"
#include "RawCalls.hpp"
#include "SpiChannel.hpp"

#include "OrvelBoardLogic16_24V.hpp"
#include "OrvelI2c.h"
#include "OrvelLogic16_24V.h"
#include "OrvelSpi.h"

namespace orvelbench
{
namespace
{
constexpr uint8_t kAddress = 0x24;
constexpr uint8_t kChannel = 2;
constexpr uint32_t kSpeedHz = 10000000;
constexpr uint16_t kDelayUs = 1; // the object layer's default after each transfer
constexpr uint16_t kOutputs = 0x5AA5;
constexpr uint32_t kFrameBytes = 3; // opcode, register, one data byte
constexpr uint8_t kGpioA = 0x12;
constexpr uint8_t kGpioB = 0x13;
constexpr uint8_t kWrite = 0x40;
constexpr uint8_t kRead = 0x41;
constexpr uint8_t kSecondExpander = 0x02; // hardware address 1 in the opcode

struct Logic16Record
{
    OrvelLogic16_24vCtrl_t board{};
    SpiChannel spi{ORVEL_SPI_BUS_0, kChannel, kSpeedHz, kDelayUs};

    Logic16Record()
    {
        OrvelLogic16_24vConstruct(&board, ORVEL_I2C_CHAN_1, kAddress);
        OrvelLogic16_24vInitialise(&board, spi.get());
    }
    ~Logic16Record() { OrvelLogic16_24vDestroy(&board); }
    Logic16Record(const Logic16Record&) = delete;
    Logic16Record& operator=(const Logic16Record&) = delete;
};

struct Logic16Object
{
    OrvelBoardLogic16_24V board{1, kAddress, 0};
    Logic16Object() { board.Initialise(kChannel, kSpeedHz); }
};

std::shared_ptr<raw::PySpidev> makeSpidev()
{
    return std::make_shared<raw::PySpidev>("/dev/spidev0.2", 0, kSpeedHz);
}

int readC(Logic16Record& record)
{
    uint16_t inputs = 0;
    return OrvelLogic16_24vGetInputs(&record.board, &inputs);
}

int readCpp(Logic16Object& object)
{
    uint16_t inputs = 0;
    return object.board.GetInputs(&inputs);
}

int writeC(Logic16Record& record)
{
    return OrvelLogic16_24vSetOutputs(&record.board, kOutputs);
}

int writeCpp(Logic16Object& object)
{
    return object.board.SetOutputs(kOutputs);
}

// One register access of each expander: expander 0's byte first.
int accessBoth(int fd, uint8_t command, uint8_t reg, uint16_t value, uint16_t delayUs)
{
    uint8_t low[kFrameBytes] = {command, reg, static_cast<uint8_t>(value & 0xFF)};
    uint8_t high[kFrameBytes] = {static_cast<uint8_t>(command | kSecondExpander), reg,
                                 static_cast<uint8_t>(value >> 8)};
    const int first =
        raw::spiMoved(raw::spiMessage(fd, low, kFrameBytes, kSpeedHz, delayUs), kFrameBytes);
    const int second =
        raw::spiMoved(raw::spiMessage(fd, high, kFrameBytes, kSpeedHz, delayUs), kFrameBytes);
    return first != 0 ? first : second;
}

int readRaw(Logic16Record& record)
{
    return accessBoth(record.spi.handle(), kRead, kGpioA, 0, kDelayUs);
}

int writeRaw(Logic16Record& record)
{
    return accessBoth(record.spi.handle(), kWrite, kGpioB, kOutputs, kDelayUs);
}

// py-spidev: spi.xfer2([0x41, 0x12, 0]) and spi.xfer2([0x43, 0x12, 0])
int readPureRaw(raw::PySpidev& spi)
{
    return accessBoth(spi.fd, kRead, kGpioA, 0, 0);
}

int writePureRaw(raw::PySpidev& spi)
{
    return accessBoth(spi.fd, kWrite, kGpioB, kOutputs, 0);
}
} // namespace

std::vector<Operation> logic16_24vOperations()
{
    return {
        {"logic16_24v_read",
         "LOGIC16-24V GetInputs (16 channels)",
         2,
         "one 3-byte register read of each expander",
         {on("C", readC, "raw"), on("C++", readCpp, "raw"), on("raw", readRaw),
          on("pure_raw", makeSpidev, readPureRaw)}},
        {"logic16_24v_write",
         "LOGIC16-24V SetOutputs (16 channels)",
         2,
         "one 3-byte register write of each expander",
         {on("C", writeC, "raw"), on("C++", writeCpp, "raw"), on("raw", writeRaw),
          on("pure_raw", makeSpidev, writePureRaw)}},
    };
}
} // namespace orvelbench
