// The board-config register protocol against a simulated board: the exact records on the
// wire in both directions, the error rules of every record operation, and the one-shot
// operations that open and close the adapter around each of them.
#include "RecordBytes.hpp"
#include "SimTest.hpp"

#include "OrvelBoardConfig.h"
#include "OrvelConfig.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <linux/i2c-dev.h>
#include <string>
#include <vector>

using namespace orveltest;

namespace
{
constexpr uint16_t kBoard = 0x20;
// The scenario places no board at this address, so a transfer to it is not acknowledged and ends
// in EREMOTEIO.
constexpr uint16_t kNobody = 0x30;
// Each register carries a record of fixed size: 2 bytes for the base address, 32 for either
// information record, 6 for each chip-enable record and for the interrupts, 8 for the
// board-specific bytes. 16-bit fields travel low byte first.
constexpr uint8_t kBase = 7;
constexpr uint8_t kInfo = 16;
constexpr uint8_t kSlaveInfo = 17;
constexpr uint8_t kCe0 = 18;
constexpr uint8_t kCe1 = 19;
constexpr uint8_t kIrqs = 20;
constexpr uint8_t kSpecific = 21;
const char* const kNode = "/dev/i2c-1";

// The control record lives in the fixture and not in the tests, so that TearDown can close it even
// when a failed ASSERT ends a test early.
class BoardConfigTest : public SimTest
{
  protected:
    void SetUp() override { Start(pi4Scenario(boardJson("AIN8-AOUT2", kBoard))); }
    // The close result is ignored on purpose: some tests never open mCtrl and others have closed
    // it already.
    void TearDown() override
    {
        OrvelConfigClose(&mCtrl);
        SimTest::TearDown();
    }

    // Opens the record on the board and starts the log afresh.
    void Open()
    {
        ASSERT_EQ(0, OrvelConfigInitialise(&mCtrl, 1, kBoard));
        // Dropping the entries of the open lets a test count its transfers from index 0 of its own
        // first operation.
        OrvelSimLogClear();
    }

    // The bytes are placed in the board directly, without the library under test, so a get is
    // checked against data that no set has encoded.
    static void SetBoardBytes(const char* name, const Bytes& bytes)
    {
        ASSERT_EQ(0, OrvelSimBoardSetBytes(1, kBoard, name, bytes.data(), bytes.size()))
            << OrvelSimLastError();
    }

    // The information record of a board that fills every byte of both texts.
    static Bytes FullInfoRecord()
    {
        // The fields fill the record exactly: 3 single bytes, 16 of serial number, 2 of firmware
        // and 11 of date make 32. The copies leave out the terminators of the literals, so neither
        // text ends in a zero byte on the wire.
        Bytes info(32);
        info[0] = 0x05;                                // mode
        info[1] = 0x83;                                // AIN8-AOUT2 with a slave
        info[2] = 0x07;                                // revision
        std::memcpy(&info[3], "A8A2-2310-004217", 16); // serial
        info[19] = 0x04;                               // firmware 0x0104
        info[20] = 0x01;                               // (little-endian)
        std::memcpy(&info[21], "Oct 12 2023", 11);     // date
        return info;
    }

