// The PROBE4 and PROBE8 board objects against the simulated boards: temperatures through
// the object, the cold junction it reads for compensated inputs, the readings it copies,
// its Initialise shapes and the interrupt routing without open drain. What they share
// with the other board classes runs in the suites of BoardClassSuites.hpp, joined at the
// end.
#include "Ad7193BoardClasses.hpp"
#include "BoardClassSuites.hpp"
#include "SimTest.hpp"

#include "OrvelBoardProbe4.hpp"
#include "OrvelBoardProbe8.hpp"
#include "OrvelConvert.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

using namespace orveltest;

namespace
{
// The readings of a PROBE board: those of every AD7193 input board, and its degrees.
template <typename Board>
std::vector<BoardCall<Board>> WithDegrees(std::vector<BoardCall<Board>> reads)
{
    // The list comes in by value, so the degree calls are added to a copy and the family's own
    // list keeps its length. Each lambda makes its own output buffer, so a call can be repeated
    // without anything left from the one before.
    reads.push_back({"GetDegValue", [](Board& b) {
                         double_t degrees = 0;
                         return b.GetDegValue(&degrees, 0);
                     }});
    reads.push_back({"GetDegValues", [](Board& b) {
                         // Eight slots serve both boards: PROBE8 fills all of them, PROBE4 the
                         // first four.
                         double_t degrees[8] = {};
                         return b.GetDegValues(degrees);
                     }});
    return reads;
}

// What the shared suites need to know to run on a PROBE4. The arguments 1 and 4 agree with the one
// converter and the four inputs that the PROBE4 tests below work with.
struct Probe4Class : Ad7193InputClass<OrvelBoardProbe4, 1, 4>
{
    static std::vector<BoardCall<Board>> Readings()
    {
        // The call has to name the base. Unqualified, Readings would find this function again and
        // recurse without end.
        return WithDegrees(Ad7193InputClass::Readings());
    }
    static constexpr const char* kType = "PROBE4";
    static constexpr const char* kKindredType = "PROBE8";
    static constexpr size_t kTableEntries = 8; // the driver reads the family's eight
    static std::string Description(int address, const std::string& extra)
    {
        return Json(kType, address, extra);
    }
};

// The same for the PROBE8, with two converters, LO and HI, and eight inputs.
struct Probe8Class : Ad7193InputClass<OrvelBoardProbe8, 2, 8>
{
    static constexpr const char* kFirstInputSignal = R"("inputs": [{"millivolts": 500}])";
    static std::vector<BoardCall<Board>> Readings()
    {
        return WithDegrees(Ad7193InputClass::Readings());
    }
    static constexpr const char* kType = "PROBE8";
    static constexpr const char* kKindredType = "PROBE4";
    static std::string Description(int address, const std::string& extra)
    {
        return Json(kType, address, extra);
    }
};

// The default stack's first three inputs, and one of HI's.
const char* const kSensors = R"("cold_junction": 24, "inputs": [
    {"sensor": "thermocouple", "type": "K", "celsius": 100},
    {"sensor": "thermocouple", "type": "J", "celsius": 250.5},
    {"sensor": "rtd", "celsius": 21.3}, {},
    {"sensor": "thermocouple", "type": "T", "celsius": 60}])";

class BoardProbe8Test : public Ad7193BoardClassTest<Probe8Class>
{
  protected:
    // Counts over everything logged since the log was last cleared, so a test that wants the reads
    // of a single call has to clear the log just before it.
    size_t ColdJunctionReads() const { return ActionTransfers(32, true).size(); }

    // Converts the inputs of `mask` until every one has a reading.
    void ReadTemperatures(uint32_t mask)
    {
        // A raw value of 0 is taken to mean "not converted yet". The inputs in the mask must
        // therefore carry signals that do not convert to exactly 0, or the condition never becomes
        // true.
        ConvertUntil(mask, [this, mask] {
            int32_t raw[8] = {};
            // EXPECT rather than ASSERT, because ASSERT returns without a value and would not
            // compile in a lambda that returns bool.
            EXPECT_EQ(0, mBoard->GetValues(raw));
            for (int input = 0; input < 8; ++input)
            {
                if (((mask >> input) & 1) != 0 && raw[input] == 0)
                {
                    return false;
                }
            }
            return true;
        });
    }
};

