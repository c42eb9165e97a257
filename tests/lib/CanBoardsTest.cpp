// TWIN-CAN-ISO and CAN-UART-ISO board drivers against the simulated boards: the two
// chip-select records and the interrupt record that both write alike (one typed suite
// for the two), Initialise's check, and CAN-UART-ISO's duplex flag and save action. What
// every board driver shares runs in the shared suites, joined at the end.
#include "BoardConstructSuite.hpp"
#include "BoardDescriptorSuite.hpp"
#include "BoardRefusalSuite.hpp"
#include "SimTest.hpp"

#include "OrvelCanUart.h"
#include "OrvelTwinCan.h"

#include <cerrno>

using namespace orveltest;

// The two drivers, as the shared suites and the suite below take them.
struct TwinCanDriver
{
    using Ctrl = OrvelTwinCanCtrl_t;
    // Names the simulated board to build. The shared suites see a driver only through this struct,
    // so its member names and signatures have to match those of CanUartDriver.
    static constexpr const char* kType = "TWIN-CAN-ISO";

    static std::string Board(int address) { return boardJson(kType, address); }
    static std::vector<uint8_t> Types() { return {OVBC_TYP_TWIN_CAN_ISO}; }
    static int_t Construct(Ctrl* p, uint_t channel, uint16_t address)
    {
        return OrvelTwinCanConstruct(p, channel, address);
    }
    static int_t Destroy(Ctrl* p) { return OrvelTwinCanDestroy(p); }
    static int_t Initialise(const Ctrl* p) { return OrvelTwinCanInitialise(p); }
    // The first chip's used mask and polarity, then the second's; pIds points to the four
    // identifiers that go into both records.
    static int_t SetCeDecode(const Ctrl* p, uint8_t used0, uint8_t pol0, uint8_t used1,
                             uint8_t pol1, const uint8_t* pIds)
    {
        return OrvelTwinCanSetCeDecode(p, used0, pol0, used1, pol1, pIds);
    }
    // Here the used masks are 16 bits wide, unlike the 8-bit ones of SetCeDecode, and each output
    // has its own two flags.
    static int_t SetIrq(const Ctrl* p, uint16_t used0, bool_t low0, bool_t drain0, uint16_t used1,
                        bool_t low1, bool_t drain1)
    {
        return OrvelTwinCanSetIrq(p, used0, low0, drain0, used1, low1, drain1);
    }

    struct Outputs
    {
        const uint8_t ids[4] = {1, 2, 3, 4};
        // No operation of this driver writes to a caller's buffer; ids is input only. There is
        // nothing that could have been changed.
        bool Untouched() const { return true; }
    };

    // The SetCeDecode entry captures o by reference, so the Outputs object has to outlive the
    // returned list.
    static std::vector<BoardOperation<Ctrl>> Operations(Outputs& o)
    {
        return {
            {"Initialise", true,
             [](Ctrl* p) {
                 return OrvelTwinCanInitialise(p);
             }},
            {"SetCeDecode", true,
             [&o](Ctrl* p) {
                 return OrvelTwinCanSetCeDecode(p, 1, 0, 2, 0, o.ids);
             }},
            {"SetIrq", true,
             [](Ctrl* p) {
                 return OrvelTwinCanSetIrq(p, 1, 0, 0, 2, 0, 0);
             }},
            {"Destroy", false,
             [](Ctrl* p) {
                 return OrvelTwinCanDestroy(p);
             }},
        };
    }

    // Adds no bad-argument cases of its own to the shared suites.
    static std::vector<BadArgument<Ctrl>> BadArguments(Outputs&) { return {}; }
};

// The same interface as TwinCanDriver over the other driver's functions, with the duplex flag and
// the save action as additional operations.
struct CanUartDriver
{
    using Ctrl = OrvelCanUartCtrl_t;
    static constexpr const char* kType = "CAN-UART-ISO";

    static std::string Board(int address) { return boardJson(kType, address); }
    static std::vector<uint8_t> Types() { return {OVBC_TYP_CAN_UART_ISO}; }
    static int_t Construct(Ctrl* p, uint_t channel, uint16_t address)
    {
        return OrvelCanUartConstruct(p, channel, address);
    }
    static int_t Destroy(Ctrl* p) { return OrvelCanUartDestroy(p); }
    static int_t Initialise(const Ctrl* p) { return OrvelCanUartInitialise(p); }
    static int_t SetCeDecode(const Ctrl* p, uint8_t used0, uint8_t pol0, uint8_t used1,
                             uint8_t pol1, const uint8_t* pIds)
    {
        return OrvelCanUartSetCeDecode(p, used0, pol0, used1, pol1, pIds);
    }
    static int_t SetIrq(const Ctrl* p, uint16_t used0, bool_t low0, bool_t drain0, uint16_t used1,
                        bool_t low1, bool_t drain1)
    {
        return OrvelCanUartSetIrq(p, used0, low0, drain0, used1, low1, drain1);
    }