    // These records are shared by the operations of a test. Tests that read into one usually
    // scribble over it first, so that a field the library fails to write cannot pass as a correct
    // zero.
    OrvelConfigCtrl_t mCtrl{};
    OrvelBcInfoSettings_t mInfo{};
    OrvelBcCeSettings_t mCe{};
    OrvelBcIrqSettings_t mIrqs{};
    OrvelBcSpecificSettings_t mSpecific{};
};

TEST_F(BoardConfigTest, InitialiseOpensTheBoardWithSevenBitAddressingAndCloseGivesItBack)
{
    ASSERT_EQ(0, OrvelConfigInitialise(&mCtrl, 1, kBoard));
    EXPECT_EQ(1u, mCtrl.i2cCtrl.configuredFlg);
    EXPECT_NE(-1, mCtrl.i2cCtrl.handle);
    std::vector<Logged> requests = Log(kNode, ORVELSIM_OP_IOCTL);
    // The addressing mode has to be set before the address, because Linux checks the address given
    // with I2C_SLAVE against the mode in force at that moment.
    ASSERT_EQ(3u, requests.size());
    EXPECT_EQ(static_cast<unsigned long>(I2C_TENBIT), requests[1].request);
    EXPECT_EQ(0u, requests[1].argument);
    EXPECT_EQ(static_cast<unsigned long>(I2C_SLAVE), requests[2].request);
    EXPECT_EQ(kBoard, requests[2].argument);

    EXPECT_EQ(0, OrvelConfigClose(&mCtrl));
    // Close leaves -1 in the handle, so the record no longer carries a descriptor number that the
    // system may hand out again.
    EXPECT_EQ(-1, mCtrl.i2cCtrl.handle);
    ExpectAllClosed(kNode);
}

TEST_F(BoardConfigTest, InitialiseFailuresAreThoseOfTheOpen)
{
    // Channels run up to 5. Channel 6 is refused by the range check alone, while channel 2 below
    // is valid but has no device node in this scenario and so fails in the open with ENOENT.
    EXPECT_EQ(EINVAL, OrvelConfigInitialise(&mCtrl, 6, kBoard));
    EXPECT_EQ(0u, OrvelSimLogCount()) << "channel 6 touches nothing";
    EXPECT_EQ(ENOENT, OrvelConfigInitialise(&mCtrl, 2, kBoard));
    // A null control record gives EIO here and in the close, whereas the record operations answer
    // EINVAL for one.
    EXPECT_EQ(EIO, OrvelConfigInitialise(nullptr, 1, kBoard));
    EXPECT_EQ(EIO, OrvelConfigClose(nullptr));
    Fault(kNode, ORVELSIM_OP_OPEN, ORVELSIM_FAULT_ERRNO, EACCES);
    EXPECT_EQ(EACCES, OrvelConfigInitialise(&mCtrl, 1, kBoard));
    EXPECT_EQ(-1, mCtrl.i2cCtrl.handle);
    EXPECT_EQ(0, OrvelConfigClose(&mCtrl)) << "closing after a failed open is harmless";
}

TEST_F(BoardConfigTest, GetInfoMapsTheRecordTerminatesTheTextsAndReadsTheBaseAddress)
{
    SetBoardBytes("info", FullInfoRecord());
    ASSERT_EQ(0, OrvelSimBoardSetValue(1, kBoard, "base_address", 0x0123));
    Open();
    // The CAN fields are in neither of the two records read. They can only be zero afterwards if
    // the get clears the whole structure before filling it.
    Scribble(mInfo);
    ASSERT_EQ(0, OrvelConfigGetInfo(&mCtrl, &mInfo));

    EXPECT_EQ(1u, mInfo.boardFoundFlg);
    EXPECT_EQ(0x05, mInfo.boardMode);
    EXPECT_EQ(0x83, mInfo.boardType);
    EXPECT_EQ(0x07, mInfo.boardRevision);
    EXPECT_EQ(0x0104, mInfo.swVersion);
    EXPECT_EQ(0x0123, mInfo.i2cBaseAddress);
    EXPECT_EQ("A8A2-2310-004217", std::string(reinterpret_cast<const char*>(mInfo.serialNumber)));
    // A full serial number takes all 16 wire bytes, so the terminator needs a 17th place in the
    // host structure. The date likewise has 11 characters and its terminator at index 11.
    EXPECT_EQ(0, mInfo.serialNumber[16]);
    EXPECT_EQ("Oct 12 2023", std::string(reinterpret_cast<const char*>(mInfo.swDate)));
    EXPECT_EQ(0, mInfo.swDate[11]);
    EXPECT_EQ(0, mInfo.canSamplePoint);
    EXPECT_EQ(0u, mInfo.canConfigMsg);
    EXPECT_EQ(0u, mInfo.canSpeed);

    std::vector<Logged> transfers = Transfers(kNode);
    ASSERT_EQ(2u, transfers.size());
    EXPECT_TRUE(transfers[0].read);
    EXPECT_EQ(kInfo, transfers[0].reg);
    EXPECT_EQ(32u, transfers[0].in.size());
    EXPECT_TRUE(transfers[1].read);
    EXPECT_EQ(kBase, transfers[1].reg);
    // The second read delivers 0x0123 low byte first. It is a transfer of its own because the base
    // address has its own register.
    EXPECT_EQ((Bytes{0x23, 0x01}), transfers[1].in);
}

// A get of the information can fail halfway. Callers then see an error code together with a valid
// record: boardFoundFlg is 1, the texts are filled and only the base address is 0.
TEST_F(BoardConfigTest, GetInfoKeepsTheInformationWhenOnlyTheBaseAddressReadFails)
{
    struct Case
    {
        const char* what;
        int kind;
        long value;
        int expected;
    };
    const Case cases[] = {
        {"not acknowledged", ORVELSIM_FAULT_NACK, 0, EREMOTEIO},
        {"transfer error", ORVELSIM_FAULT_ERRNO, EIO, EIO},
        {"one byte of two", ORVELSIM_FAULT_COUNT, 1, EIO},
    };
    SetBoardBytes("info", FullInfoRecord());
    Open();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The register filter lets the 32-byte information read pass untouched and hits the base
        // address read behind it. The -1 before it leaves the board address open.
        Fault(kNode, ORVELSIM_OP_TRANSFER, c.kind, c.value, 1, -1, kBase);
        Scribble(mInfo);
        EXPECT_EQ(c.expected, OrvelConfigGetInfo(&mCtrl, &mInfo));
        EXPECT_EQ(1u, mInfo.boardFoundFlg);
        EXPECT_EQ(0x83, mInfo.boardType);
        EXPECT_EQ(0x0104, mInfo.swVersion);
        EXPECT_EQ("Oct 12 2023", std::string(reinterpret_cast<const char*>(mInfo.swDate)));
        EXPECT_EQ(0, mInfo.i2cBaseAddress);
        EXPECT_EQ(0u, mInfo.canSpeed);
    }
}