TEST_F(BoardProbe8Test, InputsReadInDegreesWithTheColdJunctionReadForThem)
{
    StartBoard(kSensors);
    // The last argument switches the cold junction compensation: 1 here, and 0 further down where
    // the compensation is taken away again.
    ASSERT_EQ(0, mBoard->SetInputType(0, OVANL_IPS_THERMOCOUPLE, OVCVT_TC_TYPE_K, 1));
    // The overload taking plain numbers, so that both ways of setting a type are covered.
    ASSERT_EQ(0, mBoard->SetInputType(uint8_t{1}, uint8_t{1}, uint8_t{3}, uint8_t{1})); // J
    ASSERT_EQ(0, mBoard->SetInputType(2, OVANL_IPS_RTD, OVCVT_TC_TYPE_NONE, 0));
    ASSERT_EQ(0, mBoard->SetInputType(4, OVANL_IPS_THERMOCOUPLE, OVCVT_TC_TYPE_T, 1));
    // 0x17 is binary 10111: inputs 0, 1, 2 and 4, those described with a sensor. Input 3 has an
    // empty description and stays out.
    ReadTemperatures(0x17);
    const std::pair<uint8_t, double> expected[] = {{0, 100.0}, {1, 250.5}, {2, 21.3}, {4, 60.0}};
    for (const auto& [input, celsius] : expected)
    {
        double_t degrees = 0;
        ASSERT_EQ(0, mBoard->GetDegValue(&degrees, input));
        // The values went through a simulated conversion and back, so they are compared within
        // 0.06: input 0 passes from 99.94 to 100.06. The input is printed as an int because a
        // uint8_t would come out as a character.
        EXPECT_NEAR(celsius, degrees, 0.06) << int(input);
    }
    // A lower bound, since the number of reads depends on how many polls the conversion took.
    EXPECT_GE(ColdJunctionReads(), 1u) << "each read compensates with the board's temperature";
    double_t cj = 0;
    ASSERT_EQ(0, mBoard->GetCjTemperature(&cj));
    EXPECT_EQ(24.0, cj);
    double_t degrees = 0;
    // Inputs count from 0 to 7, so 8 is the first one refused.
    EXPECT_EQ(EINVAL, mBoard->GetDegValue(&degrees, 8));

    // Without a compensated input no read asks the board for its temperature.
    for (uint8_t input : {0, 1, 4})
    {
        // Input 2 stays an RTD, which needs no cold junction, so clearing the flag on these three
        // leaves no compensated input. They remain thermocouples; the type alone does not cause a
        // temperature read.
        ASSERT_EQ(0, mBoard->SetInputType(input, OVANL_IPS_THERMOCOUPLE, OVCVT_TC_TYPE_K, 0));
    }
    OrvelSimLogClear();
    // Both outputs may be null: the read still takes place and its values stay in the object for
    // GetValues and GetDegValues.
    ASSERT_EQ(0, mBoard->AdcRead(nullptr, nullptr));
    EXPECT_EQ(0u, ColdJunctionReads());
}

