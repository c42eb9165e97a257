// The management microcontroller common to every board: identity, settings, the
// calibration store and the slave-information request.
#include "RawDevices.hpp"
#include "SimTest.hpp"

#include <cmath>
#include <memory>

using namespace orveltest;

namespace
{
constexpr uint8_t kAddress = 0x25;

// Each test starts a scenario with one ETH-POWER board on bus 1 and talks to it through mI2c with
// raw action records. The control functions, which take bus 1 and kAddress, look at the same board
// from the other side, so a test can write over the wire and check through the control side, or
// the reverse.
class BoardModelTest : public SimTest
{
  protected:
    void SetUp() override
    {
        // The base address 37 is kAddress (0x25) in decimal. Calibration entry 2 is marked as set,
        // so the store starts with a mask of 0x04. The slave's firmware 513 is 0x0201.
        Start(pi4Scenario(boardJson("ETH-POWER", kAddress, 1,
                                    R"("with_slave": true, "base_address": 37,
                                       "slave": {"type": "SLAVE", "serial": "SLAVE-0000000001",
                                                 "firmware": 513, "date": "Feb 02 2024"},
                                       "calibrations": [{"number": 2, "zero": 1.5,
                                                         "span": 0.25, "set": true}])")));
        mI2c = std::make_unique<RawI2c>("/dev/i2c-1", kAddress);
    }

    // A result of 0 means only that the transfer was taken. The board also takes records that it
    // then drops, so tests of ignored input read the state back.
    void Write(uint8_t action, const Bytes& bytes) { EXPECT_EQ(0, mI2c->Write(action, bytes)); }
    Bytes Read(uint8_t action, uint8_t count) { return mI2c->Read(action, count); }

    std::unique_ptr<RawI2c> mI2c;
};

TEST_F(BoardModelTest, InformationRecordLaysOutTheIdentity)
{
    Bytes info = Read(16, 32);
    EXPECT_EQ(0, info[0]);    // mode
    EXPECT_EQ(0x86, info[1]); // ETH-POWER with a slave microcontroller
    EXPECT_EQ(1, info[2]);    // revision
    EXPECT_EQ("SN-0123456789ABC", std::string(info.begin() + 3, info.begin() + 19));
    // The shift binds tighter than the or: 4 | 1 << 8 gives 260.
    EXPECT_EQ(260, info[19] | info[20] << 8); // firmware, little-endian
    EXPECT_EQ("Jan 05 2024", std::string(info.begin() + 21, info.end()));
    EXPECT_EQ((Bytes{37, 0}), Read(7, 2)); // base address record
}

TEST_F(BoardModelTest, ShortAndLongReadsOfARecordFollowTheWire)
{
    EXPECT_EQ((Bytes{0, 0x86, 1}), Read(16, 3));
    EXPECT_EQ((Bytes{37, 0, 0xFF, 0xFF}), Read(7, 4)) << "beyond the record the bus floats";
}

TEST_F(BoardModelTest, CalibrationStoreKeepsEntriesAndTheirMask)
{
    // Entry 2 from the scenario: zero 1.5 (0x3FC00000), span 0.25 (0x3E800000), bit 2 set.
    Write(22, {2});
    // Byte 0 is the selected entry, bytes 1-4 the mask, bytes 5-8 the zero and bytes 9-12 the
    // span, each of the last three little-endian. Action 22 selects the entry that action 24 then
    // reads.
    EXPECT_EQ((Bytes{2, 0x04, 0, 0, 0, 0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x80, 0x3E}),
              Read(24, 13));
    EXPECT_EQ((Bytes{0x04, 0, 0, 0}), Read(23, 4));

    // A write replaces the entry and the whole mask; the select echoes in byte 0.
    Write(24, {9, 0x05, 0x02, 0, 0x80, 0x00, 0x00, 0x20, 0x41, 0x00, 0x00, 0x80, 0xBF});
    // The mask is 0x80000205, with bits 0, 2, 9 and 31 set. Bit 9 is what makes calibration.9.set
    // read 1 below.
    EXPECT_EQ((Bytes{0x05, 0x02, 0, 0x80}), Read(23, 4));
    Write(22, {9});
    EXPECT_EQ((Bytes{9, 0x05, 0x02, 0, 0x80, 0x00, 0x00, 0x20, 0x41, 0x00, 0x00, 0x80, 0xBF}),
              Read(24, 13));
    // The bytes 00 00 20 41 are 0x41200000, which is 10.0, and 00 00 80 BF are 0xBF800000, which
    // is -1.0.
    EXPECT_FLOAT_EQ(10.0f, static_cast<float>(BoardValue(1, kAddress, "calibration.9.zero")));
    EXPECT_FLOAT_EQ(-1.0f, static_cast<float>(BoardValue(1, kAddress, "calibration.9.span")));
    EXPECT_EQ(1.0, BoardValue(1, kAddress, "calibration.9.set"));

    // Entries the board was never given hold the identity (zero 0, span 1).
    Write(22, {15});
    // The mask belongs to the whole store, so entry 15 shows the one written along with entry 9.
    EXPECT_EQ((Bytes{15, 0x05, 0x02, 0, 0x80, 0, 0, 0, 0, 0x00, 0x00, 0x80, 0x3F}), Read(24, 13));
}

TEST_F(BoardModelTest, CalibrationNumbersBeyondFifteenAreIgnored)
{
    Write(22, {3});
    Write(22, {16});
    // Selecting 16 leaves the earlier selection of 3 in place; the number is neither clamped nor
    // wrapped.
    EXPECT_EQ(3, Read(24, 13)[0]);
    Write(24, {16, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0});
    // The ignored write does not touch the mask either, although the mask is not tied to one
    // entry: it keeps the scenario's 0x04.
    EXPECT_EQ((Bytes{0x04, 0, 0, 0}), Read(23, 4));
}

TEST_F(BoardModelTest, SlaveInformationArrivesOnlyAfterTheRequest)
{
    EXPECT_EQ(Bytes(32, 0), Read(17, 32));
    // Writing a 32-byte record to action 17 is the request. Until then the same action reads as
    // zeros.
    Write(17, Bytes(32, 0));
    Bytes slave = Read(17, 32);
    EXPECT_EQ(1, slave[1]); // a slave microcontroller
    EXPECT_EQ("SLAVE-0000000001", std::string(slave.begin() + 3, slave.begin() + 19));
    EXPECT_EQ(513, slave[19] | slave[20] << 8);
}

TEST_F(BoardModelTest, UnsavedSettingsAreLostInAPowerCycle)
{
    // None of these writes is followed by a save, so they live in RAM. The base address becomes
    // 0x0123 and must fall back to the scenario's 37.
    Write(18, {1, 2, 3, 4, 5, 6});
    Write(20, {0x02, 0x01, 0, 0, 0, 1});
    Write(21, {1, 2, 3, 4, 5, 6, 7, 8});
    Write(7, {0x23, 0x01});
    Write(17, Bytes(32, 0));
    EXPECT_EQ((Bytes{0x23, 0x01}), Read(7, 2));
    ASSERT_EQ(0, OrvelSimBoardPowerCycle(1, kAddress));
    EXPECT_EQ(Bytes(6, 0), Read(18, 6));
    EXPECT_EQ(Bytes(6, 0), Read(20, 6));
    EXPECT_EQ(Bytes(8, 0), Read(21, 8));
    EXPECT_EQ((Bytes{37, 0}), Read(7, 2));
    EXPECT_EQ(Bytes(32, 0), Read(17, 32)) << "the request does not survive either";
    // The calibration store is non-volatile.
    Write(22, {2});
    EXPECT_EQ(2, Read(24, 13)[0]);
    EXPECT_EQ(0x04, Read(23, 4)[0]);
}

TEST_F(BoardModelTest, RecordsOfTheWrongLengthAreDropped)
{
    // The record is six bytes long. The three bytes are taken on the bus, but no part of them is
    // stored.
    Write(18, {1, 2, 3});
    EXPECT_EQ(Bytes(6, 0), Read(18, 6));
}

TEST_F(BoardModelTest, ControlSideSetsIdentityAndReadsSettings)
{
    Bytes info(32, 'x');
    info[1] = 0x83;
    // The control side replaces the identity record as a whole and refuses 31 bytes with EINVAL,
    // whereas a wrong length on the wire is dropped silently.
    ASSERT_EQ(0, OrvelSimBoardSetBytes(1, kAddress, "info", info.data(), info.size()));
    EXPECT_EQ(info, Read(16, 32));
    Write(19, {9, 8, 7, 6, 5, 4});
    EXPECT_EQ((Bytes{9, 8, 7, 6, 5, 4}), BoardBytes(1, kAddress, "ce1"));
    EXPECT_EQ(EINVAL, OrvelSimBoardSetBytes(1, kAddress, "info", info.data(), 31));
    double value = 0;
    EXPECT_EQ(EINVAL, OrvelSimBoardGetValue(1, kAddress, "no.such.value", &value));
    // An address without a board gives ENODEV, while an unknown name on an existing board gives
    // EINVAL.
    EXPECT_EQ(ENODEV, OrvelSimBoardGetValue(1, 0x30, "revision", &value));
}
TEST_F(BoardModelTest, ControlNamesAndValuesFollowTheFieldsTheyName)
{
    double value = 0;
    // In order: one past the last entry, a number too large for 32 bits, a non-digit, an empty
    // number, and a valid entry with an unknown field.
    for (const char* name : {"calibration.16.zero", "calibration.99999999999.zero",
                             "calibration.x.zero", "calibration..zero", "calibration.2.bits"})
    {
        EXPECT_EQ(EINVAL, OrvelSimBoardGetValue(1, kAddress, name, &value)) << name;
    }
    // The leading zero is accepted and the number read as decimal, so this is entry 2.
    EXPECT_FLOAT_EQ(0.25f, static_cast<float>(BoardValue(1, kAddress, "calibration.02.span")));

    // A value set into an integer field is truncated and wrapped to the field's width.
    const std::pair<double, int> types[] = {{259.0, 3}, {-1.0, 255}, {6.9, 6}, {NAN, 0}};
    for (const auto& [set, type] : types)
    {
        ASSERT_EQ(0, OrvelSimBoardSetValue(1, kAddress, "type", set));
        EXPECT_EQ(type, Read(16, 2)[1]) << set;
    }
    ASSERT_EQ(0, OrvelSimBoardSetValue(1, kAddress, "calibration.mask", -1.0));
    // The mask is 32 bits wide, so -1 wraps to all ones.
    EXPECT_EQ((Bytes{0xFF, 0xFF, 0xFF, 0xFF}), Read(23, 4));
}
} // namespace
