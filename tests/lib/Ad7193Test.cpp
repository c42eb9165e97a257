// The AD7193 driver against a simulated chip: the exact frame of every operation, the
// shadows it keeps, what it reads back, and what a failed or refused transfer returns and
// leaves.
#include "RecordBytes.hpp"
#include "SimTest.hpp"

#include "OrvelAd7193.h"
#include "OrvelSpi.h"

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <unistd.h>

using namespace orveltest;

namespace
{
// AIN5 carries the voltage that converts to 0x123456 on unipolar CH2 at gain 1.
const char* const kScenario = R"({
  "pi": {"revision": "c03111"},
  "spi": {"chips": [{"model": "ad7193", "bus": 0, "cs": 0, "reference": 2.5,
                     "inputs": [1.25, 0.0, 0.0, 0.0, 0.1777777075767517, 0.0]}]}
})";
// Names the node of the scenario's bus 0, cs 0. The log filter and the injected faults both go by
// it, so it has to change together with the scenario and the construct and open calls in SetUp.
const char* const kNode = "/dev/spidev0.0";

// The boards' set-up: status appended, internal clock, filter word 96, continuous.
constexpr uint32_t kMode = 0x180060;
// The low three bits hold the gain code, 0 here for gain 1. Bits 3 and 4 stay set through the gain
// writes below, so gain 128 gives 0x1F and not 0x07.
constexpr uint32_t kConfig = 0x000018;
// Covers bits 21 to 23 of the mode register, the field that tells continuous, single, idle and
// calibration apart. In 0x380060 it picks out 0x200000, the single conversion.
constexpr uint32_t kModeSelect = 0xE00000;

// Each test starts with an open channel, an initialised driver record and an empty log, so
// Frames() shows only what the test itself caused.
class Ad7193Test : public SimTest
{
  protected:
    // On the simulated clock: a conversion takes exactly the time the test sleeps, so
    // that a chip just started is still converting however slowly the test runs.
    void SetUp() override
    {
        Start(kScenario);
        ASSERT_EQ(0, OrvelSimClockSimulate(1000, 0));
        ASSERT_EQ(0, OrvelSpiConstruct(&mSpi, ORVEL_SPI_BUS_0, 0, nullptr));
        ASSERT_EQ(0, OrvelSpiOpen(&mSpi, 0, 1000000, 0));
        // Bit 7 of 0xB0 is dropped, which leaves 0x30 in the GPOCON shadow. Later tests build on
        // that 0x30, for example where 0x35 is expected after P0 and P2 are set.
        ASSERT_EQ(0, OrvelAd7193Initialise(&mCtrl, &mSpi, kConfig, kMode, 0xB0));
        // Drops the reset frame sent by Initialise. Without this, each comparison of Frames() with
        // an exact list would find one frame too many.
        OrvelSimLogClear();
    }

    // GoogleTest calls this even when an ASSERT in SetUp stopped early, so mSpi may still be all
    // zero here. The channel goes before the base fixture takes down the simulation.
    void TearDown() override
    {
        OrvelSpiDestroy(&mSpi);
        SimTest::TearDown();
    }

    // Keeps just the bytes the host sent, one entry per transfer in log order. What the chip
    // answered is not in here and has to be checked through the values the driver returns.
    static std::vector<Bytes> Frames()
    {
        std::vector<Bytes> frames;
        for (const Logged& t : Transfers(kNode))
        {
            frames.push_back(t.out);
        }
        return frames;
    }

    // A 24-bit register of the chip, read with a raw access (communications byte).
    uint32_t Register(uint8_t command)
    {
        uint32_t value = 0;
        // The access is logged like the driver's own, so tests compare Frames() before they call
        // this. EXPECT is used because an ASSERT cannot leave a function that returns a value.
        EXPECT_EQ(0, OrvelAd7193WriteReadRegister(&mSpi, command, 0, &value, 3));
        return value;
    }

    // Polls until the chip has a result (a bounded wait, on the simulated clock, far beyond
    // the conversion time).
    void AwaitResult()
    {
        // The deadline ends the loop if the chip never becomes ready, and the last ASSERT then
        // reports it. A failed ASSERT leaves only this helper; the calling test goes on.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        uint8_t ready = 0;
        while (ready != 1 && std::chrono::steady_clock::now() < until)
        {
            ASSERT_EQ(0, OrvelAd7193IsReady(&mCtrl, &ready));
            // The sleep is what lets the conversion progress, since the fixture's clock counts the
            // time slept.
            usleep(100);
        }
        ASSERT_EQ(1, ready);
    }

