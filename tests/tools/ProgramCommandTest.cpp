// `orvel program` run in-process against a simulated board: a good update, the
// board-side checks (verify mismatch, locked bootloader, a board that stays busy or
// does not answer), a power loss half-way and the recovery by running it again, the
// image files it refuses before anything is written (malformed, or built for another
// board), what a failure leaves the board doing, and its other modes.
#include "BootloaderTest.hpp"

#include "OrvelRun.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <sstream>

using namespace orveltest;

namespace
{
// The type byte at offset 4 of an image's identity block, which is compared with the type of the
// board it is sent to.
constexpr uint8_t kAin8Aout2 = 3;
// The values of the byte at offset 5: the board's own microcontroller, or the slave that is
// programmed through it with --slave.
constexpr uint8_t kMaster = 0;
constexpr uint8_t kSlave = 1;

// An application image: the identity block ("OVID", the board type and microcontroller
// it is built for, version, date), then filler.
Bytes Application(uint16_t version, size_t size, uint8_t seed = 0x11, uint8_t type = kAin8Aout2,
                  uint8_t microcontroller = kMaster)
{
    // The size must be at least 19, since the date fills bytes 8 to 18 and nothing here checks the
    // length. The version goes in low byte first, so 0x0105 is stored as 05 01. A different seed
    // changes the filler but not the identity block, which gives two images of the same version
    // with different content.
    Bytes image(size);
    std::iota(image.begin(), image.end(), seed);
    std::memcpy(&image[0], "OVID", 4);
    image[4] = type;
    image[5] = microcontroller;
    image[6] = static_cast<uint8_t>(version);
    image[7] = static_cast<uint8_t>(version >> 8);
    std::memcpy(&image[8], "Jun 30 2024", 11);
    return image;
}

// An image made before the identity block named a board: version and date alone.
Bytes UntypedApplication(uint16_t version, size_t size)
{
    // The version sits at offset 0 and the date at offset 2, so there is no "OVID" mark and no
    // type byte to compare with a board. The size must be at least 13.
    Bytes image(size);
    std::iota(image.begin(), image.end(), 0x11);
    image[0] = static_cast<uint8_t>(version);
    image[1] = static_cast<uint8_t>(version >> 8);
    std::memcpy(&image[2], "Jul 01 2024", 11);
    return image;
}

// One Intel HEX record.
std::string HexRecord(uint8_t type, uint16_t offset, const Bytes& data)
{
    // The count is a single byte, so a record holds at most 255 data bytes. The offset goes in
    // high byte first, unlike the version in the image.
    Bytes body{static_cast<uint8_t>(data.size()), static_cast<uint8_t>(offset >> 8),
               static_cast<uint8_t>(offset), type};
    body.insert(body.end(), data.begin(), data.end());
    uint8_t sum = 0;
    std::string text = ":";
    char pair[3];
    for (uint8_t b : body)
    {
        std::snprintf(pair, sizeof pair, "%02X", b);
        text += pair;
        sum = static_cast<uint8_t>(sum + b);
    }
    // The checksum is the negated sum modulo 256, which makes all bytes of a record add up to
    // zero. The end record has the bytes 00 00 00 01, sum 1, and so becomes :00000001FF.
    std::snprintf(pair, sizeof pair, "%02X", static_cast<uint8_t>(-sum));
    return text + pair + "\n";
}

// Intel HEX of `bytes` at `start`, 16 bytes a record, with extended linear addresses.
std::string IntelHex(uint32_t start, const Bytes& bytes)
{
    // The window starts at 0, so an image below 64 KiB begins directly with a data record; the
    // bad-image test relies on that when it cuts out the first line.
    std::string text;
    uint32_t window = 0;
    for (size_t at = 0; at < bytes.size(); at += 16)
    {
        const uint32_t address = start + static_cast<uint32_t>(at);
        // Only the first address of a record is checked, so `start` should be a multiple of 16;
        // otherwise a record could run across a 64 KiB boundary. From 0x1000, byte 0xF000 of the
        // image lands on 0x10000, and a type 4 record holding 00 01 goes out before it.
        if (address >> 16 != window)
        {
            window = address >> 16;
            text +=
                HexRecord(4, 0, {static_cast<uint8_t>(window >> 8), static_cast<uint8_t>(window)});
        }
        // The last record is cut to what is left: of 700 bytes, the one at 688 carries 12.
        text +=
            HexRecord(0, static_cast<uint16_t>(address),
                      Bytes(bytes.begin() + at, bytes.begin() + std::min(at + 16, bytes.size())));
    }
    // With no bytes the loop does not run, and the result is the end-of-file record alone.
    return text + HexRecord(1, 0, {});
}

// Each test gets its own temporary directory and a newly started board. Command output and the
// simulator's log are state shared by the helpers: a new run replaces the output, and a test
// clears the log when it wants to judge the transfers of one run alone.
class ProgramCommandTest : public BootloaderTest
{
  protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the six X characters, so the pattern has to be a
        // writable array and not a string literal.
        char pattern[] = "/tmp/orvel-program-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        mDirectory = pattern;
        // A key left in the caller's environment would be used in place of the factory key and
        // make the updates fail at the unlock.
        unsetenv("ORVEL_UNLOCK_KEY");
        StartBoard();
    }
    void TearDown() override
    {
        std::system(("rm -rf " + mDirectory).c_str());
        // The environment belongs to the whole process, so a key set by one test would otherwise
        // still be there for the next.
        unsetenv("ORVEL_UNLOCK_KEY");
        BootloaderTest::TearDown();
    }

