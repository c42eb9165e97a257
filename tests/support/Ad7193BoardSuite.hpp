// The converter steps that the drivers of the boards with one or two AD7193 converters
// share (LO, and HI on the larger model): setting a converter up and counting the ones
// set up, the board calibration with its polls and deadlines, configuration, sampling
// modes, and converters the board does not use. A driver joins with
//   INSTANTIATE_TYPED_TEST_SUITE_P(Name, Ad7193BoardTest, NameDriver);
//
// Its description (see BoardDriverTest.hpp) adds, for the larger model that Board()
// describes:
//   static constexpr std::pair<int, int> kLo, kHi;  {bus, chip select} of each converter
//   static constexpr uint32_t kConfig;            the configuration it sets up
//   static constexpr int kUnusedAdcRead;          AdcRead of a converter not set up
//   static int_t Initialise(Ctrl*, OrvelSpiCtrl_t*, int adcId);
//   static int_t CalibrateBoard(Ctrl*);
//   static int_t SetConfiguration(Ctrl*, int adcId, gain, filter, average, chop, notch, sinc3);
//   static int_t SetConfigurationBoard(Ctrl*, gain, filter, average, chop, notch, sinc3);
//   static int_t SetSamplingMode(Ctrl*, int adcId, OrvelAdcStartAction_t);
//   static int_t SetSamplingModeBoard(Ctrl*, OrvelAdcStartAction_t);
//   static int_t IsReady(const Ctrl*, int adcId, uint8_t*);
//   static int_t AdcRead(Ctrl*, int adcId);
#pragma once

#include "BoardDriverTest.hpp"

#include "OrvelAd7193.h"
#include "OrvelAnalogueIo.h"
#include "OrvelSpi.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <string>
#include <utility>