    // Arms a fault for one transfer only, so a test has to call it again before each operation
    // that is to fail. The two -1 arguments stand where the I2C tests give a board address and a
    // register.
    static void FailNext(int kind, long value, int skip = 0)
    {
        Fault(kNode, ORVELSIM_OP_TRANSFER, kind, value, 1, -1, -1, 0, skip);
    }

    // Initialise stores a pointer to this handle in mCtrl, so it has to stay in place for as long
    // as mCtrl is used.
    OrvelSpiCtrl_t mSpi{};
    OrvelAd7193Ctrl_t mCtrl{};
};

// Uses a record of its own with values unlike the fixture's. Initialise only keeps the shadows and
// resets the chip: the mode register reads 0x080060 afterwards and not 0x654321, so the chip runs
// on its power-on settings until a register is written.
TEST_F(Ad7193Test, InitialiseStoresTheShadowsAndResetsTheChip)
{
    OrvelAd7193Ctrl_t ctrl{};
    ASSERT_EQ(0, OrvelAd7193Initialise(&ctrl, &mSpi, 0x123456, 0x654321, 0xFF));
    EXPECT_EQ(&mSpi, ctrl.pSpi);
    EXPECT_EQ(0x123456u, ctrl.configValue);
    EXPECT_EQ(0x654321u, ctrl.modeValue);
    EXPECT_EQ(0x7F, ctrl.gpoconValue) << "bit 7 of GPOCON is not kept";
    EXPECT_EQ(std::vector<Bytes>{Bytes(6, 0xFF)}, Frames()) << "48 ones and nothing else";
    EXPECT_EQ(0x080060u, Register(0x48)) << "the chip is back at its power-on mode";
}

