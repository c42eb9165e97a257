// The AIN8-AOUT2 board at 0x20 of the default stack: its calibration table, building the
// board object, a read of the eight inputs and an output write. Its ADC is on
// /dev/spidev0.0, its DAC on /dev/spidev0.1, both at 10 MHz.
#include "Operation.hpp"
#include "RawCalls.hpp"
#include "SpiChannel.hpp"

#include "OrvelAin8Aout2.h"
#include "OrvelBoardAin8Aout2.hpp"
#include "OrvelI2c.h"
#include "OrvelSpi.h"

#include <cerrno>
#include <cstring>

namespace orvelbench
{
namespace
{
constexpr uint8_t kAddress = 0x20;
constexpr uint8_t kInfoAction = 16;
constexpr uint8_t kInfoBytes = 32;
constexpr uint8_t kBaseAddressAction = 7;
constexpr uint8_t kBaseAddressBytes = 2;
constexpr uint8_t kCalibNumberAction = 22;
constexpr uint8_t kCalibValuesAction = 24;
constexpr uint8_t kCalibRecordBytes = 13;
constexpr uint8_t kEntries = 10; // inputs 0..7, outputs A and B
constexpr uint8_t kInputs = 8;
constexpr uint32_t kSpeedHz = 10000000;
constexpr uint16_t kDelayUs = 1; // the object layer's default after each transfer
constexpr uint32_t kAdcFrameBytes = 16;
constexpr uint32_t kDacFrameBytes = 3;
constexpr double kOutputVolts = 2.5;

// The C library's view of the board: its record, constructed and with its table, and its
// converters' channels opened as the object layer opens them.
struct Ain8Aout2Record
{
    OrvelAin8Aout2Ctrl_t board{};
    SpiChannel adc{ORVEL_SPI_BUS_0, 0, kSpeedHz, kDelayUs};
    SpiChannel dac{ORVEL_SPI_BUS_0, 1, kSpeedHz, kDelayUs};
    int32_t raw[kInputs] = {};
    double volts[kInputs] = {};

    Ain8Aout2Record()
    {
        OrvelAin8Aout2Construct(&board, ORVEL_I2C_CHAN_1, kAddress);
        OrvelAin8Aout2GetCalibrations(&board);
        OrvelAin8Aout2Initialise(&board, adc.get(), dac.get());
    }
    ~Ain8Aout2Record() { OrvelAin8Aout2Destroy(&board); }
    Ain8Aout2Record(const Ain8Aout2Record&) = delete;
    Ain8Aout2Record& operator=(const Ain8Aout2Record&) = delete;
};

// The board object with its converters' channels open.
struct Ain8Aout2Object
{
    OrvelBoardAin8Aout2 board{1, kAddress, 0};
    int32_t raw[kInputs] = {};
    double volts[kInputs] = {};

