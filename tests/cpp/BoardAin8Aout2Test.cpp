// The AIN8-AOUT2 board object against the simulated board: its construction, the two
// SPI channels, conversions and outputs on the wire, the settings held by the board's
// management microcontroller and the GPIO ready line. What it shares with the other board
// classes (type check, calibration table, defaulted operations, refused numbers,
// descriptor balance) runs in the suites of BoardClassSuites.hpp, joined at the end.
#include "BoardClassSuites.hpp"
#include "PiKinds.hpp"
#include "RawDevices.hpp"
#include "SimTest.hpp"

#include "OrvelBoardAin8Aout2.hpp"
#include "OrvelGpio.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <linux/spi/spidev.h>
#include <memory>
#include <string>
#include <utility>

using namespace orveltest;

namespace
{
// Runs the AIN8-AOUT2 board object against a simulated Pi and checks three things: the result
// codes, the traffic in the simulator's log and the values held by the simulated board. A test
// starts a scenario, makes a board, usually calls Initialise to open the converters, clears the
// log and then checks what one operation sent. Input readings follow a fixed path: a conversion is
// started, AdcRead fetches one SPI frame, and the getters serve the stored result. Ain8Aout2Class
// describes the same board to the shared typed suites, while the fixture supplies the helpers for
// the tests written out here. The simulator and its log are shared state, so the place of each log
// clear decides what a later count covers.
constexpr int kAddress = 0x20;
constexpr uint32_t kSpeedHz = 10000000;
const char* const kAdcNode = "/dev/spidev0.0";
const char* const kDacNode = "/dev/spidev0.1";

// Entry 2 on the board carries a user calibration; the others are the defaults.
const std::string kBoard =
    ain8Aout2Json(kAddress, R"("calibrations": [{"number": 2, "zero": 16.0, "span": 0.0002}])");

// The ADC frame of the eight inputs on the ±5 V range, and their codes.
const Bytes kFrame{0x8C, 0xCD, 0xC0, 0x00, 0xE6, 0x66, 0x00, 0x00,
                   0x0C, 0xCD, 0x20, 0x00, 0x54, 0x7B, 0x7D, 0x71};
// Each code is two bytes of kFrame, high byte first, read as a signed 16-bit number: 0x8CCD is
// 36045, and 36045 - 65536 = -29491. The two tables must be changed together.
constexpr int32_t kCodes[8] = {-29491, -16384, -6554, 0, 3277, 8192, 21627, 32113};

// Volts of input n from its code: the default entry, or entry 2's user calibration.
double Volts(int n)
{
    // Input 2 has the user calibration from kBoard: (-6554 + 16) * 0.0002 is about -1.3076 V. The
    // constants are written as floats and then widened because the calibration entry is held in
    // float and 0.0002 has no exact binary form; a plain double constant would give a slightly
    // different product.
    if (n == 2)
    {
        return (kCodes[n] + double{16.0f}) * double{0.0002f};
    }
    // The default span is 10 V over 65536 counts, so code -16384 gives -2.5 V. This quotient is
    // exact in binary, so float and double agree and no widening is needed here.
    return kCodes[n] * (10.0 / 65536.0);
}

// The class as the board-class suites drive it.
struct Ain8Aout2Class
{
    using Board = OrvelBoardAin8Aout2;
    static constexpr const char* kType = "AIN8-AOUT2";
    // These pairs name the same two channels as kAdcNode and kDacNode, with the ADC first, in the
    // order in which Initialise takes them.
    static constexpr std::array<std::pair<int, int>, 2> kSpiChannels = {{{0, 0}, {0, 1}}};
    // Entries 0 to 7 belong to the inputs and entries 8 and 9 to outputs A and B, so this has to
    // stay the sum of kInputs and kOutputs.
    static constexpr uint8_t kCalibrations = 10;
    static constexpr uint8_t kInputs = 8;
    static constexpr uint8_t kOutputs = 2;
    static constexpr std::array<const char*, 6> kLacks = {
        "AdcRead(adcId)", "Initialise(channel)", "IsAdcReady(adcId)",
        "SetInputType",   "GetTimedAdc",         "SetTimedAdc"};

    static std::string Description(int address, const std::string& extra)
    {
        return ain8Aout2Json(address, extra);
    }
    // The null last argument means that no GPIO control is lent to the board, which then maps the
    // GPIO registers itself.
    static std::unique_ptr<Board> Make(uint_t address)
    {
        return std::make_unique<Board>(1, address, 0, 1, nullptr);
    }
    static int_t Initialise(Board& board) { return board.Initialise(0, 1, kSpeedHz); }
    static int_t InitialiseOn(Board& board, uint8_t channel)
    {
        // This board takes two channel numbers where the suites pass one, so both converters get
        // the same number.
        return board.Initialise(channel, channel, kSpeedHz);
    }
    // Calls paired with the name to report them by. Each lambda returns the driver's result code
    // unchanged. The arguments are ones the tests below see succeed on a working board, null
    // AdcRead buffers included, so an error points to the board and not to the argument.
    static std::vector<BoardCall<Board>> NeedingTheBoard()
    {
        return {
            {"SetInputRange",
             [](Board& b) {
                 return b.SetInputRange(OVBC_RNG_10V);
             }},
            {"Initialise",
             [](Board& b) {
                 return b.Initialise(0, 1, kSpeedHz);
             }},
            {"AdcRead",
             [](Board& b) {
                 return b.AdcRead(nullptr, nullptr);
             }},
            {"SetValue",
             [](Board& b) {
                 return b.SetValue(0, 1.0);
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
                 double_t volts = 0;
                 return b.GetValue(7, &volts);
             }},
            {"GetValues(raw)",
             [](Board& b) {
                 int32_t raw[8] = {};
                 return b.GetValues(raw);
             }},
            {"GetValues(eng)",
             [](Board& b) {
                 double_t volts[8] = {};
                 return b.GetValues(volts);
             }},
            {"IsAdcReady(pin)",
             [](Board& b) {
                 // Ready starts at 1 so that the call has to clear it. If it stays set, the lambda
                 // returns -1, which cannot be confused with the positive errno values that the
                 // driver returns.
                 uint8_t ready = 1;
                 const int_t result = b.IsAdcReady(&ready, ORVEL_GPIO_PIN_4);
                 return ready == 0 ? result : -1;
             }},
        };
    }
};

// Fixture for the tests written out below. SetUp starts a Pi 4 with the one board described by
// kBoard; a test that needs a fresh board or another Pi calls Start again itself. The helpers are
// static and keep no state: they read the simulator's log, so they report whatever was logged
// since it was last cleared.
class BoardAin8Aout2Test : public BoardClassFixture<Ain8Aout2Class>
{
  protected:
    void SetUp() override { Start(pi4Scenario(kBoard)); }

