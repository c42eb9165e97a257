// The board classes on one or two AD7193 converters (PROBE4/8, LOOP-IN8/16) as the shared
// class suites of BoardClassSuites.hpp describe them, and what their own tests share: a
// board of the class on I2C adapter 1 with its converters on /dev/spidev1.0 (LO) and 1.1
// (HI), opened and read through the object.
#pragma once

#include "BoardClassSuites.hpp"
#include "SimTest.hpp"

#include "OrvelAnalogueIo.h"
#include "OrvelSpi.h"

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>

namespace orveltest
{
constexpr uint32_t kAd7193SpeedHz = 10000000;

// Every operation of the analogue interface that these classes leave at 38.
constexpr std::array<const char*, 25> kAd7193InputsLack = {
    "GetAdcConvstSource",    "GetAdcOsBits",         "GetExtPort",
    "GetInputRange(int)",    "GetInputRange(range)", "GetOutputRange(int)",
    "GetOutputRange(range)", "GetTimedAdc",          "IsAdcReady(adcId)",
    "IsAdcReady(pin)",       "SaveSettings",         "SetAdcConvstSource",
    "SetAdcOsBits",          "SetExtPort",           "SetInputRange(int)",
    "SetInputRange(range)",  "SetInputType",         "SetOutputRange(int)",
    "SetOutputRange(range)", "SetTimedAdc",          "SetValue(raw)",
    "SetValue(eng)",         "SetValues(raw)",       "SetValues(eng)",
    "SetSamplingMode"};

// The description of a class: its board type's name, the class, its converters and inputs.
template <typename BoardClass, int kConverters, uint8_t kInputCount> struct Ad7193InputClass
{
    using Board = BoardClass;
    static constexpr uint8_t kCalibrations = kInputCount;
    static constexpr uint8_t kInputs = kInputCount;
    static constexpr uint8_t kOutputs = 0;
    static constexpr auto kLacks = kAd7193InputsLack;
    static constexpr std::array<std::pair<int, int>, kConverters> kSpiChannels = [] {
        if constexpr (kConverters == 1)
        {
            return std::array<std::pair<int, int>, 1>{{{1, 0}}};
        }
        else
        {
            return std::array<std::pair<int, int>, 2>{{{1, 0}, {1, 1}}};
        }
    }();

    // The board at `address`, its converters wired as kSpiChannels says, `extra` added.
    static std::string Json(const char* type, int address, const std::string& extra)
    {
        const std::string chips =
            R"("chips": {"adc_lo": {"bus": 1, "cs": 0}, "adc_hi": {"bus": 1, "cs": 1}})";
        return boardJson(type, address, 1, chips + (extra.empty() ? "" : ", " + extra));
    }

    static std::unique_ptr<Board> Make(uint_t address)
    {
        return std::make_unique<Board>(1, address, 1, 1);
    }

    static int_t InitialiseOn(Board& board, uint8_t channel)
    {
        if constexpr (kConverters == 1)
        {
            return board.Initialise(channel, kAd7193SpeedHz);
        }
        else
        {
            return board.Initialise(channel, channel, kAd7193SpeedHz);
        }
    }

    static int_t Initialise(Board& board)
    {
        if constexpr (kConverters == 1)
        {
            return board.Initialise(0, kAd7193SpeedHz);
        }
        else
        {
            return board.Initialise(0, 1, kAd7193SpeedHz);
        }
    }

    static std::vector<BoardCall<Board>> NeedingTheBoard()
    {
        return {
            {"Initialise",
             [](Board& b) {
                 return Initialise(b);
             }},
            {"AdcRead",
             [](Board& b) {
                 return b.AdcRead(nullptr, nullptr);
             }},
            {"IsAdcReady",
             [](Board& b) {
                 uint8_t ready = 0;
                 return b.IsAdcReady(&ready);
             }},
            {"SelectInputs",
             [](Board& b) {
                 return b.SelectInputs(1);
             }},
            {"GetCalibrations",
             [](Board& b) {
                 return b.GetCalibrations();
             }},
        };
    }

    static std::vector<BoardCall<Board>> Readings()
    {
        return {
            {"GetValue(raw)",
             [](Board& b) {
                 int32_t raw = 0;
                 return b.GetValue(0, &raw);
             }},
            {"GetValue(eng)",
             [](Board& b) {
                 double_t value = 0;
                 return b.GetValue(kInputCount - 1, &value);
             }},
            {"GetValues(raw)",
             [](Board& b) {
                 int32_t raw[16] = {};
                 return b.GetValues(raw);
             }},
            {"GetValues(eng)",
             [](Board& b) {
                 double_t values[16] = {};
                 return b.GetValues(values);
             }},
        };
    }
};

// A fixture over a board of the class, built and initialised on the scenario's board.
template <typename Class> class Ad7193BoardClassTest : public BoardClassFixture<Class>
{
  protected:
    // The board described with `extra` on the simulated clock (the converters take the
    // time the program sleeps), its object built and initialised with filter word 1 on
    // every converter, the log cleared.
    void StartBoard(const std::string& extra = "")
    {
        this->Start(this->Scenario(extra));
        ASSERT_EQ(0, OrvelSimClockSimulate(1000, 0));
        mBoard = Class::Make(this->kAddress);
        ASSERT_EQ(0, mBoard->GetConstructResult());
        ASSERT_EQ(0, Class::Initialise(*mBoard));
        ASSERT_EQ(0, mBoard->SetConfiguration(1, 1, 0, 0, 0, 0));
        OrvelSimLogClear();
    }

    // Selects the inputs of `mask` and converts continuously, reading the board whenever
    // one of its converters is ready, until `done` holds.
    void ConvertUntil(uint32_t mask, const std::function<bool()>& done)
    {
        ASSERT_EQ(0, mBoard->SelectInputs(mask));
        ASSERT_EQ(0, mBoard->SetSamplingMode(OVAD_ADC_CONTINUOUS));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!done() && std::chrono::steady_clock::now() < until)
        {
            uint8_t ready = 0;
            ASSERT_EQ(0, mBoard->IsAdcReady(&ready));
            if (ready == 1)
            {
                ASSERT_EQ(0, mBoard->AdcRead(nullptr, nullptr));
            }
            usleep(100);
        }
        ASSERT_TRUE(done());
    }

