// The one-shot programming steps against a simulated board: the sequence of records each
// step sends, its settling delay and where it falls (on the simulated clock), the first
// failure winning, the unlock sequence and its setting, and a whole update of a board.
#include "BootloaderTest.hpp"
#include "RecordBytes.hpp"

#include "OrvelBoardConfig.h"
#include "OrvelBoardProgram.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <numeric>

using namespace orveltest;

namespace
{
// Milliseconds, as the busy-board test shows: a board that stays busy costs 101 polls and 1010 ms
// on the simulated clock before a step gives up with EBUSY.
constexpr int_t kWait = 1000;

// One transfer as a step sends it: a status poll, a block command, a chunk, a record.
struct Step
{
    bool read;
    uint8_t reg;
    // For an expected write, empty means that the bytes are not compared, only the direction and
    // the register.
    Bytes out; // the bytes written; for a read, empty
};

Step Poll()
{
    return {true, kActStatus, {}};
}
// The address goes out low byte first in three bytes, so Command(2, 0x1100) is {2, 0x00, 0x11,
// 0x00}. Bits above 24 would be dropped without notice.
Step Command(uint8_t code, uint32_t address = 0)
{
    return {false,
            kActBlock,
            {code, static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
             static_cast<uint8_t>(address >> 16)}};
}

class BoardProgramTest : public BootloaderTest
{
  protected:
    void SetUp() override { StartBoard(); }
    void TearDown() override
    {
        // The unlock codes are set without naming a channel or board, so a test that stops early
        // on a failed ASSERT would otherwise hand its own key to the next test.
        OrvelBoardProgramSetUnlockCodes(nullptr);
        BootloaderTest::TearDown();
    }

    // The transfers of the log, as steps. A wait polls as long as the bootloader is
    // busy: a run of polls counts as one step.
    static void ExpectSteps(const std::vector<Step>& expected)
    {
        std::vector<Logged> transfers;
        for (const Logged& t : Transfers(kNode))
        {
            const bool poll = t.read && t.reg == kActStatus;
            // A poll is dropped only when the last kept transfer is already a status access, so
            // polls on either side of a command still count separately. An expected list with two
            // Poll() in a row can therefore never match.
            if (!poll || transfers.empty() || transfers.back().reg != kActStatus)
            {
                transfers.push_back(t);
            }
        }
        // The sizes must agree before the loop indexes both lists. A failure here leaves only this
        // helper; the calling test carries on with its next check.
        ASSERT_EQ(expected.size(), transfers.size());
        for (size_t i = 0; i < expected.size(); ++i)
        {
            SCOPED_TRACE(testing::Message() << "transfer " << i);
            EXPECT_EQ(expected[i].read, transfers[i].read);
            EXPECT_EQ(expected[i].reg, transfers[i].reg);
            if (!expected[i].read && !expected[i].out.empty())
            {
                EXPECT_EQ(expected[i].out, transfers[i].out);
            }
        }
    }

    // Gives nine steps: Command(3), then eight chunk transfers for one 256-byte block. The same
    // command comes ahead of both directions; only the register and the read flag differ. The
    // chunks carry no expected bytes, so the data itself has to be checked by reading it back.
    static std::vector<Step> Chunks(bool read)
    {
        std::vector<Step> chunks{Command(3)};
        for (int i = 0; i < 8; ++i)
        {
            chunks.push_back({read, read ? kActXferRx : kActXferTx, {}});
        }
        return chunks;
    }

    static std::vector<Step> Join(std::initializer_list<std::vector<Step>> parts)
    {
        std::vector<Step> joined;
        for (const std::vector<Step>& part : parts)
        {
            joined.insert(joined.end(), part.begin(), part.end());
        }
        return joined;
    }

