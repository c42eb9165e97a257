// The PROBE8 board at 0x21 of the default stack: its LO converter (inputs 0..3) on
// /dev/spidev1.0 and its HI converter (4..7) on /dev/spidev1.1, both at 10 MHz, converting
// continuously with four channels enabled each (filter word 1: a result every 833 µs, on
// the simulated clock). A read of the eight inputs takes four results of each converter:
// each round sleeps one conversion, asks both converters whether a result waits and reads
// it; then the counts become millivolts and ohms, and those degrees with the cold
// junction's temperature read from the board.
#include "Operation.hpp"
#include "RawCalls.hpp"
#include "SpiChannel.hpp"

#include "OrvelBoardProbe8.hpp"
#include "OrvelI2c.h"
#include "OrvelProbe48.h"
#include "OrvelSpi.h"

#include <ctime>

namespace orvelbench
{
namespace
{
constexpr uint8_t kAddress = 0x21;
constexpr uint32_t kSpeedHz = 10000000;
constexpr uint16_t kDelayUs = 1; // the object layer's default after each transfer
constexpr int kRounds = 4;       // channels enabled on each converter
constexpr int kInputs = 8;
constexpr long kConversionNs = 833334; // 4 x 1024 modulator clocks at 4.9152 MHz, rounded up
constexpr uint8_t kColdJunctionAction = 32;

// What the default stack's board carries (the sensors of examples/probe8.py).
struct InputType
{
    OrvelAnlIpSensorType_t sensor;
    OrvelCvtTcType_t thermocouple;
};
constexpr InputType kInputTypes[kInputs] = {
    {OVANL_IPS_THERMOCOUPLE, OVCVT_TC_TYPE_K}, {OVANL_IPS_THERMOCOUPLE, OVCVT_TC_TYPE_J},
    {OVANL_IPS_RTD, OVCVT_TC_TYPE_NONE},       {OVANL_IPS_THERMOCOUPLE, OVCVT_TC_TYPE_T},
    {OVANL_IPS_THERMOCOUPLE, OVCVT_TC_TYPE_K}, {OVANL_IPS_RTD, OVCVT_TC_TYPE_NONE},
    {OVANL_IPS_THERMOCOUPLE, OVCVT_TC_TYPE_N}, {OVANL_IPS_RAW, OVCVT_TC_TYPE_NONE}};

void sleepOneConversion()
{
    const timespec conversion{0, kConversionNs};
    nanosleep(&conversion, nullptr);
}

struct Probe8Record
{
    OrvelProbe48Ctrl_t board{};
    SpiChannel lo{ORVEL_SPI_BUS_1, 0, kSpeedHz, kDelayUs};
    SpiChannel hi{ORVEL_SPI_BUS_1, 1, kSpeedHz, kDelayUs};

    Probe8Record()
    {
        OrvelProbe48Construct(&board, ORVEL_I2C_CHAN_1, kAddress);
        OrvelProbe48GetCalibrations(&board);
        OrvelProbe48Initialise(&board, lo.get(), OV_PROBE_48_ADC_LO);
        OrvelProbe48Initialise(&board, hi.get(), OV_PROBE_48_ADC_HI);
        OrvelProbe48CalibrateBoard(&board);
        for (uint8_t input = 0; input < kInputs; ++input)
        {
            const InputType& type = kInputTypes[input];
            OrvelProbe48SetInputType(&board, input, type.sensor, type.thermocouple,
                                     type.sensor == OVANL_IPS_THERMOCOUPLE ? 1 : 0);
        }
        OrvelProbe48SelectInputs(&board, 0xFF);
        OrvelProbe48SetConfigurationBoard(&board, 1, 1, 0, 0, 0, 0);
        OrvelProbe48SetSamplingModeBoard(&board, OVAD_ADC_CONTINUOUS);
        // The first results, so that each round of a read finds one more waiting.
        sleepOneConversion();
        sleepOneConversion();
        OrvelProbe48AdcRead(&board, OV_PROBE_48_ADC_LO);
        OrvelProbe48AdcRead(&board, OV_PROBE_48_ADC_HI);
    }
    ~Probe8Record() { OrvelProbe48Destroy(&board); }
    Probe8Record(const Probe8Record&) = delete;
    Probe8Record& operator=(const Probe8Record&) = delete;
};

struct Probe8Object
{
    OrvelBoardProbe8 board{1, kAddress, 1};
    double volts[kInputs] = {};
    double degrees[kInputs] = {};