// The degrees are those of the last AdcRead: its values converted with the sensor types and
// the cold junction of then, whether they are asked for at once or after calls that would
// make a later read convert otherwise. The next read converts with what is set then.
TEST_F(BoardProbe8Test, DegreesAreThoseOfTheLastReadWhateverCameBetween)
{
    StartBoard(kSensors);
    ASSERT_EQ(0, mBoard->SetInputType(0, OVANL_IPS_THERMOCOUPLE, OVCVT_TC_TYPE_K, 1));
    ASSERT_EQ(0, mBoard->SetInputType(2, OVANL_IPS_RTD, OVCVT_TC_TYPE_NONE, 0));
    ASSERT_EQ(0, mBoard->SetInputType(4, OVANL_IPS_THERMOCOUPLE, OVCVT_TC_TYPE_T, 1));
    // Works out the expected degrees from the stored values, independently of the board's own
    // conversion. It must be called after the read it describes and before the next one, which
    // replaces those values. The flag changes input 0 alone, from compensated K to uncompensated
    // J. Inputs without a sensor type keep their plain value. The same functions on the same
    // numbers allow exact comparison.
    const auto asRead = [this](double_t coldJunction, bool changed) {
        double_t values[8] = {};
        EXPECT_EQ(0, mBoard->GetValues(values));
        std::array<double_t, 8> degrees{};
        for (int input = 0; input < 8; ++input)
        {
            degrees[input] = values[input];
        }
        degrees[0] = changed ? OrvelConvertTcToDegC(values[0], coldJunction, OVCVT_TC_TYPE_J, 0)
                             : OrvelConvertTcToDegC(values[0], coldJunction, OVCVT_TC_TYPE_K, 1);
        degrees[2] = OrvelConvertRtd100OhmsToDegC(values[2]);
        degrees[4] = OrvelConvertTcToDegC(values[4], coldJunction, OVCVT_TC_TYPE_T, 1);
        return degrees;
    };
    const auto degrees = [this] {
        std::array<double_t, 8> all{};
        EXPECT_EQ(0, mBoard->GetDegValues(all.data()));
        return all;
    };

    // 0x15 is binary 10101: inputs 0, 2 and 4. Input 1 has a thermocouple signal but was given no
    // type, so its degrees are expected to equal its value.
    ReadTemperatures(0x15);
    const std::array<double_t, 8> expected = asRead(24.0, false);
    EXPECT_EQ(expected, degrees()) << "asked for at once";
    EXPECT_EQ(expected, degrees()) << "and again";

    ASSERT_EQ(0, mBoard->AdcRead(nullptr, nullptr));
    // Taken before the type changes, as the expectation for a read made with K.
    const std::array<double_t, 8> asK = asRead(24.0, false);
    ASSERT_EQ(0, mBoard->SetInputType(0, OVANL_IPS_THERMOCOUPLE, OVCVT_TC_TYPE_J, 0));
    double_t first = 0;
    ASSERT_EQ(0, mBoard->GetDegValue(&first, 0));
    EXPECT_EQ(asK[0], first) << "the type it was read with";
    EXPECT_EQ(asK, degrees());

    // This read is the first to use J without compensation, hence the true in the next line.
    ASSERT_EQ(0, mBoard->AdcRead(nullptr, nullptr));
    const std::array<double_t, 8> at24 = asRead(24.0, true);
    // Input 0 is no longer compensated, so input 4 is the one that would show a wrongly used 30.0.
    ASSERT_EQ(0, OrvelSimBoardSetValue(1, kAddress, "cold_junction.celsius", 30.0));
    double_t coldJunction = 0;
    // Fetching the new temperature is the call most likely to disturb the stored one. The object
    // reports 30.0 here while the degrees must still go by 24.0.
    ASSERT_EQ(0, mBoard->GetCjTemperature(&coldJunction));
    ASSERT_EQ(30.0, coldJunction);
    EXPECT_EQ(at24, degrees()) << "the cold junction it was read with";

    ASSERT_EQ(0, mBoard->AdcRead(nullptr, nullptr));
    EXPECT_EQ(asRead(30.0, true), degrees()) << "the next read goes by the new settings";
}

