// DAC80508 driver against a simulated converter (the Lo converter of a LOOP-OUT8 board):
// the exact frames, what the chip then holds and drives, and what each failure returns.
#include "SimTest.hpp"

#include "OrvelDac80508.h"
#include "OrvelSpi.h"

#include <cerrno>
#include <string>

using namespace orveltest;

namespace
{
// The scenario places the board at this address and Chip() looks it up by the same one, so the two
// uses must stay equal.
constexpr int kBoard = 0x23;
// Bus 1, chip select 4: the same pair stands in the scenario's JSON and in the Construct and Open
// calls of StartWith.
const char* const kNode = "/dev/spidev1.4";

class Dac80508Test : public SimTest
{
  protected:
    void SetUp() override { StartWith("Z"); }

    void TearDown() override
    {
        OrvelSpiDestroy(&mSpi);
        SimTest::TearDown();
    }

    // The board with a converter of the given variant, its channel open, the log clear.
    void StartWith(const char* variant)
    {
        // A test may call StartWith again while its channel is open, so the old channel is
        // released before the simulation restarts. On the first call the record is still all zero.
        OrvelSpiDestroy(&mSpi);
        Start(pi4Scenario(boardJson("LOOP-OUT8", kBoard, 1,
                                    R"("chips": {"dac_lo": {"bus": 1, "cs": 4, "variant": ")" +
                                        std::string(variant) + R"("}})")));
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(0, OrvelSpiConstruct(&mSpi, ORVEL_SPI_BUS_1, 1, nullptr));
        ASSERT_EQ(0, OrvelSpiOpen(&mSpi, 4, 10000000, 0));
        // Cleared last, so that a test counts only the frames it causes itself.
        OrvelSimLogClear();
    }

    static std::vector<Bytes> Frames()
    {
        std::vector<Bytes> frames;
        for (const Logged& t : Transfers(kNode))
        {
            frames.push_back(t.out);
        }
        return frames;
    }

    static double Chip(const std::string& name) { return BoardValue(1, kBoard, name.c_str()); }
    // The code an output is driving, which differs from its "register" value while a write is
    // buffered.
    static double Code(int output) { return Chip("output." + std::to_string(output) + ".code"); }

    // Lets `skip` frames through and fails the next one: skip 2 hits the third frame.
    static void FailFrame(int kind, long value, int skip = 0)
    {
        Fault(kNode, ORVELSIM_OP_TRANSFER, kind, value, 1, -1, -1, 0, skip);
    }

    OrvelSpiCtrl_t mSpi{};
};

TEST_F(Dac80508Test, InitialiseResetsThenPowersEverythingAtGainOne)
{
    // The mid-scale part starts with its buffers at gain 2; after Initialise every output
    // runs at gain 1 from the undivided reference, whichever part is fitted.
    for (const char* variant : {"Z", "M"})
    {
        SCOPED_TRACE(variant);
        StartWith(variant);
        // A code that neither variant resets to, so that the check of output 0 below proves the
        // reset took place.
        ASSERT_EQ(0, OrvelDac80508WriteValue(&mSpi, 0, 0x4321));
        OrvelSimLogClear();
        ASSERT_EQ(0, OrvelDac80508Initialise(&mSpi));
        // Each frame is the register number, then the data high byte first: 0x000A to register 5,
        // then zero to registers 3 and 4.
        EXPECT_EQ((std::vector<Bytes>{{0x05, 0x00, 0x0A}, {0x03, 0x00, 0x00}, {0x04, 0x00, 0x00}}),
                  Frames());
        EXPECT_EQ(0, Chip("dac.0.gain"));
        EXPECT_EQ(0, Chip("dac.0.config"));
        EXPECT_EQ(0xFF00, Chip("dac.0.sync")) << "every output takes its writes at once";
        EXPECT_EQ(std::string(variant) == "M" ? 0x8000 : 0, Code(0)) << "the reset's code";
        ASSERT_EQ(0, OrvelDac80508WriteValue(&mSpi, 0, 0x8000));
        // 0x8000 is half of the 65536 steps, so 1.25 V is half of a 2.5 V reference; a buffer left
        // at gain 2 would give twice that.
        EXPECT_EQ(1.25, Chip("output.0.volts"));
    }
}

