// The bootloader primitives on an open programming record, against a simulated board in
// its bootloader: the exact records on the wire, the busy poll's polls and budget on the
// simulated clock, and the error rules.
#include "BootloaderTest.hpp"
#include "RecordBytes.hpp"

#include "OrvelProgram.h"

#include <cerrno>
#include <functional>
#include <numeric>

using namespace orveltest;

namespace
{
// Each test body starts with the board in its bootloader, mCtrl open on it and an empty log, so
// the transfer counts below are made by the test itself. A fatal failure in SetUp keeps the body
// from running, while TearDown still runs.
class ProgramTest : public BootloaderTest
{
  protected:
    // The order matters: the board must be up before it is put into its bootloader, and Open comes
    // last because it empties the log of what the first two steps left there.
    void SetUp() override
    {
        StartBoard();
        EnterBootloader();
        Open();
    }
    // The result of the close is not checked, since some tests have closed the record already. It
    // comes before the base class's TearDown, while the simulation that the record was opened on
    // is still up.
    void TearDown() override
    {
        OrvelProgramClose(&mCtrl);
        BootloaderTest::TearDown();
    }

    void Open()
    {
        // A failed assertion leaves Open but not its caller; GoogleTest then skips the test body
        // because SetUp had a fatal failure.
        ASSERT_EQ(0, OrvelProgramInitialise(&mCtrl, 1, kBoard));
        OrvelSimLogClear();
    }

    // The status polls of the log.
    static size_t StatusPolls()
    {
        // Polls that failed count too: a wait that is never acknowledged is expected to show 4 of
        // them below.
        size_t polls = 0;
        for (const Logged& t : Transfers(kNode))
        {
            polls += t.reg == kActStatus ? 1 : 0;
        }
        return polls;
    }

