// The LOOP-IN8 and LOOP-IN16 board objects against the simulated boards: loop currents
// in milliamps through the object, the readings it copies, its converters and interrupt
// routing. What they share with the other board classes runs in the suites of
// BoardClassSuites.hpp, joined at the end.
#include "Ad7193BoardClasses.hpp"
#include "BoardClassSuites.hpp"
#include "SimTest.hpp"

#include "OrvelBoardLoopIn16.hpp"
#include "OrvelBoardLoopIn8.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>

using namespace orveltest;

namespace
{
// Ties the LOOP-IN8 object to the typed suites joined at the end: one converter and eight inputs
// as template arguments, plus the names, table size and description those suites ask for.
struct LoopIn8Class : Ad7193InputClass<OrvelBoardLoopIn8, 1, 8>
{
    static constexpr const char* kType = "LOOP-IN8";
    static constexpr const char* kKindredType = "LOOP-IN16";
    static constexpr size_t kTableEntries = 16; // the driver reads the family's sixteen
    static std::string Description(int address, const std::string& extra)
    {
        return Json(kType, address, extra);
    }
};

struct LoopIn16Class : Ad7193InputClass<OrvelBoardLoopIn16, 2, 16>
{
    // Drives the first input with 12 mA, the middle of a 4 to 20 mA loop: (4 + 20) / 2. The
    // LOOP-IN8 class declares no such signal of its own.
    static constexpr const char* kFirstInputSignal = R"("inputs": [12.0])";
    static constexpr const char* kType = "LOOP-IN16";
    static constexpr const char* kKindredType = "LOOP-IN8";
    static std::string Description(int address, const std::string& extra)
    {
        return Json(kType, address, extra);
    }
};

// 4 to 20 mA, one step of 16/15 mA per input.
const char* const kCurrents = R"("inputs": [4.0, 5.0667, 6.1333, 7.2, 8.2667, 9.3333, 10.4,
    11.4667, 12.5333, 13.6, 14.6667, 15.7333, 16.8, 17.8667, 18.9333, 20.0])";

class BoardLoopIn16Test : public Ad7193BoardClassTest<LoopIn16Class>
{
};

TEST_F(BoardLoopIn16Test, LoopCurrentsReadInMilliamps)
{
    StartBoard(kCurrents);
    // The mask has one bit per input, so 0xFFFF takes in all sixteen. The wait ends once no raw
    // code is 0, which works because even the lowest current, 4 mA, gives a code other than 0.
    ConvertUntil(0xFFFF, [this] {
        const OrvelLoopIn816Readings_t* pReadings = mBoard->GetValuesPtr();
        return std::all_of(std::begin(pReadings->rawReading), std::end(pReadings->rawReading),
                           [](int32_t raw) { return raw != 0; });
    });
    double_t milliamps[16] = {};
    ASSERT_EQ(0, mBoard->GetValues(milliamps));
    for (int input = 0; input < 16; ++input)
    {
        // The expected current comes from the simulator, not from the literals in kCurrents.
        EXPECT_NEAR(Value("input." + std::to_string(input) + ".milliamps"), milliamps[input], 1e-5)
            << input;
    }
    EXPECT_EQ(milliamps[15], mBoard->GetValuesPtr()->engReading[15]);
}

// A read's milliamps are its codes scaled by the table as it stood at the read, whenever
// they are asked for; a readings record that the caller holds is scaled at every read.
TEST_F(BoardLoopIn16Test, ValuesAreThoseOfTheLastReadWhateverCameBetween)
{
    StartBoard(kCurrents);
    // Scales codes by the calibration table as it stands when the lambda is called, so the moment
    // of the call decides which table the expectation stands for.
    const auto scaled = [this](const int32_t* pRaw) {
        std::array<double_t, 16> milliamps{};
        for (uint8_t input = 0; input < 16; ++input)
        {
            float_t zero = 0;
            float_t span = 0;
            EXPECT_EQ(0, mBoard->GetCalibration(input, &zero, &span));
            // The results are compared for exact equality, so the order and the double precision
            // of this sum matter: the zero is added to the code first, then the span multiplies.
            milliamps[input] = (static_cast<double_t>(pRaw[input]) + zero) * span;
        }
        return milliamps;
    };
    const auto values = [this] {
        std::array<double_t, 16> milliamps{};
        EXPECT_EQ(0, mBoard->GetValues(milliamps.data()));
        return milliamps;
    };
    int32_t raw[16] = {};
    ConvertUntil(0xFFFF, [this, &raw] {
        EXPECT_EQ(0, mBoard->GetValues(raw));
        return std::all_of(std::begin(raw), std::end(raw), [](int32_t code) { return code != 0; });
    });
    // Must be worked out before SetCalibration below, because afterwards the lambda would pick up
    // the new zero.
    const std::array<double_t, 16> atRead = scaled(raw);
    float_t zero = 0;
    float_t span = 0;
    ASSERT_EQ(0, mBoard->GetCalibration(0, &zero, &span));
    // Moving the zero by 1000 codes shifts input 0 by 1000 times its span, so values rescaled with
    // the new table could not pass for the old ones.
    ASSERT_EQ(0, mBoard->SetCalibration(0, zero + 1000.0f, span));
    EXPECT_EQ(atRead, values()) << "the table of the read";

    // No output arrays are passed: the read is wanted for what it leaves in the object, which
    // GetValues then hands out.
    ASSERT_EQ(0, mBoard->AdcRead(nullptr, nullptr));
    ASSERT_EQ(0, mBoard->GetValues(raw));
    EXPECT_EQ(scaled(raw), values()) << "the next read goes by the new table";

    const OrvelLoopIn816Readings_t* pReadings = mBoard->GetValuesPtr();
    // The table changes once more while pReadings is held. No getter of values runs between the
    // read and the copy, so scaling that waited for a GetValues call would leave stale milliamps
    // here.
    ASSERT_EQ(0, mBoard->DefaultCalibration(0));
    ASSERT_EQ(0, mBoard->AdcRead(nullptr, nullptr));
    std::array<double_t, 16> held{};
    std::copy(std::begin(pReadings->engReading), std::end(pReadings->engReading), held.begin());
    EXPECT_EQ(scaled(pReadings->rawReading), held) << "the record held is scaled at the read";
}