TEST_F(BoardConfigTest, SlaveInformationIsRequestedWithZerosAndReadWithoutTheBaseAddress)
{
    // This replaces the scenario from SetUp, so it has to come before Open. The firmware number
    // 513 is 0x0201.
    Start(pi4Scenario(boardJson("AIN8-AOUT2", kBoard, 1,
                                R"("with_slave": true, "slave": {"type": "SLAVE",
                                   "serial": "SLAVE-0000000001", "firmware": 513,
                                   "date": "Feb 02 2024"})")));
    Open();
    // Slave information takes two steps: a write of 32 zero bytes asks for it and a read of the
    // same register fetches it. The get does not send the request by itself.
    ASSERT_EQ(0, OrvelConfigSetInfoSlave(&mCtrl));
    Scribble(mInfo);
    ASSERT_EQ(0, OrvelConfigGetInfoSlave(&mCtrl, &mInfo));

    EXPECT_EQ(1u, mInfo.boardFoundFlg);
    EXPECT_EQ(OVBC_TYP_SLAVE, mInfo.boardType);
    EXPECT_EQ(513, mInfo.swVersion);
    EXPECT_EQ("SLAVE-0000000001", std::string(reinterpret_cast<const char*>(mInfo.serialNumber)));
    EXPECT_EQ("Feb 02 2024", std::string(reinterpret_cast<const char*>(mInfo.swDate)));
    EXPECT_EQ(0, mInfo.i2cBaseAddress);

    std::vector<Logged> transfers = Transfers(kNode);
    ASSERT_EQ(2u, transfers.size()) << "the request and one read, no base address";
    EXPECT_FALSE(transfers[0].read);
    EXPECT_EQ(kSlaveInfo, transfers[0].reg);
    EXPECT_EQ(Bytes(32, 0), transfers[0].out);
    EXPECT_TRUE(transfers[1].read);
    EXPECT_EQ(kSlaveInfo, transfers[1].reg);
}

TEST_F(BoardConfigTest, GetI2cBaseFillsOnlyTheBaseAddress)
{
    ASSERT_EQ(0, OrvelSimBoardSetValue(1, kBoard, "base_address", 0x0010));
    Open();
    Scribble(mInfo);
    // Both structures get the same scribble pattern and differ only in the field set here.
    // Comparing the raw memory therefore catches a write to any other byte, padding included.
    OrvelBcInfoSettings_t expected;
    Scribble(expected);
    expected.i2cBaseAddress = 0x0010;
    ASSERT_EQ(0, OrvelConfigGetI2cBase(&mCtrl, &mInfo));
    EXPECT_EQ(0, std::memcmp(&expected, &mInfo, sizeof mInfo));
    EXPECT_EQ((Bytes{0x10, 0x00}), Transfers(kNode).at(0).in);

    Fault(kNode, ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_NACK, 0);
    EXPECT_EQ(EREMOTEIO, OrvelConfigGetI2cBase(&mCtrl, &mInfo));
    // On failure the base address becomes 0 and does not keep the 0x0010 from the previous call,
    // while the rest of the structure is still left alone.
    expected.i2cBaseAddress = 0;
    EXPECT_EQ(0, std::memcmp(&expected, &mInfo, sizeof mInfo));
}

TEST_F(BoardConfigTest, SetOperationsSendTheirRecordsInWireOrder)
{
    OrvelBcInfoSettings_t base{};
    base.i2cBaseAddress = 0x0123;
    // The host structure starts with the polarity and the wire record with the used mask, so
    // {0x81, 0x03} has to leave as 03 81. Copying the structure byte by byte would swap the two.
    const OrvelBcCeSettings_t ce{0x81, 0x03, {1, 2, 3, 4}};
    const OrvelBcCeSettings_t ce1{0x8F, 0x80, {9, 8, 7, 6}};
    // The two 16-bit masks are sent low byte first, 0x0102 as 02 01, followed by the two control
    // bytes unchanged.
    const OrvelBcIrqSettings_t irqs{0x0102, 0x0304, 0x05, 0x06};
    const OrvelBcSpecificSettings_t specific{{1, 2, 3, 4, 5, 6, 7, 0xF8}};
    struct Case
    {
        const char* what;
        std::function<int(const OrvelConfigCtrl_t*)> call;
        uint8_t reg;
        Bytes wire;
        const char* boardRecord; // what the board holds afterwards; nullptr: not a record
    };
    const Case cases[] = {
        {"base address",
         [&](auto p) { return OrvelConfigSetI2cBaseAddress(p, &base); },
         kBase,
         {0x23, 0x01},
         nullptr},
        {"CE0",
         [&](auto p) { return OrvelConfigSetCe0(p, &ce); },
         kCe0,
         {0x03, 0x81, 1, 2, 3, 4},
         "ce0"},
        {"CE1",
         [&](auto p) { return OrvelConfigSetCe1(p, &ce1); },
         kCe1,
         {0x80, 0x8F, 9, 8, 7, 6},
         "ce1"},
        {"IRQs",
         [&](auto p) { return OrvelConfigSetIrqs(p, &irqs); },
         kIrqs,
         {0x02, 0x01, 0x04, 0x03, 0x05, 0x06},
         "irqs"},
        {"board-specific",
         [&](auto p) { return OrvelConfigSetBoardSpecific(p, &specific); },
         kSpecific,
         {1, 2, 3, 4, 5, 6, 7, 0xF8},
         "specific"},
        {"slave request", [](auto p) { return OrvelConfigSetInfoSlave(p); }, kSlaveInfo,
         Bytes(32, 0), nullptr},
    };
    Open();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        OrvelSimLogClear();
        EXPECT_EQ(0, c.call(&mCtrl));
        std::vector<Logged> transfers = Transfers(kNode);
        ASSERT_EQ(1u, transfers.size());
        EXPECT_FALSE(transfers[0].read);
        EXPECT_EQ(kBoard, transfers[0].address);
        EXPECT_EQ(c.reg, transfers[0].reg);
        EXPECT_EQ(c.wire, transfers[0].out);
        if (c.boardRecord != nullptr)
        {
            // Besides the logged transfer, the board's own copy is compared for the rows that name
            // one. The base address has no such record and is checked as a number after the loop.
            EXPECT_EQ(c.wire, BoardBytes(1, kBoard, c.boardRecord));
        }
    }
    // Storing a new base address does not move the simulated board at once: the rows after the
    // first still reached it at kBoard.
    EXPECT_EQ(0x0123, BoardValue(1, kBoard, "base_address"));

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fault without a count strikes once, so each one is used up by the call that follows
        // it. A missing acknowledge becomes EREMOTEIO, and an error number from the system is
        // passed on unchanged.
        Fault(kNode, ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_NACK, 0);
        EXPECT_EQ(EREMOTEIO, c.call(&mCtrl));
        Fault(kNode, ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_ERRNO, ETIMEDOUT);
        EXPECT_EQ(ETIMEDOUT, c.call(&mCtrl));
    }
}

