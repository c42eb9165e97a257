// Calibration store and engineering scaling: the calibration records on the wire in both
// directions against a simulated board, what a failure leaves behind, and the precision
// and saturation rules of the scaling functions.
#include "CalibrationChecks.hpp"
#include "RecordBytes.hpp"
#include "SimTest.hpp"

#include "OrvelAnalogueIo.h"

#include <cerrno>
#include <cmath>
#include <limits>
#include <linux/i2c-dev.h>

using namespace orveltest;

namespace
{
// Simulated board's bus address and channel. Channel 1 is the adapter node kNode names, so the
// traffic of calls on kChannel is found in that node's log.
constexpr uint16_t kBoard = 0x22;
constexpr uint_t kChannel = 1;
// The three registers of the calibration protocol as the tests see it. A read of an entry writes
// its number to 22 and then reads 24. A write of an entry reads the mask from 23 and then sends
// the whole record to 24.
constexpr int kNumberReg = 22;
constexpr int kMaskReg = 23;
constexpr int kValuesReg = 24;
const char* const kNode = "/dev/i2c-1";

// A LOOP-IN16 board whose entry 3 holds a user calibration (zero 1.5, span 0.25).
class AnalogueIoTest : public SimTest
{
  protected:
    void SetUp() override
    {
        // Entry 3 being set makes the board's mask 0x08, that is 1 << 3. Tests that expect 0x08
        // after a refused or failed call rely on this start value, as do those that expect 1.5 and
        // 0.25 to survive.
        Start(pi4Scenario(boardJson(
            "LOOP-IN16", kBoard, 1,
            R"("calibrations": [{"number": 3, "zero": 1.5, "span": 0.25, "set": true}])")));
    }

    // Replaces the whole 32-bit mask on the board, so the bit of entry 3 from SetUp is lost unless
    // the new mask includes it. A failing ASSERT here returns from this helper alone and the
    // calling test runs on.
    static void SetMask(uint32_t mask)
    {
        ASSERT_EQ(0, OrvelSimBoardSetValue(1, kBoard, "calibration.mask", mask));
    }

    static uint32_t BoardMask()
    {
        return static_cast<uint32_t>(BoardValue(1, kBoard, "calibration.mask"));
    }