    // The defaults give a board on SPI bus 0 with a GPIO mapping of its own. A caller that passes
    // pGpio keeps ownership and must let it outlive the board.
    static std::unique_ptr<OrvelBoardAin8Aout2> Make(OrvelGpioCtrl_t* pGpio = nullptr,
                                                     uint_t address = kAddress, uint8_t busId = 0)
    {
        return std::make_unique<OrvelBoardAin8Aout2>(1, address, busId, 1, pGpio);
    }

    // The board writes as (action, data) pairs, in order.
    static std::vector<std::pair<int, Bytes>> Writes()
    {
        std::vector<std::pair<int, Bytes>> writes;
        for (const Logged& entry : Transfers("/dev/i2c-1"))
        {
            // Reads are dropped, so a setting that is refused before it reaches the bus leaves
            // this list empty.
            if (!entry.read)
            {
                writes.emplace_back(entry.reg, entry.out);
            }
        }
        return writes;
    }

    static std::vector<Bytes> Frames(const char* node)
    {
        std::vector<Bytes> frames;
        for (const Logged& entry : Transfers(node))
        {
            frames.push_back(entry.out);
        }
        return frames;
    }

    // Starts a conversion of the eight inputs.
    static void Convert(OrvelBoardAin8Aout2& board)
    {
        // ASSERT_EQ needs a function returning void, and on failure it leaves this helper only:
        // the calling test runs on with the previous conversion still in place.
        ASSERT_EQ(0, board.SetSamplingMode(OVAD_ADC_START, ORVEL_GPIO_PIN_NONE));
    }
};

TEST_F(BoardAin8Aout2Test, ConstructionChecksTheBoardAndReadsItsTenCalibrations)
{
    auto board = Make();
    EXPECT_EQ(0, board->GetConstructResult());
    EXPECT_EQ(OVBC_TYP_NONE, board->GetType());

    std::vector<Logged> i2c = Transfers("/dev/i2c-1");
    ASSERT_FALSE(i2c.empty());
    EXPECT_EQ(16, i2c[0].reg) << "the information record first";
    EXPECT_TRUE(i2c[0].read);
    // Action 22 selects a calibration entry. Ten select writes, numbered 0 to 9 in order, and ten
    // table reads show that the constructor fetches each entry once.
    std::vector<Logged> selects = ActionTransfers(22, false);
    ASSERT_EQ(10u, selects.size());
    for (uint8_t n = 0; n < 10; ++n)
    {
        EXPECT_EQ((Bytes{n}), selects[n].out);
    }
    EXPECT_EQ(10u, TableReads());
    // The left side counts transfers on all devices and the right side those on I2C. Equal counts
    // leave no room for a transfer on an SPI node.
    EXPECT_TRUE(Log("", ORVELSIM_OP_TRANSFER).size() == i2c.size()) << "no SPI traffic";
    EXPECT_TRUE(Log(kAdcNode, ORVELSIM_OP_OPEN).empty());
    EXPECT_TRUE(Log(kDacNode, ORVELSIM_OP_OPEN).empty());
    EXPECT_EQ(5u, Log("/dev/mem", ORVELSIM_OP_MMAP).size()) << "a GPIO mapping of its own";

    OrvelSimLogClear();
    // No entry holds -1, so a getter that returned 0 without filling its outputs would be noticed.
    float_t zero = -1;
    float_t span = -1;
    ASSERT_EQ(0, board->GetCalibration(2, &zero, &span));
    EXPECT_EQ(16.0f, zero);
    EXPECT_EQ(0.0002f, span);
    ASSERT_EQ(0, board->GetCalibration(9, &zero, &span));
    EXPECT_EQ(0.0f, zero);
    // Entry 9 is output B. An output's span is in codes per volt: 65535 codes over 5 V is 13107.
    // An input's span runs the other way, in volts per code.
    EXPECT_EQ(13107.0f, span);
    ASSERT_EQ(0, board->GetCalibration(0, &zero, &span));
    EXPECT_EQ(10.0f / 65536.0f, span);
    EXPECT_EQ(0u, OrvelSimLogCount()) << "the table read by the constructor is used";
}

TEST_F(BoardAin8Aout2Test, InitialiseOpensTheAdcAndDacChannelsInMode0)
{
    auto board = Make();
    OrvelSimLogClear();
    ASSERT_EQ(0, board->Initialise(0, 1, kSpeedHz));
    std::vector<Logged> opens = Log("", ORVELSIM_OP_OPEN);
    ASSERT_EQ(2u, opens.size());
    EXPECT_EQ(kAdcNode, opens[0].device);
    EXPECT_EQ(kDacNode, opens[1].device);
    for (const char* node : {kAdcNode, kDacNode})
    {
        SCOPED_TRACE(node);
        // The equality is on the whole flag word, so an extra open flag would fail here as well as
        // a missing one.
        EXPECT_EQ(uint64_t{O_RDWR}, Log(node, ORVELSIM_OP_OPEN)[0].argument);
        std::vector<Logged> requests = Log(node, ORVELSIM_OP_IOCTL);
        // The three settings are checked in the order they are sent: mode 0, 8 bits per word, then
        // the clock speed. A reordered or additional ioctl on either node fails the test.
        ASSERT_EQ(3u, requests.size());
        EXPECT_EQ(SPI_IOC_WR_MODE, requests[0].request);
        EXPECT_EQ(0u, requests[0].argument);
        EXPECT_EQ(SPI_IOC_WR_BITS_PER_WORD, requests[1].request);
        EXPECT_EQ(8u, requests[1].argument);
        EXPECT_EQ(SPI_IOC_WR_MAX_SPEED_HZ, requests[2].request);
        EXPECT_EQ(uint64_t{kSpeedHz}, requests[2].argument);
    }
}

TEST_F(BoardAin8Aout2Test, InitialiseOpensAndRegistersOnlyTheChannelsInUse)
{
    // The channel numbers given to Initialise, and which of the two converters should answer
    // afterwards.
    struct Case
    {
        uint8_t adc;
        uint8_t dac;
        bool adcWorks;
        bool dacWorks;
    };
    const Case cases[] = {
        {ORVEL_SPI_CHAN_NONE, ORVEL_SPI_CHAN_NONE, false, false},
        {ORVEL_SPI_CHAN_NONE, 1, false, true},
        {0, ORVEL_SPI_CHAN_NONE, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "ADC " << int(c.adc) << ", DAC " << int(c.dac));
        // A new scenario and a new board for each case, so that a channel opened in one row cannot
        // make the next row pass. The previous board was destroyed at the end of its iteration,
        // before this call.
        Start(pi4Scenario(kBoard));
        auto board = Make();
        OrvelSimLogClear();
        ASSERT_EQ(0, board->Initialise(c.adc, c.dac, kSpeedHz));
        EXPECT_EQ(c.adcWorks ? 1u : 0u, Log(kAdcNode, ORVELSIM_OP_OPEN).size());
        EXPECT_EQ(c.dacWorks ? 1u : 0u, Log(kDacNode, ORVELSIM_OP_OPEN).size());
        if (c.adc == ORVEL_SPI_CHAN_NONE && c.dac == ORVEL_SPI_CHAN_NONE)
        {
            continue; // nothing opened, nothing registered
        }
        // A channel left out is registered as none: the driver refuses it with 5.
        EXPECT_EQ(c.adcWorks ? 0 : EIO, board->AdcRead(nullptr, nullptr));
        // The explicit int32_t picks the overload that takes a raw DAC code and not the one that
        // takes volts. EIO is the 5 mentioned above.
        EXPECT_EQ(c.dacWorks ? 0 : EIO, board->SetValue(0, int32_t{0x1234}));
        // The transfer counts show that a refused call stops before the bus: the unused node sees
        // no frame at all, while the one in use sees exactly one.
        EXPECT_EQ(c.adcWorks ? 1u : 0u, Transfers(kAdcNode).size());
        EXPECT_EQ(c.dacWorks ? 1u : 0u, Transfers(kDacNode).size());
    }
}

TEST_F(BoardAin8Aout2Test, AFailedOpenIsReturnedAndTheOtherChannelLeftAsItIs)
{
    auto board = Make();
    // The fault hits one open only. The second Initialise below gets past the ADC and fails at the
    // DAC, which it could not do if this fault were still set.
    Fault(kAdcNode, ORVELSIM_OP_OPEN, ORVELSIM_FAULT_ERRNO, EACCES);
    EXPECT_EQ(EACCES, board->Initialise(0, 1, kSpeedHz));
    EXPECT_TRUE(Log(kDacNode, ORVELSIM_OP_OPEN).empty()) << "the DAC is not tried";

    Fault(kDacNode, ORVELSIM_OP_OPEN, ORVELSIM_FAULT_ERRNO, EBUSY);
    EXPECT_EQ(EBUSY, board->Initialise(0, 1, kSpeedHz));
    // A DAC failure does not undo the ADC open that came before it. The caller has to call Close,
    // which then closes that one channel.
    EXPECT_EQ(0u, Log(kAdcNode, ORVELSIM_OP_CLOSE).size()) << "the ADC stays open";
    EXPECT_EQ(0, board->Close());
    EXPECT_EQ(1u, Log(kAdcNode, ORVELSIM_OP_CLOSE).size());

    // SPI channel objects on a bus that does not exist answer with their construct result.
    auto offBus = Make(nullptr, kAddress, 2);
    EXPECT_EQ(0, offBus->GetConstructResult()) << "the SPI results are not part of it";
    OrvelSimLogClear();
    EXPECT_EQ(EINVAL, offBus->Initialise(0, 1, kSpeedHz));
    // With the ADC left out, the same error has to come from the DAC's channel object, so both
    // objects are shown to hold their own construct result.
    EXPECT_EQ(EINVAL, offBus->Initialise(ORVEL_SPI_CHAN_NONE, 1, kSpeedHz));
    EXPECT_EQ(0u, OrvelSimLogCount());
}

TEST_F(BoardAin8Aout2Test, AdcReadTakesOneFrameAndScalesItWithTheTable)
{
    auto board = Make();
    ASSERT_EQ(0, board->Initialise(0, 1, kSpeedHz));
    // The conversion is started over I2C and is logged too, so the log is cleared after it; what
    // remains is the traffic of AdcRead alone.
    Convert(*board);
    OrvelSimLogClear();

    int32_t raw[8] = {};
    double_t volts[8] = {};
    ASSERT_EQ(0, board->AdcRead(raw, volts));
    std::vector<Logged> transfers = Log("", ORVELSIM_OP_TRANSFER);
    ASSERT_EQ(1u, transfers.size()) << "one SPI frame, no I2C";
    EXPECT_EQ(kAdcNode, transfers[0].device);
    // SPI is full duplex, so 16 bytes are clocked out in order to receive eight inputs of two
    // bytes each.
    EXPECT_EQ(16u, transfers[0].out.size());
    EXPECT_EQ(kFrame, transfers[0].in);
    EXPECT_EQ(kSpeedHz, transfers[0].speedHz);
    EXPECT_EQ(0, transfers[0].mode);
    EXPECT_EQ(1, transfers[0].delayUsecs);
    EXPECT_EQ(8, transfers[0].bitsPerWord);

    OrvelSimLogClear();
    int32_t storedRaw[8] = {};
    double_t storedVolts[8] = {};
    EXPECT_EQ(0, board->GetValues(storedRaw));
    EXPECT_EQ(0, board->GetValues(storedVolts));
    const OrvelAin8Aout2Readings_t* pReadings = board->GetValuesPtr();
    for (int n = 0; n < 8; ++n)
    {
        SCOPED_TRACE(n);
        // Checks the table in this test against the simulator's own code for the input. If the
        // simulated voltages change, this line fails along with the driver comparisons and shows
        // where the difference lies.
        EXPECT_EQ(Value(("input." + std::to_string(n) + ".code").c_str()), kCodes[n]);
        EXPECT_EQ(kCodes[n], raw[n]);
        EXPECT_DOUBLE_EQ(Volts(n), volts[n]);
        EXPECT_EQ(kCodes[n], storedRaw[n]);
        // Exact equality is right here because the stored value should be the very number AdcRead
        // handed out. The line comparing with Volts allows for rounding, as that value is computed
        // separately.
        EXPECT_EQ(volts[n], storedVolts[n]);
        EXPECT_EQ(kCodes[n], pReadings->rawReading[n]);
        int32_t one = 0;
        double_t oneVolts = 0;
        EXPECT_EQ(0, board->GetValueInt(static_cast<uint8_t>(n), &one));
        EXPECT_EQ(0, board->GetValueDbl(static_cast<uint8_t>(n), &oneVolts));
        EXPECT_EQ(kCodes[n], one);
        EXPECT_EQ(volts[n], oneVolts);
    }
    EXPECT_EQ(0u, OrvelSimLogCount()) << "stored readings need no bus";
}

TEST_F(BoardAin8Aout2Test, AdcReadWithoutBuffersUpdatesTheReadingsOnly)
{
    auto board = Make();
    ASSERT_EQ(0, board->Initialise(0, 1, kSpeedHz));
    // Starts at -1 so that the expected 0 must have been written by GetValue.
    int32_t before = -1;
    ASSERT_EQ(0, board->GetValue(7, &before));
    EXPECT_EQ(0, before) << "zeros before the first conversion";
    Convert(*board);
    ASSERT_EQ(0, board->AdcRead(nullptr, nullptr));
    EXPECT_EQ(1u, Transfers(kAdcNode).size());
    EXPECT_EQ(32113, board->GetValuesPtr()->rawReading[7]);
    EXPECT_DOUBLE_EQ(Volts(2), board->GetValuesPtr()->engReading[2]);
}

TEST_F(BoardAin8Aout2Test, AFailedAdcReadCopiesAndStoresNothing)
{
    auto board = Make();
    ASSERT_EQ(0, board->Initialise(0, 1, kSpeedHz));
    Convert(*board);
    ASSERT_EQ(0, board->AdcRead(nullptr, nullptr));
    // Input 0 moves to 1 V, which is 1.0 * 65536 / 10 = 6553.6, rounded to code 6554. The stored
    // reading is still -29491, so an update made by a failed read would show.
    ASSERT_EQ(0, OrvelSimBoardSetValue(1, kAddress, "input.0.volts", 1.0));
    Convert(*board);

    // Two ways to fail: the transfer returns an errno, which is passed on as it is, or it moves 8
    // of the 16 bytes, which becomes EIO. The entries in results follow the same order.
    const std::pair<int, int> faults[] = {{ORVELSIM_FAULT_ERRNO, EMSGSIZE},
                                          {ORVELSIM_FAULT_COUNT, 8}};
    const int results[] = {EMSGSIZE, EIO};
    for (size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        Fault(kAdcNode, ORVELSIM_OP_TRANSFER, faults[i].first, faults[i].second);
        int32_t raw[8];
        double_t volts[8];
        std::memset(raw, 0x5A, sizeof raw);
        std::memset(volts, 0x5A, sizeof volts);
        EXPECT_EQ(results[i], board->AdcRead(raw, volts));
        EXPECT_EQ(0x5A5A5A5A, raw[0]);
        EXPECT_EQ(0x5A5A5A5A, raw[7]);
        uint8_t bytes[sizeof volts];
        // The doubles are compared as bytes, since the question is whether the buffer was touched
        // and not what number the fill pattern happens to make.
        std::memset(bytes, 0x5A, sizeof bytes);
        EXPECT_EQ(0, std::memcmp(bytes, volts, sizeof volts));
        EXPECT_EQ(kCodes[0], board->GetValuesPtr()->rawReading[0]) << "the last good reading";
    }
    // With both faults used up, the next read delivers the new conversion. The failed reads
    // therefore left the channel open and usable.
    ASSERT_EQ(0, board->AdcRead(nullptr, nullptr));
    EXPECT_EQ(6554, board->GetValuesPtr()->rawReading[0]);
}

TEST_F(BoardAin8Aout2Test, GetValueGivesEachOfTheEightInputsOfTheLastConversion)
{
    auto board = Make();
    ASSERT_EQ(0, board->Initialise(0, 1, kSpeedHz));
    Convert(*board);
    ASSERT_EQ(0, board->AdcRead(nullptr, nullptr));
    OrvelSimLogClear();
    for (uint8_t input = 0; input < 8; ++input)
    {
        SCOPED_TRACE(int(input));
        int32_t raw = -7;
        double_t volts = -7.0;
        EXPECT_EQ(0, board->GetValue(input, &raw));
        EXPECT_EQ(0, board->GetValue(input, &volts));
        EXPECT_EQ(kCodes[input], raw);
        EXPECT_EQ(board->GetValuesPtr()->engReading[input], volts);
    }
    EXPECT_EQ(0u, OrvelSimLogCount());
}

TEST_F(BoardAin8Aout2Test, SetValueLoadsOneOutputFrame)
{
    // One call and its expected effect. The value is a raw code or volts, depending on inVolts;
    // model names the simulator value to check, and code is what that value should be afterwards.
    struct Case
    {
        uint8_t output;
        bool inVolts;
        double value;
        int result;
        Bytes frame; // empty: nothing sent
        const char* model;
        int code;
    };
    // Volts become codes through the default entry and the fraction is cut off: 2.5 * 13107 =
    // 32767.5 gives 32767, or 0x7FFF. 5 V gives 65535, the highest code accepted. In the frame the
    // code follows the first byte, high byte first; that first byte is 0x10 for output A and 0x24
    // for output B when one output is set alone.
    const Case cases[] = {
        {0, false, 0x8000, 0, {0x10, 0x80, 0x00}, "output.a.code", 0x8000},
        {1, false, 0x1234, 0, {0x24, 0x12, 0x34}, "output.b.code", 0x1234},
        {0, true, 2.5, 0, {0x10, 0x7F, 0xFF}, "output.a.code", 32767},
        {0, true, 5.0, 0, {0x10, 0xFF, 0xFF}, "output.a.code", 65535},
        {1, true, 1.0, 0, {0x24, 0x33, 0x33}, "output.b.code", 13107},
        // Codes beyond the DAC's 16 bits: 6 V (code 78642) would load 0x3332, 99 V 3.999 V,
        // code 70000 0.341 V.
        {1, true, 6.0, EINVAL, {}, "output.b.code", 0},
        {0, true, 99.0, EINVAL, {}, "output.a.code", 0},
        {0, true, -1.0, EINVAL, {}, "output.a.code", 0},
        {0, false, 70000, EINVAL, {}, "output.a.code", 0},
        {1, false, -1, EINVAL, {}, "output.b.code", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "output " << int(c.output) << " = " << c.value);
        Start(pi4Scenario(kBoard));
        auto board = Make();
        ASSERT_EQ(0, board->Initialise(0, 1, kSpeedHz));
        OrvelSimLogClear();
        EXPECT_EQ(c.result, c.inVolts
                                ? board->SetValueDbl(c.output, c.value)
                                : board->SetValueInt(c.output, static_cast<int32_t>(c.value)));
        // A refused value must give no frame at all, which is an empty list and not a list holding
        // one empty frame.
        EXPECT_EQ(c.frame.empty() ? std::vector<Bytes>{} : std::vector<Bytes>{c.frame},
                  Frames(kDacNode));
        EXPECT_EQ(c.code, Value(c.model));
    }
}

// Outputs other than A and B have no DAC code.
TEST_F(BoardAin8Aout2Test, EngToDacGivesNoCodeForOutputsOtherThanAAndB)
{
    auto board = Make();
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int output = 2; output <= 255; ++output)
    {
        EXPECT_EQ(0u, board->EngToDac(static_cast<uint8_t>(output), 1.0)) << output;
    }
    EXPECT_EQ(0, Value("dac_frames"));
}