TEST_F(BoardProbe8Test, EitherConvertersResultMakesTheBoardReady)
{
    StartBoard();
    // Sampling is stopped before LO alone is started, so a result can come from LO and not from
    // HI.
    ASSERT_EQ(0, mBoard->SetSamplingMode(OVAD_ADC_STOP));
    ASSERT_EQ(0, mBoard->SelectInputs(0x01));
    ASSERT_EQ(0, mBoard->SetSamplingMode(uint8_t{0}, uint8_t{OVAD_ADC_START})); // LO only
    uint8_t ready = 0;
    // The wait is bounded: 100000 polls of at least 100 microseconds give up after ten seconds or
    // a little more, instead of hanging the run.
    for (int polls = 0; ready != 1 && polls < 100000; ++polls)
    {
        usleep(100);
        ASSERT_EQ(0, mBoard->IsAdcReady(OV_PROBE_48_ADC_LO, &ready));
    }
    // 7 is neither answer the call can give, so a 0 afterwards proves that it was written.
    uint8_t hiReady = 7;
    ASSERT_EQ(0, mBoard->IsAdcReady(uint8_t{1}, &hiReady));
    EXPECT_EQ(0, hiReady);
    ready = 0;
    // Without a converter argument the question is for the whole board, and LO's result suffices
    // although HI has none.
    ASSERT_EQ(0, mBoard->IsAdcReady(&ready));
    EXPECT_EQ(1, ready);

    // Converter and action codes beyond the driver's are refused, nothing sent.
    OrvelSimLogClear();
    EXPECT_EQ(EINVAL, mBoard->IsAdcReady(uint8_t{200}, &ready));
    EXPECT_EQ(EINVAL, mBoard->SetSamplingMode(uint8_t{200}));
    // The converters are numbered 0 and 1, so 2 is the first refused.
    EXPECT_EQ(EINVAL, mBoard->SetConfiguration(uint8_t{2}, 1, 1, 0, 0, 0, 0));
    EXPECT_EQ(EINVAL, mBoard->SetInputType(uint8_t{0}, uint8_t{3}, uint8_t{4}, uint8_t{1}));
    EXPECT_EQ(EINVAL, mBoard->SetInputType(uint8_t{0}, uint8_t{1}, uint8_t{200}, uint8_t{1}));
    // An empty log shows that the arguments are checked before anything goes out on a bus.
    EXPECT_EQ(0u, OrvelSimLogCount());
}

TEST_F(BoardProbe8Test, AFailedInitialiseClosesTheChannels)
{
    const std::pair<const char*, int> failures[] = {
        {"HI cannot be opened", ORVELSIM_OP_OPEN},
        {"a calibration poll fails", ORVELSIM_OP_TRANSFER}};
    for (const auto& [what, op] : failures)
    {
        SCOPED_TRACE(what);
        Start(Scenario());
        auto board = Probe8Class::Make(kAddress);
        // Both faults strike HI's node. LO is left undisturbed, and its channel must be closed all
        // the same when Initialise gives up.
        Fault("/dev/spidev1.1", op, ORVELSIM_FAULT_ERRNO, EIO, 1, -1, -1, 0,
              op == ORVELSIM_OP_OPEN ? 0 : 2);
        EXPECT_EQ(EIO, board->Initialise(0, 1, kAd7193SpeedHz));
        ExpectAllClosed("/dev/spidev1.0");
        ExpectAllClosed("/dev/spidev1.1");
    }
}

class BoardProbe4Test : public Ad7193BoardClassTest<Probe4Class>
{
};

TEST_F(BoardProbe4Test, InitialiseSetsUpAndCalibratesTheOneConverter)
{
    Start(Scenario());
    auto board = Probe4Class::Make(kAddress);
    // Cleared after the object is made, so that the first transfer found below is Initialise's
    // own.
    OrvelSimLogClear();
    // One chip select and a speed; the PROBE8 takes two chip selects before its speed.
    ASSERT_EQ(0, board->Initialise(0, 2000000));
    const std::vector<Logged> transfers = Transfers("/dev/spidev1.0");
    // An ASSERT, because the lines below index into the list.
    ASSERT_GE(transfers.size(), 5u);
    // Six bytes of 0xFF are 48 one bits in a row, more than the 40 that reset the AD7193's serial
    // interface.
    EXPECT_EQ(Bytes(6, 0xFF), transfers[0].out);
    EXPECT_EQ((Bytes{0x08, 0x98, 0x00, 0x60}), transfers[1].out) << "zero scale";
    EXPECT_EQ(2000000u, transfers[0].speedHz);
    EXPECT_EQ(0, transfers[0].mode);
    // Against the 0x980060 sent for zero scale, just the top three bits differ: 100 has become
    // 010, the idle mode. The other settings survive the calibration.
    EXPECT_EQ(0x580060, BoardValue(1, kAddress, "adc.lo.mode")) << "calibrated, idle";
}