    // The identity has its flag clear, zero 0 and span 1, so (raw + 0) * 1 gives the raw value
    // back. Comparing bit patterns also tells 0.0 from -0.0, which == would not.
    static void ExpectIdentity(const OrvelAnlCalib_t& entry)
    {
        ExpectEntry(entry, 0, BitsOf(0.0f), BitsOf(1.0f));
    }
};

// An entry a test starts from, recognisable when it comes back untouched.
const OrvelAnlCalib_t kSentinel = {1, 123.25f, -7.5f};

// Covers the plain read path: one write to select the entry, then one read of its record. The
// order matters because the values register returns whichever entry was selected last.
TEST_F(AnalogueIoTest, GetCalibrationSelectsTheNumberThenReadsTheRecord)
{
    OrvelAnlCalib_t entry = kSentinel;
    ASSERT_EQ(0, OrvelAnlIoGetCalibration(kChannel, kBoard, 3, &entry));
    ExpectEntry(entry, 1, BitsOf(1.5f), BitsOf(0.25f));

    std::vector<Logged> transfers = Transfers(kNode);
    // The ASSERT ends the test on a wrong count, so the indexing below cannot run past the end of
    // the vector.
    ASSERT_EQ(2u, transfers.size());
    EXPECT_FALSE(transfers[0].read);
    EXPECT_EQ(kNumberReg, transfers[0].reg);
    EXPECT_EQ(Bytes{3}, transfers[0].out);
    EXPECT_TRUE(transfers[1].read);
    EXPECT_EQ(kValuesReg, transfers[1].reg);
    // The record is 13 bytes: the number, the 32-bit mask, then zero and span as floats, each low
    // byte first. Here the mask 0x08 has bit 3 set, 0x3FC00000 is 1.5f and 0x3E800000 is 0.25f.
    EXPECT_EQ(CalibrationRecord(3, 0x08, 0x3FC00000, 0x3E800000), transfers[1].in);
    for (const Logged& t : transfers)
    {
        EXPECT_EQ(kBoard, t.address);
    }
    // One-shot transfers: each opens the adapter with 7-bit addressing and closes it.
    std::vector<Logged> opens = Log(kNode, ORVELSIM_OP_OPEN);
    EXPECT_EQ(2u, opens.size());
    // An I2C_TENBIT argument of 0 selects 7-bit addresses. Other ioctl requests in the log are
    // passed over.
    for (const Logged& request : Log(kNode, ORVELSIM_OP_IOCTL))
    {
        if (request.request == I2C_TENBIT)
        {
            EXPECT_EQ(0u, request.argument);
        }
    }
    ExpectAllClosed(kNode);
}

// The flag comes from the entry's bit in the mask and the constants come from the record. A clear
// bit therefore does not replace stored constants by the identity: entry 15 reads back -2 and 3
// with flag 0.
TEST_F(AnalogueIoTest, GetCalibrationTakesStoredValuesWhetherOrNotTheBitIsSet)
{
    ASSERT_EQ(0, OrvelSimBoardSetValue(1, kBoard, "calibration.15.zero", -2.0));
    ASSERT_EQ(0, OrvelSimBoardSetValue(1, kBoard, "calibration.15.span", 3.0));
    OrvelAnlCalib_t entry = kSentinel;
    ASSERT_EQ(0, OrvelAnlIoGetCalibration(kChannel, kBoard, 15, &entry));
    ExpectEntry(entry, 0, BitsOf(-2.0f), BitsOf(3.0f));

    // Bit 15 set is read from the mask; bit 3 of another entry does not leak into it.
    SetMask(0x8000);
    // The mask is now 0x8000, bit 15 alone. Entry 15 must report 1, and entry 3, whose bit SetMask
    // has just cleared, must report 0.
    ASSERT_EQ(0, OrvelAnlIoGetCalibration(kChannel, kBoard, 15, &entry));
    EXPECT_EQ(1u, entry.setFlg);
    ASSERT_EQ(0, OrvelAnlIoGetCalibration(kChannel, kBoard, 3, &entry));
    EXPECT_EQ(0u, entry.setFlg);
}

TEST_F(AnalogueIoTest, FloatsTravelBitForBitInBothDirections)
{
    // Negative zero, the smallest denormal and the largest float survive the trip
    // unchanged: no arithmetic touches them on the way.
    const uint32_t zeroBits = 0x80000000;
    // The smallest denormal would turn into 0 if any step flushed denormals, and a conversion
    // through text or arithmetic could lose the sign of the negative zero.
    const uint32_t spanBits = 0x00000001;
    OrvelAnlCalib_t odd{1, FloatOf(zeroBits), FloatOf(spanBits)};
    ASSERT_EQ(0, OrvelAnlIoSetCalibration(kChannel, kBoard, 9, &odd));
    // The mask sent is 0x208: bit 9 (0x200) for the entry being written, plus bit 3 (0x08), which
    // the board already had and the write must keep.
    EXPECT_EQ(CalibrationRecord(9, 0x208, zeroBits, spanBits), Transfers(kNode).back().out);

    ASSERT_EQ(0, OrvelSimBoardSetValue(1, kBoard, "calibration.10.span", FloatOf(0x7F7FFFFF)));
    OrvelAnlCalib_t entry{};
    ASSERT_EQ(0, OrvelAnlIoGetCalibration(kChannel, kBoard, 9, &entry));
    ExpectEntry(entry, 1, zeroBits, spanBits);
    ASSERT_EQ(0, OrvelAnlIoGetCalibration(kChannel, kBoard, 10, &entry));
    // Nothing has set entry 10's zero or its mask bit, so the entry comes back with flag 0 and
    // zero 0.0 next to the span put in above.
    ExpectEntry(entry, 0, BitsOf(0.0f), 0x7F7FFFFF);
}

// Entries run from 0 to 15. The cases take the first number beyond them and the largest a uint8_t
// can hold, and check that read, write and reset all refuse before the bus is used.
TEST_F(AnalogueIoTest, CalibrationNumbersAboveFifteenAreRefusedWithoutTraffic)
{
    for (uint8_t number : {uint8_t{16}, uint8_t{255}})
    {
        // Without the cast the uint8_t would be printed as a character instead of a number.
        SCOPED_TRACE(static_cast<int>(number));
        OrvelAnlCalib_t entry = kSentinel;
        EXPECT_EQ(EINVAL, OrvelAnlIoGetCalibration(kChannel, kBoard, number, &entry));
        // A refused number leaves the caller's entry exactly as it was. This differs from a
        // failure after the select, where the entry is left as the identity.
        ExpectEntry(entry, 1, BitsOf(kSentinel.zero), BitsOf(kSentinel.span));
        EXPECT_EQ(EINVAL, OrvelAnlIoSetCalibration(kChannel, kBoard, number, &kSentinel));
        EXPECT_EQ(EINVAL, OrvelAnlIoDefaultCalibration(kChannel, kBoard, number));
    }
    EXPECT_EQ(0u, OrvelSimLogCount());
    EXPECT_EQ(0x08u, BoardMask());
}

// A successful select is no proof that the board switched entries, so the number echoed in the
// record is compared with the one asked for. Otherwise the caller would scale entry 7 with the
// constants of entry 3.
TEST_F(AnalogueIoTest, AnEchoOfAnotherNumberLeavesTheIdentity)
{
    OrvelAnlCalib_t entry{};
    // This first read leaves entry 3 selected on the board, so the dropped select that follows has
    // a stale entry to return.
    ASSERT_EQ(0, OrvelAnlIoGetCalibration(kChannel, kBoard, 3, &entry));
    // The board acknowledges the next select but misses it: it still returns entry 3.
    Fault(kNode, ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_DROP, 0, 1, kBoard, kNumberReg);
    entry = kSentinel;
    EXPECT_EQ(EINVAL, OrvelAnlIoGetCalibration(kChannel, kBoard, 7, &entry));
    ExpectIdentity(entry);
    // The first byte of the record is the echoed number. Finding 3 here proves that the error came
    // from the mismatch and not from a failed transfer.
    EXPECT_EQ(3, Transfers(kNode).back().in.at(0));
    ExpectAllClosed(kNode);
}

// The entry is preset to the identity between the select and the read. A failure up to the select
// leaves the caller's values alone, and a failed or short read leaves the identity, never a partly
// filled entry.
TEST_F(AnalogueIoTest, GetCalibrationFailuresReportTheErrorAndStopThere)
{
    struct Case
    {
        const char* what;
        uint_t channel;
        uint16_t address;
        int reg; // fault register, -1: none
        int kind;
        long value;
        int expected;
        bool identity; // the entry was preset before the failure
        // Counts the failing transfer too: 1 when the select fails, 2 when the read does, 0 when
        // the adapter cannot be opened. A higher count would mean a retry or a read after a failed
        // select.
        size_t transfers;
    };
    // A short read is no error to the kernel call, which just returns a smaller count. Here 12 of
    // the 13 bytes arrive, and the function itself has to turn that into EIO.
    const Case cases[] = {
        {"number write not acknowledged", kChannel, kBoard, kNumberReg, ORVELSIM_FAULT_NACK, 0,
         EREMOTEIO, false, 1},
        {"number write fails", kChannel, kBoard, kNumberReg, ORVELSIM_FAULT_ERRNO, EIO, EIO, false,
         1},
        {"no board at the address", kChannel, 0x30, -1, 0, 0, EREMOTEIO, false, 1},
        {"no adapter node", 2, kBoard, -1, 0, 0, ENOENT, false, 0},
        {"values read fails", kChannel, kBoard, kValuesReg, ORVELSIM_FAULT_ERRNO, ETIMEDOUT,
         ETIMEDOUT, true, 2},
        {"values read short", kChannel, kBoard, kValuesReg, ORVELSIM_FAULT_COUNT, 12, EIO, true, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        OrvelSimLogClear();
        if (c.reg >= 0)
        {
            Fault(kNode, ORVELSIM_OP_TRANSFER, c.kind, c.value, 1, kBoard, c.reg);
        }
        OrvelAnlCalib_t entry = kSentinel;
        EXPECT_EQ(c.expected, OrvelAnlIoGetCalibration(c.channel, c.address, 3, &entry));
        if (c.identity)
        {
            ExpectIdentity(entry);
        }
        else
        {
            ExpectEntry(entry, 1, BitsOf(kSentinel.zero), BitsOf(kSentinel.span));
        }
        EXPECT_EQ(c.transfers, Transfers(kNode).size());
        ExpectAllClosed(kNode);
    }
}

// One mask holds the bits of all entries and travels inside each record, so a write must first
// read the mask, change one bit and send the rest back as read. A fixed mask would set or clear
// other entries' bits.
TEST_F(AnalogueIoTest, SetCalibrationChangesOnlyTheEntrysOwnBit)
{
    struct Case
    {
        uint32_t mask;
        uint8_t number;
        uint_t setFlg;
        uint32_t written;
    };
    // With mask 0x0F, clearing entry 3 gives 0x0F & ~0x08 = 0x07. With 0x80000010, setting entry 2
    // gives 0x80000014. Bits 16 to 31 belong to no valid entry number but must survive as well.
    // Two cases ask for the state the bit already has and expect the mask unchanged.
    const Case cases[] = {
        {0x0000000F, 3, 0, 0x00000007},  {0x80000010, 2, 1, 0x80000014},
        {0x0000000F, 3, 1, 0x0000000F},  {0xFFFFFFFF, 15, 0, 0xFFFF7FFF},
        {0x00000000, 15, 1, 0x00008000}, {0x00000000, 0, 0, 0x00000000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "mask " << std::hex << c.mask << " entry " << static_cast<int>(c.number));
        SetMask(c.mask);
        // The board keeps its state from one case to the next, and so does the log. Clearing the
        // log makes transfers[0] the mask read of this case.
        OrvelSimLogClear();
        const OrvelAnlCalib_t entry{c.setFlg, -12.5f, 0.001f};
        ASSERT_EQ(0, OrvelAnlIoSetCalibration(kChannel, kBoard, c.number, &entry));

        std::vector<Logged> transfers = Transfers(kNode);
        ASSERT_EQ(2u, transfers.size());
        EXPECT_TRUE(transfers[0].read);
        EXPECT_EQ(kMaskReg, transfers[0].reg);
        EXPECT_EQ(Le32(c.mask), transfers[0].in);
        EXPECT_FALSE(transfers[1].read);
        EXPECT_EQ(kValuesReg, transfers[1].reg);
        EXPECT_EQ(CalibrationRecord(c.number, c.written, BitsOf(-12.5f), BitsOf(0.001f)),
                  transfers[1].out);

        EXPECT_EQ(c.written, BoardMask());
        // EXPECT_FLOAT_EQ compares as float, since 0.001f has no exact binary value and differs
        // from the double 0.001. The exact bits were checked in the record above.
        EXPECT_FLOAT_EQ(-12.5f, BoardValue(1, kBoard, BoardEntryField(c.number, "zero").c_str()));
        EXPECT_FLOAT_EQ(0.001f, BoardValue(1, kBoard, BoardEntryField(c.number, "span").c_str()));
        ExpectAllClosed(kNode);
    }
}

// A reset uses the same two transfers as a write: it reads the mask and sends a full record, here
// with the identity and the entry's bit cleared. The other entries keep their bits.
TEST_F(AnalogueIoTest, DefaultCalibrationWritesTheIdentityAndClearsTheBit)
{
    SetMask(0x0000000F);
    ASSERT_EQ(0, OrvelAnlIoDefaultCalibration(kChannel, kBoard, 3));
    std::vector<Logged> transfers = Transfers(kNode);
    ASSERT_EQ(2u, transfers.size());
    EXPECT_EQ(kMaskReg, transfers[0].reg);
    EXPECT_EQ(kValuesReg, transfers[1].reg);
    // Bytes 1 to 4 are the mask 0x07 low byte first, then four zero bytes for 0.0f, then 1.0f
    // (0x3F800000) as 00 00 80 3F. The parentheses keep the macro from splitting the braces at
    // their commas.
    EXPECT_EQ((Bytes{0x03, 0x07, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F}), transfers[1].out);
    EXPECT_EQ(0x07u, BoardMask());
    EXPECT_EQ(0.0, BoardValue(1, kBoard, "calibration.3.zero"));
    EXPECT_EQ(1.0, BoardValue(1, kBoard, "calibration.3.span"));
    ExpectAllClosed(kNode);

    // The identity record also clears a bit that a user entry had set, entry 15 included.
    SetMask(0xFFFFFFFF);
    OrvelSimLogClear();
    ASSERT_EQ(0, OrvelAnlIoDefaultCalibration(kChannel, kBoard, 15));
    EXPECT_EQ((Bytes{0x0F, 0xFF, 0x7F, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0x80, 0x3F}),
              Transfers(kNode).back().out);
}

// If the mask cannot be read in full, no record may be sent, because a record built on a wrong
// mask would change other entries' bits. The count of 1 for the mask failures checks that.
TEST_F(AnalogueIoTest, WriteFailuresReportTheErrorAndLeaveTheBoardAsItWas)
{
    struct Case
    {
        const char* what;
        int reg;
        int kind;
        long value;
        int expected;
        size_t transfers;
    };
    const Case cases[] = {
        {"mask read not acknowledged", kMaskReg, ORVELSIM_FAULT_NACK, 0, EREMOTEIO, 1},
        {"mask read fails", kMaskReg, ORVELSIM_FAULT_ERRNO, EIO, EIO, 1},
        {"mask read short", kMaskReg, ORVELSIM_FAULT_COUNT, 2, EIO, 1},
        {"record write not acknowledged", kValuesReg, ORVELSIM_FAULT_NACK, 0, EREMOTEIO, 2},
        {"record write fails", kValuesReg, ORVELSIM_FAULT_ERRNO, EAGAIN, EAGAIN, 2},
    };
    // Flag 0 and both constants differ from what entry 3 holds, so a write that got through would
    // show in the mask as well as in the values.
    const OrvelAnlCalib_t entry{0, 4.0f, 5.0f};
    for (const Case& c : cases)
    {
        // Write and reset must fail alike. The board is not restored between rounds, so each round
        // also depends on the earlier ones having left it unchanged.
        for (bool reset : {false, true})
        {
            SCOPED_TRACE(testing::Message() << c.what << (reset ? ", reset" : ", write"));
            OrvelSimLogClear();
            Fault(kNode, ORVELSIM_OP_TRANSFER, c.kind, c.value, 1, kBoard, c.reg);
            EXPECT_EQ(c.expected, reset ? OrvelAnlIoDefaultCalibration(kChannel, kBoard, 3)
                                        : OrvelAnlIoSetCalibration(kChannel, kBoard, 3, &entry));
            std::vector<Logged> transfers = Transfers(kNode);
            EXPECT_EQ(c.transfers, transfers.size());
            EXPECT_EQ(kMaskReg, transfers.at(0).reg);
            EXPECT_EQ(0x08u, BoardMask());
            EXPECT_EQ(1.5, BoardValue(1, kBoard, "calibration.3.zero"));
            EXPECT_EQ(0.25, BoardValue(1, kBoard, "calibration.3.span"));
            ExpectAllClosed(kNode);
        }
    }
}

// A NaN or infinite constant would make every reading of its input NaN or infinite.
TEST_F(AnalogueIoTest, SetCalibrationRefusesConstantsThatAreNotNumbersWithoutTraffic)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One bad constant is enough for a refusal, whether it is the zero or the span. The entry with
    // flag 0 shows that a clear flag does not exempt the constants from the check.
    const OrvelAnlCalib_t refused[] = {
        {1, nan, 1.0f}, {1, 0.0f, nan}, {0, inf, 1.0f}, {1, 0.0f, -inf}, {1, -inf, inf}};
    for (const OrvelAnlCalib_t& entry : refused)
    {
        SCOPED_TRACE(testing::Message() << entry.zero << ", " << entry.span);
        EXPECT_EQ(EINVAL, OrvelAnlIoSetCalibration(kChannel, kBoard, 3, &entry));
    }
    EXPECT_EQ(0u, OrvelSimLogCount());
    EXPECT_EQ(1.5, BoardValue(1, kBoard, "calibration.3.zero"));
    EXPECT_EQ(0.25, BoardValue(1, kBoard, "calibration.3.span"));
}

// ---- Scaling ------------------------------------------------------------------------

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const float kInfF = std::numeric_limits<float>::infinity();
const float kNaNF = std::numeric_limits<float>::quiet_NaN();

// The reading is (raw + zero) * span in double. EXPECT_EQ compares exactly, which works because
// these results are exact in double or formed by the same double operation. For example 16777217
// is 2^24 + 1, which single precision would round to 16777216.
TEST(AnalogueIoScaling, Raw32ToEngAddsTheZeroThenScalesInDoublePrecision)
{
    struct Case
    {
        uint32_t raw;
        uint8_t signedFlg;
        float zero;
        float span;
        double expected;
    };
    const Case cases[] = {
        {0xFFFFFFFF, 1, 0.5f, 2.0f, -1.0},         // (-1 + 0.5) * 2
        {0xFFFFFFFF, 0, 0.5f, 2.0f, 8589934591.0}, // (4294967295 + 0.5) * 2
        {0xFFFFFFFF, 2, 0.5f, 2.0f, 8589934591.0}, // only 1 means signed
        {0x80000000, 1, 0.0f, 1.0f, -2147483648.0},
        {0x80000000, 0, 0.0f, 1.0f, 2147483648.0},
        {0x7FFFFFFF, 1, 0.0f, 1.0f, 2147483647.0},
        {16777217, 0, 0.5f, 1.0f, 16777217.5},                 // beyond single precision
        {10, 0, -4.0f, 0.5f, 3.0},                             // sum before product: not 1.0
        {10, 0, 0.1f, 1.0f, 10.0 + static_cast<double>(0.1f)}, // zero widened, not rounded again
        {10, 0, 0.0f, 0.0f, 0.0},
        {10, 0, 1.0f, kNaNF, kNaN},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << std::hex << c.raw << " signedFlg " << static_cast<int>(c.signedFlg));
        // The flag is 0 in the calibrations of the scaling tests, and zero and span still apply:
        // the functions do not take a clear flag to mean the identity.
        const OrvelAnlCalib_t calib{0, c.zero, c.span};
        const double result = OrvelAnlIoRaw32ToEng(c.raw, c.signedFlg, &calib);
        // NaN compares unequal even to itself, so EXPECT_EQ could never pass for it.
        if (std::isnan(c.expected))
        {
            EXPECT_TRUE(std::isnan(result)) << result;
        }
        else
        {
            EXPECT_EQ(c.expected, result);
        }
    }
}