// Each shadow write changes its field, stores the shadow, and writes the whole register,
// which the chip then holds.
TEST_F(Ad7193Test, ShadowWritesSendTheWholeRegister)
{
    using Run = std::function<int_t(OrvelAd7193Ctrl_t*)>;
    // The last two fields are the shadows expected after the call. The one the operation does not
    // own must come out unchanged, which is why each case names both.
    struct Case
    {
        const char* what;
        Run run;
        // The first byte selects the register, 0x10 for configuration and 0x08 for mode. The
        // 24-bit value follows, highest byte first, so mode 0x180460 travels as 18 04 60.
        Bytes frame;
        uint32_t config;
        uint32_t mode;
    };
    // Unsupported arguments fall back and are not refused: gain 2 gives code 0, average 4 and chop
    // 2 give off. The filter word is cut to ten bits, so 0xFC01 becomes 0x001 and the mode
    // 0x180001. Average 16 sets 0x030000, which turns 0x180060 into 0x1B0060.
    const Case cases[] = {
        {"gain 128",
         [](auto* p) { return OrvelAd7193SetGain(p, 128); },
         {0x10, 0x00, 0x00, 0x1F},
         0x00001F,
         kMode},
        {"gain 64",
         [](auto* p) { return OrvelAd7193SetGain(p, 64); },
         {0x10, 0x00, 0x00, 0x1E},
         0x00001E,
         kMode},
        {"gain 8",
         [](auto* p) { return OrvelAd7193SetGain(p, 8); },
         {0x10, 0x00, 0x00, 0x1B},
         0x00001B,
         kMode},
        {"gain 2 is gain 1",
         [](auto* p) { return OrvelAd7193SetGain(p, 2); },
         {0x10, 0x00, 0x00, 0x18},
         kConfig,
         kMode},
        {"chop",
         [](auto* p) { return OrvelAd7193SetChop(p, 1); },
         {0x10, 0x80, 0x00, 0x18},
         0x800018,
         kMode},
        {"chop 2 is off",
         [](auto* p) { return OrvelAd7193SetChop(p, 2); },
         {0x10, 0x00, 0x00, 0x18},
         kConfig,
         kMode},
        {"filter, ten bits",
         [](auto* p) { return OrvelAd7193SetFilter(p, 0xFC01); },
         {0x08, 0x18, 0x00, 0x01},
         kConfig,
         0x180001},
        {"average 16",
         [](auto* p) { return OrvelAd7193SetAverage(p, 16); },
         {0x08, 0x1B, 0x00, 0x60},
         kConfig,
         0x1B0060},
        {"average 8",
         [](auto* p) { return OrvelAd7193SetAverage(p, 8); },
         {0x08, 0x1A, 0x00, 0x60},
         kConfig,
         0x1A0060},
        {"average 2",
         [](auto* p) { return OrvelAd7193SetAverage(p, 2); },
         {0x08, 0x19, 0x00, 0x60},
         kConfig,
         0x190060},
        {"average 4 is off",
         [](auto* p) { return OrvelAd7193SetAverage(p, 4); },
         {0x08, 0x18, 0x00, 0x60},
         kConfig,
         kMode},
        {"50/60 Hz rejection",
         [](auto* p) { return OrvelAd7193SetNotch(p, 1); },
         {0x08, 0x18, 0x04, 0x60},
         kConfig,
         0x180460},
        {"sinc3",
         [](auto* p) { return OrvelAd7193SetSinc34(p, 1); },
         {0x08, 0x18, 0x80, 0x60},
         kConfig,
         0x188060},
        {"single conversion",
         [](auto* p) { return OrvelAd7193SetSamplingMode(p, OVAD_ADC_START); },
         {0x08, 0x38, 0x00, 0x60},
         kConfig,
         0x380060},
        {"idle",
         [](auto* p) { return OrvelAd7193SetSamplingMode(p, OVAD_ADC_STOP); },
         {0x08, 0x58, 0x00, 0x60},
         kConfig,
         0x580060},
        {"continuous",
         [](auto* p) { return OrvelAd7193SetSamplingMode(p, OVAD_ADC_CONTINUOUS); },
         {0x08, 0x18, 0x00, 0x60},
         kConfig,
         kMode},
        {"zero-scale calibration",
         [](auto* p) { return OrvelAd7193CalibrateZeroScale(p); },
         {0x08, 0x98, 0x00, 0x60},
         kConfig,
         0x980060},
        {"full-scale calibration",
         [](auto* p) { return OrvelAd7193CalibrateFullScale(p); },
         {0x08, 0xB8, 0x00, 0x60},
         kConfig,
         0xB80060},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Only the shadows are put back; the chip still holds what the case before wrote. That
        // does no harm because each write carries the whole register.
        mCtrl.configValue = kConfig;
        mCtrl.modeValue = kMode;
        OrvelSimLogClear();
        EXPECT_EQ(0, c.run(&mCtrl));
        // Has to come before the Register() call below, which adds a transfer of its own to the
        // log.
        EXPECT_EQ(std::vector<Bytes>{c.frame}, Frames());
        EXPECT_EQ(c.config, mCtrl.configValue);
        EXPECT_EQ(c.mode, mCtrl.modeValue);
        // The command byte of the expected frame tells which register to read back. The read
        // commands are the write commands plus 0x40: 0x50 for configuration, 0x48 for mode.
        if (c.frame[0] == 0x10)
        {
            EXPECT_EQ(c.config, Register(0x50)) << "the chip holds it";
        }
        else
        {
            // The mode select moves on by itself (a calibration ends idle).
            EXPECT_EQ(c.mode & ~kModeSelect, Register(0x48) & ~kModeSelect) << "the chip holds it";
        }
    }
}

TEST_F(Ad7193Test, CalibrationsKeepTheirModeSelectInTheShadow)
{
    // Every mode write re-sends the mode select last stored: a filter change after a
    // calibration was started starts that calibration again.
    ASSERT_EQ(0, OrvelAd7193CalibrateZeroScale(&mCtrl));
    ASSERT_EQ(0, OrvelAd7193CalibrateFullScale(&mCtrl));
    // 96 is 0x60, the filter word already in the shadow, so this frame repeats the one of the
    // full-scale calibration byte for byte.
    ASSERT_EQ(0, OrvelAd7193SetFilter(&mCtrl, 96));
    EXPECT_EQ((std::vector<Bytes>{
                  {0x08, 0x98, 0x00, 0x60}, {0x08, 0xB8, 0x00, 0x60}, {0x08, 0xB8, 0x00, 0x60}}),
              Frames());
}