    std::unique_ptr<typename Class::Board> mBoard;
};

// The whole-board read of a class with two converters, on a board whose first input
// carries the class's kFirstInputSignal (a description member).
template <typename Class> class Ad7193WholeBoardReadTest : public Ad7193BoardClassTest<Class>
{
};
TYPED_TEST_SUITE_P(Ad7193WholeBoardReadTest);

// The read takes LO's result, then HI's: when HI's read fails, LO's new code is scaled all
// the same, so that no code is stored beside the value of an older one.
TYPED_TEST_P(Ad7193WholeBoardReadTest, AFailedHiReadLeavesLosNewCodeScaled)
{
    this->StartBoard(TypeParam::kFirstInputSignal);
    auto& board = *this->mBoard;
    const uint8_t hiInput = TypeParam::kInputs / 2;
    ASSERT_EQ(0, board.SelectInputs(1u | (1u << hiInput)));
    ASSERT_EQ(0, board.SetSamplingMode(OVAD_ADC_CONTINUOUS));
    uint8_t ready = 0;
    for (int polls = 0; ready != 1 && polls < 100000; ++polls)
    {
        usleep(100);
        ASSERT_EQ(0, board.IsAdcReady(uint8_t{0}, &ready));
    }
    ASSERT_EQ(1, ready);
    this->Fault("/dev/spidev1.1", ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_ERRNO, EIO);
    EXPECT_EQ(EIO, board.AdcRead(nullptr, nullptr));

    int32_t raw = 0;
    double_t engineered = 0;
    ASSERT_EQ(0, board.GetValue(0, &raw));
    ASSERT_EQ(0, board.GetValue(0, &engineered));
    EXPECT_NE(0, raw) << "LO's result was taken";
    OrvelAnlCalib_t entry{0, 0.0f, 0.0f};
    ASSERT_EQ(0, board.GetCalibration(0, &entry.zero, &entry.span));
    EXPECT_EQ(OrvelAnlIoRaw32ToEng(static_cast<uint32_t>(raw), 0, &entry), engineered);
    int32_t hiRaw = -1;
    ASSERT_EQ(0, board.GetValue(hiInput, &hiRaw));
    EXPECT_EQ(0, hiRaw) << "nothing of HI's";
}

REGISTER_TYPED_TEST_SUITE_P(Ad7193WholeBoardReadTest, AFailedHiReadLeavesLosNewCodeScaled);
} // namespace orveltest