    struct Outputs
    {
        const uint8_t ids[4] = {1, 2, 3, 4};
        // A marker that differs from the 0 a failed read leaves behind, so that a cleared flag
        // also counts as a change.
        uint8_t flag = 0xEE;
        // GetFullHalfDuplex is the only operation in the list that writes here; the flag stays
        // 0xEE until it does.
        bool Untouched() const { return flag == 0xEE; }
    };

    static std::vector<BoardOperation<Ctrl>> Operations(Outputs& o)
    {
        return {
            {"Initialise", true,
             [](Ctrl* p) {
                 return OrvelCanUartInitialise(p);
             }},
            {"SetCeDecode", true,
             [&o](Ctrl* p) {
                 return OrvelCanUartSetCeDecode(p, 1, 0, 2, 0, o.ids);
             }},
            {"SetIrq", true,
             [](Ctrl* p) {
                 return OrvelCanUartSetIrq(p, 1, 0, 0, 2, 0, 0);
             }},
            {"SetFullHalfDuplex", true,
             [](Ctrl* p) {
                 return OrvelCanUartSetFullHalfDuplex(p, 1);
             }},
            {"GetFullHalfDuplex", true,
             [&o](Ctrl* p) {
                 // Writes through the captured reference, which is how Untouched() comes to see
                 // the result.
                 return OrvelCanUartGetFullHalfDuplex(p, &o.flag);
             }},
            {"SaveSettings", true,
             [](Ctrl* p) {
                 return OrvelCanUartSaveSettings(p);
             }},
            {"Destroy", false,
             [](Ctrl* p) {
                 return OrvelCanUartDestroy(p);
             }},
        };
    }

    static std::vector<BadArgument<Ctrl>> BadArguments(Outputs&) { return {}; }
};

// The prefixes TwinCan and CanUart keep the test names apart; two instantiations of one suite need
// different ones.
INSTANTIATE_TYPED_TEST_SUITE_P(TwinCan, BoardConstructTest, TwinCanDriver);
INSTANTIATE_TYPED_TEST_SUITE_P(TwinCan, BoardRefusalTest, TwinCanDriver);
INSTANTIATE_TYPED_TEST_SUITE_P(TwinCan, BoardDescriptorTest, TwinCanDriver);
INSTANTIATE_TYPED_TEST_SUITE_P(CanUart, BoardConstructTest, CanUartDriver);
INSTANTIATE_TYPED_TEST_SUITE_P(CanUart, BoardRefusalTest, CanUartDriver);
INSTANTIATE_TYPED_TEST_SUITE_P(CanUart, BoardDescriptorTest, CanUartDriver);