TEST_F(BoardConfigTest, ChipEnableRecordsReadBackIntoTheHostOrder)
{
    Open();
    const OrvelBcCeSettings_t written{0x81, 0x03, {1, 2, 3, 4}};
    ASSERT_EQ(0, OrvelConfigSetCe0(&mCtrl, &written));
    Scribble(mCe);
    ASSERT_EQ(0, OrvelConfigGetCe0(&mCtrl, &mCe));
    EXPECT_EQ(0x81, mCe.ceDecodePol);
    EXPECT_EQ(0x03, mCe.ceDecodeUsed);
    EXPECT_EQ((Bytes{1, 2, 3, 4}), Bytes(mCe.ceDecodeAdrId, mCe.ceDecodeAdrId + 4));

    // CE0 was written through the library, which would hide a byte order mistaken in the same way
    // by set and get. CE1 is therefore placed in the board as raw wire bytes.
    SetBoardBytes("ce1", {0x80, 0x8F, 9, 8, 7, 6});
    Scribble(mCe);
    ASSERT_EQ(0, OrvelConfigGetCe1(&mCtrl, &mCe));
    EXPECT_EQ(0x8F, mCe.ceDecodePol);
    EXPECT_EQ(0x80, mCe.ceDecodeUsed);
    EXPECT_EQ((Bytes{9, 8, 7, 6}), Bytes(mCe.ceDecodeAdrId, mCe.ceDecodeAdrId + 4));

    std::vector<Logged> transfers = Transfers(kNode);
    // Three transfers: the write of CE0 and one read for each record. Filling CE1 in the simulator
    // causes none.
    ASSERT_EQ(3u, transfers.size());
    EXPECT_EQ(kCe0, transfers[1].reg);
    EXPECT_EQ(kCe1, transfers[2].reg);
    EXPECT_TRUE(transfers[2].read);
}