    std::string File(const std::string& name, const std::string& content) const
    {
        const std::string path = mDirectory + "/" + name;
        // The stream is a temporary that is closed at the end of this statement, so the content is
        // on disk before the path is handed to the command. Zero bytes are written like others,
        // which binary images need, and an existing file of the same name is replaced.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    // Tests that need several images at once must give each its own name; the default name would
    // overwrite the earlier file.
    std::string HexFile(uint32_t start, const Bytes& bytes, const std::string& name = "image.hex")
    {
        return File(name, IntelHex(start, bytes));
    }

    // Runs `orvel ARGS...`; its exit status, with what it printed in mOut and mErr.
    int Orvel(const std::vector<std::string>& arguments, bool terminal = false)
    {
        // Both outputs are replaced by every run, so check them before the next call. `terminal`
        // makes the command behave as if it printed to a terminal.
        OrvelOutput output = RunOrvel(arguments, terminal);
        mOut = output.out;
        mErr = output.err;
        return output.status;
    }

    static Bytes Flash(uint32_t from, size_t count, const char* name = "flash")
    {
        // The dump begins at address 0, so a flash address serves directly as the index. The range
        // has to lie inside the dump; it is not checked.
        const Bytes flash = BoardBytes(1, kBoard, name);
        return Bytes(flash.begin() + from, flash.begin() + from + count);
    }

    static std::vector<Logged> Writes()
    {
        std::vector<Logged> writes;
        // Covers what was logged since the last clear and leaves out reads, so an empty result
        // means that nothing was sent to change the board, though it may well have been queried.
        for (const Logged& t : Transfers(kNode))
        {
            if (!t.read)
            {
                writes.push_back(t);
            }
        }
        return writes;
    }

    // The records written to the unlock action, in order: "unlock " for the factory key,
    // "key " for another, "lock " for ten zero bytes.
    static std::string UnlockRecords()
    {
        std::string records;
        for (const Logged& t : Writes())
        {
            if (t.reg == kActUnlock)
            {
                records += t.out == kFactoryKey    ? "unlock "
                           : t.out == Bytes(10, 0) ? "lock "
                                                   : "key ";
            }
        }
        return records;
    }

    std::string mDirectory;
    std::string mOut;
    std::string mErr;
};

TEST_F(ProgramCommandTest, AGoodUpdateRunsTheNewFirmware)
{
    // 700 bytes make three blocks of 256: two full ones and one with 188 bytes, at 0x1200. This is
    // the "block 3/3 at 0x1200" expected below.
    const Bytes image = Application(0x0105, 700);
    const std::string path = HexFile(0x1000, image);
    ASSERT_EQ(0, Orvel({"program", "-a", "0x20", path})) << mErr;
    EXPECT_EQ("", mErr);
    EXPECT_NE(std::string::npos, mOut.find("firmware 0x0104 (Jan 05 2024) -> 0x0105 (Jun 30 2024)"))
        << mOut;
    EXPECT_NE(std::string::npos, mOut.find("block 3/3 at 0x1200 written and verified")) << mOut;

    EXPECT_EQ(0.0, BoardValue(1, kBoard, "bootloader"));
    EXPECT_EQ(1.0, BoardValue(1, kBoard, "app_valid"));
    EXPECT_EQ(0.0, BoardValue(1, kBoard, "unlocked"));
    Bytes expected = image;
    // The three blocks cover 768 bytes, so the 68 bytes after the image must read as erased flash.
    expected.resize(768, 0xFF);
    EXPECT_EQ(expected, Flash(0x1000, 768)) << "the last block's tail erased";
    EXPECT_EQ(Bytes(0x400, 0xFF), Flash(0x1300, 0x400)) << "the factory application is gone";

    // On the wire: the application invalidated before the first block, the header
    // written after the last one read back, the bootloader locked before the run.
    std::string steps;
    // Turns the log into one string so that a single comparison checks the order of all steps.
    // Command 3 is left out, so the expected string does not depend on how often it is sent. An
    // unlock record with an unexpected key would show as "? ".
    for (const Logged& t : Writes())
    {
        if (t.reg == kActUnlock)
        {
            steps += t.out == kFactoryKey ? "unlock " : t.out == Bytes(10, 0) ? "lock " : "? ";
        }
        else if (t.reg == kActHeader)
        {
            steps += "header ";
        }
        else if (t.reg == kActBlock && t.out[0] != 3)
        {
            steps += std::to_string(t.out[0]) + " ";
        }
    }
    // The pair "2 1" appears once for each of the three blocks, so a block is read back before the
    // next is written. Command 4 must precede the first pair and the header must follow the last:
    // a run that stops in between then leaves no application the board would take for valid.
    EXPECT_EQ("6 11 unlock 4 2 1 2 1 2 1 header 9 lock 5 ", steps)
        << "run the bootloader, select, unlock, invalidate, write and read each block, "
           "header, load it, lock, run the application";
}

TEST_F(ProgramCommandTest, TakesTheBoardAsADDRAndReportsTheJobAsJson)
{
    const std::string path = HexFile(0x1000, Application(0x0105, 300));
    ASSERT_EQ(0, Orvel({"--json", "program", "1:0x20", path})) << mErr;
    EXPECT_EQ("", mErr);
    const std::vector<nlohmann::json> documents = JsonLines(mOut);
    std::vector<std::string> events;
    for (const nlohmann::json& document : documents)
    {
        events.push_back(document["event"]);
    }
    EXPECT_EQ((std::vector<std::string>{"identity", "image", "block", "block", "header", "identity",
                                        "outcome"}),
              events)
        << mOut;
    // Asserted before the indexing below, which would otherwise read past the end when an event is
    // missing.
    ASSERT_EQ(7u, documents.size());
    EXPECT_EQ("before", documents[0]["when"]);
    EXPECT_EQ(0x0104, documents[0]["board"]["firmware_version"]);
    EXPECT_EQ(0x20, documents[0]["board"]["address"]);
    EXPECT_EQ(path, documents[1]["file"]);
    EXPECT_EQ(300, documents[1]["bytes"]);
    EXPECT_EQ("AIN8-AOUT2", documents[1]["built_for"]["type"]);
    // Only 44 of the 300 bytes fall into the second block, yet it is reported with 256: blocks are
    // transferred whole, while the header event below gives the true length of the image.
    EXPECT_EQ((nlohmann::json{{"event", "block"},
                              {"number", 2},
                              {"blocks", 2},
                              {"address", 0x1100},
                              {"bytes", 256},
                              {"written", true},
                              {"verified", true}}),
              documents[3]);
    EXPECT_EQ(true, documents[4]["written"]);
    EXPECT_EQ(300, documents[4]["bytes"]);
    EXPECT_EQ("after", documents[5]["when"]);
    EXPECT_EQ(0x0105, documents[5]["board"]["firmware_version"]);
    EXPECT_EQ((nlohmann::json{{"event", "outcome"},
                              {"job", "program"},
                              {"outcome", "done"},
                              {"exit_status", 0},
                              {"result", nullptr},
                              {"error", nullptr},
                              {"message", nullptr},
                              {"in_bootloader", false}}),
              documents[6]);
    EXPECT_EQ(Application(0x0105, 300), Flash(0x1000, 300));

    // A board failure: the outcome carries the library's result; the message goes to
    // standard error as without --json.
    EXPECT_EQ(1, Orvel({"program", "0x30", path, "--json"}));
    // The outcome is the last document even when the job fails early, so back() finds it however
    // many events came before.
    const nlohmann::json outcome = JsonLines(mOut).back();
    EXPECT_EQ("failed", outcome["outcome"]);
    EXPECT_EQ(1, outcome["exit_status"]);
    EXPECT_EQ(121, outcome["result"]);
    EXPECT_EQ("EREMOTEIO", outcome["error"]);
    EXPECT_EQ(0u, mErr.find("orvel program: " + outcome["message"].get<std::string>())) << mErr;

    // -a/--address still names the board, the one positional then being IMAGE.
    EXPECT_EQ(0, Orvel({"program", "-a", "0x20", "--verify-only", path, "--json"})) << mErr;
    EXPECT_EQ("verify", JsonLines(mOut).back()["job"]);
    // Events 0 and 1 are the identity and the image, so index 2 is the first block; with
    // --verify-only it is compared but not written.
    EXPECT_EQ(false, JsonLines(mOut)[2]["written"]);
}

TEST_F(ProgramCommandTest, ABlockThatReadsBackWrongIsAVerifyMismatch)
{
    // 600 bytes make three blocks, and each block goes out in eight chunks of 32 bytes. The fault
    // below lets 12 chunks pass, the 8 of block 1 and 4 of block 2, and then drops one. The damage
    // therefore starts at 0x1100 + 4 × 32 = 0x1180.
    const std::string path = HexFile(0x1000, Application(0x0105, 600));
    // The board acknowledges the fifth chunk of the second block but never takes it.
    Fault(kNode, ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_DROP, 0, 1, kBoard, kActXferTx, 0, 12);
    OrvelSimLogClear();
    // Status 3 is kept for content that differs. The dropped chunk was acknowledged, so no
    // transfer failed and only the reading back can reveal it.
    EXPECT_EQ(3, Orvel({"program", "-a", "0x20", path}));
    // The chunk still holds what the first block left in the transfer buffer.
    EXPECT_EQ(0u, mErr.find("orvel program: block 2/3 at 0x1100: the board holds 0x")) << mErr;
    EXPECT_NE(std::string::npos, mErr.find(" at 0x1180 where the image has 0x")) << mErr;
    EXPECT_NE(std::string::npos,
              mErr.find("; the board stays in its bootloader until an update completes; to "
                        "finish it, run: orvel program 0x20 " +
                        path + "\n"))
        << mErr;
    EXPECT_NE(std::string::npos, mOut.find("locking the bootloader again")) << mOut;
    EXPECT_EQ("unlock lock ", UnlockRecords()) << "locked again after the failure";
    EXPECT_EQ(0.0, BoardValue(1, kBoard, "unlocked"));
    EXPECT_EQ(1.0, BoardValue(1, kBoard, "bootloader")) << "left in the bootloader";
    EXPECT_EQ(0.0, BoardValue(1, kBoard, "app_valid"));

    // The fault was set for one transfer and is used up, so the same command now completes,
    // starting from a board that is still in its bootloader.
    ASSERT_EQ(0, Orvel({"program", "-a", "0x20", path})) << mErr;
    EXPECT_EQ(0, Orvel({"program", "-a", "0x20", "--verify-only", path})) << mErr;
    EXPECT_NE(std::string::npos, mOut.find("holds the image")) << mOut;

    // The same version and size with another seed: the filler differs already in the first block,
    // so the comparison must look at the content and not at the version.
    const std::string other = HexFile(0x1000, Application(0x0105, 600, 0x12), "other.hex");
    OrvelSimLogClear();
    EXPECT_EQ(3, Orvel({"program", "-a", "0x20", "--verify-only", other}));
    EXPECT_NE(std::string::npos, mErr.find("block 1/3 at 0x1000: the board holds")) << mErr;
    EXPECT_EQ(0.0, BoardValue(1, kBoard, "bootloader")) << "back in its application";
    for (const Logged& t : Writes())
    {
        EXPECT_TRUE(t.reg == kActBlock || t.reg == kActXferTx)
            << "verifying programs nothing: action " << t.reg;
        // Of the commands seen in a full update, 2 (write a block), 4 (invalidate) and 9 (load the
        // header) are missing from this list; any of them would change the application.
        EXPECT_TRUE(t.reg != kActBlock || t.out[0] == 1 || t.out[0] == 3 || t.out[0] == 5 ||
                    t.out[0] == 6 || t.out[0] == 11)
            << "command " << int(t.out[0]);
    }
}

TEST_F(ProgramCommandTest, APowerLossMidWayIsFinishedByRunningItAgain)
{
    const Bytes image = Application(0x0105, 1024);
    const std::string path = HexFile(0x1000, image);
    // The supply fails at the third block write, so two of the four blocks are complete. The lock
    // that follows the failure cannot reach the board either, and the message has to report both
    // errors.
    ASSERT_EQ(0, OrvelSimBoardSetValue(1, kBoard, "power_loss_at_write", 3));
    EXPECT_EQ(1, Orvel({"program", "-a", "0x20", path}));
    EXPECT_NE(std::string::npos,
              mErr.find("block 3/4 at 0x1200 failed: result 121 (EREMOTEIO, Remote I/O error); "
                        "locking the bootloader again failed: result 121 (EREMOTEIO, Remote I/O "
                        "error), it stays open for programming until the board restarts; the "
                        "board stays in its bootloader until an update completes; to finish "
                        "it, run: orvel program 0x20 " +
                        path))
        << mErr;
    EXPECT_EQ(0.0, BoardValue(1, kBoard, "powered"));

    ASSERT_EQ(0, OrvelSimBoardPowerCycle(1, kBoard));
    // The application was invalidated before the first block was written, so after a restart the
    // board has nothing valid to run and stays in its bootloader.
    EXPECT_EQ(1.0, BoardValue(1, kBoard, "bootloader")) << "never half an image running";
    EXPECT_NE(Bytes(image.begin() + 0x200, image.begin() + 0x300), Flash(0x1200, 0x100));

    // No special recovery option is needed: the update starts again from the first block, and the
    // version before it is reported as none because no application is running.
    ASSERT_EQ(0, Orvel({"program", "0x20", path})) << mErr << "the command it names";
    EXPECT_NE(std::string::npos, mOut.find("firmware none (the board runs its bootloader)"))
        << mOut;
    EXPECT_NE(std::string::npos, mOut.find("-> 0x0105 (Jun 30 2024)")) << mOut;
    EXPECT_EQ(image, Flash(0x1000, image.size()));
    EXPECT_EQ(0.0, BoardValue(1, kBoard, "bootloader"));
}

TEST_F(ProgramCommandTest, BadImagesAreRefusedBeforeAnythingIsWritten)
{
    // 32 bytes become two data records and the end record; the cases below build on the first of
    // them.
    const Bytes small = Application(0x0105, 32);
    const std::string good = IntelHex(0x1000, small);
    const std::string eof = ":00000001FF\n";
    // Only the first record, with its newline, so that the line numbers in the expected messages
    // can be counted by hand.
    const std::string data = good.substr(0, good.find('\n') + 1);
    const struct
    {
        const char* what;
        std::string content;
        // Added after the file name; only the --start case uses it, with a HEX file that is itself
        // valid.
        std::vector<std::string> options;
        std::string message;
    } cases[] = {
        {"a wrong checksum",
         data.substr(0, data.size() - 3) + "00\n" + eof,
         {},
         "line 1: checksum mismatch"},
        {"no colon", "\n" + data.substr(1) + eof, {}, "line 2: a record starts with ':'"},
        {"not hex", ":10100000ZZ" + data.substr(11) + eof, {}, "line 1: 'ZZ' is not a hex byte"},
        {"an odd digit count",
         data.substr(0, data.size() - 1) + "0\n" + eof,
         {},
         "line 1: an odd number of hex digits"},
        {"a count that is not the length",
         ":0510000001FA\n" + eof,
         {},
         "line 1: the record's length does not match"},
        {"the same address twice",
         data + data + eof,
         {},
         "line 2: data at 0x1000 was given before"},
        {"data in the bootloader",
         HexRecord(0, 0x0F00, Bytes(16, 1)) + data + eof,
         {},
         "line 1: data at 0x0f00-0x0f0f lies outside the AIN8-AOUT2's application area "
         "0x1000-0x1ffff"},
        {"beyond the flash",
         ":020000040002F8\n" + data + eof,
         {},
         "line 2: data at 0x21000-0x2100f lies outside"},
        {"too long for the header's size field",
         IntelHex(0x1000, Bytes(0x10000, 0x55)),
         {},
         "the image spans 65536 bytes; the application header carries at most 65535"},
        {"no end-of-file record", data, {}, "no end-of-file record"},
        {"a record after the end",
         data + eof + data,
         {},
         "line 3: a record after the end-of-file record of line 2"},
        {"an unknown record type", ":00000006FA\n" + eof, {}, "line 1: unknown record type 6"},
        {"past a 64 KiB window",
         HexRecord(0, 0xFFF8, Bytes(16, 0)) + eof,
         {},
         "line 1: the record runs past the end of its 64 KiB window"},
        {"no data", eof, {}, "the image holds no data"},
        {"a segment address of one byte",
         ":0100000210ED\n" + eof,
         {},
         "line 1: an extended address record carries two bytes"},
        {"--start with a HEX file", good, {"--start", "0x1000"}, "--start is for binary images"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Cleared in each round, so that the check for writes speaks of this case alone.
        OrvelSimLogClear();
        std::vector<std::string> arguments{"program", "-a", "0x20", File("bad.hex", c.content)};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        EXPECT_EQ(2, Orvel(arguments));
        EXPECT_NE(std::string::npos, mErr.find(c.message)) << mErr;
        EXPECT_TRUE(Writes().empty()) << "nothing went to the board";
    }
    // Checked once after all cases: none of the refusals left the board in its bootloader or
    // without its application.
    EXPECT_EQ(0.0, BoardValue(1, kBoard, "bootloader"));
    EXPECT_EQ(1.0, BoardValue(1, kBoard, "app_valid"));

    // Segment addresses count in 16-byte paragraphs: 0x0100:0x0000 is 0x1000.
    EXPECT_EQ(0, Orvel({"program", "-a", "0x20", "--dry-run",
                        File("segment.hex", ":020000020100FB\n" + HexRecord(0, 0, small) + eof)}))
        << mErr;
    // The type 2 record holds 0x0100, which is multiplied by 16, and the data record adds offset
    // 0. The 32 bytes then end at 0x101f and fit into one block.
    EXPECT_NE(std::string::npos, mOut.find("32 bytes at 0x1000-0x101f in 1 blocks")) << mOut;
}

TEST_F(ProgramCommandTest, AnImageGoesOnlyToTheBoardAndMicrocontrollerItIsBuiltFor)
{
    // The type byte that an image needs to be accepted by the second board, at 0x21, without
    // --force.
    constexpr uint8_t kProbe8 = 12;
    Start(pi4Scenario(BoardWithSlave() + "," + boardJson("PROBE8", 0x21)));
    ASSERT_EQ(0, OrvelSimClockSimulate(1000, 0));
    // The images exist side by side, so each gets its own file name. Versions differ as well,
    // which shows later which image a board took.
    const std::string ain8Aout2 = HexFile(0x1000, Application(0x0105, 300), "ain8.hex");
    const std::string untyped = HexFile(0x1000, UntypedApplication(0x0106, 300), "untyped.hex");
    // 0x1000 lies in the application areas of both microcontrollers.
    const std::string slave =
        HexFile(0x1000, Application(0x0302, 300, 0x11, kAin8Aout2, kSlave), "slave.hex");
    const struct
    {
        const char* what;
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {"an AIN8-AOUT2's image onto a PROBE8",
         {"-a", "0x21", ain8Aout2},
         ain8Aout2 + ": the image is built for AIN8-AOUT2 boards; this board is of type PROBE8 "
                     "(--force programs it all the same)"},
        {"the same as a dry run", {"-a", "0x21", "--dry-run", ain8Aout2}, "of type PROBE8"},
        {"an image that names no board type",
         {"-a", "0x20", untyped},
         untyped + ": the image names no board type in its identity block (--force"},
        {"a slave's image onto the master",
         {"-a", "0x20", slave},
         "built for the slave microcontroller of AIN8-AOUT2 boards: program it with --slave"},
        {"a master's image onto the slave",
         {"-a", "0x20", "--slave", ain8Aout2},
         "built for AIN8-AOUT2 boards' own microcontroller: program it without --slave"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        OrvelSimLogClear();
        std::vector<std::string> arguments{"program"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(2, Orvel(arguments));
        EXPECT_NE(std::string::npos, mErr.find(c.message)) << mErr;
        // The decision needs the board's type, so the board is read, but the refusal comes before
        // the first write.
        EXPECT_TRUE(Writes().empty()) << "nothing went to the board";
    }
    // The braces of the range need elements of one type, hence the explicit uint16_t for 0x21.
    for (uint16_t address : {kBoard, uint16_t{0x21}})
    {
        EXPECT_EQ(0.0, BoardValue(1, address, "bootloader"));
        EXPECT_EQ(1.0, BoardValue(1, address, "app_valid"));
    }

    // Forced, either goes; the board reports the version and date of either layout.
    ASSERT_EQ(0, Orvel({"program", "-a", "0x21", "--force", ain8Aout2})) << mErr;
    // --force turns the refusal into a notice; the mismatch is still printed although the run
    // succeeds.
    EXPECT_NE(std::string::npos,
              mOut.find("--force: the image is built for AIN8-AOUT2 boards; this board is of "
                        "type PROBE8; programming it all the same"))
        << mOut;
    EXPECT_NE(std::string::npos, mOut.find("-> 0x0105 (Jun 30 2024)")) << mOut;
    ASSERT_EQ(0, Orvel({"program", "-a", "0x20", "--force", untyped})) << mErr;
    EXPECT_NE(std::string::npos, mOut.find("image without a board type, firmware 0x0106")) << mOut;
    EXPECT_NE(std::string::npos, mOut.find("-> 0x0106 (Jul 01 2024)")) << mOut;

    // A PROBE8's own image needs no force.
    const std::string probe8 =
        HexFile(0x1000, Application(0x0204, 300, 0x11, kProbe8), "probe8.hex");
    // The board has just taken an AIN8-AOUT2 image by force and is still treated as a PROBE8, so
    // its type is not taken from the image it runs.
    ASSERT_EQ(0, Orvel({"program", "-a", "0x21", probe8})) << mErr;
    EXPECT_NE(std::string::npos, mOut.find("image built for PROBE8 boards, firmware 0x0204"))
        << mOut;
}

TEST_F(ProgramCommandTest, ReadOpensItsFileBeforeTouchingTheBoard)
{
    const struct
    {
        const char* what;
        std::string path;
        std::string message;
    } unwritable[] = {
        {"a missing directory", mDirectory + "/none/dump.hex", "No such file or directory"},
        {"a directory", mDirectory, "Is a directory"},
    };
    for (const auto& c : unwritable)
    {
        SCOPED_TRACE(c.what);
        OrvelSimLogClear();
        EXPECT_EQ(2, Orvel({"program", "-a", "0x20", "--read", c.path}));
        // The whole error output is compared, so no second message may follow the file error.
        EXPECT_EQ("orvel program: " + c.path + ": " + c.message + "\n", mErr);
        // Stricter than a check for writes: not even the board's identity may be read before the
        // output file is open.
        EXPECT_TRUE(Transfers(kNode).empty()) << "the board is not touched";
    }

    // A read that fails keeps what a file held, and leaves no file it created; the board
    // runs its application again.
    const std::string kept = File("kept.bin", "what it held");
    const std::string fresh = mDirectory + "/fresh.hex";
    // One file exists beforehand and the other does not. The fault is set anew in each round
    // because its three NACKs are used up by the retries of one run. Skipping eight transfers lets
    // the first block's eight chunks of 32 bytes through.
    for (const std::string& path : {kept, fresh})
    {
        SCOPED_TRACE(path);
        // The second block's first chunk is not acknowledged, on every try.
        Fault(kNode, ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_NACK, 0, 3, kBoard, kActXferRx, 0, 8);
        EXPECT_EQ(1, Orvel({"program", "-a", "0x20", "--read", path}));
        // The application area from 0x1000 to 0x1ffff has 0x1F000 bytes, which makes 496 blocks of
        // 256.
        EXPECT_NE(std::string::npos,
                  mErr.find("block 2/496 at 0x1100 failed: result 121 (EREMOTEIO, Remote I/O "
                            "error); the board runs its application again\n"))
            << mErr;
        EXPECT_EQ(0.0, BoardValue(1, kBoard, "bootloader"));
    }
    std::ifstream file(kept, std::ios::binary);
    EXPECT_EQ("what it held", std::string(std::istreambuf_iterator<char>(file), {}));
    EXPECT_FALSE(std::ifstream(fresh).good()) << "removed again";

    // With no fault left the read succeeds, and only now is the old content replaced.
    ASSERT_EQ(0, Orvel({"program", "-a", "0x20", "--read", kept})) << mErr;
    std::ifstream dumped(kept, std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    const Bytes dump((std::istreambuf_iterator<char>(dumped)), std::istreambuf_iterator<char>());
    EXPECT_EQ(Flash(0x1000, 0x1F000), dump) << "the old content replaced";
}

TEST_F(ProgramCommandTest, ALockThatFailsAfterAFailureIsReported)
{
    const std::string path = HexFile(0x1000, Application(0x0105, 600));
    // The second block is lost inside the board; the lock after it is not acknowledged.
    Fault(kNode, ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_DROP, 0, 1, kBoard, kActXferTx, 0, 12);
    // The first record to the unlock action is the unlock itself, so one is skipped and the lock
    // is hit. Three NACKs use up all its tries.
    Fault(kNode, ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_NACK, 0, 3, kBoard, kActUnlock, 0, 1);
    // The mismatch came first and decides the status: a plain board error would give 1, and the
    // failed lock does not change the 3.
    EXPECT_EQ(3, Orvel({"program", "-a", "0x20", path}));
    EXPECT_NE(std::string::npos,
              mErr.find("; locking the bootloader again failed: result 121 (EREMOTEIO, Remote "
                        "I/O error), it stays open for programming until the board restarts; "
                        "the board stays in its bootloader until an update completes"))
        << mErr;
    EXPECT_EQ(1.0, BoardValue(1, kBoard, "unlocked"));
    EXPECT_EQ(1.0, BoardValue(1, kBoard, "bootloader"));
}

TEST_F(ProgramCommandTest, ABinaryImageGoesToItsStartAddress)
{
    const Bytes image = Application(0x0107, 300);
    // Built from iterators and not from a C string, because the image contains zero bytes at which
    // a C string would end.
    const std::string path = File("image.bin", std::string(image.begin(), image.end()));
    // A HEX file carries its addresses but a binary file does not, so without --start there is no
    // place to put it and the command stops with an argument error.
    EXPECT_EQ(2, Orvel({"program", "-a", "0x20", path}));
    EXPECT_NE(std::string::npos, mErr.find("a binary image needs --start ADDRESS")) << mErr;
    ASSERT_EQ(0, Orvel({"program", "-a", "0x20", "--start", "0x1400", path})) << mErr;
    EXPECT_EQ(image, Flash(0x1400, image.size()));
    EXPECT_NE(std::string::npos, mOut.find("-> 0x0107")) << mOut;
    const Bytes header = BoardBytes(1, kBoard, "app_header");
    // The length is stored low byte first: 300 is 0x012C, so 2C 01. Bytes 6 to 9 hold the start
    // address 0x1400 in the same order, as 00 14 00 00.
    EXPECT_EQ((Bytes{0x2C, 0x01}), Bytes(header.begin(), header.begin() + 2)) << "300 bytes";
    EXPECT_EQ((Bytes{0x00, 0x14, 0x00, 0x00}), Bytes(header.begin() + 6, header.begin() + 10));
}

TEST_F(ProgramCommandTest, ExitStatusesTellArgumentsFromBoardErrors)
{
    // A valid image, so that each case using it fails for the reason it names and not because of
    // the file.
    const std::string path = HexFile(0x1000, Application(0x0105, 64));
    const struct
    {
        const char* what;
        std::vector<std::string> arguments;
        // 2 for anything wrong with the arguments or files, 1 when the adapter or board fails.
        // Asking for a slave on a board without one counts as 2, although the board's type must be
        // known to tell.
        int status;
        std::string message;
    } cases[] = {
        {"no board", {"program", "--read", "x.bin"}, 2, "no board given: ADDR"},
        {"an image in the place of the board",
         {"program", path},
         2,
         "ADDR: '" + path + "' is not a whole number"},
        {"the board given twice",
         {"program", "0x20", "-a", "0x20", path},
         2,
         "the board is given twice"},
        {"an adapter without -a",
         {"program", "-b", "1", "0x20", path},
         2,
         "-b/--bus goes with -a/--address"},
        {"an address beyond 7 bits", {"program", "-a", "0x80", path}, 2, "--address"},
        {"an unknown option", {"program", "-a", "0x20", "--fast", path}, 2, "--fast"},
        {"no image", {"program", "-a", "0x20"}, 2, "no IMAGE given"},
        {"a missing file",
         {"program", "-a", "0x20", "/nonexistent/x.hex"},
         2,
         "/nonexistent/x.hex: No such file or directory"},
        {"--read with an image",
         {"program", "-a", "0x20", "--read", "x.bin", path},
         2,
         "--read takes no IMAGE"},
        {"--read with --force",
         {"program", "-a", "0x20", "--read", "x.bin", "--force"},
         2,
         "--read takes no IMAGE, --verify-only, --dry-run or --force"},
        {"no command",
         {},
         2,
         "orvel: no command given\nTry 'orvel --help' for more information.\n"},
        {"nobody at the address",
         {"program", "-a", "0x30", path},
         1,
         "board 0x30 on /dev/i2c-1 does not answer: result 121 (EREMOTEIO, Remote I/O error)"},
        {"no such adapter",
         {"program", "-b", "4", "-a", "0x20", path},
         1,
         "result 2 (ENOENT, No such file or directory)"},
        {"a slave the board lacks",
         {"program", "-a", "0x21", "--slave", path},
         2,
         "the PROBE8 carries no slave microcontroller"},
    };
    // Replaces the board of SetUp with two boards; the last case needs the one at 0x21, which has
    // no slave.
    Start(pi4Scenario(BoardWithSlave() + "," + boardJson("PROBE8", 0x21)));
    ASSERT_EQ(0, OrvelSimClockSimulate(1000, 0));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.status, Orvel(c.arguments));
        EXPECT_NE(std::string::npos, mErr.find(c.message)) << mErr;
    }
    EXPECT_EQ(0, Orvel({"program", "--help"}));
    EXPECT_NE(std::string::npos, mOut.find("Usage: orvel program [OPTIONS] [ADDR] [IMAGE]"))
        << mOut;
    EXPECT_NE(std::string::npos, mOut.find("Exit status:")) << mOut;
    EXPECT_EQ("", mErr);
}

TEST_F(ProgramCommandTest, ABoardThatStaysBusyFailsNamingTheStepAndTheResult)
{
    const std::string path = HexFile(0x1000, Application(0x0105, 64));
    ASSERT_EQ(0, OrvelSimBoardSetBusy(1, kBoard, 1));
    OrvelSimLogClear();
    const int64_t start = NowNs();
    EXPECT_EQ(1, Orvel({"program", "-a", "0x20", "--wait", "100", "--retries", "2", path}));
    EXPECT_NE(
        std::string::npos,
        mErr.find("starting the bootloader failed: result 16 (EBUSY, Device or resource busy)"))
        << mErr;
    // That is 2 × 110 + 50 = 270 ms. The comparison is exact, so one more try, or a pause after
    // the last one, would fail it.
    EXPECT_EQ(Ms(110) * 2 + Ms(50), NowNs() - start) << "two waits of 110 ms, 50 ms apart";
    // The step fails while waiting for the board to become free, before its command is sent, so
    // the application keeps running.
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(0.0, BoardValue(1, kBoard, "bootloader"));
}

TEST_F(ProgramCommandTest, TransientNacksAreTriedAgain)
{
    // 512 bytes make two blocks. The faults skip the eight chunks of the first block, so they
    // strike at the start of the second.
    const std::string path = HexFile(0x1000, Application(0x0105, 512));
    // The second block's command is not acknowledged twice; the third try goes through.
    Fault(kNode, ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_NACK, 0, 2, kBoard, kActXferTx, 0, 8);
    ASSERT_EQ(0, Orvel({"program", "-a", "0x20", path})) << mErr;
    EXPECT_EQ(1.0, BoardValue(1, kBoard, "app_valid"));

    // Three NACKs instead of two use up the default number of tries. The eight skipped transfers
    // are counted from here and not from the earlier run, so it is again the second block that
    // fails.
    Fault(kNode, ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_NACK, 0, 3, kBoard, kActXferTx, 0, 8);
    EXPECT_EQ(1, Orvel({"program", "-a", "0x20", path}));
    EXPECT_NE(std::string::npos, mErr.find("block 2/2 at 0x1100 failed: result 121")) << mErr;
}

TEST_F(ProgramCommandTest, TheUnlockKeyComesFromTheOptionOrTheEnvironment)
{
    // A board with a key of its own, so the factory key, used when no other is given, no longer
    // opens it.
    StartBoard(BoardWithSlave(R"("unlock_key": "00112233445566778899")"));
    const std::string path = HexFile(0x1000, Application(0x0105, 64));
    EXPECT_EQ(1, Orvel({"program", "-a", "0x20", path}));
    // The refusal shows up at the invalidation and not at the unlock: the wrong key goes out
    // without an error, and the next protected command is the first to be turned down.
    EXPECT_NE(std::string::npos,
              mErr.find("invalidating the application refused by the board: status 0x81, the "
                        "bootloader is locked (is the unlock key right?)"))
        << mErr;

    ASSERT_EQ(0, Orvel({"program", "-a", "0x20", "--unlock-key", "00112233445566778899", path}))
        << mErr;
    setenv("ORVEL_UNLOCK_KEY", "00112233445566778899", 1);
    ASSERT_EQ(0, Orvel({"program", "-a", "0x20", path})) << mErr;
    // One digit short. The environment still holds the right key, so a failure here proves that
    // the option is used and that the command does not fall back to the environment.
    EXPECT_EQ(2, Orvel({"program", "-a", "0x20", "--unlock-key", "0011223344556677889", path}))
        << "the option wins";
    EXPECT_NE(std::string::npos, mErr.find("the unlock key is 20 hexadecimal digits")) << mErr;
    EXPECT_EQ(std::string::npos, mErr.find("0011223344556677889")) << "a key is never shown";
    EXPECT_EQ(std::string::npos, mOut.find("0011223344556677889"));
    setenv("ORVEL_UNLOCK_KEY", "00000000000000000000", 1);
    EXPECT_EQ(2, Orvel({"program", "-a", "0x20", path}));
    EXPECT_NE(std::string::npos, mErr.find("no unlock key")) << mErr;
}

TEST_F(ProgramCommandTest, AWrongUnlockKeyLeavesTheBoardRunningItsApplication)
{
    StartBoard(BoardWithSlave(R"("unlock_key": "00112233445566778899")"));
    const std::string path = HexFile(0x1000, Application(0x0105, 64));
    // A copy taken before the run, so that the whole flash can be compared afterwards and not just
    // the application's start.
    const Bytes flash = BoardBytes(1, kBoard, "flash");
    OrvelSimLogClear();
    EXPECT_EQ(1, Orvel({"program", "-a", "0x20", path}));
    EXPECT_NE(std::string::npos,
              mErr.find("invalidating the application refused by the board: status 0x81, the "
                        "bootloader is locked (is the unlock key right?); nothing was written, "
                        "and the board runs its application again\n"))
        << mErr;
    EXPECT_EQ(0.0, BoardValue(1, kBoard, "bootloader"));
    EXPECT_EQ(0.0, BoardValue(1, kBoard, "unlocked"));
    EXPECT_EQ(1.0, BoardValue(1, kBoard, "app_valid"));
    EXPECT_EQ(flash, BoardBytes(1, kBoard, "flash"));
    // The lock is sent even though the unlock had no effect, so a failed run ends with the same
    // closing step as one that wrote something.
    EXPECT_EQ("unlock lock ", UnlockRecords()) << "the factory key, then the lock";

    // The board answers as before: its application runs, with its own firmware.
    EXPECT_EQ(0, Orvel({"program", "-a", "0x20", "--dry-run", path})) << mErr;
    // A dry run is used to query the board because it reads the identity and changes nothing.
    EXPECT_NE(std::string::npos, mOut.find("firmware 0x0104 (Jan 05 2024)")) << mOut;
}

TEST_F(ProgramCommandTest, TheSlaveIsProgrammedThroughTheMaster)
{
    const Bytes image = Application(0x0302, 400, 0x11, kAin8Aout2, kSlave);
    // 0x0400 lies in the slave's application area but below 0x1000, where the master's begins, so
    // the same file is acceptable for only one of the two.
    const std::string path = HexFile(0x0400, image);
    EXPECT_EQ(2, Orvel({"program", "-a", "0x20", path})) << "0x0400 is the master's bootloader";
    ASSERT_EQ(0, Orvel({"program", "-a", "0x20", "--slave", path})) << mErr;
    EXPECT_NE(std::string::npos,
              mOut.find("slave firmware 0x0201 (Feb 02 2024) -> 0x0302 (Jun 30 2024)"))
        << mOut;
    // The slave has its own flash dump, while the run is addressed to the master and leaves the
    // master's application valid.
    EXPECT_EQ(image, Flash(0x0400, image.size(), "slave_flash"));
    EXPECT_EQ(1.0, BoardValue(1, kBoard, "slave_app_valid"));
    EXPECT_EQ(1.0, BoardValue(1, kBoard, "app_valid")) << "the master's own is untouched";
    EXPECT_EQ(0.0, BoardValue(1, kBoard, "bootloader"));
}

TEST_F(ProgramCommandTest, ReadDumpsTheApplicationAreaThatVerifiesAgain)
{
    const std::string hex = mDirectory + "/dump.hex";
    const std::string bin = mDirectory + "/dump.bin";
    ASSERT_EQ(0, Orvel({"-q", "program", "-a", "0x20", "--read", bin})) << mErr;
    EXPECT_EQ("", mOut) << "quiet";
    std::ifstream file(bin, std::ios::binary);
    const Bytes dumped((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The .bin file holds the raw bytes and can be compared directly; the .hex file is checked
    // below by verifying it against the board, which also shows that the command can read what it
    // writes.
    EXPECT_EQ(Flash(0x1000, 0x1F000), dumped);

    ASSERT_EQ(0, Orvel({"program", "-a", "0x20", "--read", hex})) << mErr;
    EXPECT_NE(std::string::npos, mOut.find("application area 0x1000-0x1ffff to " + hex)) << mOut;
    EXPECT_EQ(0, Orvel({"program", "-a", "0x20", "--verify-only", hex})) << mErr;
    EXPECT_EQ(0.0, BoardValue(1, kBoard, "bootloader"));
}

TEST_F(ProgramCommandTest, AProgressBarOnATerminalPlainLinesOtherwise)
{
    const std::string path = HexFile(0x1000, Application(0x0105, 512));
    ASSERT_EQ(0, Orvel({"program", "-a", "0x20", path}, true)) << mErr;
    // The bar has 30 cells, so one of two blocks fills 15. The carriage return draws each state
    // over the last one on the same line.
    EXPECT_NE(std::string::npos, mOut.find("\r[###############...............] 1/2 blocks  "))
        << mOut;
    EXPECT_NE(std::string::npos, mOut.find("2/2 blocks")) << mOut;
    EXPECT_NE(std::string::npos, mOut.find(" left")) << mOut;
    // The bar takes the place of the line for each block; the two forms are not mixed.
    EXPECT_EQ(std::string::npos, mOut.find("written and verified")) << mOut;

    // --quiet also wins on a terminal, so not even the bar appears.
    ASSERT_EQ(0, Orvel({"program", "-a", "0x20", "--quiet", path}, true)) << mErr;
    EXPECT_EQ("", mOut);
}

TEST_F(ProgramCommandTest, ADryRunShowsThePlanAndWritesNothing)
{
    const std::string path = HexFile(0x1000, Application(0x0105, 300));
    OrvelSimLogClear();
    ASSERT_EQ(0, Orvel({"program", "-a", "0x20", "--dry-run", path})) << mErr;
    // The last address is 0x1000 + 299 = 0x112b, and the 300 bytes take up one full block and part
    // of a second.
    EXPECT_NE(std::string::npos, mOut.find("300 bytes at 0x1000-0x112b in 2 blocks, CRC 0x"))
        << mOut;
    EXPECT_NE(std::string::npos, mOut.find("dry run: nothing was written")) << mOut;
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(0.0, BoardValue(1, kBoard, "bootloader"));
}
} // namespace