TEST_F(BoardAin8Aout2Test, SetValuesLoadsBothOutputsTogether)
{
    auto board = Make();
    ASSERT_EQ(0, board->Initialise(0, 1, kSpeedHz));
    OrvelSimLogClear();
    int32_t codes[2] = {0x1111, 0x2222};
    ASSERT_EQ(0, board->SetValues(codes));
    // Setting both outputs sends A's frame and then B's, with first bytes 0x00 and 0x34 in place
    // of the 0x10 and 0x24 used by a single SetValue.
    EXPECT_EQ((std::vector<Bytes>{{0x00, 0x11, 0x11}, {0x34, 0x22, 0x22}}), Frames(kDacNode));
    EXPECT_EQ(0x1111, Value("output.a.code"));
    EXPECT_EQ(0x2222, Value("output.b.code"));

    // Each output through its own entry: B's is offset by 50 counts.
    ASSERT_EQ(0, board->SetCalibration(9, 50.0f, 13107.0f));
    OrvelSimLogClear();
    double_t volts[2] = {1.0, 2.0};
    ASSERT_EQ(0, board->SetValues(volts));
    // Output A is 1.0 * 13107 = 0x3333. Output B adds its zero after scaling: 50 + 2.0 * 13107 =
    // 26264, or 0x6698.
    EXPECT_EQ((std::vector<Bytes>{{0x00, 0x33, 0x33}, {0x34, 0x66, 0x98}}), Frames(kDacNode));
    EXPECT_EQ(13107, Value("output.a.code"));
    EXPECT_EQ(26264, Value("output.b.code"));

    // EngToDac has no result code to refuse with, so it limits the code to 0 to 65535. SetValue
    // and SetValues return EINVAL for the same voltages.
    EXPECT_EQ(32767u, board->EngToDac(0, 2.5));
    EXPECT_EQ(65535u, board->EngToDac(0, 6.0)) << "full scale, not a code above 16 bits";
    EXPECT_EQ(0u, board->EngToDac(0, -1.0));

    // One value the DAC cannot take: neither output is loaded.
    OrvelSimLogClear();
    // The first value is good and the second is not, so both have to be checked before either
    // frame is sent. A driver that checked while sending would load output A and then fail.
    double_t beyond[2] = {1.0, 6.0};
    EXPECT_EQ(EINVAL, board->SetValues(beyond));
    int32_t beyondCodes[2] = {0x1111, 65536};
    EXPECT_EQ(EINVAL, board->SetValues(beyondCodes));
    // The empty frame list is the deciding check: 1.0 V would load output A with 13107, the code
    // it already holds.
    EXPECT_TRUE(Frames(kDacNode).empty());
    EXPECT_EQ(13107, Value("output.a.code"));
}