TEST_F(BoardConfigTest, InterruptAndBoardSpecificRecordsReadBack)
{
    // Here the decoding is tested alone: 02 01 must become 0x0102 and 04 03 must become 0x0304.
    SetBoardBytes("irqs", {0x02, 0x01, 0x04, 0x03, 0x05, 0x06});
    SetBoardBytes("specific", {0xF1, 2, 3, 4, 5, 6, 7, 8});
    Open();
    Scribble(mIrqs);
    ASSERT_EQ(0, OrvelConfigGetIrqs(&mCtrl, &mIrqs));
    EXPECT_EQ(0x0102, mIrqs.irq0Used);
    EXPECT_EQ(0x0304, mIrqs.irq1Used);
    EXPECT_EQ(0x05, mIrqs.irqInControl);
    EXPECT_EQ(0x06, mIrqs.irqOutControl);
    Scribble(mSpecific);
    ASSERT_EQ(0, OrvelConfigGetBoardSpecific(&mCtrl, &mSpecific));
    EXPECT_EQ((Bytes{0xF1, 2, 3, 4, 5, 6, 7, 8}),
              Bytes(mSpecific.boardSpecific, mSpecific.boardSpecific + 8));

    std::vector<Logged> transfers = Transfers(kNode);
    ASSERT_EQ(2u, transfers.size());
    EXPECT_EQ(kIrqs, transfers[0].reg);
    EXPECT_EQ(6u, transfers[0].in.size());
    EXPECT_EQ(kSpecific, transfers[1].reg);
    EXPECT_EQ(8u, transfers[1].in.size());
}

TEST_F(BoardConfigTest, FailedReadsReturnTheirErrorAndLeaveTheRecordClear)
{
    // Each row bundles an operation with two helpers that work on the same fixture record. If they
    // named different records, the check for zero would say nothing about the call.
    struct Get
    {
        const char* what;
        uint8_t reg;
        long size;
        std::function<int(const OrvelConfigCtrl_t*)> call;
        std::function<bool()> cleared;
        std::function<void()> scribble;
    };
    const Get gets[] = {
        {"info", kInfo, 32, [&](auto p) { return OrvelConfigGetInfo(p, &mInfo); },
         [&] { return AllZero(mInfo); },
         [&] {
             Scribble(mInfo);
         }},
        {"slave info", kSlaveInfo, 32, [&](auto p) { return OrvelConfigGetInfoSlave(p, &mInfo); },
         [&] { return AllZero(mInfo); },
         [&] {
             Scribble(mInfo);
         }},
        {"CE0", kCe0, 6, [&](auto p) { return OrvelConfigGetCe0(p, &mCe); },
         [&] { return AllZero(mCe); },
         [&] {
             Scribble(mCe);
         }},
        {"CE1", kCe1, 6, [&](auto p) { return OrvelConfigGetCe1(p, &mCe); },
         [&] { return AllZero(mCe); },
         [&] {
             Scribble(mCe);
         }},
        {"IRQs", kIrqs, 6, [&](auto p) { return OrvelConfigGetIrqs(p, &mIrqs); },
         [&] { return AllZero(mIrqs); },
         [&] {
             Scribble(mIrqs);
         }},
        {"board-specific", kSpecific, 8,
         [&](auto p) { return OrvelConfigGetBoardSpecific(p, &mSpecific); },
         [&] { return AllZero(mSpecific); },
         [&] {
             Scribble(mSpecific);
         }},
    };
    struct Failure
    {
        const char* what;
        int kind;
        long value; // for a count: added to the record size
        int expected;
    };
    const Failure failures[] = {
        {"not acknowledged", ORVELSIM_FAULT_NACK, 0, EREMOTEIO},
        {"transfer error", ORVELSIM_FAULT_ERRNO, EIO, EIO},
        {"part of the record", ORVELSIM_FAULT_COUNT, -3, EIO},
        {"more than the record", ORVELSIM_FAULT_COUNT, 1, EIO},
    };
    Open();
    for (const Get& get : gets)
    {
        for (const Failure& failure : failures)
        {
            SCOPED_TRACE(std::string(get.what) + ", " + failure.what);
            OrvelSimLogClear();
            // The counts depend on the record: for the 32-byte information they are 29 and 33, for
            // a 6-byte record 3 and 7. One byte too many is as much an error as too few.
            const long value =
                failure.kind == ORVELSIM_FAULT_COUNT ? get.size + failure.value : failure.value;
            Fault(kNode, ORVELSIM_OP_TRANSFER, failure.kind, value);
            // The record must hold junk just before the call, or the zeros found afterwards could
            // be left over from the previous pass.
            get.scribble();
            EXPECT_EQ(failure.expected, get.call(&mCtrl));
            EXPECT_TRUE(get.cleared());
            std::vector<Logged> transfers = Transfers(kNode);
            // This matters most for the information record, whose get would otherwise go on to
            // read the base address.
            ASSERT_EQ(1u, transfers.size()) << "nothing follows a failed read";
            EXPECT_EQ(get.reg, transfers[0].reg);
        }
    }
}