    Ain8Aout2Object() { board.Initialise(0, 1, kSpeedHz); }
};

// The SPI node of the ADC or the DAC as py-spidev opens it: mode 0, 10 MHz.
std::shared_ptr<raw::PySpidev> makeAdcSpidev()
{
    return std::make_shared<raw::PySpidev>("/dev/spidev0.0", 0, kSpeedHz);
}

std::shared_ptr<raw::PySpidev> makeDacSpidev()
{
    return std::make_shared<raw::PySpidev>("/dev/spidev0.1", 0, kSpeedHz);
}

int calibrationLoadC(Ain8Aout2Record& record)
{
    return OrvelAin8Aout2GetCalibrations(&record.board);
}

// One entry: a one-shot write of its number, a one-shot read of its record.
void rawCalibrationEntries()
{
    for (uint8_t number = 0; number < kEntries; ++number)
    {
        uint8_t record[kCalibRecordBytes];
        raw::i2cOneShot(kAddress, false, kCalibNumberAction, &number, 1);
        raw::i2cOneShot(kAddress, true, kCalibValuesAction, record, kCalibRecordBytes);
    }
}

int calibrationLoadRaw()
{
    rawCalibrationEntries();
    return 0;
}

// The record constructed (the information record read, the type checked) and its table.
int constructionC()
{
    OrvelAin8Aout2Ctrl_t board;
    int_t result = OrvelAin8Aout2Construct(&board, ORVEL_I2C_CHAN_1, kAddress);
    if (result == 0)
    {
        result = OrvelAin8Aout2GetCalibrations(&board);
    }
    (void)OrvelAin8Aout2Destroy(&board);
    return result;
}

int constructionCpp()
{
    OrvelBoardAin8Aout2 board(1, kAddress, 0);
    return board.GetConstructResult();
}

void rawInformation()
{
    uint8_t record[kInfoBytes];
    uint8_t base[kBaseAddressBytes];
    const int fd = raw::i2cOpen(kAddress);
    raw::smbusBlock(fd, true, kInfoAction, record, kInfoBytes);
    raw::smbusBlock(fd, true, kBaseAddressAction, base, kBaseAddressBytes);
    close(fd);
}

int constructionRaw()
{
    rawInformation();
    rawCalibrationEntries();
    return 0;
}

// smbus2 on one open bus: the information record, then per entry
// write_i2c_block_data(0x20, 22, [n]) and read_i2c_block_data(0x20, 24, 13).
int constructionPureRaw()
{
    const int fd = raw::smbus2Open();
    ioctl(fd, I2C_SLAVE, static_cast<unsigned long>(kAddress));
    uint8_t info[kInfoBytes];
    raw::smbusBlock(fd, true, kInfoAction, info, kInfoBytes);
    for (uint8_t number = 0; number < kEntries; ++number)
    {
        uint8_t record[kCalibRecordBytes];
        raw::smbusBlock(fd, false, kCalibNumberAction, &number, 1);
        raw::smbusBlock(fd, true, kCalibValuesAction, record, kCalibRecordBytes);
    }
    return close(fd);
}

// What a board object made without a GPIO control adds: the Pi's model from
// /proc/cpuinfo, and the register blocks mapped from /dev/mem (the ARM timer started),
// unmapped when the object goes.
int objectConstructionRaw()
{
    raw::PiRegisters registers;
    return constructionRaw();
}

// What the C library leaves in the readings: the codes and their volts.
int readC(Ain8Aout2Record& record)
{
    int_t result = OrvelAin8Aout2AdcRead(&record.board);
    if (result == 0)
    {
        result = OrvelAin8Aout2AdcToEng(&record.board);
    }
    std::memcpy(record.raw, record.board.readings.rawReading, sizeof record.raw);
    std::memcpy(record.volts, record.board.readings.engReading, sizeof record.volts);
    return result;
}

int readCpp(Ain8Aout2Object& object)
{
    int_t result = object.board.AdcRead(nullptr, nullptr);
    if (result == 0)
    {
        result = object.board.GetValues(object.raw);
    }
    if (result == 0)
    {
        result = object.board.GetValues(object.volts);
    }
    return result;
}

int readRaw(Ain8Aout2Record& record)
{
    uint8_t frame[kAdcFrameBytes] = {};
    return raw::spiMoved(
        raw::spiMessage(record.adc.handle(), frame, sizeof frame, kSpeedHz, kDelayUs),
        sizeof frame);
}

// py-spidev: spi.xfer2([0] * 16)
int readPureRaw(raw::PySpidev& adc)
{
    uint8_t frame[kAdcFrameBytes] = {};
    return raw::spiMoved(raw::spiMessage(adc.fd, frame, sizeof frame, kSpeedHz, 0), sizeof frame);
}

int writeC(Ain8Aout2Record& record)
{
    uint32_t code = 0;
    int_t result = OrvelAin8Aout2EngToDac(&record.board, 0, kOutputVolts, &code);
    if (result == 0)
    {
        result = OrvelAin8Aout2SetDacLoadA(&record.board, code);
    }
    return result;
}

int writeCpp(Ain8Aout2Object& object)
{
    return object.board.SetValue(0, kOutputVolts);
}

// The DAC frame that loads output A with the code of 2.5 V: 32767.5 counts, truncated.
const uint8_t kDacFrame[kDacFrameBytes] = {0x10, 0x7F, 0xFF};

int writeRaw(Ain8Aout2Record& record)
{
    uint8_t frame[kDacFrameBytes];
    std::memcpy(frame, kDacFrame, sizeof frame);
    return raw::spiMoved(
        raw::spiMessage(record.dac.handle(), frame, sizeof frame, kSpeedHz, kDelayUs),
        sizeof frame);
}

// py-spidev: spi.xfer2([0x10, code >> 8, code & 0xFF])
int writePureRaw(raw::PySpidev& dac)
{
    uint8_t frame[kDacFrameBytes];
    std::memcpy(frame, kDacFrame, sizeof frame);
    return raw::spiMoved(raw::spiMessage(dac.fd, frame, sizeof frame, kSpeedHz, 0), sizeof frame);
}
} // namespace

std::vector<Operation> ain8Aout2Operations()
{
    Operation construction{
        "construction",
        "board construction, AIN8-AOUT2: information record and calibration table",
        7 + 12 * kEntries,
        "the information read and the table's one-shots",
        {plain("C", constructionC, "raw"), plain("C++", constructionCpp, "raw_object"),
         plain("raw", constructionRaw), plain("raw_object", objectConstructionRaw),
         plain("pure_raw", constructionPureRaw)}};
    // /proc/cpuinfo opened and closed; /dev/mem opened, five blocks mapped, closed; the
    // blocks unmapped as the object goes.
    construction.objectExtraCalls = 2 + 1 + 5 + 1 + 5;
    construction.objectExtraWhy = "a board object made without a GPIO control reads the Pi's "
                                  "model and maps its five register blocks, then unmaps them";
    return {
        {"calibration_load",
         "calibration load, AIN8-AOUT2 (10 entries)",
         12 * kEntries,
         "per entry a one-shot write of its number and a one-shot read of its record",
         {on("C", calibrationLoadC, "raw"), plain("raw", calibrationLoadRaw)}},
        construction,
        {"ain8_aout2_read",
         "AIN8-AOUT2 AdcRead + GetValues (8 inputs)",
         1,
         "one 16-byte ADC frame",
         {on("C", readC, "raw"), on("C++", readCpp, "raw"), on("raw", readRaw),
          on("pure_raw", makeAdcSpidev, readPureRaw)}},
        {"ain8_aout2_write",
         "AIN8-AOUT2 SetValue (output A, volts)",
         1,
         "one 3-byte DAC frame",
         {on("C", writeC, "raw"), on("C++", writeCpp, "raw"), on("raw", writeRaw),
          on("pure_raw", makeDacSpidev, writePureRaw)}},
    };
}
} // namespace orvelbench