// A signed 0x8000 is -32768 and must be extended from 16 bits; widened as unsigned it would become
// +32768. Both constants are powers of two, so the expected products are exact.
TEST(AnalogueIoScaling, Raw16ToEngSignExtendsOnlyWhenSigned)
{
    struct Case
    {
        uint16_t raw;
        uint8_t signedFlg;
        double expected;
    };
    // zero 0.5, span 0.25: (raw + 0.5) * 0.25
    const Case cases[] = {
        {0x8000, 1, (-32768 + 0.5) * 0.25}, {0x8000, 0, (32768 + 0.5) * 0.25},
        {0xFFFF, 1, (-1 + 0.5) * 0.25},     {0xFFFF, 2, (65535 + 0.5) * 0.25},
        {0x7FFF, 1, (32767 + 0.5) * 0.25},  {0x0000, 1, 0.5 * 0.25},
    };
    const OrvelAnlCalib_t calib{0, 0.5f, 0.25f};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << std::hex << c.raw << " signedFlg " << static_cast<int>(c.signedFlg));
        EXPECT_EQ(c.expected, OrvelAnlIoRaw16ToEng(c.raw, c.signedFlg, &calib));
    }
}

// Converting a float outside the target's range to an integer is undefined in C++, so the limits
// and NaN have to be dealt with before the conversion. Truncation is toward zero, so -0.7 gives 0
// for signed codes too, while NaN gives 0 for both.
TEST(AnalogueIoScaling, EngToRaw32TruncatesAndSaturates)
{
    struct Case
    {
        float eng;
        uint8_t signedFlg;
        // Signed codes are returned as their two's complement bits. 0xFFFFFFFF therefore means -1
        // in a signed case and the upper limit in an unsigned one.
        uint32_t expected;
    };
    // Identity calibration: the code is the value itself.
    const Case cases[] = {
        {-0.7f, 0, 0},
        {65535.9f, 0, 65535},
        {5e9f, 0, 0xFFFFFFFF},
        {4294967040.0f, 0, 4294967040u}, // the largest float below 2^32
        {4294967296.0f, 0, 0xFFFFFFFF},
        {-5e9f, 0, 0},
        {-1.5f, 2, 0}, // only 1 means signed
        {kInfF, 0, 0xFFFFFFFF},
        {-kInfF, 0, 0},
        {kNaNF, 0, 0},
        {-0.7f, 1, 0},
        {-1.5f, 1, 0xFFFFFFFF}, // -1
        {1.9f, 1, 1},
        {3e9f, 1, 0x7FFFFFFF},
        {2147483648.0f, 1, 0x7FFFFFFF},
        {2147483520.0f, 1, 0x7FFFFF80}, // the largest float below 2^31
        {-2147483648.0f, 1, 0x80000000},
        {-3e9f, 1, 0x80000000},
        {kInfF, 1, 0x7FFFFFFF},
        {-kInfF, 1, 0x80000000},
        {kNaNF, 1, 0},
    };
    const OrvelAnlCalib_t identity{0, 0.0f, 1.0f};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.eng << " signedFlg " << static_cast<int>(c.signedFlg));
        EXPECT_EQ(c.expected, OrvelAnlIoEngToRaw32(c.eng, c.signedFlg, &identity));
    }
}