TEST_F(BoardConfigTest, UnopenedRecordsAreRefusedWithoutTransfers)
{
    // A zeroed record has handle 0, which is a valid descriptor number. Comparing the handle with
    // -1 would therefore not be enough to refuse it.
    OrvelConfigCtrl_t zero{};
    OrvelConfigCtrl_t closed{};
    ASSERT_EQ(0, OrvelConfigInitialise(&closed, 1, kBoard));
    ASSERT_EQ(0, OrvelConfigClose(&closed));
    // The cast gives all three list elements the same pointer type. With a plain nullptr the type
    // of the braced list could not be deduced.
    for (const OrvelConfigCtrl_t* record :
         {&zero, &closed, static_cast<OrvelConfigCtrl_t*>(nullptr)})
    {
        Scribble(mCe);
        EXPECT_EQ(EINVAL, OrvelConfigGetCe0(record, &mCe));
        EXPECT_TRUE(AllZero(mCe));
        EXPECT_EQ(EINVAL, OrvelConfigSetIrqs(record, &mIrqs));
        EXPECT_EQ(EINVAL, OrvelConfigSetInfoSlave(record));
    }
    EXPECT_TRUE(Transfers(kNode).empty());
}

// ---- One-shot operations ----------------------------------------------------------

class BoardConfigOneShotTest : public BoardConfigTest
{
  protected:
    // A one-shot operation takes channel and address in place of a control record, so a test can
    // aim the same call at a missing node, an empty address or the real board.
    struct OneShot
    {
        const char* what;
        std::function<int(uint_t, uint16_t)> call;
        std::vector<int> regs; // the registers it transfers on, in order
    };

    // The lambdas refer to the fixture's records, so the list is only valid while the fixture
    // exists. The set operations send whatever those records hold at the time of the call.
    std::vector<OneShot> AllOneShots()
    {
        return {
            {"GetInfo",
             [&](uint_t c, uint16_t a) { return OrvelBoardConfigGetInfo(c, a, &mInfo); },
             {kInfo, kBase}},
            {"GetInfoSlave",
             [&](uint_t c, uint16_t a) { return OrvelBoardConfigGetInfoSlave(c, a, &mInfo); },
             {kSlaveInfo}},
            {"RequestInfoSlave",
             [](uint_t c, uint16_t a) { return OrvelBoardConfigRequestInfoSlave(c, a); },
             {kSlaveInfo}},
            {"SetI2cBaseAddress",
             [&](uint_t c, uint16_t a) { return OrvelBoardConfigSetI2cBaseAddress(c, a, &mInfo); },
             {kBase}},
            {"GetCe0",
             [&](uint_t c, uint16_t a) { return OrvelBoardConfigGetCe0(c, a, &mCe); },
             {kCe0}},
            {"GetCe1",
             [&](uint_t c, uint16_t a) { return OrvelBoardConfigGetCe1(c, a, &mCe); },
             {kCe1}},
            {"SetCe0",
             [&](uint_t c, uint16_t a) { return OrvelBoardConfigSetCe0(c, a, &mCe); },
             {kCe0}},
            {"SetCe1",
             [&](uint_t c, uint16_t a) { return OrvelBoardConfigSetCe1(c, a, &mCe); },
             {kCe1}},
            {"GetIrqs",
             [&](uint_t c, uint16_t a) { return OrvelBoardConfigGetIrqs(c, a, &mIrqs); },
             {kIrqs}},
            {"SetIrqs",
             [&](uint_t c, uint16_t a) { return OrvelBoardConfigSetIrqs(c, a, &mIrqs); },
             {kIrqs}},
            {"GetBoardSpecific",
             [&](uint_t c, uint16_t a) {
                 return OrvelBoardConfigGetBoardSpecific(c, a, &mSpecific);
             },
             {kSpecific}},
            {"SetBoardSpecific",
             [&](uint_t c, uint16_t a) {
                 return OrvelBoardConfigSetBoardSpecific(c, a, &mSpecific);
             },
             {kSpecific}},
        };
    }
};