TEST_F(Dac80508Test, InitialiseStopsAtTheFirstFailedWrite)
{
    struct Case
    {
        const char* what;
        int kind;
        long value;
        int skip;
        int expected;
    };
    const Case cases[] = {
        {"reset fails", ORVELSIM_FAULT_ERRNO, ETIMEDOUT, 0, ETIMEDOUT},
        {"configuration short", ORVELSIM_FAULT_COUNT, 2, 1, EIO},
        {"gain fails", ORVELSIM_FAULT_ERRNO, EAGAIN, 2, EAGAIN},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        OrvelSimLogClear();
        FailFrame(c.kind, c.value, c.skip);
        EXPECT_EQ(c.expected, OrvelDac80508Initialise(&mSpi));
        // The failed frame is logged as well, hence skip + 1; a higher count would mean that
        // Initialise went on after the error.
        EXPECT_EQ(static_cast<size_t>(c.skip + 1), Frames().size());
    }
}

TEST_F(Dac80508Test, WriteRegisterSendsTheAddressAndTheLow16Bits)
{
    ASSERT_EQ(0, OrvelDac80508WriteRegister(&mSpi, 3, 0x0100));
    // 0x00FF in register 2 ends the immediate update, so this write has to come before the one to
    // register 15 (output 7), which then reaches the register but not the output.
    ASSERT_EQ(0, OrvelDac80508WriteRegister(&mSpi, 2, 0xABCD00FF)); // bits above 15 dropped
    ASSERT_EQ(0, OrvelDac80508WriteRegister(&mSpi, 15, 0xFFFF));
    EXPECT_EQ((std::vector<Bytes>{{0x03, 0x01, 0x00}, {0x02, 0x00, 0xFF}, {0x0F, 0xFF, 0xFF}}),
              Frames());
    EXPECT_EQ(0x0100, Chip("dac.0.config"));
    EXPECT_EQ(0x00FF, Chip("dac.0.sync"));
    EXPECT_EQ(0xFFFF, Chip("output.7.register"));
    EXPECT_EQ(0, Code(7)) << "synchronous now: buffered";

    // The address byte carries the read bit (7) above the register: a number beyond 15
    // would send a read command, or a frame the chip ignores, instead of the write.
    OrvelSimLogClear();
    // Cut down to a byte, 0x100 would become register 0 and 0x81 a read of register 1, so the
    // whole number has to be compared before it is narrowed.
    for (uint_t reg : {16u, 0x81u, 0x100u, 0xFFFFFFFFu})
    {
        EXPECT_EQ(EINVAL, OrvelDac80508WriteRegister(&mSpi, reg, 1)) << reg;
    }
    EXPECT_EQ(0u, OrvelSimLogCount());
}

TEST_F(Dac80508Test, WriteValueSetsOneOutputFromTheLow16Bits)
{
    // Output 3 is register 8 + 3 = 0x0B, and 0x12345 loses its top digit to become 0x2345.
    ASSERT_EQ(0, OrvelDac80508WriteValue(&mSpi, 3, 0x12345));
    ASSERT_EQ(0, OrvelDac80508WriteValue(&mSpi, 7, 0xFFFF));
    EXPECT_EQ((std::vector<Bytes>{{0x0B, 0x23, 0x45}, {0x0F, 0xFF, 0xFF}}), Frames());
    EXPECT_EQ(0x2345, Code(3)) << "the output follows at once, no load step";
    EXPECT_EQ(0xFFFF, Code(7));

    OrvelSimLogClear();
    // The output number must be checked before 8 is added: 0xFFFFFFFF + 8 wraps round to 7, which
    // WriteRegister would accept.
    for (uint_t dacId : {8u, 9u, 255u, 0xFFFFFFFFu})
    {
        EXPECT_EQ(EINVAL, OrvelDac80508WriteValue(&mSpi, dacId, 1)) << dacId;
    }
    EXPECT_EQ(0u, OrvelSimLogCount());
}