namespace
{
// ---- What both boards do alike ---------------------------------------------------------

template <typename Driver> class CanBoardTest : public BoardDriverTest<Driver>
{
};

using CanBoards = testing::Types<TwinCanDriver, CanUartDriver>;
// Has to stand before the first TYPED_TEST of the suite. Each of those tests then runs once for
// each driver, with TypeParam as the driver struct.
TYPED_TEST_SUITE(CanBoardTest, CanBoards);

// The first chip's record on CE0, the second's on CE1; bit 7 of either used mask is set in
// both records; the same four identifiers in both.
TYPED_TEST(CanBoardTest, CeDecodeWritesCeZeroThenCeOne)
{
    const uint8_t ids[4] = {0x11, 0x22, 0x33, 0x44};
    // Bit 7 is set only in the second mask, 0x81, yet the first record's 0x03 becomes 0x83 as
    // well. The polarity bytes carry bit 7 too: 0x01 goes out as 0x81 and 0x02 as 0x82. The base
    // class depends on the template parameter, so its members need this->.
    ASSERT_EQ(0, TypeParam::SetCeDecode(&this->mCtrl, 0x03, 0x01, 0x81, 0x02, ids));
    std::vector<Logged> writes = this->Transfers(this->kI2c);
    ASSERT_EQ(2u, writes.size());
    EXPECT_EQ(18, writes[0].reg);
    EXPECT_EQ((Bytes{0x83, 0x81, 0x11, 0x22, 0x33, 0x44}), writes[0].out);
    EXPECT_EQ(19, writes[1].reg);
    EXPECT_EQ((Bytes{0x81, 0x82, 0x11, 0x22, 0x33, 0x44}), writes[1].out);
    // Also compares with what the board has stored, not only with what was seen on the bus.
    EXPECT_EQ(writes[1].out, this->BoardBytes(1, this->kBoard, "ce1"));

    OrvelSimLogClear();
    // Refuses the write to action 18, the CE0 record. The log was cleared just before, so the
    // single transfer counted below is that failed attempt.
    this->FailTransfers(ORVELSIM_FAULT_NACK, 0, 18);
    EXPECT_EQ(EREMOTEIO, TypeParam::SetCeDecode(&this->mCtrl, 0x01, 0xFF, 0x00, 0x00, ids));
    EXPECT_EQ(1u, this->Transfers(this->kI2c).size()) << "CE1 is not written";
}

TYPED_TEST(CanBoardTest, IrqRecordCarriesBothOutputs)
{
    // The masks go out low byte first: 0x0001 as 01 00 and 0x0002 as 02 00. A zero byte follows,
    // then one byte with the flags of both outputs.
    ASSERT_EQ(0, TypeParam::SetIrq(&this->mCtrl, 0x0001, 1, 0, 0x0002, 0, 1));
    std::vector<Logged> writes = this->Transfers(this->kI2c);
    ASSERT_EQ(1u, writes.size());
    EXPECT_EQ(20, writes[0].reg);
    EXPECT_EQ((Bytes{0x01, 0x00, 0x02, 0x00, 0x00, 0x0A}), writes[0].out);
    // The 2s test flags that are neither 0 nor 1. Both flag bytes, 0x0A and 0x07, fit one reading:
    // bits 0 and 1 are set for an output that is not low, bits 2 and 3 for drain, and only exactly
    // 1 counts as set. Here low1 = 2 then leaves bit 1 set and drain1 = 2 leaves bit 3 clear.
    ASSERT_EQ(0, TypeParam::SetIrq(&this->mCtrl, 0xFFFF, 0, 1, 0, 2, 2));
    EXPECT_EQ((Bytes{0xFF, 0xFF, 0x00, 0x00, 0x00, 0x07}),
              this->BoardBytes(1, this->kBoard, "irqs"));
}

TYPED_TEST(CanBoardTest, InitialiseOnlyTellsWhetherTheBoardCanBeReached)
{
    EXPECT_EQ(0, TypeParam::Initialise(&this->mCtrl));
    // Changes a copy, so that the fixture's own control block keeps its address.
    auto noAddress = this->mCtrl;
    noAddress.i2cAddress = 0;
    EXPECT_EQ(EIO, TypeParam::Initialise(&noAddress));
    EXPECT_EQ(EIO, TypeParam::Initialise(nullptr));
    // None of the three calls left an entry in the log, so the answer comes from the control block
    // alone. A 0 from Initialise does not show that a board has replied.
    EXPECT_EQ(0u, OrvelSimLogCount());
}

// ---- CAN-UART-ISO's own actions -----------------------------------------------------------

class CanUartTest : public BoardDriverTest<CanUartDriver>
{
};

TEST_F(CanUartTest, TheDuplexFlagGoesToActionThirtyTwoAsGiven)
{
    // 0xA5 and not 1, to show that the byte is neither reduced to 0 or 1 nor masked on its way out
    // or back.
    ASSERT_EQ(0, OrvelCanUartSetFullHalfDuplex(&mCtrl, 0xA5));
    EXPECT_EQ(0xA5, Value("full_half_duplex"));
    uint8_t flag = 0;
    ASSERT_EQ(0, OrvelCanUartGetFullHalfDuplex(&mCtrl, &flag));
    EXPECT_EQ(0xA5, flag);
    std::vector<Logged> transfers = Transfers(kI2c);
    ASSERT_EQ(2u, transfers.size());
    // Entry 0 is the write and entry 1 the read; the payload is checked on the first and the
    // action number on the second.
    EXPECT_EQ((Bytes{0xA5}), transfers[0].out);
    EXPECT_EQ(32, transfers[1].reg);

    FailTransfers(ORVELSIM_FAULT_ERRNO, ETIMEDOUT, 32);
    EXPECT_EQ(ETIMEDOUT, OrvelCanUartGetFullHalfDuplex(&mCtrl, &flag));
    // The flag still held 0xA5 from the successful read, so the 0 was written by the failing call.
    EXPECT_EQ(0, flag) << "0 after a failed read";
}

TEST_F(CanUartTest, SaveSettingsKeepsTheFlagOverAPowerCycle)
{
    ASSERT_EQ(0, OrvelCanUartSetFullHalfDuplex(&mCtrl, 1));
    // Leaves the save as the only transfer to be counted; the write of the flag is dropped.
    OrvelSimLogClear();
    ASSERT_EQ(0, OrvelCanUartSaveSettings(&mCtrl));
    std::vector<Logged> transfers = Transfers(kI2c);
    ASSERT_EQ(1u, transfers.size());
    EXPECT_EQ(33, transfers[0].reg);
    // Action 33 takes no data: the save covers what the board holds at that moment.
    EXPECT_TRUE(transfers[0].out.empty());
    // Puts a different value in place after the save. Without it, a 1 after the power cycle could
    // just as well be the last value written; with it, only the saved one fits.
    ASSERT_EQ(0, OrvelCanUartSetFullHalfDuplex(&mCtrl, 0));
    ASSERT_EQ(0, OrvelSimBoardPowerCycle(1, kBoard));
    EXPECT_EQ(1, Value("full_half_duplex"));
}
} // namespace
