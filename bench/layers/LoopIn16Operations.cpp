// The LOOP-IN16 board at 0x22 of the default stack: its LO converter (inputs 0..7) on
// /dev/spidev1.2 and its HI converter (8..15) on /dev/spidev1.3, both at 10 MHz, converting
// continuously with eight channels enabled each (filter word 1: a result every 833 µs, on
// the simulated clock). A read of the sixteen inputs takes eight results of each converter:
// each round sleeps one conversion, asks both converters whether a result waits and reads
// it; then the counts become milliamps with the board's calibration.
#include "Operation.hpp"
#include "RawCalls.hpp"
#include "SpiChannel.hpp"

#include "OrvelBoardLoopIn16.hpp"
#include "OrvelI2c.h"
#include "OrvelLoopIn816.h"
#include "OrvelSpi.h"

#include <ctime>

namespace orvelbench
{
namespace
{
constexpr uint8_t kAddress = 0x22;
constexpr uint8_t kLoChipSelect = 2;
constexpr uint8_t kHiChipSelect = 3;
constexpr uint32_t kSpeedHz = 10000000;
constexpr uint16_t kDelayUs = 1; // the object layer's default after each transfer
constexpr int kRounds = 8;       // channels enabled on each converter
constexpr int kInputs = 16;
constexpr long kConversionNs = 833334; // 4 x 1024 modulator clocks at 4.9152 MHz, rounded up

void sleepOneConversion()
{
    const timespec conversion{0, kConversionNs};
    nanosleep(&conversion, nullptr);
}

// time.sleep() of the conversion, as a Python program sleeps.
void pySleepOneConversion()
{
    raw::pySleep(kConversionNs);
}

struct LoopIn16Record
{
    OrvelLoopIn816Ctrl_t board{};
    SpiChannel lo{ORVEL_SPI_BUS_1, kLoChipSelect, kSpeedHz, kDelayUs};
    SpiChannel hi{ORVEL_SPI_BUS_1, kHiChipSelect, kSpeedHz, kDelayUs};

    LoopIn16Record()
    {
        OrvelLoopIn816Construct(&board, ORVEL_I2C_CHAN_1, kAddress);
        OrvelLoopIn816GetCalibrations(&board);
        OrvelLoopIn816Initialise(&board, lo.get(), OV_LOOP_IN_816_ADC_LO);
        OrvelLoopIn816Initialise(&board, hi.get(), OV_LOOP_IN_816_ADC_HI);
        OrvelLoopIn816CalibrateBoard(&board);
        OrvelLoopIn816SelectInputs(&board, 0xFFFF);
        OrvelLoopIn816SetConfigurationBoard(&board, 1, 1, 0, 0, 0, 0);
        OrvelLoopIn816SetSamplingModeBoard(&board, OVAD_ADC_CONTINUOUS);
        // The first results, so that each round of a read finds one more waiting.
        sleepOneConversion();
        sleepOneConversion();
        OrvelLoopIn816AdcRead(&board, OV_LOOP_IN_816_ADC_LO);
        OrvelLoopIn816AdcRead(&board, OV_LOOP_IN_816_ADC_HI);
    }
    ~LoopIn16Record() { OrvelLoopIn816Destroy(&board); }
    LoopIn16Record(const LoopIn16Record&) = delete;
    LoopIn16Record& operator=(const LoopIn16Record&) = delete;
};

struct LoopIn16Object
{
    OrvelBoardLoopIn16 board{1, kAddress, 1};
    int32_t codes[kInputs] = {};
    double milliamps[kInputs] = {};