TEST_F(BoardLoopIn16Test, InterruptRoutingOfBothConverters)
{
    Start(Scenario());
    auto board = LoopIn16Class::Make(kAddress);
    ASSERT_EQ(0, board->SetIrq(0x0001, 1, 0, 0x0200, 0, 1));
    // Each 16-bit mask is stored low byte first: 0x0001 as 01 00 and 0x0200 as 00 02. The four
    // single flags end up in the last two bytes, with bits 1 and 3 set.
    EXPECT_EQ((Bytes{0x01, 0x00, 0x00, 0x02, 0x00, 0x0A}), BoardBytes(1, kAddress, "irqs"));
    uint8_t ids[4] = {1, 2, 3, 4};
    ASSERT_EQ(0, board->SetCeDecode(0x01, 0, 0x02, 0, ids));
    // The third and fourth arguments make up this record: 0x02 as given, then 0 with bit 7 added,
    // which is 0x80, and the four ids.
    EXPECT_EQ((Bytes{0x02, 0x80, 1, 2, 3, 4}), BoardBytes(1, kAddress, "ce1"));
}

class BoardLoopIn8Test : public Ad7193BoardClassTest<LoopIn8Class>
{
};

TEST_F(BoardLoopIn8Test, ItHasOneConverterAndCopiesEightReadings)
{
    StartBoard(R"("inputs": [4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0, 11.4667])");
    // 0x80 is bit 7 alone, so the wait concerns the last input, the one whose value is checked
    // below.
    ConvertUntil(0x80, [this] { return mBoard->GetValuesPtr()->rawReading[7] != 0; });
    int32_t raw[16];
    double_t eng[16];
    // Both arrays are twice as long as the board needs and filled with a pattern. Elements 8 to 15
    // must keep it, which shows that GetValues stops after eight.
    std::memset(raw, 0xA5, sizeof raw);
    std::memset(eng, 0xA5, sizeof eng);
    int32_t rawMarked[16];
    double_t engMarked[16];
    std::memcpy(rawMarked, raw, sizeof raw);
    std::memcpy(engMarked, eng, sizeof eng);
    ASSERT_EQ(0, mBoard->GetValues(raw));
    ASSERT_EQ(0, mBoard->GetValues(eng));
    EXPECT_NEAR(11.4667, eng[7], 1e-5);
    EXPECT_EQ(0, std::memcmp(&raw[8], &rawMarked[8], 8 * sizeof(int32_t))) << "eight copied";
    EXPECT_EQ(0, std::memcmp(&eng[8], &engMarked[8], 8 * sizeof(double_t)));
    // The driver answers a read of a converter the board does not have with 5.
    EXPECT_EQ(EIO, mBoard->AdcRead(1, raw, eng));
    // Inputs count from 0, so 8 is the first number past the end.
    EXPECT_EQ(EINVAL, mBoard->GetValue(8, &eng[0]));
}
} // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(LoopIn8, BoardClassTest, LoopIn8Class);
INSTANTIATE_TYPED_TEST_SUITE_P(LoopIn8, CalibratedBoardClassTest, LoopIn8Class);
INSTANTIATE_TYPED_TEST_SUITE_P(LoopIn8, AnalogueBoardClassTest, LoopIn8Class);
INSTANTIATE_TYPED_TEST_SUITE_P(LoopIn16, BoardClassTest, LoopIn16Class);
INSTANTIATE_TYPED_TEST_SUITE_P(LoopIn16, CalibratedBoardClassTest, LoopIn16Class);
INSTANTIATE_TYPED_TEST_SUITE_P(LoopIn16, AnalogueBoardClassTest, LoopIn16Class);
// Joined for the LOOP-IN16 alone; the LOOP-IN8 has a single converter.
INSTANTIATE_TYPED_TEST_SUITE_P(LoopIn16, Ad7193WholeBoardReadTest, LoopIn16Class);