TEST_F(BoardAin8Aout2Test, OutputVoltsGoThroughTheOutputsCalibration)
{
    auto board = Make();
    ASSERT_EQ(0, board->Initialise(0, 1, kSpeedHz));
    // Entry 8 is output A's, eight places after its output number. Here the zero is in codes: 100
    // + 13107 = 13207, or 0x3397.
    ASSERT_EQ(0, board->SetCalibration(8, 100.0f, 13107.0f));
    OrvelSimLogClear();
    ASSERT_EQ(0, board->SetValue(0, 1.0));
    EXPECT_EQ((std::vector<Bytes>{{0x10, 0x33, 0x97}}), Frames(kDacNode)); // 100 + 13107
    EXPECT_EQ(13107u, board->EngToDac(1, 1.0)) << "output B keeps its own entry";
}

TEST_F(BoardAin8Aout2Test, CloseClosesBothChannelsAndReportsTheAdcFirst)
{
    struct Case
    {
        int adcError;
        int dacError;
        int result;
    };
    // The row with two errors settles which one is reported: EINTR from the ADC wins over EIO from
    // the DAC. The last row shows that an ADC error does not hide behind a DAC success.
    const Case cases[] = {{0, 0, 0}, {EINTR, EIO, EINTR}, {0, EIO, EIO}, {EINTR, 0, EINTR}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.adcError << " " << c.dacError);
        Start(pi4Scenario(kBoard));
        auto board = Make();
        ASSERT_EQ(0, board->Initialise(0, 1, kSpeedHz));
        if (c.adcError != 0)
        {
            Fault(kAdcNode, ORVELSIM_OP_CLOSE, ORVELSIM_FAULT_ERRNO, c.adcError);
        }
        if (c.dacError != 0)
        {
            Fault(kDacNode, ORVELSIM_OP_CLOSE, ORVELSIM_FAULT_ERRNO, c.dacError);
        }
        EXPECT_EQ(c.result, board->Close());
        std::vector<std::string> closed;
        for (const Logged& entry : Log("", ORVELSIM_OP_CLOSE))
        {
            // Matches names that begin with /dev/spidev, so closes of other device nodes do not
            // count.
            if (entry.device.rfind("/dev/spidev", 0) == 0)
            {
                closed.push_back(entry.device);
            }
        }
        // Expected in every row, so a failed ADC close must not keep the DAC from being closed.
        EXPECT_EQ((std::vector<std::string>{kAdcNode, kDacNode}), closed);
        // A close that failed still counts as done. The second Close returns 0 and does not try
        // the same descriptor again.
        EXPECT_EQ(0, board->Close()) << "nothing left open";
    }

    // The channels may be opened again.
    auto board = Make();
    ASSERT_EQ(0, board->Initialise(0, 1, kSpeedHz));
    ASSERT_EQ(0, board->Close());
    ASSERT_EQ(0, board->Initialise(0, 1, kSpeedHz));
    EXPECT_EQ(0, board->SetValue(1, int32_t{1}));
}