    OrvelProgramCtrl_t mCtrl{};
};

// 256 bytes that count up from the seed and wrap at 255: seed 7 gives 7 to 255, then 0 to 6. No
// value occurs twice, so a 32-byte chunk that is lost, repeated or out of place shows in a
// comparison.
Bytes Pattern(uint8_t seed)
{
    Bytes bytes(256);
    std::iota(bytes.begin(), bytes.end(), seed);
    return bytes;
}

TEST_F(ProgramTest, InitialiseOpensSevenBitAndFailuresAreThoseOfTheOpen)
{
    EXPECT_EQ(0u, mCtrl.i2cCtrl.tenBitAddr);
    EXPECT_EQ(kBoard, mCtrl.i2cCtrl.address);
    EXPECT_EQ(0, OrvelProgramClose(&mCtrl));
    EXPECT_EQ(-1, mCtrl.i2cCtrl.handle);
    // Two kinds of refusal: bus number 6 is rejected as an argument with EINVAL, while 2 is
    // accepted as a number and fails with ENOENT when it is opened. A null record gives EIO.
    EXPECT_EQ(EINVAL, OrvelProgramInitialise(&mCtrl, 6, kBoard));
    EXPECT_EQ(ENOENT, OrvelProgramInitialise(&mCtrl, 2, kBoard));
    EXPECT_EQ(EIO, OrvelProgramInitialise(nullptr, 1, kBoard));
    EXPECT_EQ(EIO, OrvelProgramClose(nullptr));
    // Neither failed open left a handle in the record, so the close in TearDown finds nothing
    // open.
    EXPECT_EQ(-1, mCtrl.i2cCtrl.handle);
    EXPECT_EQ(0u, Transfers(kNode).size());
}

TEST_F(ProgramTest, BlockControlCommandsSendTheirFourBytes)
{
    using Primitive = std::function<int_t(const OrvelProgramCtrl_t*)>;
    const struct
    {
        const char* name;
        Primitive run;
        // The command code, then the 24-bit address with its low byte first: 0x012345 travels as
        // 0x45, 0x23, 0x01. Commands that take no address send zeros, and SetMaster and SetSlave
        // share code 0x0B and differ in the byte after it. An address of 0xFF123456 loses its
        // 0xFF.
        Bytes record;
    } cases[] = {
        {"ReadMemoryBlock",
         [](auto* c) { return OrvelProgramReadMemoryBlock(c, 0x012345); },
         {0x01, 0x45, 0x23, 0x01}},
        {"WriteMemoryBlock",
         [](auto* c) { return OrvelProgramWriteMemoryBlock(c, 0x1F00); },
         {0x02, 0x00, 0x1F, 0x00}},
        {"ReadMemoryTransfer",
         [](auto* c) { return OrvelProgramReadMemoryTransfer(c, 0x0500); },
         {0x0C, 0x00, 0x05, 0x00}},
        {"WriteMemoryTransfer",
         [](auto* c) { return OrvelProgramWriteMemoryTransfer(c, 0xABCDEF); },
         {0x0D, 0xEF, 0xCD, 0xAB}},
        {"InvalidateApp", OrvelProgramInvalidateApp, {0x04, 0, 0, 0}},
        {"RunApp", OrvelProgramRunApp, {0x05, 0, 0, 0}},
        {"RunBoot", OrvelProgramRunBoot, {0x06, 0, 0, 0}},
        {"ReadConfigFuses", OrvelProgramReadConfigFuses, {0x07, 0, 0, 0}},
        {"ReadAppHeader", OrvelProgramReadAppHeader, {0x09, 0, 0, 0}},
        {"SetMaster", OrvelProgramSetMaster, {0x0B, 0x00, 0x00, 0x00}},
        {"SetSlave", OrvelProgramSetSlave, {0x0B, 0x01, 0x00, 0x00}},
        {"SetBlockControl, bits above 23 dropped",
         [](auto* c) { return OrvelProgramSetBlockControl(c, 0x42, 0xFF123456); },
         {0x42, 0x56, 0x34, 0x12}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that the single transfer expected below is this command's own.
        OrvelSimLogClear();
        // The board takes the record but does not act on it, so that no command changes
        // what the next one meets.
        Fault(kNode, ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_DROP, 0, 1, kBoard, kActBlock);
        EXPECT_EQ(0, c.run(&mCtrl));
        std::vector<Logged> transfers = Transfers(kNode);
        ASSERT_EQ(1u, transfers.size());
        EXPECT_FALSE(transfers[0].read);
        EXPECT_EQ(kActBlock, transfers[0].reg);
        EXPECT_EQ(c.record, transfers[0].out);
    }
}

TEST_F(ProgramTest, GetBlockControlReadsTheStatusAndTheTwentyFourBitAddress)
{
    // A block address that is no block of the flash: the board says so, and echoes it.
    ASSERT_EQ(0, OrvelProgramReadMemoryBlock(&mCtrl, 0x012345));
    // Preset to values the call must replace; an output left unwritten would still read 0xA5.
    uint8_t status = 0xA5;
    uint32_t address = 0xA5A5A5A5;
    ASSERT_EQ(0, OrvelProgramGetBlockControl(&mCtrl, &status, &address));
    EXPECT_EQ(kStatusBadAddress, status);
    EXPECT_EQ(0x012345u, address);

    // The address pointer may be null. The status still arrives, and the read is still four bytes
    // long, as the last of the three logged transfers shows: one command, then two reads.
    status = 0xA5;
    ASSERT_EQ(0, OrvelProgramGetBlockControl(&mCtrl, &status, nullptr));
    EXPECT_EQ(kStatusBadAddress, status);
    std::vector<Logged> transfers = Transfers(kNode);
    ASSERT_EQ(3u, transfers.size());
    EXPECT_TRUE(transfers[2].read);
    EXPECT_EQ(kActBlock, transfers[2].reg);
    EXPECT_EQ(4u, transfers[2].in.size());

    Fault(kNode, ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_NACK, 0);
    EXPECT_EQ(EREMOTEIO, OrvelProgramGetBlockControl(&mCtrl, &status, &address));
    // After a failed transfer both outputs are zero rather than stale, so the return value alone
    // tells a failure from a zero status.
    EXPECT_EQ(0, status);
    EXPECT_EQ(0u, address);
}

// Each direction takes nine transfers: the command 0x03, then 256 bytes as 8 chunks of 32. Writing
// the buffer and reading it back therefore logs 18.
TEST_F(ProgramTest, TransferBufferMovesInEightChunksInAscendingOrder)
{
    const Bytes data = Pattern(7);
    ASSERT_EQ(0, OrvelProgramSetXferBlock(&mCtrl, data.data()));
    Bytes back(256, 0);
    ASSERT_EQ(0, OrvelProgramGetXferBlock(&mCtrl, back.data()));
    EXPECT_EQ(data, back);

    std::vector<Logged> transfers = Transfers(kNode);
    ASSERT_EQ(18u, transfers.size());
    // Half 0 is the write and half 1 the read back; both begin with the same command and differ in
    // the register and direction of their chunks.
    for (size_t half = 0; half < 2; ++half)
    {
        const Logged& open = transfers[half * 9];
        EXPECT_EQ(kActBlock, open.reg);
        EXPECT_EQ((Bytes{0x03, 0, 0, 0}), open.out);
        for (size_t chunk = 0; chunk < 8; ++chunk)
        {
            // Chunk 2 of the read is transfer 9 + 1 + 2 = 12 and must hold bytes 64 to 95 of the
            // pattern.
            const Logged& t = transfers[half * 9 + 1 + chunk];
            const Bytes expected(data.begin() + 32 * chunk, data.begin() + 32 * (chunk + 1));
            EXPECT_EQ(half == 1, t.read);
            EXPECT_EQ(half == 0 ? kActXferTx : kActXferRx, t.reg);
            EXPECT_EQ(expected, half == 0 ? t.out : t.in) << "chunk " << chunk;
        }
    }
}

// A chunk counts as moved only if exactly 32 bytes went across. Too few and too many both give
// EIO, while a transfer error keeps its own errno.
TEST_F(ProgramTest, ABufferTransferStopsAtTheFirstChunkThatFails)
{
    const Bytes data = Pattern(1);
    ASSERT_EQ(0, OrvelProgramSetXferBlock(&mCtrl, data.data()));
    const struct
    {
        const char* what;
        int kind;
        long value;
        int expected;
    } cases[] = {
        {"not acknowledged", ORVELSIM_FAULT_NACK, 0, EREMOTEIO},
        {"a short chunk", ORVELSIM_FAULT_COUNT, 16, EIO},
        {"a longer chunk", ORVELSIM_FAULT_COUNT, 33, EIO},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        OrvelSimLogClear();
        // The last argument lets three matching reads through before the fault strikes, so the
        // fourth chunk fails and 3 * 32 = 96 bytes have arrived by then.
        Fault(kNode, ORVELSIM_OP_TRANSFER, c.kind, c.value, 1, kBoard, kActXferRx, 0, 3);
        // The filler 0xEE does not occur in the first 96 bytes of the pattern, which are 1 to 96,
        // so the landed bytes cannot be mistaken for filler.
        Bytes back(256, 0xEE);
        EXPECT_EQ(c.expected, OrvelProgramGetXferBlock(&mCtrl, back.data()));
        EXPECT_EQ(5u, Transfers(kNode).size()) << "the command, 3 chunks, the failed one";
        EXPECT_EQ(Bytes(back.begin(), back.begin() + 96), Bytes(data.begin(), data.begin() + 96));
        EXPECT_EQ(Bytes(160, 0xEE), Bytes(back.begin() + 96, back.end()))
            << "nothing of the failed chunk or after it lands";
    }

    // The write stops in the same way: the command, five good chunks and the failed sixth make 7
    // transfers.
    OrvelSimLogClear();
    Fault(kNode, ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_ERRNO, EIO, 1, kBoard, kActXferTx, 0, 5);
    EXPECT_EQ(EIO, OrvelProgramSetXferBlock(&mCtrl, data.data()));
    EXPECT_EQ(7u, Transfers(kNode).size());
}

TEST_F(ProgramTest, ConfigurationWordsTravelLowByteFirst)
{
    // Reading the fuses takes two steps: the command asks the board for them, and after a pause
    // GetConfigFuses fetches them.
    ASSERT_EQ(0, OrvelProgramReadConfigFuses(&mCtrl));
    usleep(1000);
    OrvelBcPgmConfigFuses_t fuses;
    Scribble(fuses);
    ASSERT_EQ(0, OrvelProgramGetConfigFuses(&mCtrl, &fuses));
    const Bytes board = BoardBytes(1, kBoard, "fuses");
    for (size_t word = 0; word < 6; ++word)
    {
        // The shift binds tighter than the OR, so the second byte of each pair is the high one:
        // 0x02, 0x01 is the word 0x0102.
        EXPECT_EQ(board[2 * word] | board[2 * word + 1] << 8, fuses.configFuses[word]);
    }

    Unlock();
    const OrvelBcPgmConfigFuses_t written{{0x0102, 0x0304, 0x0506, 0x0708, 0x090A, 0xF00D}};
    OrvelSimLogClear();
    ASSERT_EQ(0, OrvelProgramWriteConfigFuses(&mCtrl, &written));
    // Six words make 12 bytes with no padding; the last, 0xF00D, ends the record as 0x0D, 0xF0.
    // The board's own copy must match it as well.
    const Bytes wire{0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 0x08, 0x07, 0x0A, 0x09, 0x0D, 0xF0};
    ASSERT_EQ(1u, Transfers(kNode).size());
    EXPECT_EQ(kActConfig, Transfers(kNode)[0].reg);
    EXPECT_EQ(wire, Transfers(kNode)[0].out);
    EXPECT_EQ(wire, BoardBytes(1, kBoard, "fuses"));

    Settle();
    // One byte short of the 12 is a failure, and the eleven bytes that came are not handed on: the
    // whole structure is zeroed.
    Fault(kNode, ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_COUNT, 11);
    Scribble(fuses);
    EXPECT_EQ(EIO, OrvelProgramGetConfigFuses(&mCtrl, &fuses));
    EXPECT_TRUE(AllZero(fuses));
}

TEST_F(ProgramTest, ApplicationHeaderSendsTheLowSixteenBitsOfItsSize)
{
    Unlock();
    OrvelSimLogClear();
    OrvelBcPgmAppHeader_t header{};
    // Bit 16 is set on purpose, so that the cut to 16 bits can be seen: 0x12345 goes out, and
    // comes back, as 0x2345.
    header.appSize = 0x00012345;
    header.appCrc = 0xBEEF;
    header.appCrcCalc = 0x1234; // the board's to fill: never sent
    header.appStart = 0x00001000;
    header.appSignature = 0x5041564F;
    ASSERT_EQ(0, OrvelProgramWriteAppHeader(&mCtrl, &header));
    ASSERT_EQ(1u, Transfers(kNode).size());
    EXPECT_EQ(kActHeader, Transfers(kNode)[0].reg);
    // 14 bytes, low byte first: size (2), CRC (2), the calculated CRC's place as zeros (2), start
    // (4) and signature (4).
    EXPECT_EQ(
        (Bytes{0x45, 0x23, 0xEF, 0xBE, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x4F, 0x56, 0x41, 0x50}),
        Transfers(kNode)[0].out);

    // Read back: the low 16 bits of the size only, and the board's own CRC.
    usleep(100000);
    ASSERT_EQ(0, OrvelProgramReadAppHeader(&mCtrl));
    usleep(100000);
    OrvelBcPgmAppHeader_t back;
    Scribble(back);
    ASSERT_EQ(0, OrvelProgramGetAppHeader(&mCtrl, &back));
    const Bytes board = BoardBytes(1, kBoard, "app_header");
    EXPECT_EQ(0x2345u, back.appSize);
    EXPECT_EQ(0xBEEF, back.appCrc);
    // The calculated CRC sits in bytes 4 and 5 of the header, where the write sent zeros, and is
    // compared with what the board holds.
    EXPECT_EQ(board[4] | board[5] << 8, back.appCrcCalc);
    EXPECT_EQ(0x1000u, back.appStart);
    EXPECT_EQ(0x5041564Fu, back.appSignature);

    Fault(kNode, ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_NACK, 0);
    Scribble(back);
    EXPECT_EQ(EREMOTEIO, OrvelProgramGetAppHeader(&mCtrl, &back));
    EXPECT_TRUE(AllZero(back));
}

TEST_F(ProgramTest, StatusAndIsBusyReadOneByte)
{
    uint8_t status = 0xA5;
    EXPECT_EQ(0, OrvelProgramGetStatus(&mCtrl, &status));
    EXPECT_EQ(0, status);
    EXPECT_EQ(0, OrvelProgramIsBusy(&mCtrl));
    ASSERT_EQ(0, OrvelSimBoardSetBusy(1, kBoard, 1));
    EXPECT_EQ(0, OrvelProgramGetStatus(&mCtrl, &status));
    EXPECT_EQ(1, status);
    // IsBusy turns a status of 1 into EBUSY, but hands on a transfer failure as its own error, as
    // the cases below show.
    EXPECT_EQ(EBUSY, OrvelProgramIsBusy(&mCtrl));
    for (const Logged& t : Transfers(kNode))
    {
        EXPECT_TRUE(t.read);
        EXPECT_EQ(kActStatus, t.reg);
        EXPECT_EQ(1u, t.in.size());
    }

    // Any count other than one byte is EIO, whether nothing came or four bytes did.
    const struct
    {
        int kind;
        long value;
        int expected;
    } failures[] = {{ORVELSIM_FAULT_NACK, 0, EREMOTEIO},
                    {ORVELSIM_FAULT_COUNT, 0, EIO},
                    {ORVELSIM_FAULT_COUNT, 4, EIO}};
    for (const auto& f : failures)
    {
        Fault(kNode, ORVELSIM_OP_TRANSFER, f.kind, f.value);
        status = 0xA5;
        EXPECT_EQ(f.expected, OrvelProgramGetStatus(&mCtrl, &status));
        EXPECT_EQ(0, status) << "a failed read leaves 0";
        // The fault is set up anew, because IsBusy makes a status read of its own.
        Fault(kNode, ORVELSIM_OP_TRANSFER, f.kind, f.value);
        EXPECT_EQ(f.expected, OrvelProgramIsBusy(&mCtrl));
    }
}

TEST_F(ProgramTest, WaitBusyPollsEveryTenMillisecondsWithinItsBudget)
{
    ASSERT_EQ(0, OrvelSimBoardSetBusy(1, kBoard, 1));
    const struct
    {
        int_t waitMS;
        // The polls come to waitMS / 10 rounded down, plus one: 5 gives 1, 10 gives 2 and 105
        // gives 11. A budget of 0 still polls once.
        size_t polls;
    } budgets[] = {{0, 1}, {5, 1}, {10, 2}, {100, 11}, {105, 11}};
    for (const auto& b : budgets)
    {
        SCOPED_TRACE(b.waitMS);
        OrvelSimLogClear();
        const int64_t start = NowNs();
        EXPECT_EQ(EBUSY, OrvelProgramWaitBusy(&mCtrl, b.waitMS));
        EXPECT_EQ(b.polls, StatusPolls());
        // The sleep also follows the last poll, so the call can outlast its budget: 100 ms means
        // 11 polls and 110 ms.
        EXPECT_EQ(Ms(10) * static_cast<int64_t>(b.polls), NowNs() - start)
            << "one 10 ms sleep after every poll that finds the board busy";
        std::vector<Logged> polls = Transfers(kNode);
        for (size_t i = 1; i < polls.size(); ++i)
        {
            EXPECT_EQ(Ms(10), polls[i].timeNs - polls[i - 1].timeNs);
        }
    }

    OrvelSimLogClear();
    const int64_t start = NowNs();
    // The board is still busy here and the result is 0 all the same, so with a negative budget a 0
    // does not mean that the board is idle.
    EXPECT_EQ(0, OrvelProgramWaitBusy(&mCtrl, -1));
    EXPECT_EQ(0u, OrvelSimLogCount()) << "a negative budget does not touch the bus";
    EXPECT_EQ(start, NowNs());
}

TEST_F(ProgramTest, WaitBusyReturnsAsSoonAsTheBoardIsIdle)
{
    ASSERT_EQ(0, OrvelSimBoardSetBusy(1, kBoard, 0));
    int64_t start = NowNs();
    EXPECT_EQ(0, OrvelProgramWaitBusy(&mCtrl, 0));
    EXPECT_EQ(1u, StatusPolls());
    EXPECT_EQ(0, NowNs() - start) << "no sleep once idle";

    // A block read keeps the bootloader busy for 1 ms: the second poll finds it idle.
    ASSERT_EQ(0, OrvelProgramReadMemoryBlock(&mCtrl, 0x1000));
    OrvelSimLogClear();
    start = NowNs();
    // The poll at 0 ms meets the busy board, and the one at 10 ms finds it idle. The wait is a
    // whole sleep long although the work took 1 ms.
    EXPECT_EQ(0, OrvelProgramWaitBusy(&mCtrl, 1000));
    EXPECT_EQ(2u, StatusPolls());
    EXPECT_EQ(Ms(10), NowNs() - start);
}

// A missing acknowledge and EBUSY are both taken as "still working" and polled again. When the
// budget runs out, the error of the polls is returned, so the caller may get EREMOTEIO instead of
// EBUSY.
TEST_F(ProgramTest, WaitBusyTakesUnansweredPollsForABoardAtWork)
{
    const struct
    {
        const char* what;
        int kind;
        long value;
        // -1 keeps the fault in force without limit; 2 lets the third poll succeed.
        int times;
        int_t waitMS;
        int expected;
        size_t polls;
    } cases[] = {
        {"never acknowledged", ORVELSIM_FAULT_NACK, 0, -1, 30, EREMOTEIO, 4},
        {"EBUSY from the adapter", ORVELSIM_FAULT_ERRNO, EBUSY, -1, 20, EBUSY, 3},
        {"acknowledged again in time", ORVELSIM_FAULT_NACK, 0, 2, 100, 0, 3},
        {"another transfer error ends the wait", ORVELSIM_FAULT_ERRNO, EIO, -1, 100, EIO, 1},
        {"a status of two bytes", ORVELSIM_FAULT_COUNT, 2, -1, 100, EIO, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fault without a limit would otherwise carry over into the next case, which polls the
        // same register.
        OrvelSimFaultClear();
        OrvelSimLogClear();
        Fault(kNode, ORVELSIM_OP_TRANSFER, c.kind, c.value, c.times, kBoard, kActStatus);
        EXPECT_EQ(c.expected, OrvelProgramWaitBusy(&mCtrl, c.waitMS));
        EXPECT_EQ(c.polls, StatusPolls());
    }
}

TEST_F(ProgramTest, PrimitivesOnARecordThatIsNotOpenMoveNothing)
{
    ASSERT_EQ(0, OrvelProgramClose(&mCtrl));
    OrvelBcPgmAppHeader_t header;
    Scribble(header);
    uint8_t data[256] = {};
    EXPECT_EQ(EINVAL, OrvelProgramSetBlockControl(&mCtrl, 1, 0));
    EXPECT_EQ(EINVAL, OrvelProgramGetAppHeader(&mCtrl, &header));
    EXPECT_TRUE(AllZero(header));
    EXPECT_EQ(EINVAL, OrvelProgramSetXferBlock(&mCtrl, data));
    // A record that is not open is an error at once, not a board at work, so the budget of 100 ms
    // is not spent on polling.
    EXPECT_EQ(EINVAL, OrvelProgramWaitBusy(&mCtrl, 100));
    EXPECT_EQ(EINVAL, OrvelProgramIsBusy(nullptr));
    EXPECT_EQ(0u, Transfers(kNode).size());
}
} // namespace