TEST_F(Dac80508Test, WriteValuesSetsTheEightOutputsInOrderAndStopsAtAFailure)
{
    // The first value has only bit 16 set, so output 0 must receive 0.
    uint32_t values[8] = {0x10000, 1, 2, 3, 4, 5, 6, 0xFFFF};
    ASSERT_EQ(0, OrvelDac80508WriteValues(&mSpi, values));
    std::vector<Bytes> frames = Frames();
    ASSERT_EQ(8u, frames.size());
    for (uint8_t output = 0; output < 8; ++output)
    {
        EXPECT_EQ(
            (Bytes{static_cast<uint8_t>(0x08 + output), static_cast<uint8_t>(values[output] >> 8),
                   static_cast<uint8_t>(values[output])}),
            frames[output]);
        EXPECT_EQ(values[output] & 0xFFFF, Code(output));
    }

    // The third frame fails: three frames sent, the first two outputs already changed.
    uint32_t next[8] = {100, 200, 300, 400, 500, 600, 700, 800};
    OrvelSimLogClear();
    FailFrame(ORVELSIM_FAULT_ERRNO, EIO, 2);
    EXPECT_EQ(EIO, OrvelDac80508WriteValues(&mSpi, next));
    EXPECT_EQ(3u, Frames().size());
    EXPECT_EQ(100, Code(0));
    EXPECT_EQ(200, Code(1));
    // Output 3 still holds the 3 of the first run, so nothing was sent after the failed frame.
    EXPECT_EQ(3, Code(3));
    OrvelSimLogClear();
    // Skip 7 reaches the last frame, and a count of 4 is too high rather than too low: just an
    // exact 3 passes as success.
    FailFrame(ORVELSIM_FAULT_COUNT, 4, 7);
    EXPECT_EQ(EIO, OrvelDac80508WriteValues(&mSpi, next)) << "a frame of the wrong length";
}

TEST_F(Dac80508Test, AnUnusableSpiRecordIsRefusedWithoutTraffic)
{
    OrvelSpiCtrl_t unconstructed{};
    // A usable handle alone is not enough; the record must also have been through Construct.
    unconstructed.handle = mSpi.handle; // even with an open descriptor
    OrvelSpiCtrl_t closed{};
    ASSERT_EQ(0, OrvelSpiConstruct(&closed, ORVEL_SPI_BUS_1, 1, nullptr));
    uint32_t values[8] = {};
    // The cast gives all three list elements one pointer type, without which the loop's list would
    // not compile.
    for (OrvelSpiCtrl_t* pSpi : {static_cast<OrvelSpiCtrl_t*>(nullptr), &unconstructed, &closed})
    {
        EXPECT_EQ(EIO, OrvelDac80508Initialise(pSpi));
        EXPECT_EQ(EIO, OrvelDac80508WriteRegister(pSpi, 3, 0));
        EXPECT_EQ(EIO, OrvelDac80508WriteValue(pSpi, 0, 0));
        EXPECT_EQ(EIO, OrvelDac80508WriteValues(pSpi, values));
    }
    EXPECT_EQ(0u, OrvelSimLogCount());
    // Only `closed` is destroyed here. `unconstructed` borrowed the handle of mSpi, which TearDown
    // releases.
    OrvelSpiDestroy(&closed);
}

TEST_F(Dac80508Test, TheSpiLayersErrorIsPassedOn)
{
    // An errno from the transfer comes back as it is, while a wrong byte count carries no errno
    // and is turned into EIO.
    FailFrame(ORVELSIM_FAULT_ERRNO, ETIMEDOUT);
    EXPECT_EQ(ETIMEDOUT, OrvelDac80508WriteValue(&mSpi, 0, 1));
    FailFrame(ORVELSIM_FAULT_COUNT, 2);
    EXPECT_EQ(EIO, OrvelDac80508WriteRegister(&mSpi, 2, 0)) << "a count other than 3";
}
} // namespace