// The board's ready and conversion-start lines, on each simulated Pi.
class BoardAin8Aout2LinesTest : public BoardAin8Aout2Test,
                                public ::testing::WithParamInterface<PiKind>
{
  protected:
    // Replaces the Pi 4 scenario of the base fixture with the Pi kind of the current parameter;
    // the board stays the same.
    void SetUp() override { Start(piScenario(GetParam(), kBoard)); }
};

TEST_P(BoardAin8Aout2LinesTest, AGpioControlOfAnotherOwnerIsUsedAndKept)
{
    OrvelGpioCtrl_t gpio{};
    ASSERT_EQ(0, OrvelGpioConstruct(&gpio, nullptr, GetParam().model));
    // Pin 24 is made an output on purpose, so that ExpectInput below proves that IsAdcReady
    // switched it. The log is cleared after this setup because the caller's own mapping would
    // otherwise be counted as the board's.
    ASSERT_EQ(0, OrvelGpioSetPinMode(&gpio, ORVEL_GPIO_PIN_24, ORVEL_GPIO_MODE_OUTPUT));
    ASSERT_EQ(0, OrvelGpioSetPinMode(&gpio, ORVEL_GPIO_PIN_23, ORVEL_GPIO_MODE_OUTPUT));
    OrvelSimLogClear();
    {
        auto board = Make(&gpio);
        ASSERT_EQ(0, board->GetConstructResult());
        EXPECT_TRUE(Log("", ORVELSIM_OP_MMAP).empty()) << "no mapping of its own";

        uint8_t ready = 9;
        EXPECT_EQ(0, board->IsAdcReady(&ready, ORVEL_GPIO_PIN_24));
        EXPECT_EQ(1, ready);
        ExpectInput(GetParam(), 24); // the ready line is made an input first
        ASSERT_EQ(0, OrvelSimBoardSetBusy(1, kAddress, 1));
        EXPECT_EQ(0, board->IsAdcReady(&ready, int_t{24}));
        EXPECT_EQ(0, ready);
        ASSERT_EQ(0, OrvelSimBoardSetBusy(1, kAddress, 0));

        // The conversion-start pulse goes out on the same control.
        const double conversions = Value("conversions");
        EXPECT_EQ(0, board->SetSamplingMode(OVAD_ADC_START_GPIO, ORVEL_GPIO_PIN_23));
        // The overload taking plain numbers must behave like the enum one: mode 1 with pin 23 also
        // pulses the pin. Together the two calls add 2 to the simulator's conversion count.
        EXPECT_EQ(0, board->SetSamplingMode(int_t{1}, uint8_t{23}));
        EXPECT_EQ(conversions + 2, Value("conversions"));
        ExpectOutput(GetParam(), 23);
    }
    EXPECT_TRUE(Log("", ORVELSIM_OP_MUNMAP).empty()) << "the caller's mapping is left alone";
    // The board is gone by now, yet the caller's control must still be configured and able to
    // drive pins. Destroying it remains the caller's task.
    EXPECT_EQ(1u, gpio.configuredFlg);
    EXPECT_EQ(0, OrvelGpioSetPinMode(&gpio, ORVEL_GPIO_PIN_24, ORVEL_GPIO_MODE_OUTPUT));
    EXPECT_EQ(0, OrvelGpioDestroy(&gpio));
}