    // The seed is a uint8_t and wraps: Block(3) runs 3 to 255, then 0, 1, 2. Each byte value
    // occurs exactly once, so a chunk that lands in the wrong place shows up in a comparison.
    static Bytes Block(uint8_t seed)
    {
        Bytes block(256);
        std::iota(block.begin(), block.end(), seed);
        return block;
    }
};

TEST_F(BoardProgramTest, EachStepWaitsForTheBootloaderThenSendsItsRecords)
{
    EnterBootloader();
    Unlock();
    const Bytes block = Block(3);
    Bytes readBack(256, 0);
    OrvelBcPgmAppHeader_t header{};
    OrvelBcPgmConfigFuses_t fuses{};
    // The order of the rows matters, since they share one board and the captured buffers. The
    // header and the fuses are read first and the same records written back; each memory read
    // follows the write to its address; and the slave rows sit between SelectSlave and
    // SelectMaster.
    const struct
    {
        const char* name;
        std::function<int_t()> run;
        std::vector<Step> steps;
    } cases[] = {
        {"ReadAppHeader",
         [&] { return OrvelBoardProgramReadAppHeader(1, kBoard, &header, kWait); },
         {Poll(), Command(9), Poll(), {true, kActHeader, {}}}},
        {"WriteAppHeader",
         [&] { return OrvelBoardProgramWriteAppHeader(1, kBoard, &header, kWait); },
         {Poll(), {false, kActHeader, {}}}},
        {"ReadConfigFuses",
         [&] { return OrvelBoardProgramReadConfigFuses(1, kBoard, &fuses, kWait); },
         {Poll(), Command(7), Poll(), {true, kActConfig, {}}}},
        {"WriteConfigFuses",
         [&] { return OrvelBoardProgramWriteConfigFuses(1, kBoard, &fuses, kWait); },
         {Poll(), {false, kActConfig, {}}}},
        {"WriteMemoryBlock",
         [&] {
             // The data goes over first and the address last: only the closing Command(2, 0x1100)
             // says where the block belongs.
             return OrvelBoardProgramWriteMemoryBlock(1, kBoard, block.data(), 0x1100, kWait, 0);
         },
         Join({{Poll()}, Chunks(false), {Poll(), Command(2, 0x1100)}})},
        {"ReadMemoryBlock",
         [&] {
             // Reading turns the order round: Command(1) names the address, and a further poll
             // waits for the board before the chunks are fetched.
             return OrvelBoardProgramReadMemoryBlock(1, kBoard, readBack.data(), 0x1100, kWait, 0);
         },
         Join({{Poll(), Command(1, 0x1100), Poll()}, Chunks(true)})},
        {"SelectSlave",
         [] { return OrvelBoardProgramSelectSlave(1, kBoard, kWait); },
         {Poll(), Command(11, 1)}},
        {"WriteMemoryBlock of the slave",
         [&] {
             // With 1 as the last argument, Command(13) with the same address is slipped in
             // between the chunks and Command(2), each command behind its own poll.
             return OrvelBoardProgramWriteMemoryBlock(1, kBoard, block.data(), 0x0500, kWait, 1);
         },
         Join(
             {{Poll()}, Chunks(false), {Poll(), Command(13, 0x0500), Poll(), Command(2, 0x0500)}})},
        {"ReadMemoryBlock of the slave",
         [&] {
             // For the slave, Command(12) follows Command(1) with the same address, and both are
             // finished before the first chunk is read.
             return OrvelBoardProgramReadMemoryBlock(1, kBoard, readBack.data(), 0x0500, kWait, 1);
         },
         Join({{Poll(), Command(1, 0x0500), Poll(), Command(12, 0x0500), Poll()}, Chunks(true)})},
        {"SelectMaster",
         [] { return OrvelBoardProgramSelectMaster(1, kBoard, kWait); },
         {Poll(), Command(11, 0)}},
        {"InvalidateApp",
         [] { return OrvelBoardProgramInvalidateApp(1, kBoard, kWait); },
         {Poll(), Command(4)}},
        {"RunBoot",
         [] { return OrvelBoardProgramRunBoot(1, kBoard, kWait); },
         {Poll(), Command(6)}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Comes before the log is cleared, so that nothing logged while settling counts as a
        // transfer of the step under test.
        Settle();
        OrvelSimLogClear();
        EXPECT_EQ(0, c.run());
        ExpectSteps(c.steps);
        ExpectAllClosed(kNode);
        // rfind with position 0 is a starts-with test, so it picks both the plain row and the one
        // "of the slave". Both blocks were written from the same buffer, hence the one comparison.
        if (std::string(c.name).rfind("ReadMemoryBlock", 0) == 0)
        {
            EXPECT_EQ(block, readBack) << "the block written comes back";
        }
    }
}

TEST_F(BoardProgramTest, SettlingDelaysFallBeforeOrAfterTheClose)
{
    EnterBootloader();
    Unlock();
    const Bytes block = Block(9);
    const OrvelBcPgmAppHeader_t header{0x1234, 0, 0x100, 0x1000, 0x5041564F};
    const OrvelBcPgmConfigFuses_t fuses{{1, 2, 3, 4, 5, 6}};
    // beforeClose is the time from the last transfer to the close, afterClose the time from the
    // close to the return. The three writes hold the device open while the board settles;
    // InvalidateApp closes first and then waits 100 ms. RunApp stands last because it leaves the
    // bootloader that the other rows talk to.
    const struct
    {
        const char* name;
        std::function<int_t()> run;
        int64_t beforeClose;
        int64_t afterClose;
    } cases[] = {
        {"WriteMemoryBlock",
         [&] {
             return OrvelBoardProgramWriteMemoryBlock(1, kBoard, block.data(), 0x1000, kWait, 0);
         },
         Ms(20), 0},
        {"WriteAppHeader",
         [&] { return OrvelBoardProgramWriteAppHeader(1, kBoard, &header, kWait); }, Ms(50), 0},
        {"WriteConfigFuses",
         [&] { return OrvelBoardProgramWriteConfigFuses(1, kBoard, &fuses, kWait); }, Ms(100), 0},
        {"InvalidateApp", [] { return OrvelBoardProgramInvalidateApp(1, kBoard, kWait); }, 0,
         Ms(100)},
        {"RunApp, none", [] { return OrvelBoardProgramRunApp(1, kBoard, kWait); }, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Settle();
        OrvelSimLogClear();
        ASSERT_EQ(0, c.run());
        // Taken straight after the call, before anything else can move the clock.
        const int64_t returned = NowNs();
        const std::vector<Logged> transfers = Transfers(kNode);
        const std::vector<Logged> closes = Log(kNode, ORVELSIM_OP_CLOSE);
        ASSERT_FALSE(transfers.empty());
        // A single close is needed for the sums below: with two, closes[0] would not mark the end
        // of the step.
        ASSERT_EQ(1u, closes.size());
        // Exact equality works because the clock is simulated; on a real clock these would have to
        // be ranges.
        EXPECT_EQ(c.beforeClose, closes[0].timeNs - transfers.back().timeNs);
        EXPECT_EQ(c.afterClose, returned - closes[0].timeNs);
    }
}

TEST_F(BoardProgramTest, TheDelayIsKeptWhenTheStepFails)
{
    EnterBootloader();
    const Bytes block = Block(0);
    const OrvelBcPgmAppHeader_t header{};
    // The channel is a parameter so that each step can fail in two ways: on channel 2, where
    // opening fails, and on channel 1, where the board answers but stays busy.
    const struct
    {
        const char* name;
        std::function<int_t(uint_t channel)> run;
        int64_t delay;
    } cases[] = {
        {"WriteMemoryBlock",
         [&](uint_t ch) {
             return OrvelBoardProgramWriteMemoryBlock(ch, kBoard, block.data(), 0x1000, kWait, 0);
         },
         Ms(20)},
        {"WriteAppHeader",
         [&](uint_t ch) { return OrvelBoardProgramWriteAppHeader(ch, kBoard, &header, kWait); },
         Ms(50)},
        {"InvalidateApp",
         [](uint_t ch) { return OrvelBoardProgramInvalidateApp(ch, kBoard, kWait); }, Ms(100)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        int64_t start = NowNs();
        EXPECT_EQ(ENOENT, c.run(2)) << "no adapter 2";
        // Opening fails before the first poll, so the settling delay is all the time that passes:
        // 20 ms for WriteMemoryBlock, although nothing was sent.
        EXPECT_EQ(c.delay, NowNs() - start);

        // A board that stays busy: the wait runs out, the step is not sent.
        ASSERT_EQ(0, OrvelSimBoardSetBusy(1, kBoard, 1));
        OrvelSimLogClear();
        start = NowNs();
        EXPECT_EQ(EBUSY, c.run(1));
        // The polls are 10 ms apart, and 101 of them make 1010 ms. WriteMemoryBlock thus takes
        // 1030 ms in all and InvalidateApp 1110 ms.
        EXPECT_EQ(Ms(1010) + c.delay, NowNs() - start) << "101 polls, then the delay";
        for (const Logged& t : Transfers(kNode))
        {
            EXPECT_EQ(kActStatus, t.reg) << "nothing but polls";
        }
        ExpectAllClosed(kNode);
        // The rows share the board, so the next one has to find it idle again.
        ASSERT_EQ(0, OrvelSimBoardSetBusy(1, kBoard, 0));
    }
}

TEST_F(BoardProgramTest, AFailedStepEndsTheSequence)
{
    EnterBootloader();
    Unlock();
    const Bytes block = Block(0);
    // The third chunk is not acknowledged: the block command is never sent.
    Fault(kNode, ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_NACK, 0, 1, kBoard, kActXferTx, 0, 2);
    OrvelSimLogClear();
    EXPECT_EQ(EREMOTEIO,
              OrvelBoardProgramWriteMemoryBlock(1, kBoard, block.data(), 0x1000, kWait, 0));
    // The refused chunk is in the log too, which makes three chunk writes. The other five, the
    // poll after them and Command(2) are missing, so the board never gets an address for the
    // partial block.
    ExpectSteps(
        Join({{Poll(), Command(3)},
              {{false, kActXferTx, {}}, {false, kActXferTx, {}}, {false, kActXferTx, {}}}}));
    ExpectAllClosed(kNode);

    // A read that fails leaves the caller's records cleared.
    OrvelBcPgmAppHeader_t header;
    // Fills the record with something other than zeros; without that, AllZero could pass on a
    // record the call never touched.
    Scribble(header);
    // A wrong transfer count brings no errno of its own; the step reports it as EIO.
    Fault(kNode, ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_COUNT, 13, 1, kBoard, kActHeader);
    EXPECT_EQ(EIO, OrvelBoardProgramReadAppHeader(1, kBoard, &header, kWait));
    EXPECT_TRUE(AllZero(header));
    Scribble(header);
    EXPECT_EQ(ENOENT, OrvelBoardProgramReadAppHeader(2, kBoard, &header, kWait));
    EXPECT_TRUE(AllZero(header)) << "also when the board cannot be opened";
    OrvelBcPgmConfigFuses_t fuses;
    Scribble(fuses);
    // Channel 6 is turned down as an argument with EINVAL, whereas channel 2 above is a valid
    // number without an adapter and gives ENOENT.
    EXPECT_EQ(EINVAL, OrvelBoardProgramReadConfigFuses(6, kBoard, &fuses, kWait));
    EXPECT_TRUE(AllZero(fuses));
    uint8_t status = 0xA5;
    // No board acknowledges at 0x30. The status byte starts as 0xA5, so the 0 below must come from
    // the call.
    EXPECT_EQ(EREMOTEIO, OrvelBoardProgramGetStatus(1, 0x30, &status));
    EXPECT_EQ(0, status);
}

TEST_F(BoardProgramTest, UnlockSendsTheSequenceAndRelockTenZeros)
{
    EnterBootloader();
    OrvelSimLogClear();
    ASSERT_EQ(0, OrvelBoardProgramUnlock(1, kBoard, 0));
    EXPECT_EQ(1.0, BoardValue(1, kBoard, "unlocked"));
    ASSERT_EQ(0, OrvelBoardProgramUnlock(1, kBoard, 1));
    EXPECT_EQ(0.0, BoardValue(1, kBoard, "unlocked"));
    ASSERT_EQ(0, OrvelBoardProgramUnlock(1, kBoard, 2)) << "only exactly 1 relocks";
    EXPECT_EQ(1.0, BoardValue(1, kBoard, "unlocked"));

    std::vector<Logged> transfers = Transfers(kNode);
    // Three calls, three transfers: Unlock does not poll the status first, unlike the steps that
    // take a wait.
    ASSERT_EQ(3u, transfers.size());
    for (const Logged& t : transfers)
    {
        EXPECT_FALSE(t.read);
        EXPECT_EQ(kActUnlock, t.reg);
    }
    EXPECT_EQ(kFactoryKey, transfers[0].out);
    EXPECT_EQ(Bytes(10, 0), transfers[1].out);
    EXPECT_EQ(kFactoryKey, transfers[2].out);
    ExpectAllClosed(kNode);

    EXPECT_EQ(ENOENT, OrvelBoardProgramUnlock(2, kBoard, 0));
    EXPECT_EQ(EINVAL, OrvelBoardProgramUnlock(6, kBoard, 0));
    EXPECT_EQ(EREMOTEIO, OrvelBoardProgramUnlock(1, 0x30, 0));
    // An errno from the bus is passed on unchanged, not folded into EIO.
    Fault(kNode, ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_ERRNO, ETIMEDOUT);
    EXPECT_EQ(ETIMEDOUT, OrvelBoardProgramUnlock(1, kBoard, 0));
    ExpectAllClosed(kNode);
}

TEST_F(BoardProgramTest, TheUnlockSequenceIsASetting)
{
    const Bytes key{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Replaces the board from SetUp with one that expects the ten bytes of key.
    StartBoard(BoardWithSlave(R"("unlock_key": "0102030405060708090a")"));
    EnterBootloader();
    // Returns 0 although the board stays locked: the result covers the transfer only, and a caller
    // cannot tell from it that the sequence was wrong.
    ASSERT_EQ(0, OrvelBoardProgramUnlock(1, kBoard, 0));
    EXPECT_EQ(0.0, BoardValue(1, kBoard, "unlocked")) << "the factory sequence does not fit";

    ASSERT_EQ(0, OrvelBoardProgramSetUnlockCodes(key.data()));
    OrvelSimLogClear();
    ASSERT_EQ(0, OrvelBoardProgramUnlock(1, kBoard, 0));
    EXPECT_EQ(1.0, BoardValue(1, kBoard, "unlocked"));
    EXPECT_EQ(key, Transfers(kNode).at(0).out);

    // Ten zeros are what Unlock sends to relock, so as a key they would make unlocking and
    // relocking the same. The call refuses them and keeps the earlier key.
    const Bytes zeros(10, 0);
    EXPECT_EQ(EINVAL, OrvelBoardProgramSetUnlockCodes(zeros.data())) << "that is the relock";
    OrvelSimLogClear();
    ASSERT_EQ(0, OrvelBoardProgramUnlock(1, kBoard, 0));
    EXPECT_EQ(key, Transfers(kNode).at(0).out) << "the setting stayed";

    ASSERT_EQ(0, OrvelBoardProgramSetUnlockCodes(nullptr));
    OrvelSimLogClear();
    ASSERT_EQ(0, OrvelBoardProgramUnlock(1, kBoard, 0));
    EXPECT_EQ(kFactoryKey, Transfers(kNode).at(0).out) << "null brings the factory one back";
}

TEST_F(BoardProgramTest, AWholeUpdateRunsTheNewApplication)
{
    OrvelBcInfoSettings_t info{};
    // The version before the update, so that 0x0231 at the end can only come from the new image.
    ASSERT_EQ(0, OrvelBoardConfigGetInfo(1, kBoard, &info));
    EXPECT_EQ(0x0104, info.swVersion);

    // The new application: an identity block naming no board (version 0x0231, date), then
    // code.
    Bytes image(512);
    // The values pass 255 and are cut to a byte, so the pattern repeats every 256 bytes. The two
    // blocks differ only in the 13 identity bytes written next.
    std::iota(image.begin(), image.end(), 0x40);
    // Low byte first: 0x31, 0x02 is read back as 0x0231.
    image[0] = 0x31;
    image[1] = 0x02;
    // Copies the 11 characters without the terminating zero; the next image byte is 0x4D. The
    // string comparison at the end thus also relies on GetInfo to terminate the date.
    std::memcpy(&image[2], "Jun 30 2024", 11);
    // CRC-16/CCITT-FALSE of the image, as a programming tool works it out.
    uint16_t crc = 0xFFFF;
    for (uint8_t byte : image)
    {
        crc ^= static_cast<uint16_t>(byte << 8);
        for (int bit = 0; bit < 8; ++bit)
        {
            // The top bit decides before it is shifted out. For the first byte, 0xFFFF ^ 0x3100 is
            // 0xCEFF; its top bit is set, so the shift gives 0x19DFE, the XOR 0x18DDF, and the
            // cast keeps 0x8DDF.
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021)
                                 : static_cast<uint16_t>(crc << 1);
        }
    }

    ASSERT_EQ(0, OrvelBoardProgramRunBoot(1, kBoard, kWait));
    usleep(20000); // the bootloader starts
    ASSERT_EQ(0, OrvelBoardProgramUnlock(1, kBoard, 0));
    ASSERT_EQ(0, OrvelBoardProgramInvalidateApp(1, kBoard, kWait));
    // Two rounds: image[0] goes to 0x1000 and image[256] to 0x1100. The image length must stay a
    // multiple of 256, or the last block would read past its end.
    for (uint32_t offset = 0; offset < image.size(); offset += 256)
    {
        ASSERT_EQ(0, OrvelBoardProgramWriteMemoryBlock(1, kBoard, &image[offset], 0x1000 + offset,
                                                       kWait, 0));
    }
    // Written after the last block, because its CRC, length and start address describe what the
    // blocks have put into flash.
    const OrvelBcPgmAppHeader_t header{crc, 0, static_cast<uint32_t>(image.size()), 0x1000,
                                       0x5041564F};
    ASSERT_EQ(0, OrvelBoardProgramWriteAppHeader(1, kBoard, &header, kWait));
    OrvelBcPgmAppHeader_t back{};
    ASSERT_EQ(0, OrvelBoardProgramReadAppHeader(1, kBoard, &back, kWait));
    EXPECT_EQ(crc, back.appCrcCalc) << "the board's CRC of what it holds";
    // Relocks while the bootloader is still running; RunApp hands over to the application.
    ASSERT_EQ(0, OrvelBoardProgramUnlock(1, kBoard, 1));
    ASSERT_EQ(0, OrvelBoardProgramRunApp(1, kBoard, kWait));
    // Gives the application time to start before it is asked for its version.
    usleep(50000);

    ASSERT_EQ(0, OrvelBoardConfigGetInfo(1, kBoard, &info));
    EXPECT_EQ(0x0231, info.swVersion);
    EXPECT_STREQ("Jun 30 2024", reinterpret_cast<const char*>(info.swDate));
    const Bytes flash = BoardBytes(1, kBoard, "flash");
    // 0x1000 to 0x1200 is the 512 bytes of the image, compared in the board's own memory and not
    // through the driver.
    EXPECT_EQ(image, Bytes(flash.begin() + 0x1000, flash.begin() + 0x1200));
    ExpectAllClosed(kNode);
}
} // namespace