TEST_F(BoardConfigOneShotTest, EachOpensTheBoardTransfersAndClosesAgain)
{
    for (const OneShot& shot : AllOneShots())
    {
        SCOPED_TRACE(shot.what);
        OrvelSimLogClear();
        EXPECT_EQ(0, shot.call(1, kBoard));
        std::vector<Logged> log = Log(kNode);
        // The five fixed entries are the open, three ioctls and the close. The address is
        // therefore set at index 3 and transfers start at index 4; GetInfo with its two registers
        // makes 7 entries.
        ASSERT_EQ(5u + shot.regs.size(), log.size());
        EXPECT_EQ(ORVELSIM_OP_OPEN, log.front().op);
        EXPECT_EQ(static_cast<unsigned long>(I2C_SLAVE), log[3].request);
        EXPECT_EQ(kBoard, log[3].argument);
        for (size_t i = 0; i < shot.regs.size(); ++i)
        {
            EXPECT_EQ(ORVELSIM_OP_TRANSFER, log[4 + i].op);
            EXPECT_EQ(shot.regs[i], log[4 + i].reg);
        }
        EXPECT_EQ(ORVELSIM_OP_CLOSE, log.back().op);
    }
}

TEST_F(BoardConfigOneShotTest, RecordsPassThroughInBothDirections)
{
    SetBoardBytes("info", FullInfoRecord());
    ASSERT_EQ(0, OrvelBoardConfigGetInfo(1, kBoard, &mInfo));
    EXPECT_EQ(1u, mInfo.boardFoundFlg);
    EXPECT_EQ(0x83, mInfo.boardType);
    // No base address was given to this board, and it then reports the address it sits at.
    EXPECT_EQ(kBoard, mInfo.i2cBaseAddress);

    OrvelSimLogClear();
    ASSERT_EQ(0, OrvelBoardConfigRequestInfoSlave(1, kBoard));
    std::vector<Logged> transfers = Transfers(kNode);
    ASSERT_EQ(1u, transfers.size());
    EXPECT_FALSE(transfers[0].read);
    EXPECT_EQ(kSlaveInfo, transfers[0].reg);
    EXPECT_EQ(Bytes(32, 0), transfers[0].out);

    mCe = OrvelBcCeSettings_t{0x81, 0x03, {1, 2, 3, 4}};
    ASSERT_EQ(0, OrvelBoardConfigSetCe1(1, kBoard, &mCe));
    EXPECT_EQ((Bytes{0x03, 0x81, 1, 2, 3, 4}), BoardBytes(1, kBoard, "ce1"));
    // The record still holds what was just written. Without the scribble a get that did nothing
    // would pass.
    Scribble(mCe);
    ASSERT_EQ(0, OrvelBoardConfigGetCe1(1, kBoard, &mCe));
    EXPECT_EQ(0x81, mCe.ceDecodePol);
    EXPECT_EQ(0x03, mCe.ceDecodeUsed);
}

TEST_F(BoardConfigOneShotTest, AChannelAboveFiveIsRefusedWithoutAnySystemCall)
{
    for (const OneShot& shot : AllOneShots())
    {
        SCOPED_TRACE(shot.what);
        EXPECT_EQ(EINVAL, shot.call(6, kBoard));
    }
    // The log is not cleared between the operations, so a single open or ioctl by any of them
    // would show up here.
    EXPECT_EQ(0u, OrvelSimLogCount());
}

// The failures follow the path of a call: no node, no answer from the board, a refused open, a
// refused address, a failed transfer and a failed close. Each one has to be used up by its own
// call before the next is armed.
TEST_F(BoardConfigOneShotTest, FailuresAreReturnedAndTheAdapterIsClosedEveryTime)
{
    for (const OneShot& shot : AllOneShots())
    {
        SCOPED_TRACE(shot.what);
        EXPECT_EQ(ENOENT, shot.call(2, kBoard)) << "no adapter node";
        EXPECT_EQ(EREMOTEIO, shot.call(1, kNobody));
        Fault(kNode, ORVELSIM_OP_OPEN, ORVELSIM_FAULT_ERRNO, EACCES);
        EXPECT_EQ(EACCES, shot.call(1, kBoard));
        // The two -1 values leave address and register open, and the last argument picks out the
        // I2C_SLAVE request. The adapter is already open at this point, so the operation has to
        // close it on this way out too.
        Fault(kNode, ORVELSIM_OP_IOCTL, ORVELSIM_FAULT_ERRNO, EBUSY, 1, -1, -1, I2C_SLAVE);
        EXPECT_EQ(EBUSY, shot.call(1, kBoard));
        Fault(kNode, ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_ERRNO, ETIMEDOUT);
        EXPECT_EQ(ETIMEDOUT, shot.call(1, kBoard));
        Fault(kNode, ORVELSIM_OP_CLOSE, ORVELSIM_FAULT_ERRNO, EINTR);
        // The transfer has succeeded by the time the close fails, so its result stands. On Linux
        // the descriptor is released even when close reports EINTR, and closing it again could hit
        // a descriptor that has been reused.
        EXPECT_EQ(0, shot.call(1, kBoard)) << "the close result is not the operation's";
    }
    EXPECT_TRUE(Transfers("/dev/i2c-2").empty());
    ExpectAllClosed(kNode);
}