TEST_P(BoardAin8Aout2LinesTest, ItsOwnGpioObjectReadsTheReadyLine)
{
    auto board = Make();
    ASSERT_EQ(0, board->GetConstructResult());
    uint8_t ready = 9;
    EXPECT_EQ(0, board->IsAdcReady(&ready, ORVEL_GPIO_PIN_24));
    EXPECT_EQ(1, ready);
    ASSERT_EQ(0, OrvelSimBoardSetBusy(1, kAddress, 1));
    EXPECT_EQ(0, board->IsAdcReady(&ready, ORVEL_GPIO_PIN_24));
    EXPECT_EQ(0, ready);
    // The mapping is given back by the destructor, so the board has to go before the munmap calls
    // are counted. A Pi with rp1 set uses one mapping, the others five.
    board.reset();
    EXPECT_EQ(GetParam().rp1 ? 1u : 5u, Log("", ORVELSIM_OP_MMAP).size());
    EXPECT_EQ(Log("", ORVELSIM_OP_MMAP).size(), Log("", ORVELSIM_OP_MUNMAP).size())
        << "its own mapping is given back";
}

TEST_F(BoardAin8Aout2Test, IsAdcReadyOnAPinReportsNotReadyOnEveryFailure)
{
    {
        // The inner block destroys this board before Start below replaces the scenario it was
        // built on.
        auto board = Make();
        uint8_t ready = 9;
        // Pin 28 is refused with EINVAL, and ready is still written: it goes from 9 to 0, so a
        // caller that looks only at the flag does not take the ADC for ready.
        EXPECT_EQ(EINVAL, board->IsAdcReady(&ready, int_t{28}));
        EXPECT_EQ(0, ready);
    }

    // A Pi whose GPIO registers cannot be mapped: the board is usable, its pin is not.
    Start(R"({"pi": {"revision": "c03111", "dev_mem": "EACCES", "dev_gpiomem": "EACCES"},
              "boards": [)" +
          kBoard + "]}");
    auto board = Make();
    EXPECT_EQ(0, board->GetConstructResult()) << "the GPIO result is not part of it";
    uint8_t ready = 9;
    // The missing mapping shows up only when a pin is used, here with ENXIO for the ready line and
    // below for the start pulse.
    EXPECT_EQ(ENXIO, board->IsAdcReady(&ready, ORVEL_GPIO_PIN_24));
    EXPECT_EQ(0, ready);
    EXPECT_EQ(ENXIO, board->SetSamplingMode(OVAD_ADC_START_GPIO, ORVEL_GPIO_PIN_23));
}