    Probe8Object()
    {
        board.Initialise(0, 1, kSpeedHz);
        for (uint8_t input = 0; input < kInputs; ++input)
        {
            const InputType& type = kInputTypes[input];
            board.SetInputType(input, type.sensor, type.thermocouple,
                               type.sensor == OVANL_IPS_THERMOCOUPLE ? 1 : 0);
        }
        board.SelectInputs(0xFF);
        board.SetConfiguration(1, 1, 0, 0, 0, 0);
        board.SetSamplingMode(OVAD_ADC_CONTINUOUS);
        sleepOneConversion();
        sleepOneConversion();
        board.AdcRead(nullptr, nullptr);
    }
};

int readC(Probe8Record& record)
{
    for (int round = 0; round < kRounds; ++round)
    {
        sleepOneConversion();
        for (OrvelProbe48Adc_t adc : {OV_PROBE_48_ADC_LO, OV_PROBE_48_ADC_HI})
        {
            uint8_t ready = 0;
            const int_t result = OrvelProbe48IsReady(&record.board, adc, &ready);
            if (result != 0 || ready != 1)
            {
                return result != 0 ? result : EAGAIN;
            }
        }
        for (OrvelProbe48Adc_t adc : {OV_PROBE_48_ADC_LO, OV_PROBE_48_ADC_HI})
        {
            if (const int_t result = OrvelProbe48AdcRead(&record.board, adc))
            {
                return result;
            }
        }
    }
    int_t result = OrvelProbe48AdcToEng(&record.board);
    if (result == 0)
    {
        result = OrvelProbe48GetCjTemperature(&record.board, nullptr);
    }
    return result != 0 ? result : OrvelProbe48EngToDeg(&record.board);
}

int readCpp(Probe8Object& object)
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
    const int_t result = object.board.GetValues(object.volts);
    return result != 0 ? result : object.board.GetDegValues(object.degrees);
}

// Both status registers, then both results, as the library reads them; `sleep` waits for
// the conversion first.
void rawRound(const Probe8Record& record, void (*sleep)())
{
    sleep();
    using raw::ad7193Frame;
    ad7193Frame(record.lo.handle(), raw::kAd7193StatusCommand, 1, kSpeedHz, kDelayUs);
    ad7193Frame(record.hi.handle(), raw::kAd7193StatusCommand, 1, kSpeedHz, kDelayUs);
    ad7193Frame(record.lo.handle(), raw::kAd7193DataCommand, 4, kSpeedHz, kDelayUs);
    ad7193Frame(record.hi.handle(), raw::kAd7193DataCommand, 4, kSpeedHz, kDelayUs);
}

void rawColdJunction()
{
    uint8_t record[2];
    raw::i2cOneShot(kAddress, true, kColdJunctionAction, record, sizeof record);
}

// time.sleep() of the conversion, as a Python program sleeps.
void pySleepOneConversion()
{
    raw::pySleep(kConversionNs);
}

int readRaw(Probe8Record& record)
{
    for (int round = 0; round < kRounds; ++round)
    {
        rawRound(record, sleepOneConversion);
    }
    rawColdJunction();
    return 0;
}

// The object layer reads the cold junction with every AdcRead of a board with a
// compensated thermocouple, so that each conversion uses it as it is then; `sleep` is
// the C program's or the Python program's.
template <void (*sleep)()> int readObjectRaw(Probe8Record& record)
{
    for (int round = 0; round < kRounds; ++round)
    {
        rawRound(record, sleep);
        rawColdJunction();
    }
    return 0;
}

// The floor of the Python job: its four sleeps.
int floorRaw()
{
    for (int round = 0; round < kRounds; ++round)
    {
        pySleepOneConversion();
    }
    return 0;
}

// The pure-Python reader: py-spidev on both nodes, smbus2 kept open for the cold junction.
struct PyProbe8
{
    raw::PySpidev lo{"/dev/spidev1.0", 0, kSpeedHz};
    raw::PySpidev hi{"/dev/spidev1.1", 0, kSpeedHz};
    int bus = raw::smbus2Open();
    PyProbe8() { ioctl(bus, I2C_SLAVE, static_cast<unsigned long>(kAddress)); }
    ~PyProbe8() { close(bus); }
    PyProbe8(const PyProbe8&) = delete;
    PyProbe8& operator=(const PyProbe8&) = delete;
};

std::shared_ptr<PyProbe8> makePyProbe8()
{
    auto reader = std::make_shared<PyProbe8>();
    Probe8Record setUp; // the converters set up as for the others
    return reader;
}

int readPureRaw(PyProbe8& reader)
{
    for (int round = 0; round < kRounds; ++round)
    {
        pySleepOneConversion();
        using raw::ad7193Frame;
        ad7193Frame(reader.lo.fd, raw::kAd7193StatusCommand, 1, kSpeedHz, 0);
        ad7193Frame(reader.hi.fd, raw::kAd7193StatusCommand, 1, kSpeedHz, 0);
        ad7193Frame(reader.lo.fd, raw::kAd7193DataCommand, 4, kSpeedHz, 0);
        ad7193Frame(reader.hi.fd, raw::kAd7193DataCommand, 4, kSpeedHz, 0);
    }
    uint8_t coldJunction[2];
    return raw::smbusBlock(reader.bus, true, kColdJunctionAction, coldJunction,
                           sizeof coldJunction);
}
} // namespace

std::vector<Operation> probe8Operations()
{
    Operation read{"probe8_read",
                   "PROBE8 read of the 8 inputs in degC (4 conversions of each converter)",
                   4 * 5 + 6,
                   "per conversion a sleep, both status registers and both results; the cold "
                   "junction once",
                   {on("C", readC, "raw"), on("C++", readCpp, "raw_cpp"), on("raw", readRaw),
                    on("raw_cpp", readObjectRaw<sleepOneConversion>),
                    on("py_raw", readObjectRaw<pySleepOneConversion>),
                    on("pure_raw", makePyProbe8, readPureRaw), plain("floor_raw", floorRaw)}};
    // The object's degrees are those of its last AdcRead, against the cold junction as it
    // was then: a one-shot read of it at each of the other three.
    read.objectExtraCalls = 3 * 6;
    read.objectExtraWhy = "the cold junction read again at each AdcRead, so that the degrees "
                          "of every read go by the cold junction of then";
    return {read};
}
} // namespace orvelbench