// The code is eng * span + zero, which is not the inverse of the reading formula with the same
// constants. With zero 0.5 and span 2, the value 10 gives the code 20 (20.5 truncated), while the
// raw value 10 reads as 21.
TEST(AnalogueIoScaling, EngToRaw32RoundsProductThenSumInSinglePrecision)
{
    struct Case
    {
        const char* what;
        float eng;
        float zero;
        float span;
        uint32_t expected;
    };
    const Case cases[] = {
        {"zero plus scaled value", 10.0f, 0.5f, 2.0f, 20},
        {"zero span gives the zero", 1e6f, 7.9f, 0.0f, 7},
        // 4097 * 4097 = 16785409 rounds to 16785408 in single precision; adding 0.5 stays
        // there. In double the code is 16785409, with a fused multiply-add 16785410.
        {"product rounded, then sum", 4097.0f, 0.5f, 4097.0f, 16785408},
        // 2^24 + 1 is not a float: the sum rounds back to 2^24 (double: 16777217).
        {"sum rounded", 16777216.0f, 1.0f, 1.0f, 16777216},
        {"negative code unsigned", 1.0f, -3.0f, 2.0f, 0},
        {"NaN span", 1.0f, 0.0f, kNaNF, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const OrvelAnlCalib_t calib{0, c.zero, c.span};
        EXPECT_EQ(c.expected, OrvelAnlIoEngToRaw32(c.eng, 0, &calib));
    }
    // The same rounding holds for signed codes.
    const OrvelAnlCalib_t calib{0, -0.5f, -4097.0f};
    // Mirrors the rounding case above: -4097 * 4097 becomes -16785408 in single precision and
    // adding -0.5 leaves it there. In double the code would be -16785409.
    EXPECT_EQ(static_cast<uint32_t>(-16785408), OrvelAnlIoEngToRaw32(4097.0f, 1, &calib));
}

// The DAC's load frame carries 16 bits of code: a code beyond them is refused rather
// than cut to its low bits, which would set some other level.
TEST(AnalogueIoScaling, EngToDac16GivesTheTruncatedCodeOrRefusesOneBeyondSixteenBits)
{
    struct Case
    {
        const char* what;
        double eng;
        float zero;
        float span;
        int expected; // the code, or -1 for a refusal
    };
    // The check applies to the truncated code, so -0.7 passes as 0 while -1.0 is refused. 2.5 *
    // 13107 = 32767.5 gives 32767, and 6 * 13107 = 78642 exceeds 65535. An infinity times a zero
    // span is NaN, and 1e39 does not fit a float, so both are refused although the zero alone
    // would be a valid code.
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"truncated", 2.5, 0.0f, 13107.0f, 32767},
        {"full scale", 5.0, 0.0f, 13107.0f, 65535},
        {"the last code", 65535.9, 0.0f, 1.0f, 65535},
        {"a code above 16 bits", 6.0, 0.0f, 13107.0f, -1},
        {"just beyond", 65536.0, 0.0f, 1.0f, -1},
        {"far beyond", 5e9, 0.0f, 1.0f, -1},
        {"a fraction below zero truncates to 0", -0.7, 0.0f, 1.0f, 0},
        {"a whole code below zero", -1.0, 0.0f, 1.0f, -1},
        {"negative", -1.0, 0.0f, 13107.0f, -1},
        {"through the zero", 1.0, 100.0f, 13107.0f, 13207},
        {"zero span gives the zero", 1e30, 7.9f, 0.0f, 7},
        // 0.99999999 is 1.0 in single precision (in double the code would be 65534).
        {"the value narrowed to single", 0.99999999, 0.0f, 65535.0f, 65535},
        {"NaN value", std::nan(""), 0.0f, 1.0f, -1},
        {"NaN span", 1.0, 0.0f, std::numeric_limits<float>::quiet_NaN(), -1},
        {"infinite value", inf, 0.0f, 1.0f, -1},
        {"infinite value, zero span", inf, 3.0f, 0.0f, -1},
        {"beyond single precision", 1e39, 3.0f, 0.0f, -1},
        {"below single precision", -1e39, 0.0f, -1.0f, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const OrvelAnlCalib_t calib{0, c.zero, c.span};
        // A marker that no case expects as its code, so any write to the output on a refusal shows
        // up.
        uint16_t code = 0xBEEF;
        const int_t result = OrvelAnlIoEngToDac16(c.eng, &calib, &code);
        if (c.expected < 0)
        {
            EXPECT_EQ(EINVAL, result);
            EXPECT_EQ(0xBEEF, code) << "untouched";
        }
        else
        {
            EXPECT_EQ(0, result);
            EXPECT_EQ(c.expected, code);
            // Compared for accepted codes alone, because the two functions differ outside the
            // range: for NaN, OrvelAnlIoEngToRaw32 returns 0 where this one refuses.
            EXPECT_EQ(OrvelAnlIoEngToRaw32(static_cast<float>(c.eng), 0, &calib), code)
                << "the code OrvelAnlIoEngToRaw32 forms";
        }
    }
}