TEST_F(BoardAin8Aout2Test, IsAdcReadyWithoutAPinAsksTheBoard)
{
    auto board = Make();
    OrvelSimLogClear();
    uint8_t ready = 9;
    EXPECT_EQ(0, board->IsAdcReady(&ready));
    EXPECT_EQ(1, ready);
    ASSERT_EQ(0, OrvelSimBoardSetBusy(1, kAddress, 1));
    EXPECT_EQ(0, board->IsAdcReady(&ready));
    EXPECT_EQ(0, ready);
    // One read of status register 41 for each call: the answer is asked for anew and not
    // remembered from the first call.
    EXPECT_EQ(2u, ActionTransfers(41, true).size());
}

TEST_F(BoardAin8Aout2Test, SettingsAreWrittenToTheManagementMicrocontroller)
{
    using Writes_t = std::vector<std::pair<int, Bytes>>;
    uint8_t ids[4] = {1, 2, 3, 4};
    // Each row holds a name, the call, its result and the exact writes expected; refused calls
    // expect none. SetInputRange writes 7 as 0, while SetAdcOsBits takes 6 and refuses 7.
    // SetCeDecode sets bit 0x80 in the control bytes, so 0x01 goes out as 0x81 and 0x82 stays as
    // it is. SetIrq sends its mask low byte first: 0x0102 becomes 0x02, 0x01.
    const std::tuple<const char*, std::function<int_t(OrvelBoardAin8Aout2&)>, int, Writes_t>
        cases[] = {
            {"SetInputRange(1)", [](auto& b) { return b.SetInputRange(1); }, 0, {{36, {1}}}},
            {"SetInputRange(7)", [](auto& b) { return b.SetInputRange(7); }, 0, {{36, {0}}}},
            {"SetInputRange(10V)",
             [](auto& b) { return b.SetInputRange(OVBC_RNG_10V); },
             0,
             {{36, {1}}}},
            {"SetOutputRange(1)", [](auto& b) { return b.SetOutputRange(1); }, 0, {{37, {1}}}},
            {"SetOutputRange(5V)",
             [](auto& b) { return b.SetOutputRange(OVBC_RNG_5V); },
             0,
             {{37, {0}}}},
            {"SetAdcOsBits(6)", [](auto& b) { return b.SetAdcOsBits(6); }, 0, {{35, {6}}}},
            {"SetAdcOsBits(7)", [](auto& b) { return b.SetAdcOsBits(7); }, EINVAL, {}},
            {"SetAdcConvstSource", [](auto& b) { return b.SetAdcConvstSource(2); }, 0, {{33, {2}}}},
            {"SetExtPort", [](auto& b) { return b.SetExtPort(0xA5); }, 0, {{34, {0xA5}}}},
            {"SaveSettings", [](auto& b) { return b.SaveSettings(); }, 0, {{40, {}}}},
            {"SetTimedAdc(16, 0)",
             [](auto& b) { return b.SetTimedAdc(16, uint8_t{0}); },
             0,
             {{38, {0x08, 0x00, 0x01, 0x00}}}},
            {"SetTimedAdc(1000, 4)",
             [](auto& b) { return b.SetTimedAdc(1000, uint8_t{4}); },
             EINVAL,
             {}},
            {"SetSamplingMode(start)",
             [](auto& b) { return b.SetSamplingMode(OVAD_ADC_START, ORVEL_GPIO_PIN_NONE); },
             0,
             {{39, {1}}}},
            {"SetSamplingMode(2, 0)",
             [](auto& b) { return b.SetSamplingMode(2, uint8_t{0}); },
             0,
             {{39, {0}}}},
            {"SetSamplingMode(continuous)",
             [](auto& b) { return b.SetSamplingMode(OVAD_ADC_CONTINUOUS, ORVEL_GPIO_PIN_NONE); },
             EINVAL,
             {}},
            {"SetCeDecode",
             [&](auto& b) { return b.SetCeDecode(0x01, 0x03, 0x82, 0x05, ids); },
             0,
             {{18, {0x81, 0x83, 1, 2, 3, 4}}, {19, {0x82, 0x85, 1, 2, 3, 4}}}},
            {"SetIrq(low, open drain)",
             [](auto& b) { return b.SetIrq(0x0102, 1, 1); },
             0,
             {{20, {0x02, 0x01, 0x00, 0x00, 0x00, 0x04}}}},
            {"SetIrq(high)",
             [](auto& b) { return b.SetIrq(0x0003, 0, 0); },
             0,
             {{20, {0x03, 0x00, 0x00, 0x00, 0x00, 0x01}}}},
        };
    auto board = Make();
    for (const auto& [name, operation, result, writes] : cases)
    {
        SCOPED_TRACE(name);
        // All rows share one board, so the log is cleared for each of them, while the settings add
        // up and the checks after the loop see the last value written.
        OrvelSimLogClear();
        EXPECT_EQ(result, operation(*board));
        EXPECT_EQ(writes, Writes());
    }
    EXPECT_EQ((Bytes{0x81, 0x83, 1, 2, 3, 4}), BoardBytes(1, kAddress, "ce0"));
    EXPECT_EQ((Bytes{0x82, 0x85, 1, 2, 3, 4}), BoardBytes(1, kAddress, "ce1"));
    EXPECT_EQ(1, Value("adc_range_10v")) << "the last range written";
    EXPECT_EQ(0xA5, Value("ext_port"));
    EXPECT_TRUE(Log(kAdcNode).empty() && Log(kDacNode).empty()) << "no Initialise needed";
}