namespace orveltest
{
template <typename Driver> class Ad7193BoardTest : public BoardDriverTest<Driver>
{
  protected:
    static constexpr uint32_t kMode = 0x180060; // status appended, FS 96, continuous
    static constexpr int kLo = 0;
    static constexpr int kHi = 1;

    // On the simulated clock: the converters' time moves only by the driver's sleeps, so
    // that its polls and deadlines are counted exactly.
    void SetUp() override
    {
        BoardDriverTest<Driver>::SetUp();
        ASSERT_EQ(0, OrvelSimClockSimulate(1000, 0));
        for (int adc : {kLo, kHi})
        {
            const auto [bus, chipSelect] = adc == kLo ? Driver::kLo : Driver::kHi;
            ASSERT_EQ(0,
                      OrvelSpiConstruct(&mSpi[adc], static_cast<OrvelSpiBus_t>(bus), 0, nullptr));
            ASSERT_EQ(0, OrvelSpiOpen(&mSpi[adc], static_cast<uint_t>(chipSelect), 1000000, 0));
        }
        OrvelSimLogClear();
    }

    void TearDown() override
    {
        OrvelSpiDestroy(&mSpi[kHi]);
        OrvelSpiDestroy(&mSpi[kLo]);
        BoardDriverTest<Driver>::TearDown();
    }

    static std::string Node(int adc)
    {
        const auto [bus, chipSelect] = adc == kLo ? Driver::kLo : Driver::kHi;
        return "/dev/spidev" + std::to_string(bus) + "." + std::to_string(chipSelect);
    }

    static std::vector<Bytes> Frames(int adc)
    {
        std::vector<Bytes> frames;
        for (const Logged& t : BoardDriverTest<Driver>::Transfers(Node(adc)))
        {
            frames.push_back(t.out);
        }
        return frames;
    }

    // The frame of a 24-bit register write.
    static Bytes Write24(uint8_t command, uint32_t value)
    {
        return Bytes{command, static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
                     static_cast<uint8_t>(value)};
    }

    static double Chip(int adc, const char* name)
    {
        return BoardDriverTest<Driver>::Value(std::string(adc == kLo ? "adc.lo." : "adc.hi.") +
                                              name);
    }

    // The program's monotonic time in milliseconds.
    static double NowMs()
    {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
    }

    // The frames a converter saw during a calibration: a start, then `polls` status reads
    // of which all but the last found it busy, for each phase (zero scale, full scale).
    void ExpectCalibration(int adc, uint32_t filter, size_t zeroPolls, size_t fullPolls)
    {
        SCOPED_TRACE(adc);
        const std::vector<Logged> transfers = BoardDriverTest<Driver>::Transfers(Node(adc));
        ASSERT_EQ(2 + zeroPolls + fullPolls, transfers.size());
        size_t at = 0;
        for (const auto& [select, polls] :
             {std::pair{0x980000u, zeroPolls}, {0xB80000u, fullPolls}})
        {
            EXPECT_EQ(Write24(0x08, select | filter), transfers[at++].out);
            for (size_t poll = 1; poll <= polls; ++poll, ++at)
            {
                EXPECT_EQ((Bytes{0x40, 0x00}), transfers[at].out);
                EXPECT_EQ(poll < polls ? 0x80 : 0x00, transfers[at].in.at(1) & 0x80) << poll;
            }
        }
    }

    void InitialiseBoth()
    {
        ASSERT_EQ(0, Driver::Initialise(&this->mCtrl, &mSpi[kLo], kLo));
        ASSERT_EQ(0, Driver::Initialise(&this->mCtrl, &mSpi[kHi], kHi));
    }

    // Both converters at gain 1 and filter word `filter`, the log cleared.
    void Configure(uint16_t filter)
    {
        ASSERT_EQ(0, Driver::SetConfigurationBoard(&this->mCtrl, 1, filter, 0, 0, 0, 0));
        OrvelSimLogClear();
    }

    static void FailTransfer(int adc, int skip, long error = ETIMEDOUT)
    {
        BoardDriverTest<Driver>::Fault(Node(adc).c_str(), ORVELSIM_OP_TRANSFER,
                                       ORVELSIM_FAULT_ERRNO, error, 1, -1, -1, 0, skip);
    }

    OrvelSpiCtrl_t mSpi[2]{};
};

TYPED_TEST_SUITE_P(Ad7193BoardTest);

TYPED_TEST_P(Ad7193BoardTest, InitialiseResetsAConverterAndCountsTheOnesSetUp)
{
    struct Case
    {
        const char* what;
        std::vector<int> converters;
        int numAdc;
    };
    // Setting LO up again (as the object layer does after a close) keeps a one-converter
    // board at one converter.
    const Case cases[] = {
        {"LO", {0}, 1}, {"LO twice", {0, 0}, 1}, {"LO, HI", {0, 1}, 2}, {"HI, LO", {1, 0}, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(0, TypeParam::Construct(&this->mCtrl, this->kChannel, this->kBoard));
        OrvelSimLogClear();
        for (int adc : c.converters)
        {
            ASSERT_EQ(0, TypeParam::Initialise(&this->mCtrl, &this->mSpi[adc], adc));
            const OrvelAd7193Ctrl_t& converter = this->mCtrl.control[adc];
            EXPECT_EQ(&this->mSpi[adc], converter.pSpi);
            EXPECT_EQ(TypeParam::kConfig, converter.configValue);
            EXPECT_EQ(this->kMode, converter.modeValue);
            EXPECT_EQ(0x30, converter.gpoconValue);
        }
        EXPECT_EQ(c.numAdc, this->mCtrl.numAdc);
        for (int adc : {this->kLo, this->kHi})
        {
            const size_t resets = std::count(c.converters.begin(), c.converters.end(), adc);
            EXPECT_EQ(std::vector<Bytes>(resets, Bytes(6, 0xFF)), this->Frames(adc)) << adc;
        }
        EXPECT_TRUE(this->Transfers(this->kI2c).empty());
    }
    OrvelSimLogClear();
    EXPECT_EQ(EINVAL, TypeParam::Initialise(&this->mCtrl, &this->mSpi[0], 2));
    EXPECT_EQ(0u, OrvelSimLogCount());
    this->FailTransfer(this->kLo, 0);
    EXPECT_EQ(ETIMEDOUT, TypeParam::Initialise(&this->mCtrl, &this->mSpi[0], 0));
}

// With a fast filter each calibration is done at the first poll, 10 ms after its start:
// zero scale started on LO and HI, each polled once, then full scale likewise.
TYPED_TEST_P(Ad7193BoardTest, CalibrationRunsZeroThenFullScaleOnEveryConverter)
{
    this->InitialiseBoth();
    this->Configure(1);
    ASSERT_EQ(0, TypeParam::CalibrateBoard(&this->mCtrl));
    std::vector<Logged> transfers;
    for (const Logged& t : this->Log("", ORVELSIM_OP_TRANSFER))
    {
        transfers.push_back(t);
    }
    const std::string lo = this->Node(this->kLo);
    const std::string hi = this->Node(this->kHi);
    const std::pair<std::string, Bytes> expected[] = {
        {lo, this->Write24(0x08, 0x980001)},
        {hi, this->Write24(0x08, 0x980001)},
        {lo, {0x40, 0x00}},
        {hi, {0x40, 0x00}},
        {lo, this->Write24(0x08, 0xB80001)},
        {hi, this->Write24(0x08, 0xB80001)},
        {lo, {0x40, 0x00}},
        {hi, {0x40, 0x00}},
    };
    ASSERT_EQ(std::size(expected), transfers.size());
    for (size_t i = 0; i < transfers.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].first, transfers[i].device);
        EXPECT_EQ(expected[i].second, transfers[i].out);
        EXPECT_EQ(0u, transfers[i].mode) << "the boards drive the converters in SPI mode 0";
    }
    for (int adc : {this->kLo, this->kHi})
    {
        EXPECT_EQ(0x580001, this->Chip(adc, "mode")) << "idle after its calibrations";
        EXPECT_EQ(0xB80001u, this->mCtrl.control[adc].modeValue);
    }