// Channel n sets bit 7 + n: 1 gives 0x000100, 10 gives 0x020000, and 0 enables no further channel.
// As the shadow stays at kConfig, the choice is not carried into a later configuration write that
// is built from the shadow.
TEST_F(Ad7193Test, SelectChannelEnablesOneMoreWithoutChangingTheShadow)
{
    const std::pair<uint_t, Bytes> cases[] = {
        {1, {0x10, 0x00, 0x01, 0x18}},
        {10, {0x10, 0x02, 0x00, 0x18}},
        {0, {0x10, 0x00, 0x00, 0x18}},
    };
    for (const auto& [channel, frame] : cases)
    {
        SCOPED_TRACE(channel);
        OrvelSimLogClear();
        EXPECT_EQ(0, OrvelAd7193SelectChannel(&mCtrl, channel));
        EXPECT_EQ(std::vector<Bytes>{frame}, Frames());
        EXPECT_EQ(kConfig, mCtrl.configValue);
    }
    // Past CH9 the enable bit would land in the configuration's other fields.
    OrvelSimLogClear();
    // By the same rule 11 would be bit 18 and 24 would be bit 31, while 40 would need bit 47,
    // beyond a 32-bit word.
    for (uint_t channel : {11u, 24u, 40u})
    {
        EXPECT_EQ(EINVAL, OrvelAd7193SelectChannel(&mCtrl, channel)) << channel;
    }
    EXPECT_TRUE(Frames().empty());
}

// The first argument is the mask, the second the state: masked bits are cleared, then the state
// bits are set, even those outside the mask. From 0x30, mask 0x01 and state 0x03 give 0x33. Mask
// 0xF3 counts only as 0x03, so bits 4 and 5 survive and the result is 0x30.
TEST_F(Ad7193Test, GeneralPurposeOutputsChangeTheMaskedBitsAndSetTheStateBits)
{
    mCtrl.gpoconValue = 0x30;
    ASSERT_EQ(0, OrvelAd7193SetGpOutput(&mCtrl, 0x01, 0x03));
    EXPECT_EQ(0x33, mCtrl.gpoconValue);
    ASSERT_EQ(0, OrvelAd7193SetGpOutput(&mCtrl, 0xF3, 0x10));
    EXPECT_EQ(0x30, mCtrl.gpoconValue) << "only P0..P3 change";
    EXPECT_EQ((std::vector<Bytes>{{0x28, 0x33}, {0x28, 0x30}}), Frames());
    uint32_t gpocon = 0;
    ASSERT_EQ(0, OrvelAd7193WriteReadRegister(&mSpi, 0x68, 0, &gpocon, 1));
    EXPECT_EQ(0x30u, gpocon);
}

TEST_F(Ad7193Test, ResultsComeWithTheStatusAppendedWhenTheModeSaysSo)
{
    // One single conversion of unipolar CH2 at gain 1, filter word 1.
    ASSERT_EQ(0, OrvelAd7193WriteReadRegister(&mSpi, 0x10, 0x000408, nullptr, 3));
    // The two modes differ in bit 20 alone, which makes the chip append its status byte to each
    // result.
    for (uint32_t mode : {0x180001u, 0x080001u})
    {
        SCOPED_TRACE(mode);
        // Setting the shadow is enough, because SetSamplingMode sends the whole mode word with the
        // new mode select in it.
        mCtrl.modeValue = mode;
        // 7 is neither of the two answers, so the 0 expected below has to come from IsReady
        // itself.
        uint8_t ready = 7;
        ASSERT_EQ(0, OrvelAd7193SetSamplingMode(&mCtrl, OVAD_ADC_START));
        ASSERT_EQ(0, OrvelAd7193IsReady(&mCtrl, &ready));
        EXPECT_EQ(0, ready) << "converting";
        AwaitResult();
        uint8_t status = 0;
        ASSERT_EQ(0, OrvelAd7193ReadStatus(&mCtrl, &status));
        // Bit 7 clear means a result is waiting, and the low bits name its channel. Reading the
        // result sets bit 7 again, hence 0x82 at the end.
        EXPECT_EQ(0x02, status) << "ready, channel 2";
        OrvelSimLogClear();
        uint32_t value = 0;
        ASSERT_EQ(0, OrvelAd7193ReadValue(&mCtrl, &value));
        const bool appended = (mode & 0x100000) != 0;
        ASSERT_EQ(1u, Frames().size());
        // The command byte is followed by three zero bytes to clock out the result, and by a
        // fourth when the status is appended.
        Bytes read(appended ? 5 : 4, 0x00);
        read[0] = 0x58;
        EXPECT_EQ(read, Frames()[0]);
        // The appended status lands in the top byte, 0x02 above 0x123456, so callers who want the
        // bare result in that mode have to mask it off.
        EXPECT_EQ(appended ? 0x02123456u : 0x00123456u, value);
        ASSERT_EQ(0, OrvelAd7193ReadStatus(&mCtrl, &status));
        EXPECT_EQ(0x82, status) << "the result was read";
    }
}