TEST(AnalogueIoScaling, NtcToEngFollowsTheDividerAndBetaCurve)
{
    struct Case
    {
        uint32_t raw;
        double expected; // NaN: no temperature
    };
    // At 0 ohm the logarithm is minus infinity and the formula would end at 0 K, a finite number,
    // yet NaN is expected. From the supply voltage upwards the divider has no valid resistance, so
    // those inputs have no temperature either.
    const Case cases[] = {
        {750, 5.7131},      // 1.5 V, 25000 ohm
        {1250, -18.0877},   // 2.5 V, 93750 ohm
        {1649, -91.5817},   // 3.298 V, about 49.5 Mohm
        {1, 296.0920},      // 2 mV, about 18.2 ohm
        {1650, kNaN},       // just above 3.3 V: negative resistance
        {1651, kNaN},       // above the supply
        {100000, kNaN},     // far above the supply
        {0, kNaN},          // 0 ohm
        {0xFFFFFFFF, kNaN}, // -1 count, taken as signed: negative voltage
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.raw);
        const double result = OrvelAnlIoNtcToEng(c.raw);
        if (std::isnan(c.expected))
        {
            EXPECT_TRUE(std::isnan(result)) << result;
        }
        else
        {
            // The expected values are rounded to four decimals, so they are compared with a
            // tolerance instead of exactly.
            EXPECT_NEAR(c.expected, result, 0.001);
        }
    }
}
} // namespace