    // A board with one converter calibrates only LO.
    ASSERT_EQ(0, TypeParam::Construct(&this->mCtrl, this->kChannel, this->kBoard));
    ASSERT_EQ(0, TypeParam::Initialise(&this->mCtrl, &this->mSpi[this->kLo], this->kLo));
    this->Configure(1);
    ASSERT_EQ(0, TypeParam::CalibrateBoard(&this->mCtrl));
    EXPECT_EQ(4u, this->Frames(this->kLo).size());
    EXPECT_TRUE(this->Frames(this->kHi).empty());
}

// At the converters' own set-up (filter word 96, gain 128 from their reset) the zero-scale
// calibration takes 40 ms and the full-scale one 80 ms: the board polls both converters
// every 10 ms until both are done.
TYPED_TEST_P(Ad7193BoardTest, CalibrationPollsUntilEveryConverterIsDone)
{
    this->InitialiseBoth();
    OrvelSimLogClear();
    const double started = this->NowMs();
    ASSERT_EQ(0, TypeParam::CalibrateBoard(&this->mCtrl));
    EXPECT_EQ(120.0, this->NowMs() - started);
    for (int adc : {this->kLo, this->kHi})
    {
        this->ExpectCalibration(adc, 0x60, 4, 8);
    }
}

TYPED_TEST_P(Ad7193BoardTest, AFailureEndsTheCalibrationWithItsError)
{
    struct Case
    {
        const char* what;
        int adc;
        int skip; // transfers of that converter that pass first
        size_t loFrames;
        size_t hiFrames;
    };
    const Case cases[] = {
        {"zero-scale start on HI", 1, 0, 1, 1},
        {"a poll of LO during zero scale", 0, 1, 2, 1},
        {"full-scale start on LO", 0, 2, 3, 2},
        {"a poll of HI during full scale", 1, 3, 4, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(0, TypeParam::Construct(&this->mCtrl, this->kChannel, this->kBoard));
        this->InitialiseBoth();
        this->Configure(1);
        this->FailTransfer(c.adc, c.skip, EREMOTEIO);
        EXPECT_EQ(EREMOTEIO, TypeParam::CalibrateBoard(&this->mCtrl));
        EXPECT_EQ(c.loFrames, this->Frames(this->kLo).size()) << "nothing after the failure";
        EXPECT_EQ(c.hiFrames, this->Frames(this->kHi).size());
        OrvelSimFaultClear();
    }
}

// A converter still calibrating after 100 ms ends the calibration with 62; the clock
// failing ends it with its error.
TYPED_TEST_P(Ad7193BoardTest, DeadlinesAreOnTheMonotonicClock)
{
    // Filter word 1023: the zero-scale calibration takes 426 ms. The deadline is 100 ms after
    // the start; the poll at 100 ms is not past it, the one at 110 ms is.
    this->InitialiseBoth();
    this->Configure(1023);
    const double started = this->NowMs();
    EXPECT_EQ(ETIME, TypeParam::CalibrateBoard(&this->mCtrl));
    EXPECT_EQ(110.0, this->NowMs() - started);
    for (int adc : {this->kLo, this->kHi})
    {
        const std::vector<Bytes> frames = this->Frames(adc);
        ASSERT_EQ(12u, frames.size()) << "the start and eleven polls, no full-scale start";
        EXPECT_EQ(this->Write24(0x08, 0x9803FF), frames[0]);
        EXPECT_EQ(std::vector<Bytes>(11, Bytes{0x40, 0x00}),
                  std::vector<Bytes>(frames.begin() + 1, frames.end()));
    }

    struct Case
    {
        const char* what;
        int skip; // clock reads that pass first
        size_t polls;
    };
    const Case cases[] = {{"the deadline cannot be set", 0, 0},
                          {"the deadline cannot be checked", 1, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        OrvelSimLogClear();
        this->Fault("clock", ORVELSIM_OP_CLOCK, ORVELSIM_FAULT_ERRNO, EINVAL, 1, -1, -1, 0, c.skip);
        EXPECT_EQ(EINVAL, TypeParam::CalibrateBoard(&this->mCtrl));
        EXPECT_EQ(1 + c.polls, this->Frames(this->kLo).size());
        OrvelSimFaultClear();
    }
}

TYPED_TEST_P(Ad7193BoardTest, ConfigurationSendsItsSixSettingsInOrder)
{
    this->InitialiseBoth();
    OrvelSimLogClear();
    const uint32_t config = TypeParam::kConfig | 3; // gain 8
    const std::vector<Bytes> settings = {
        this->Write24(0x10, config),   this->Write24(0x08, 0x1801FF),
        this->Write24(0x08, 0x1B01FF), this->Write24(0x10, config | 0x800000),
        this->Write24(0x08, 0x1B05FF), this->Write24(0x08, 0x1B85FF)};
    ASSERT_EQ(0, TypeParam::SetConfigurationBoard(&this->mCtrl, 8, 0xFDFF, 16, 1, 1, 1));
    EXPECT_EQ(settings, this->Frames(this->kLo));
    EXPECT_EQ(settings, this->Frames(this->kHi));

    ASSERT_EQ(0, TypeParam::Construct(&this->mCtrl, this->kChannel, this->kBoard));
    this->InitialiseBoth();
    OrvelSimLogClear();
    ASSERT_EQ(0, TypeParam::SetConfiguration(&this->mCtrl, this->kHi, 8, 0x1FF, 16, 1, 1, 1));
    EXPECT_TRUE(this->Frames(this->kLo).empty());
    EXPECT_EQ(settings, this->Frames(this->kHi));
    EXPECT_EQ(EINVAL, TypeParam::SetConfiguration(&this->mCtrl, 2, 8, 0x1FF, 16, 1, 1, 1));

    // The averaging write on LO fails: the sequence stops there, HI is not touched.
    OrvelSimLogClear();
    this->FailTransfer(this->kLo, 2);
    EXPECT_EQ(ETIMEDOUT, TypeParam::SetConfigurationBoard(&this->mCtrl, 1, 96, 0, 0, 0, 0));
    EXPECT_EQ(3u, this->Frames(this->kLo).size());
    EXPECT_TRUE(this->Frames(this->kHi).empty());
}

TYPED_TEST_P(Ad7193BoardTest, SamplingModesOfOneOrEveryConverter)
{
    this->InitialiseBoth();
    OrvelSimLogClear();
    const std::pair<OrvelAdcStartAction_t, uint32_t> actions[] = {
        {OVAD_ADC_START, 0x380060}, {OVAD_ADC_STOP, 0x580060}, {OVAD_ADC_CONTINUOUS, 0x180060}};
    for (const auto& [action, mode] : actions)
    {
        SCOPED_TRACE(mode);
        OrvelSimLogClear();
        ASSERT_EQ(0, TypeParam::SetSamplingModeBoard(&this->mCtrl, action));
        EXPECT_EQ(std::vector<Bytes>{this->Write24(0x08, mode)}, this->Frames(this->kLo));
        EXPECT_EQ(std::vector<Bytes>{this->Write24(0x08, mode)}, this->Frames(this->kHi));
        OrvelSimLogClear();
        ASSERT_EQ(0, TypeParam::SetSamplingMode(&this->mCtrl, this->kHi, action));
        EXPECT_TRUE(this->Frames(this->kLo).empty());
        EXPECT_EQ(1u, this->Frames(this->kHi).size());
    }
    OrvelSimLogClear();
    EXPECT_EQ(EINVAL, TypeParam::SetSamplingModeBoard(&this->mCtrl, OVAD_ADC_START_GPIO));
    EXPECT_EQ(EINVAL, TypeParam::SetSamplingMode(&this->mCtrl, this->kLo, OVAD_ADC_START_GPIO));
    EXPECT_EQ(EINVAL, TypeParam::SetSamplingMode(&this->mCtrl, 2, OVAD_ADC_START));
    EXPECT_EQ(0u, OrvelSimLogCount());
    this->FailTransfer(this->kLo, 0);
    EXPECT_EQ(ETIMEDOUT, TypeParam::SetSamplingModeBoard(&this->mCtrl, OVAD_ADC_STOP));
    EXPECT_TRUE(this->Frames(this->kHi).empty()) << "HI only after LO succeeded";
}

TYPED_TEST_P(Ad7193BoardTest, ConvertersTheBoardDoesNotUseAreRefused)
{
    ASSERT_EQ(0, TypeParam::Initialise(&this->mCtrl, &this->mSpi[this->kLo], this->kLo));
    OrvelSimLogClear();
    uint8_t ready = 7;
    EXPECT_EQ(EINVAL, TypeParam::IsReady(&this->mCtrl, this->kHi, &ready));
    EXPECT_EQ(EINVAL, TypeParam::IsReady(&this->mCtrl, 2, &ready));
    EXPECT_EQ(7, ready);
    EXPECT_EQ(TypeParam::kUnusedAdcRead, TypeParam::AdcRead(&this->mCtrl, this->kHi));
    EXPECT_EQ(TypeParam::kUnusedAdcRead, TypeParam::AdcRead(&this->mCtrl, 2));
    EXPECT_EQ(0u, OrvelSimLogCount());
    // LO converts; its result is ready once it has one.
    ASSERT_EQ(0, TypeParam::IsReady(&this->mCtrl, this->kLo, &ready));
    EXPECT_EQ(0, ready) << "after its reset the converter has no result yet";
    EXPECT_EQ((std::vector<Bytes>{{0x40, 0x00}}), this->Frames(this->kLo));
}

REGISTER_TYPED_TEST_SUITE_P(Ad7193BoardTest, InitialiseResetsAConverterAndCountsTheOnesSetUp,
                            CalibrationRunsZeroThenFullScaleOnEveryConverter,
                            CalibrationPollsUntilEveryConverterIsDone,
                            AFailureEndsTheCalibrationWithItsError, DeadlinesAreOnTheMonotonicClock,
                            ConfigurationSendsItsSixSettingsInOrder,
                            SamplingModesOfOneOrEveryConverter,
                            ConvertersTheBoardDoesNotUseAreRefused);
} // namespace orveltest