TEST_F(Ad7193Test, TheIdentityAndCalibrationCoefficientsAreRead)
{
    uint8_t ident = 0;
    uint32_t offset = 0;
    uint32_t scale = 0;
    ASSERT_EQ(0, OrvelAd7193ReadIdent(&mCtrl, &ident));
    ASSERT_EQ(0, OrvelAd7193ReadCalZeroOffset(&mCtrl, &offset));
    ASSERT_EQ(0, OrvelAd7193ReadCalFullScale(&mCtrl, &scale));
    // Only the low half of the identity is compared.
    EXPECT_EQ(0x02, ident & 0x0F);
    EXPECT_EQ(0x800000u, offset);
    // The middle digits of the full-scale coefficient differ from chip to chip, so only the first
    // and the last of its six hex digits are checked.
    EXPECT_EQ(0x500000u, scale & 0xF0000F);
    EXPECT_EQ((std::vector<Bytes>{{0x60, 0}, {0x70, 0, 0, 0}, {0x78, 0, 0, 0}}), Frames());
}

TEST_F(Ad7193Test, RawAccessesSendTheirLengthAndReturnTheRegister)
{
    struct Case
    {
        uint_t length;
        Bytes frame;
        uint32_t value;
    };
    const Case cases[] = {
        {1, {0x68, 0x78}, 0x30},                 // GPOCON read
        {3, {0x48, 0x12, 0x34, 0x56}, 0x080060}, // mode read
        {5, {0x48, 0x00, 0x00, 0x00, 0x00, 0x00}, 0x080060},
    };
    // Mask and state of 0 change nothing but still send the shadow, so the chip holds the 0x30
    // that the first case reads.
    ASSERT_EQ(0, OrvelAd7193SetGpOutput(&mCtrl, 0, 0));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.length);
        OrvelSimLogClear();
        uint32_t value = 0;
        // The value has to match the payload bytes in the case's frame. The commands are reads, so
        // these bytes are sent but the register keeps its content.
        const uint32_t sent = c.length == 1 ? 0x78 : c.length == 3 ? 0x123456 : 0;
        EXPECT_EQ(0, OrvelAd7193WriteReadRegister(&mSpi, c.frame[0], sent, &value, c.length));
        EXPECT_EQ(std::vector<Bytes>{c.frame}, Frames());
        EXPECT_EQ(c.value, value);
    }
    OrvelSimLogClear();
    // A null output pointer is accepted. The 32-bit value fills four bytes, highest first, and the
    // fifth repeats the lowest one, 0xD4.
    ASSERT_EQ(0, OrvelAd7193WriteReadRegister(&mSpi, 0x30, 0xA1B2C3D4, nullptr, 5));
    EXPECT_EQ((Bytes{0x30, 0xA1, 0xB2, 0xC3, 0xD4, 0xD4}), Frames().at(0));
    // Starts at 9 to show that a refused length still sets the output to 0.
    uint32_t value = 9;
    for (uint_t length : {0u, 2u, 4u, 6u})
    {
        EXPECT_EQ(EINVAL, OrvelAd7193WriteReadRegister(&mSpi, 0x48, 0, &value, length));
    }
    EXPECT_EQ(0u, value);
    EXPECT_EQ(1u, Frames().size()) << "nothing sent for a length the chip has no register of";
}