TEST_F(BoardConfigOneShotTest, GetsClearTheRecordAlsoWhenTheBoardCannotBeOpened)
{
    // A reused record must not keep what an earlier board answered (its serial number
    // with boardFoundFlg 1, say): every Get leaves it all zero when the open fails.
    struct Case
    {
        const char* what;
        std::function<int_t(uint_t)> get; // on the channel given, at the board's address
        std::function<bool()> cleared;
    };
    const Case cases[] = {
        {"GetInfo", [&](uint_t c) { return OrvelBoardConfigGetInfo(c, kBoard, &mInfo); },
         [&] {
             return AllZero(mInfo);
         }},
        {"GetInfoSlave", [&](uint_t c) { return OrvelBoardConfigGetInfoSlave(c, kBoard, &mInfo); },
         [&] {
             return AllZero(mInfo);
         }},
        {"GetCe0", [&](uint_t c) { return OrvelBoardConfigGetCe0(c, kBoard, &mCe); },
         [&] {
             return AllZero(mCe);
         }},
        {"GetCe1", [&](uint_t c) { return OrvelBoardConfigGetCe1(c, kBoard, &mCe); },
         [&] {
             return AllZero(mCe);
         }},
        {"GetIrqs", [&](uint_t c) { return OrvelBoardConfigGetIrqs(c, kBoard, &mIrqs); },
         [&] {
             return AllZero(mIrqs);
         }},
        {"GetBoardSpecific",
         [&](uint_t c) { return OrvelBoardConfigGetBoardSpecific(c, kBoard, &mSpecific); },
         [&] {
             return AllZero(mSpecific);
         }},
    };
    // All three failures occur before any transfer, so clearing the record cannot be left to the
    // code that reads from the board.
    struct Failure
    {
        const char* what;
        uint_t channel;
        bool refuseOpen;
        int expected;
    };
    const Failure failures[] = {
        {"channel above 5", 6, false, EINVAL},
        {"no adapter node", 2, false, ENOENT},
        {"open refused", 1, true, EACCES},
    };
    for (const Case& c : cases)
    {
        for (const Failure& f : failures)
        {
            SCOPED_TRACE(testing::Message() << c.what << ", " << f.what);
            // The other two rows never reach an open of this node. A fault armed for them would
            // stay pending and disturb a later row.
            if (f.refuseOpen)
            {
                Fault(kNode, ORVELSIM_OP_OPEN, ORVELSIM_FAULT_ERRNO, EACCES);
            }
            // All four records are scribbled because the row decides which one is read into, and
            // cleared() looks only at that one.
            Scribble(mInfo);
            Scribble(mCe);
            Scribble(mIrqs);
            Scribble(mSpecific);
            EXPECT_EQ(f.expected, c.get(f.channel));
            EXPECT_TRUE(c.cleared());
        }
    }
    EXPECT_TRUE(Transfers(kNode).empty());
}

TEST_F(BoardConfigOneShotTest, AFailedReadLeavesTheRecordClear)
{
    // Three bytes are half of the 6-byte interrupt record. The bytes that did arrive must not
    // appear in the result.
    Fault(kNode, ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_COUNT, 3);
    Scribble(mIrqs);
    EXPECT_EQ(EIO, OrvelBoardConfigGetIrqs(1, kBoard, &mIrqs));
    EXPECT_TRUE(AllZero(mIrqs));
    Scribble(mInfo);
    // Here the information read itself fails, so the whole record is zero, boardFoundFlg included.
    // That differs from a failed base address read, which keeps the information.
    EXPECT_EQ(EREMOTEIO, OrvelBoardConfigGetInfo(1, kNobody, &mInfo));
    EXPECT_TRUE(AllZero(mInfo));
    ExpectAllClosed(kNode);
}
} // namespace