    LoopIn16Object()
    {
        board.Initialise(kLoChipSelect, kHiChipSelect, kSpeedHz);
        board.SelectInputs(0xFFFF);
        board.SetConfiguration(1, 1, 0, 0, 0, 0);
        board.SetSamplingMode(OVAD_ADC_CONTINUOUS);
        sleepOneConversion();
        sleepOneConversion();
        board.AdcRead(nullptr, nullptr);
    }
};

int readC(LoopIn16Record& record)
{
    for (int round = 0; round < kRounds; ++round)
    {
        sleepOneConversion();
        for (OrvelLoopIn816Adc_t adc : {OV_LOOP_IN_816_ADC_LO, OV_LOOP_IN_816_ADC_HI})
        {
            uint8_t ready = 0;
            const int_t result = OrvelLoopIn816IsReady(&record.board, adc, &ready);
            if (result != 0 || ready != 1)
            {
                return result != 0 ? result : EAGAIN;
            }
        }
        for (OrvelLoopIn816Adc_t adc : {OV_LOOP_IN_816_ADC_LO, OV_LOOP_IN_816_ADC_HI})
        {
            if (const int_t result = OrvelLoopIn816AdcRead(&record.board, adc))
            {
                return result;
            }
        }
    }
    return OrvelLoopIn816AdcToEng(&record.board);
}

int readCpp(LoopIn16Object& object)
{
    for (int round = 0; round < kRounds; ++round)
    {
        sleepOneConversion();
        uint8_t ready = 0;
        const int_t result = object.board.IsAdcReady(&ready);
        if (result != 0 || ready != 1)
        {
            return result != 0 ? result : EAGAIN;
        }
        if (const int_t read = object.board.AdcRead(nullptr, nullptr))
        {
            return read;
        }
    }
    const int_t result = object.board.GetValues(object.codes);
    return result != 0 ? result : object.board.GetValues(object.milliamps);
}

// Per conversion both status registers and both results, after `sleep`.
template <void (*sleep)()> void rawRounds(int loFd, int hiFd, uint16_t delayUs)
{
    for (int round = 0; round < kRounds; ++round)
    {
        sleep();
        using raw::ad7193Frame;
        ad7193Frame(loFd, raw::kAd7193StatusCommand, 1, kSpeedHz, delayUs);
        ad7193Frame(hiFd, raw::kAd7193StatusCommand, 1, kSpeedHz, delayUs);
        ad7193Frame(loFd, raw::kAd7193DataCommand, 4, kSpeedHz, delayUs);
        ad7193Frame(hiFd, raw::kAd7193DataCommand, 4, kSpeedHz, delayUs);
    }
}

template <void (*sleep)()> int readRaw(LoopIn16Record& record)
{
    rawRounds<sleep>(record.lo.handle(), record.hi.handle(), kDelayUs);
    return 0;
}

// The floor of the Python job: its eight sleeps.
int floorRaw()
{
    for (int round = 0; round < kRounds; ++round)
    {
        pySleepOneConversion();
    }
    return 0;
}

// The pure-Python reader: py-spidev on both nodes.
struct PyLoopIn16
{
    raw::PySpidev lo{"/dev/spidev1.2", 0, kSpeedHz};
    raw::PySpidev hi{"/dev/spidev1.3", 0, kSpeedHz};
};

std::shared_ptr<PyLoopIn16> makePyLoopIn16()
{
    auto reader = std::make_shared<PyLoopIn16>();
    LoopIn16Record setUp; // the converters set up as for the others
    return reader;
}

int readPureRaw(PyLoopIn16& reader)
{
    rawRounds<pySleepOneConversion>(reader.lo.fd, reader.hi.fd, 0);
    return 0;
}
} // namespace

std::vector<Operation> loopIn16Operations()
{
    return {{"loop_in16_read",
             "LOOP-IN16 read of the 16 inputs in mA (8 conversions of each converter)",
             8 * 5,
             "per conversion a sleep, both status registers and both results",
             {on("C", readC, "raw"), on("C++", readCpp, "raw"),
              on("raw", readRaw<sleepOneConversion>), on("py_raw", readRaw<pySleepOneConversion>),
              on("pure_raw", makePyLoopIn16, readPureRaw), plain("floor_raw", floorRaw)}}};
}
} // namespace orvelbench