// The readings copied out are the board's four inputs; what lies beyond is not written.
TEST_F(BoardProbe4Test, ReadingsCopiedAreThoseOfItsFourInputs)
{
    StartBoard(R"("inputs": [{}, {"sensor": "volts", "millivolts": 5.0}])");
    // Mask 0x2 is input 1, the one with a signal.
    ConvertUntil(0x2, [this] {
        double_t eng[4] = {};
        EXPECT_EQ(0, mBoard->GetValues(eng));
        return eng[1] != 0.0;
    });
    // Each array has twice the board's four entries, so that a copy running too far lands in
    // memory the test can inspect.
    struct Output
    {
        int32_t raw[8];
        double_t eng[8];
        double_t degrees[8];
    };
    Output output;
    // Every byte gets the same pattern, and the copy made next keeps it for comparison. An entry
    // that still matches was not written.
    std::memset(&output, 0xA5, sizeof output);
    Output marked = output;
    ASSERT_EQ(0, mBoard->GetValues(output.raw));
    ASSERT_EQ(0, mBoard->GetValues(output.eng));
    ASSERT_EQ(0, mBoard->GetDegValues(output.degrees));
    EXPECT_NEAR(5.0, output.eng[1], 1e-4);
    EXPECT_EQ(output.eng[1], output.degrees[1]) << "a raw input's temperature is its value";
    // Entries 4 to 7, which is 16 bytes of raw values.
    EXPECT_EQ(0, std::memcmp(&output.raw[4], &marked.raw[4], 4 * sizeof(int32_t)));
    EXPECT_EQ(0, std::memcmp(&output.eng[4], &marked.eng[4], 4 * sizeof(double_t)));
    EXPECT_EQ(0, std::memcmp(&output.degrees[4], &marked.degrees[4], 4 * sizeof(double_t)));
    // Starts again from the pattern, because AdcRead copies to its outputs by itself and is
    // checked separately from the getters.
    Output read = marked;
    ASSERT_EQ(0, mBoard->AdcRead(read.raw, read.eng));
    EXPECT_EQ(0, std::memcmp(&read.raw[4], &marked.raw[4], 4 * sizeof(int32_t)));
    EXPECT_EQ(0, std::memcmp(&read.eng[4], &marked.eng[4], 4 * sizeof(double_t)));
    int32_t raw = 0;
    EXPECT_EQ(EINVAL, mBoard->GetValue(4, &raw));
}

TEST_F(BoardProbe4Test, InterruptsArePushPullWhateverTheOpenDrainFlag)
{
    Start(Scenario());
    auto board = Probe4Class::Make(kAddress);
    OrvelSimLogClear();
    ASSERT_EQ(0, board->SetIrq(0x0001, 0, 1));
    EXPECT_EQ((Bytes{0x01, 0x00, 0x00, 0x00, 0x00, 0x01}), BoardBytes(1, kAddress, "irqs"));
    uint8_t ids[4] = {5, 6, 7, 8};
    ASSERT_EQ(0, board->SetCeDecode(0x01, 0x02, ids));
    // The second byte is stored as 0x82, which is the 0x02 passed in with the top bit set; the
    // four ids follow in order.
    EXPECT_EQ((Bytes{0x01, 0x82, 5, 6, 7, 8}), BoardBytes(1, kAddress, "ce0"));
    // The log was cleared after the board was made, so these are the transfers of SetIrq and
    // SetCeDecode alone.
    EXPECT_EQ(2u, Transfers("/dev/i2c-1").size()) << "one record each";
}
} // namespace

// The first argument becomes part of the test names and has to differ between the boards, or the
// two instances of a suite would clash.
INSTANTIATE_TYPED_TEST_SUITE_P(Probe4, BoardClassTest, Probe4Class);
INSTANTIATE_TYPED_TEST_SUITE_P(Probe4, CalibratedBoardClassTest, Probe4Class);
INSTANTIATE_TYPED_TEST_SUITE_P(Probe4, AnalogueBoardClassTest, Probe4Class);
INSTANTIATE_TYPED_TEST_SUITE_P(Probe8, BoardClassTest, Probe8Class);
INSTANTIATE_TYPED_TEST_SUITE_P(Probe8, CalibratedBoardClassTest, Probe8Class);
INSTANTIATE_TYPED_TEST_SUITE_P(Probe8, AnalogueBoardClassTest, Probe8Class);
// PROBE8 alone joins this suite; PROBE4 has no counterpart here.
INSTANTIATE_TYPED_TEST_SUITE_P(Probe8, Ad7193WholeBoardReadTest, Probe8Class);
