// `orvel settings` on the simulated Pi: every record shown, the CE, interrupt and
// base-address records shown and changed in the fields given, the exact records written,
// and its failures.
#include "OrvelRun.hpp"

using namespace orveltest;

namespace
{
// The fixture adds nothing to OrvelCommandTest; it gives these tests a suite name of their own.
class SettingsCommandTest : public OrvelCommandTest
{
};

// Each step gives some fields of a record and then looks at the bytes in the simulated board, so a
// field that was left out but reset to a default would show.
TEST_F(SettingsCommandTest, ChangesOnlyTheFieldsGiven)
{
    // Masks and ids are taken in hexadecimal or decimal alike. The polarity is not given, so it
    // stays at the 0x00 the record held.
    ASSERT_EQ(0, Orvel({"settings", "0x20", "ce1", "--used", "0x82", "--ids", "1,2,3,4"})) << mErr;
    EXPECT_EQ("wrote the CE1 record\nce1  used 0x82, polarity 0x00, ids 0x01 0x02 0x03 0x04\n",
              mOut);
    EXPECT_EQ((Bytes{0x82, 0x00, 1, 2, 3, 4}), BoardBytes(1, 0x20, "ce1")); // used mask first
    // Only the polarity is given now, so the used mask 0x82 and the four ids must come from the
    // record the run before wrote.
    ASSERT_EQ(0, Orvel({"settings", "0x20", "ce1", "--polarity", "0x81", "--json"})) << mErr;
    EXPECT_EQ((nlohmann::json{{"used", 0x82}, {"polarity", 0x81}, {"ids", {1, 2, 3, 4}}}),
              Json()["ce1"]);
    // The neighbouring record is still all zero, which a write to the wrong record would break.
    EXPECT_EQ(Bytes(6, 0), BoardBytes(1, 0x20, "ce0"));

    // Each interrupt mask is stored low byte first: 0x0102 becomes 0x02, 0x01 in bytes 2 and 3.
    // The out-control value is the last byte; its bits 1 and 2, set by 6, turn the zero record's
    // "active low, push-pull" into open drain for IRQ0 and active high for IRQ1.
    ASSERT_EQ(0, Orvel({"settings", "0x24", "irq", "--irq1", "0x0102", "--out-control", "6"}))
        << mErr;
    EXPECT_EQ((Bytes{0, 0, 0x02, 0x01, 0, 6}), BoardBytes(1, 0x24, "irqs"));
    EXPECT_TRUE(Printed("IRQ0 0x0000 active low, open drain; IRQ1 0x0102 active high, "
                        "push-pull"))
        << mOut;

    // This record is a single number, so it is given as a plain argument and not as an option. The
    // second run, without a number, reads back what the first stored.
    ASSERT_EQ(0, Orvel({"settings", "0x25", "base-address", "0x0123"})) << mErr;
    ASSERT_EQ(0, Orvel({"settings", "0x25", "base-address", "--json"})) << mErr;
    EXPECT_EQ(0x0123, Json()["base-address"]);
    std::vector<Logged> transfers = Transfers("/dev/i2c-1");
    // Reads are logged beside writes, so the search takes the first write to register 7. The
    // address goes out low byte first.
    const auto write = std::find_if(transfers.begin(), transfers.end(),
                                    [](const Logged& t) { return t.reg == 7 && !t.read; });
    // This has to be an ASSERT: without a matching write the next line would dereference the end
    // iterator.
    ASSERT_NE(transfers.end(), write);
    EXPECT_EQ((Bytes{0x23, 0x01}), write->out);
}

TEST_F(SettingsCommandTest, WithoutARecordShowsEveryRecord)
{
    // The values differ from each other and end in a non-zero byte, so a swapped or cut-off record
    // would show.
    const Bytes specific{1, 2, 3, 4, 0xA5, 0, 0, 0xFF};
    ASSERT_EQ(0, OrvelSimBoardSetBytes(1, 0x24, "specific", specific.data(), specific.size()));
    ASSERT_EQ(0, Orvel({"settings", "0x24", "irq", "--irq1", "0x0102"})) << mErr;
    ASSERT_EQ(0, Orvel({"settings", "0x24", "ce1", "--ids", "5,6,7,8"})) << mErr;
    // The two changes above wrote to the board. Their transfers must leave the log, or the check
    // below that showing only reads would fail.
    OrvelSimLogClear();

    ASSERT_EQ(0, Orvel({"settings", "0x24"})) << mErr;
    // Names are padded to the longest one, board-specific. The base address was not set here and
    // shows the board's own address, 0x24.
    EXPECT_EQ("ce0             used 0x00, polarity 0x00, ids 0x00 0x00 0x00 0x00\n"
              "ce1             used 0x00, polarity 0x00, ids 0x05 0x06 0x07 0x08\n"
              "irq             IRQ0 0x0000 active low, push-pull; IRQ1 0x0102 active low, "
              "push-pull; in-control 0x00, out-control 0x00\n"
              "board-specific  0x01 0x02 0x03 0x04 0xa5 0x00 0x00 0xff\n"
              "base-address    0x0024\n",
              mOut);
    for (const Logged& transfer : Transfers("/dev/i2c-1"))
    {
        EXPECT_TRUE(transfer.read) << "register " << transfer.reg;
    }

    // Here --json stands before the command's name, elsewhere after its arguments; both places
    // must work.
    ASSERT_EQ(0, Orvel({"--json", "settings", "0x24"})) << mErr;
    const nlohmann::json records = Json();
    EXPECT_EQ((nlohmann::json{{"adapter", 1}, {"address", 0x24}, {"type", "LOGIC16-24V"}}),
              records["board"]);
    EXPECT_EQ((nlohmann::json{{"used", 0}, {"polarity", 0}, {"ids", {5, 6, 7, 8}}}),
              records["ce1"]);
    EXPECT_EQ(0x0102, records["irq"]["irq1_used"]);
    EXPECT_EQ((nlohmann::json{1, 2, 3, 4, 0xA5, 0, 0, 0xFF}), records["board-specific"]);
    EXPECT_EQ(0x24, records["base-address"]);
    // Each record as its own command shows it.
    ASSERT_EQ(0, Orvel({"settings", "0x24", "irq", "--json"})) << mErr;
    EXPECT_EQ(records["irq"], Json()["irq"]);
    ASSERT_EQ(0, Orvel({"settings", "0x24", "board-specific"})) << mErr;
    EXPECT_EQ("board-specific  0x01 0x02 0x03 0x04 0xa5 0x00 0x00 0xff\n", mOut);
}

TEST_F(SettingsCommandTest, ShowingWritesNothing)
{
    ASSERT_EQ(0, Orvel({"settings", "0x20", "ce0"})) << mErr;
    // A record shown alone has two spaces after its name, without the padding of the full list.
    EXPECT_EQ("ce0  used 0x00, polarity 0x00, ids 0x00 0x00 0x00 0x00\n", mOut);
    for (const Logged& transfer : Transfers("/dev/i2c-1"))
    {
        EXPECT_TRUE(transfer.read) << "register " << transfer.reg;
    }
}

TEST_F(SettingsCommandTest, ExitStatusesOfItsFailures)
{
    // Each row holds a label, the arguments, the exit status and a text of the complaint. Status 2
    // means the command line was refused, status 1 that the board failed.
    ExpectFailures({
        {"no such record",
         {"settings", "0x20", "irqs"},
         2,
         "orvel settings: unknown command 'irqs'\nTry 'orvel settings --help'"},
        {"three ids",
         {"settings", "0x20", "ce0", "--ids", "1,2,3"},
         2,
         "--ids: '1,2,3' is not 4 comma-separated numbers"},
        {"a mask beyond a byte",
         {"settings", "0x20", "ce0", "--used", "256"},
         2,
         "--used: 256 is out of range (0 to 255)"},
        {"a base address beyond 16 bits",
         {"settings", "0x20", "base-address", "0x10000"},
         2,
         "ADDRESS: 0x10000 is out of range (0x0 to 0xffff)"},
        {"nobody there", {"settings", "0x30", "irq"}, 1, "does not answer: result 121"},
    });
    Fault("/dev/i2c-1", ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_ERRNO, EIO, 1, 0x20, 20);
    // With only --irq0 given, the other fields must first be read from the board. That read fails
    // with EIO (5), so the command has nothing to fill them from and must stop before it writes.
    EXPECT_EQ(1, Orvel({"settings", "0x20", "irq", "--irq0", "1"}));
    EXPECT_TRUE(Complained("reading the interrupt record failed: result 5 (EIO")) << mErr;
    EXPECT_EQ(Bytes(6, 0), BoardBytes(1, 0x20, "irqs")) << "a record it could not read is kept";
}
} // namespace