TEST_F(Ad7193Test, RefusedActionsSendNothing)
{
    // The GPIO start is a real action of the enumeration, but this driver refuses it just like
    // values outside the range. The refusal comes before the shadow is touched, so a later mode
    // write is not affected.
    for (int action : {int{OVAD_ADC_START_GPIO}, int{OVANL_ADC_SA_MAX}, 9})
    {
        SCOPED_TRACE(action);
        EXPECT_EQ(EINVAL,
                  OrvelAd7193SetSamplingMode(&mCtrl, static_cast<OrvelAdcStartAction_t>(action)));
        EXPECT_EQ(kMode, mCtrl.modeValue);
    }
    EXPECT_TRUE(Frames().empty());
}

// A failed transfer is its error (5 for another byte count); the shadow keeps the new
// value, and a read's output is 0.
TEST_F(Ad7193Test, FailuresReturnTheTransfersErrorAndReadsGiveZero)
{
    struct Case
    {
        const char* what;
        int kind;
        long value;
        int expected;
    };
    const Case cases[] = {
        {"transfer fails", ORVELSIM_FAULT_ERRNO, ETIMEDOUT, ETIMEDOUT},
        {"short transfer", ORVELSIM_FAULT_COUNT, 1, EIO},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        FailNext(c.kind, c.value);
        EXPECT_EQ(c.expected, OrvelAd7193SetFilter(&mCtrl, 5));
        // The shadow is now ahead of the chip: the new filter never arrived, and the next mode
        // write that gets through will carry it.
        EXPECT_EQ(0x180005u, mCtrl.modeValue);
        FailNext(c.kind, c.value);
        EXPECT_EQ(c.expected, OrvelAd7193SetGpOutput(&mCtrl, 0x0F, 0x05));
        EXPECT_EQ(0x35, mCtrl.gpoconValue);
        uint8_t ready = 9;
        FailNext(c.kind, c.value);
        EXPECT_EQ(c.expected, OrvelAd7193IsReady(&mCtrl, &ready));
        EXPECT_EQ(0, ready);
        uint32_t value = 9;
        FailNext(c.kind, c.value);
        EXPECT_EQ(c.expected, OrvelAd7193ReadValue(&mCtrl, &value));
        EXPECT_EQ(0u, value);
        uint8_t ident = 9;
        FailNext(c.kind, c.value);
        EXPECT_EQ(c.expected, OrvelAd7193ReadIdent(&mCtrl, &ident));
        EXPECT_EQ(0, ident);
        // Puts the shadows back so that the second case has to change them again. With 0x180005
        // left over, its check would pass even if nothing were stored.
        mCtrl.modeValue = kMode;
        mCtrl.gpoconValue = 0x30;
    }

    // A channel that is not open, or none at all, carries no frame.
    OrvelAd7193Ctrl_t unopened{};
    // Constructed but never opened, unlike the fixture's handle.
    OrvelSpiCtrl_t closed{};
    ASSERT_EQ(0, OrvelSpiConstruct(&closed, ORVEL_SPI_BUS_0, 0, nullptr));
    OrvelSimLogClear();
    EXPECT_EQ(EIO, OrvelAd7193Initialise(&unopened, &closed, kConfig, kMode, 0x30));
    EXPECT_EQ(EIO, OrvelAd7193Initialise(&unopened, nullptr, kConfig, kMode, 0x30));
    EXPECT_EQ(EIO, OrvelAd7193SetGain(&unopened, 1));
    EXPECT_EQ(EIO, OrvelAd7193Initialise(nullptr, &mSpi, kConfig, kMode, 0x30));
    EXPECT_EQ(EIO, OrvelAd7193SetSinc34(nullptr, 1));
    uint32_t value = 9;
    EXPECT_EQ(EIO, OrvelAd7193ReadValue(nullptr, &value));
    EXPECT_EQ(0u, value);
    EXPECT_EQ(EIO, OrvelAd7193WriteReadRegister(nullptr, 0x48, 0, &value, 3));
    // Counts every entry of the log, not just the transfers on one node.
    EXPECT_EQ(0u, OrvelSimLogCount());
    OrvelSpiDestroy(&closed);
}
} // namespace