TEST_F(BoardAin8Aout2Test, SettingsAreReadBackFromTheBoard)
{
    auto board = Make();
    ASSERT_EQ(0, board->SetInputRange(OVBC_RNG_10V));
    ASSERT_EQ(0, board->SetAdcOsBits(5));
    ASSERT_EQ(0, board->SetAdcConvstSource(3));
    ASSERT_EQ(0, board->SetExtPort(0x3C));
    ASSERT_EQ(0, board->SetTimedAdc(131071, uint8_t{5})); // count 32767 of 4 µs

    int_t number = -1;
    // Starts at a value that is no range, so the getter must replace it. The getters come in two
    // forms, one giving a number and one the enum, and both are checked against the same setting.
    OrvelBcRange_t range = OVBC_RNG_MAX;
    EXPECT_EQ(0, board->GetInputRange(&number));
    EXPECT_EQ(1, number);
    EXPECT_EQ(0, board->GetInputRange(&range));
    EXPECT_EQ(OVBC_RNG_10V, range);
    int outputNumber = -1;
    EXPECT_EQ(0, board->GetOutputRange(&outputNumber));
    // The output range was not set in this test, so 0 is the state the simulated board starts
    // with, and the enum form reports it as 5 V.
    EXPECT_EQ(0, outputNumber);
    EXPECT_EQ(0, board->GetOutputRange(&range));
    EXPECT_EQ(OVBC_RNG_5V, range);
    uint8_t byte = 0;
    EXPECT_EQ(0, board->GetAdcOsBits(&byte));
    EXPECT_EQ(5, byte);
    EXPECT_EQ(0, board->GetAdcConvstSource(&byte));
    EXPECT_EQ(3, byte);
    EXPECT_EQ(0, board->GetExtPort(&byte));
    EXPECT_EQ(0x3C, byte);

    // The pin lands in the one byte it is given.
    uint32_t interval = 0;
    // The guard bytes on both sides of bytes[1] would show a getter that wrote a wider integer
    // through the pin pointer.
    uint8_t bytes[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(0, board->GetTimedAdc(&interval, &bytes[1]));
    EXPECT_EQ(131068u, interval);
    EXPECT_EQ((Bytes{0xEE, 5, 0xEE, 0xEE}), Bytes(bytes, bytes + 4));
    // Null is accepted for either result, and the board is still read, which makes the second of
    // the two reads counted below. The cast selects the overload with a byte pin.
    EXPECT_EQ(0, board->GetTimedAdc(nullptr, static_cast<uint8_t*>(nullptr)));
    EXPECT_EQ(2u, ActionTransfers(38, true).size());
}

// Another program may have left any pin byte in the timed record; it is handed on as the
// board holds it.
TEST_F(BoardAin8Aout2Test, TheTimedPinByteIsReportedAsTheBoardHoldsIt)
{
    auto board = Make();
    // Written past the driver, on a separate I2C handle, because the test needs a pin byte that
    // the board object did not put there. The last of the four bytes is the pin; the first three
    // are the ones SetTimedAdc writes for an interval of 16.
    ASSERT_EQ(0, RawI2c("/dev/i2c-1", kAddress).Write(38, {0x08, 0x00, 0x01, 0xFF}));
    uint32_t interval = 0;
    uint8_t pin = 0;
    EXPECT_EQ(0, board->GetTimedAdc(&interval, &pin));
    EXPECT_EQ(16u, interval);
    EXPECT_EQ(255, pin);
}

// A defaulted entry is the full scale of its converter again: 10 V over 65536 counts for
// an input, 13107 codes per volt for an output.
TEST_F(BoardAin8Aout2Test, DefaultsAreTheConvertersFullScale)
{
    auto board = Make();
    // Entry 9 is moved off its default first; otherwise the check after DefaultCalibrations would
    // pass even if nothing had been restored. Entry 2 needs no such step, as kBoard already gives
    // it a user calibration.
    ASSERT_EQ(0, board->SetCalibration(9, 50.0f, 13000.0f));
    ASSERT_EQ(0, board->DefaultCalibration(2));
    // Reads the simulated board's own table, so the default must have been written to the board
    // and not just to the driver's copy, which GetCalibration is asked for next.
    EXPECT_FLOAT_EQ(10.0f / 65536.0f, static_cast<float>(Value("calibration.2.span")));
    float_t zero = -1;
    float_t span = -1;
    ASSERT_EQ(0, board->GetCalibration(2, &zero, &span));
    EXPECT_EQ(0.0f, zero);
    EXPECT_EQ(10.0f / 65536.0f, span);
    ASSERT_EQ(0, board->DefaultCalibrations());
    ASSERT_EQ(0, board->GetCalibration(9, &zero, &span));
    EXPECT_EQ(0.0f, zero);
    EXPECT_EQ(13107.0f, span);
}

// Runs each TEST_P above once for every entry of kPis, with PiName supplying the readable part of
// the test names.
INSTANTIATE_TEST_SUITE_P(Pis, BoardAin8Aout2LinesTest, kPis, PiName);
// The three shared suites take Ain8Aout2Class as their type and reach the board through its static
// members, so a change to a name or signature there shows up as a compile error in these lines.
INSTANTIATE_TYPED_TEST_SUITE_P(Ain8Aout2, BoardClassTest, Ain8Aout2Class);
INSTANTIATE_TYPED_TEST_SUITE_P(Ain8Aout2, CalibratedBoardClassTest, Ain8Aout2Class);
INSTANTIATE_TYPED_TEST_SUITE_P(Ain8Aout2, AnalogueBoardClassTest, Ain8Aout2Class);
} // namespace
