// orvel program: writes a firmware image to a board's microcontroller (or its slave's)
// through the board's bootloader, reads every block back, and starts the new
// application; or only verifies the board against an image, or dumps its flash.
//
// The order of the steps keeps a board safe to power off at any point: the application
// is invalidated before the first block is written, so that an interrupted update leaves
// the board in its bootloader (where running the command again finishes it), never
// running half an image; the header that makes the application valid is written last.
// An image goes only to the board type and microcontroller that its identity block
// names, unless forced. Whatever fails once the bootloader runs, the bootloader is
// locked again, and a board whose flash was not touched runs its application again;
// a board left in its bootloader is said to be, with what finishes the job.
#include "Board.hpp"
#include "BoardFlash.hpp"
#include "Command.hpp"
#include "Failure.hpp"
#include "FirmwareImage.hpp"
#include "Numbers.hpp"
#include "Output.hpp"
#include "OutputFile.hpp"
#include "Text.hpp"

#include "OrvelBoardConfig.h"
#include "OrvelBoardProgram.h"
#include "OrvelProgram.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <unistd.h>

namespace orvel
{
namespace
{
// The signature of an application header that a programming tool wrote.
constexpr uint32_t kAppSignature = 0x5041564F;
// Compared in checkFit() with the span from the image's first to its last byte, gaps included:
// 65535 bytes pass, 65536 are refused.
constexpr uint64_t kHeaderSizeLimit = 0xFFFF;
// startApplication() counts its waiting in steps of kPollUs / 1000, here 10 ms. A value below 1000
// would make that step 0, and the loop would not end while the board stays silent.
constexpr unsigned kPollUs = 10000;
constexpr const char* kKeyVariable = "ORVEL_UNLOCK_KEY";
constexpr uint64_t kLongestWaitMs = 60000;
constexpr uint64_t kMostAttempts = 100;

// CLI11 fills these members in place, so the initial values are what holds when an option is not
// given. The defaults named in the help text of attachProgram() are typed there by hand and have
// to follow a change made here.
struct Options
{
    BoardChoice board;
    std::string image;
    std::string format = "auto";
    // Optional rather than 0 for "not given", because 0 is an address that --start accepts and
    // loadImage() has to know whether the option was there.
    std::optional<uint32_t> start;
    bool slave = false;
    bool verifyOnly = false;
    bool dryRun = false;
    bool force = false;
    std::string readFile;
    std::string unlockKey;
    int waitMs = 1000;
    RetryPolicy retry;
    bool json = false;
};

// What the bootloader's block-control status byte says.
std::string statusText(uint8_t status)
{
    // Callers come here only with a status other than 0, since 0 means that the command was done.
    // A code not listed still gives a usable sentence, and refused() prints the number beside it.
    switch (status)
    {
    case 0x81:
        return "the bootloader is locked (is the unlock key right?)";
    case 0x82:
        return "no block of the flash";
    case 0x83:
        return "a block of the bootloader itself";
    case 0x84:
        return "a command the bootloader does not know";
    case 0x85:
        return "no slave microcontroller selected";
    case 0x86:
        return "no valid application";
    default:
        return "refused";
    }
}

// The unlock key of the option or the environment: 20 hex digits. Never echoed.
std::optional<Bytes> parseKey(const std::string& text)
{
    // Length and digits are checked before any conversion. std::stoul alone would take a pair such
    // as " 1" or "+1" as a number and would throw on a pair without digits; after this test each
    // pair is plain hex, so "1f" becomes the byte 31.
    if (text.size() != 2 * ORVEL_PROGRAM_UNLOCK_SIZE ||
        text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    {
        return std::nullopt;
    }
    Bytes key;
    for (size_t at = 0; at < text.size(); at += 2)
    {
        key.push_back(static_cast<uint8_t>(std::stoul(text.substr(at, 2), nullptr, 16)));
    }
    return key;
}

// A path as a shell reads it back: as it is when it holds no character the shell
// treats specially, else in single quotes.
std::string shellWord(const std::string& word)
{
    static const char* const kPlain = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                      "0123456789_./:@%+=,-";
    // An empty word falls through to the quoted form, because printed bare it would vanish from
    // the command line; it comes out as two single quotes.
    if (!word.empty() && word.find_first_not_of(kPlain) == std::string::npos)
    {
        return word;
    }
    std::string quoted = "'";
    for (char c : word)
    {
        // Nothing can be escaped inside single quotes, so a quote in the word closes the string,
        // adds an escaped quote and opens the string again: it's becomes 'it'\''s'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// How far a run has taken the flash of the microcontroller it programs.
enum class Stage
{
    untouched,    // no command that changes flash has been sent
    invalidating, // the application may have been erased
    updating,     // the application is erased: the board has none until the update ends
    updated       // the new application and its header are written and checked
};

// One run of the command, used once: identify() and the steps after it leave their findings in the
// members, and recover() reads them to decide what a failure needs. It keeps references to the
// console and the options, so both have to outlive it.
class ProgramJob
{
  public:
    ProgramJob(Console& console, const Options& options) : mConsole(console), mOptions(options) {}

    int run()
    {
        try
        {
            const int status = job();
            reportOutcome(status, "");
            return status;
        }
        catch (const CommandFailure& failure)
        {
            // recover() comes before reportOutcome() because it may start the application again
            // and so change mInBootloader, which the outcome document reports. Its text is
            // appended to the message, so people and --json readers get the same account. Only
            // CommandFailure is handled here; other exceptions pass through without an outcome
            // document.
            const std::string message = failure.message + recover();
            reportOutcome(failure.status, message, failure.result);
            return mConsole.fail(failure.status, message);
        }
    }

  private:
    // Everything that can be refused without the board comes first: arguments, key, image or dump
    // file. identify() then supplies the board type that chooseArea() needs, and the area is what
    // checkFit() tests against. A dry run returns before enterBootloader(), the first step that
    // takes the board out of its application.
    int job()
    {
        chooseBoard();
        checkArguments();
        setUnlockKey();
        if (!mOptions.readFile.empty())
        {
            // From here on a non-null mDump is what marks the job as a dump. If a later step
            // throws before write(), destroying this object removes the file again, provided the
            // job created it.
            mDump = std::make_unique<OutputFile>(mOptions.readFile);
        }
        else
        {
            loadImage();
        }
        identify();
        chooseArea();
        if (mDump)
        {
            return readFlash();
        }
        checkFit();
        if (!mOptions.verifyOnly)
        {
            checkImageTarget();
        }
        describeSlave();
        if (mOptions.dryRun)
        {
            mConsole.say("dry run: nothing was written");
            return kExitOk;
        }
        return mOptions.verifyOnly ? verify() : program();
    }

    [[noreturn]] static void usage(const std::string& message) { failUsage(message); }

    // The board of ADDR or of -a/-b, and the image's path.
    void chooseBoard()
    {
        // The job works on this copy from here on, not on mOptions.image, since chosenBoard() is
        // handed it together with the board options. CLI11's own exception is turned into a usage
        // failure below, because run() does not catch it.
        mImagePath = mOptions.image;
        try
        {
            mTarget = chosenBoard(mOptions.board, mImagePath);
        }
        catch (const CLI::ValidationError& error)
        {
            usage(error.what());
        }
    }

    // One document of --json; nothing without it.
    void report(const Json& document) const
    {
        if (mOptions.json)
        {
            printJson(mConsole.out(), document);
        }
    }

    // The order of the tests is the order in which job() branches: with both --dry-run and
    // --verify-only the job stops as a dry run, and is named so. The name also has to work for a
    // combination that checkArguments() refuses, as the outcome is reported then too.
    const char* jobName() const
    {
        return !mOptions.readFile.empty() ? "read"
               : mOptions.dryRun          ? "dry-run"
               : mOptions.verifyOnly      ? "verify"
                                          : "program";
    }

    // The last document: how the job ended, its exit status, the library's result code
    // behind a board failure, and whether the board is left in its bootloader.
    void reportOutcome(int status, const std::string& message, int result = 0) const
    {
        // strerrorname_np gives the symbol of an errno value, such as "EBUSY" for EBUSY, and null
        // for a number it does not know. A result of 0 means that no library call was behind the
        // failure; both "result" and "error" are then null, but the keys stay in the document.
        const char* name = result != 0 ? strerrorname_np(result) : nullptr;
        report({{"event", "outcome"},
                {"job", jobName()},
                {"outcome", status == kExitOk ? "done" : "failed"},
                {"exit_status", status},
                {"result", result != 0 ? Json(result) : Json()},
                {"error", name != nullptr ? Json(name) : Json()},
                {"message", message.empty() ? Json() : Json(message)},
                {"in_bootloader", mInBootloader}});
    }

    // The "before" document comes from identify() and the "after" one from startApplication().
    // That method also serves verify, dump and recovery, so an "after" does not by itself mean
    // that an update succeeded.
    void reportIdentity(const char* when, const BoardIdentity& identity) const
    {
        report({{"event", "identity"},
                {"when", when},
                {"board", identityJson(mTarget, identity, nullptr)}});
    }

    void reportSlave(const char* when, const OrvelBcInfoSettings_t& info) const
    {
        report({{"event", "slave"}, {"when", when}, {"slave", slaveJson(info)}});
    }

    // What became of a block: written and read back, compared with the image, or read.
    enum class BlockDone
    {
        written,
        verified,
        read
    };

    void reportBlock(size_t index, size_t blocks, uint32_t address, BlockDone done) const
    {
        // A block that was written has also been read back and compared, so "verified" is true for
        // both written and verified blocks. In a dump both flags are false and an extra "read" key
        // is added, which the other jobs leave out.
        Json block = {{"event", "block"},
                      {"number", index},
                      {"blocks", blocks},
                      {"address", address},
                      {"bytes", FirmwareImage::kBlockSize},
                      {"written", done == BlockDone::written},
                      {"verified", done != BlockDone::read}};
        if (done == BlockDone::read)
        {
            block["read"] = true;
        }
        report(block);
    }

    std::string target() const { return describeTarget(mTarget); }
    const char* unit() const { return mOptions.slave ? "slave " : ""; }
    // True only for a job that is meant to change flash. recover() asks this before it says that
    // nothing was written, a remark of no use after a verification or a dump.
    bool programming() const
    {
        return mOptions.readFile.empty() && !mOptions.verifyOnly && !mOptions.dryRun;
    }

    void checkArguments() const
    {
        // Needs mImagePath, so it has to follow chooseBoard(). With --read the function returns
        // early, as the missing IMAGE that is an error below is then what is wanted.
        if (!mOptions.readFile.empty())
        {
            if (!mImagePath.empty() || mOptions.verifyOnly || mOptions.dryRun || mOptions.force)
            {
                usage("--read takes no IMAGE, --verify-only, --dry-run or --force");
            }
            return;
        }
        if (mImagePath.empty())
        {
            usage("no IMAGE given (or --read FILE to dump the flash)");
        }
    }

    void setUnlockKey() const
    {
        const char* variable = std::getenv(kKeyVariable);
        // The option wins over the environment variable, and an empty option counts as not given.
        // When neither holds text, the library gets a null pointer instead of a key, which the
        // help describes as the factory key.
        const std::string text = !mOptions.unlockKey.empty() ? mOptions.unlockKey
                                 : variable != nullptr       ? variable
                                                             : "";
        if (text.empty())
        {
            OrvelBoardProgramSetUnlockCodes(nullptr);
            return;
        }
        const std::optional<Bytes> key = parseKey(text);
        if (!key)
        {
            usage("the unlock key is 20 hexadecimal digits (10 bytes)");
        }
        if (OrvelBoardProgramSetUnlockCodes(key->data()) != 0)
        {
            usage("ten zero bytes lock the bootloader; they are no unlock key");
        }
    }

    void loadImage()
    {
        const std::string& path = mImagePath;
        // An explicit --format decides alone; "auto" looks at the last four characters. The size
        // test keeps the subtraction from wrapping and wants a name before the suffix: "a.bin" is
        // binary, ".bin" is not. The comparison minds case, so "A.BIN" is read as Intel HEX unless
        // --format bin is given.
        const bool binary =
            mOptions.format == "bin" || (mOptions.format == "auto" && path.size() > 4 &&
                                         path.compare(path.size() - 4, 4, ".bin") == 0);
        // Catches both mistakes with one test: a binary image without an address, and an address
        // for a HEX file that carries its own. Past this point *mOptions.start may be used
        // whenever binary is true.
        if (binary != mOptions.start.has_value())
        {
            usage(binary ? "a binary image needs --start ADDRESS"
                         : "--start is for binary images; an Intel HEX file says its addresses");
        }
        std::ifstream file(path, std::ios::binary);
        if (!file)
        {
            usage(path + ": " + std::strerror(errno));
        }
        try
        {
            if (binary)
            {
                // The extra parentheses around the first iterator matter: without them C++ reads
                // the line as the declaration of a function named bytes.
                const Bytes bytes((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
                mImage = FirmwareImage::fromBinary(bytes, *mOptions.start);
            }
            else
            {
                mImage = FirmwareImage::fromIntelHex(file);
            }
        }
        catch (const ImageError& error)
        {
            usage(path + ": " + error.what());
        }
    }

    // The first exchange with the board. mWasRunning keeps for the rest of the job how the board
    // was found, while mInBootloader starts as its opposite and follows the board as it is
    // restarted. Both recover() and leaveBootloader() depend on that difference.
    void identify()
    {
        const int result =
            retrying(mOptions.retry, [&] { return identifyBoard(mTarget, mIdentity); });
        if (result != 0)
        {
            throw CommandFailure{
                kExitBoard, target() + " does not answer: result " + resultText(result), result};
        }
        mConsole.say(target() + ": " + describeIdentity(mIdentity));
        reportIdentity("before", mIdentity);
        mWasRunning = !mIdentity.bootloader;
        mInBootloader = mIdentity.bootloader;
    }

    // The slave's firmware before the job; asking for it is a write to the board, so it
    // comes after every check that may refuse the image.
    void describeSlave()
    {
        // Asked only while the application runs, that is, before enterBootloader(). No answer is
        // not a failure: the version is for information, and the job goes on without the line and
        // the document.
        if (mOptions.slave && mWasRunning && identifySlave(mTarget, mSlaveInfo) == 0)
        {
            mConsole.say("slave microcontroller: firmware " + firmwareText(mSlaveInfo));
            reportSlave("before", mSlaveInfo);
        }
    }

    // Sets the range that checkFit() holds the image to and that readFlash() dumps, with mArea.end
    // as the first address behind it. A board without a slave is a usage failure, since --slave
    // was the user's choice; a type without an area is a failure of the board.
    void chooseArea()
    {
        const uint8_t type = mIdentity.info.boardType;
        if (mOptions.slave)
        {
            if ((type & OVBC_TYP_WITH_SLAVE) == 0)
            {
                usage("the " + boardTypeName(type) + " carries no slave microcontroller");
            }
            mArea = slaveApplicationArea();
            mAreaName = "the slave's application area";
            return;
        }
        const std::optional<ApplicationArea> area = masterApplicationArea(typeCode(type));
        if (!area)
        {
            throw CommandFailure{kExitBoard, target() + " reports board type " + hexText(type, 2) +
                                                 ", which has no firmware of its own to program"};
        }
        mArea = *area;
        // Only the low seven bits go into the name, so a reported type of 0x85 is looked up as
        // 0x05.
        mAreaName = "the " + boardTypeName(type & 0x7F) + "'s application area";
    }

    void checkFit() const
    {
        try
        {
            mImage.checkInside(mArea.first, mArea.end, mAreaName);
        }
        catch (const ImageError& error)
        {
            usage(mImagePath + ": " + error.what());
        }
        // The span runs from the first to the last byte, so gaps between blocks count towards it
        // although they add nothing to the number of blocks printed below. end() is one past the
        // last byte: an image from 0x1000 with end 0x1400 has 1024 bytes and is shown as ending at
        // 0x13FF.
        const uint64_t size = mImage.end() - mImage.start();
        if (size > kHeaderSizeLimit)
        {
            usage(mImagePath + ": the image spans " + std::to_string(size) +
                  " bytes; the application header carries at most 65535");
        }
        mConsole.say("image " + mImagePath + ": " + std::to_string(size) + " bytes at " +
                     hexText(mImage.start()) + "-" + hexText(mImage.end() - 1) + " in " +
                     std::to_string(mImage.blocks().size()) + " blocks, CRC " +
                     hexText(mImage.crc()));
        const ImageIdentity identity = mImage.identity();
        const std::string date = identity.date.empty() ? "" : " (" + identity.date + ")";
        const std::string firmware = hexText(identity.firmware, 4) + date;
        mConsole.say(identity.typed
                         ? "image built for " + builtFor(identity) + ", firmware " + firmware
                         : "image without a board type, firmware " + firmware);
        // Each key is present from the start, with null for what an untyped image cannot say, so
        // that a program reading the document need not test for missing keys.
        Json built = {{"typed", identity.typed},
                      {"type", nullptr},
                      {"type_code", nullptr},
                      {"microcontroller", nullptr},
                      {"firmware_version", identity.firmware},
                      {"firmware_date", identity.date}};
        if (identity.typed)
        {
            // Codes above 0x7F are not looked up as board types; the name stays null then, and
            // "type_code" still carries the number.
            built["type"] =
                identity.typeCode <= 0x7F ? Json(boardTypeName(identity.typeCode)) : Json();
            built["type_code"] = identity.typeCode;
            built["microcontroller"] = identity.microcontroller;
        }
        report({{"event", "image"},
                {"file", mImagePath},
                {"start", mImage.start()},
                {"end", mImage.end()},
                {"bytes", size},
                {"blocks", mImage.blocks().size()},
                {"crc", mImage.crc()},
                {"built_for", built}});
    }

    // "AIN8-AOUT2 boards", "the slave microcontroller of AIN8-AOUT2 boards".
    static std::string builtFor(const ImageIdentity& identity)
    {
        const uint8_t code = identity.typeCode;
        // A code above 0x7F is shown as a number instead of a name: 0x90 gives "type 0x90 boards".
        const std::string boards =
            (code <= 0x7F ? boardTypeName(code) : "type " + hexText(code, 2)) + " boards";
        switch (identity.microcontroller)
        {
        case ImageIdentity::kMaster:
            return boards;
        case ImageIdentity::kSlave:
            return "the slave microcontroller of " + boards;
        default:
            return "microcontroller " + std::to_string(identity.microcontroller) + " of " + boards;
        }
    }

    // The image goes only where its identity block says it was built for, unless forced:
    // an application of another board type drives the board's pins as that type's.
    void checkImageTarget() const
    {
        // Runs for a dry run as well as for programming, so the dry run refuses what the real run
        // would. Verification skips it, as it writes nothing.
        const ImageIdentity identity = mImage.identity();
        const unsigned boardType = typeCode(mIdentity.info.boardType);
        const uint8_t microcontroller =
            mOptions.slave ? ImageIdentity::kSlave : ImageIdentity::kMaster;
        std::string problem;
        if (!identity.typed)
        {
            problem = "the image names no board type in its identity block";
        }
        else if (identity.typeCode != boardType || identity.microcontroller > ImageIdentity::kSlave)
        {
            // The type is tested before the microcontroller because the advice about --slave in
            // the next branch only makes sense for an image of this board's type. A
            // microcontroller number above kSlave lands here too, since neither form of the
            // command would suit it.
            problem = "the image is built for " + builtFor(identity) + "; this board is of type " +
                      boardTypeName(static_cast<uint8_t>(boardType));
        }
        else if (identity.microcontroller != microcontroller)
        {
            // With --slave the image can only be one for the master here, so builtFor() ends in
            // "boards" and the apostrophe completes it to "boards' own microcontroller".
            problem = "the image is built for " + builtFor(identity) +
                      (mOptions.slave ? "' own microcontroller: program it without --slave"
                                      : ": program it with --slave");
        }
        if (problem.empty())
        {
            return;
        }
        if (!mOptions.force)
        {
            usage(mImagePath + ": " + problem + " (--force programs it all the same)");
        }
        mConsole.say("--force: " + problem + "; programming it all the same");
    }

    // One library step, tried again while the board does not answer or is busy.
    void step(const std::string& what, const std::function<int()>& action) const
    {
        // The action may run several times, so it has to be one that can be repeated from its
        // beginning. A result of 0 says that the library call went through, not that the
        // bootloader accepted the command; expectDone() asks for that. The last result travels in
        // the CommandFailure to the outcome document.
        const int result = retrying(mOptions.retry, action);
        if (result != 0)
        {
            throw CommandFailure{kExitBoard, what + " failed: result " + resultText(result),
                                 result};
        }
    }

    // The bootloader's verdict on its last command, once it is idle: 0 when done.
    uint8_t commandStatus(const std::string& what) const
    {
        uint8_t status = 0;
        // One attempt is the whole sequence of open, wait until idle and read the status, so a
        // retry starts with a fresh handle. Each call runs only if the one before gave 0, which
        // keeps the first error as the result to report.
        step(what, [&] {
            OrvelProgramCtrl_t ctrl{};
            int result = OrvelProgramInitialise(&ctrl, mTarget.bus, mTarget.address);
            if (result == 0)
            {
                result = OrvelProgramWaitBusy(&ctrl, mOptions.waitMs);
            }
            if (result == 0)
            {
                result = OrvelProgramGetBlockControl(&ctrl, &status, nullptr);
            }
            // Stands outside the tests so that an attempt that failed half way closes its handle
            // as well, before step() may open the next one.
            OrvelProgramClose(&ctrl);
            return result;
        });
        return status;
    }

    // Carries no library result, unlike the failure from step(): the exchange itself worked, and
    // it is the bootloader that said no.
    [[noreturn]] static void refused(const std::string& what, uint8_t status)
    {
        throw CommandFailure{kExitBoard, what + " refused by the board: status " +
                                             hexText(status, 2) + ", " + statusText(status)};
    }

    void expectDone(const std::string& what) const
    {
        // To be called right after the command it judges, because the bootloader reports on its
        // last command only. Returns on status 0 and throws otherwise, so the next step can rely
        // on the one before.
        if (const uint8_t status = commandStatus(what); status != 0)
        {
            refused(what, status);
        }
    }

    void enterBootloader()
    {
        const BoardTarget& t = mTarget;
        // A board found in its bootloader is not restarted, but its microcontroller is still
        // selected, because nothing tells which one an earlier run left selected.
        if (mWasRunning)
        {
            mConsole.say("starting the bootloader");
            step("starting the bootloader",
                 [&] { return OrvelBoardProgramRunBoot(t.bus, t.address, mOptions.waitMs); });
            // Set once the start has succeeded. From here a failure makes recover() see to the
            // board, by starting its application or by saying what it is left doing.
            mInBootloader = true;
        }
        // Selecting waits for the bootloader first, which may still be starting.
        step("selecting the microcontroller", [&] {
            return mOptions.slave
                       ? OrvelBoardProgramSelectSlave(t.bus, t.address, mOptions.waitMs)
                       : OrvelBoardProgramSelectMaster(t.bus, t.address, mOptions.waitMs);
        });
        expectDone("selecting the microcontroller");
    }

    // Reads the block at `address` of the selected microcontroller.
    Bytes readBlock(uint32_t address, const std::string& what) const
    {
        Bytes block(FirmwareImage::kBlockSize);
        const BoardTarget& t = mTarget;
        step(what, [&] {
            // The last argument tells the library whether the block belongs to the slave (1) or to
            // the master (0). It has to agree with the selection made in enterBootloader(), and
            // both follow from mOptions.slave.
            return OrvelBoardProgramReadMemoryBlock(t.bus, t.address, block.data(), address,
                                                    mOptions.waitMs, mOptions.slave ? 1 : 0);
        });
        return block;
    }

    // Compares a block read back with the image's: the first byte that differs.
    static void compareBlock(uint32_t address, const Bytes& expected, const Bytes& found,
                             const std::string& what)
    {
        // Both vectors must hold a full block, as the loop does not look at their sizes. It stops
        // at the first difference: with a block at 0x1200 and i = 16 the message names 0x1210.
        for (uint32_t i = 0; i < FirmwareImage::kBlockSize; ++i)
        {
            if (expected[i] != found[i])
            {
                throw CommandFailure{kExitMismatch,
                                     what + ": the board holds " + hexText(found[i], 2) + " at " +
                                         hexText(address + i) + " where the image has " +
                                         hexText(expected[i], 2)};
            }
        }
    }

    // The index counts from 1, which is why the loops increment before they call: the third of 40
    // blocks is "block 3/40 at ...".
    std::string blockName(size_t index, uint32_t address) const
    {
        return "block " + std::to_string(index) + "/" + std::to_string(mImage.blocks().size()) +
               " at " + hexText(address);
    }

    // The one source for the header that program() writes, the one checkHeader() expects and the
    // one that is reported, so the three cannot drift apart. appSize is the span with its gaps,
    // already limited by checkFit(). Members not set here stay zero.
    OrvelBcPgmAppHeader_t imageHeader() const
    {
        OrvelBcPgmAppHeader_t header{};
        header.appCrc = mImage.crc();
        header.appSize = static_cast<uint32_t>(mImage.end() - mImage.start());
        header.appStart = mImage.start();
        header.appSignature = kAppSignature;
        return header;
    }

    // "verified" is a fixed true, so this may only be called after checkHeader() has returned
    // without throwing.
    void reportHeader(bool written) const
    {
        const OrvelBcPgmAppHeader_t header = imageHeader();
        report({{"event", "header"},
                {"written", written},
                {"verified", true},
                {"start", header.appStart},
                {"bytes", header.appSize},
                {"crc", header.appCrc}});
    }

    // The board's header against the image's: the application it holds is this one.
    void checkHeader(const std::string& what) const
    {
        const OrvelBcPgmAppHeader_t expected = imageHeader();
        OrvelBcPgmAppHeader_t found{};
        const BoardTarget& t = mTarget;
        step(what, [&] {
            return OrvelBoardProgramReadAppHeader(t.bus, t.address, &found, mOptions.waitMs);
        });
        // Two CRCs are held against the image's: appCrc is what the header states, appCrcCalc what
        // the board works out from its flash. A matching header over flash that has changed since
        // fails on the second alone. appCrcCalc is not set in the expected header, so it is
        // compared with expected.appCrc.
        if (found.appCrcCalc != expected.appCrc || found.appCrc != expected.appCrc ||
            found.appSize != expected.appSize || found.appStart != expected.appStart ||
            found.appSignature != expected.appSignature)
        {
            throw CommandFailure{
                kExitMismatch,
                what + ": the board's header covers " + std::to_string(found.appSize) +
                    " bytes at " + hexText(found.appStart) + " with CRC " + hexText(found.appCrc) +
                    ", its flash gives CRC " + hexText(found.appCrcCalc) + "; the image is " +
                    std::to_string(expected.appSize) + " bytes at " + hexText(expected.appStart) +
                    " with CRC " + hexText(expected.appCrc)};
        }
    }

    // Unlocks, erases, writes, checks, locks and starts, in that order. mUnlockSent and mStage are
    // moved along with the steps, and recover() knows how far the update came only from them, so a
    // step that is added or moved has to keep them true.
    int program()
    {
        const BoardTarget& t = mTarget;
        enterBootloader();
        mConsole.say("unlocking the bootloader");
        // Set before the call, not after it: an unlock whose answer got lost may still have taken
        // effect, and recover() should then lock the bootloader. The last argument of
        // OrvelBoardProgramUnlock is 0 to unlock and 1 to lock.
        mUnlockSent = true;
        step("unlocking", [&] { return OrvelBoardProgramUnlock(t.bus, t.address, 0); });

        mConsole.say(std::string("invalidating the ") + unit() + "application");
        // Also set ahead of the call. If the call or the status query after it fails, nobody knows
        // whether the application is gone, and the stage stays at invalidating until a clear
        // answer moves it on or back.
        mStage = Stage::invalidating;
        step("invalidating the application",
             [&] { return OrvelBoardProgramInvalidateApp(t.bus, t.address, mOptions.waitMs); });
        if (const uint8_t status = commandStatus("invalidating the application"); status != 0)
        {
            mStage = Stage::untouched; // a refused command erases nothing
            refused("invalidating the application", status);
        }
        mStage = Stage::updating;

        {
            // The inner scope ends the progress display before the next message is printed. The
            // byte total counts full blocks, so it can differ from the size that checkFit()
            // printed.
            Progress progress(mConsole, mImage.blocks().size(),
                              mImage.blocks().size() * FirmwareImage::kBlockSize);
            size_t index = 0;
            for (const auto& [address, data] : mImage.blocks())
            {
                const std::string what = blockName(++index, address);
                // address and data are captured by name with an initialiser because they are
                // structured bindings, which a C++17 lambda cannot capture directly.
                step(what, [&, address = address, &data = data] {
                    return OrvelBoardProgramWriteMemoryBlock(t.bus, t.address, data.data(), address,
                                                             mOptions.waitMs,
                                                             mOptions.slave ? 1 : 0);
                });
                // First the bootloader's own verdict, then the comparison of what the flash holds.
                // Asking for the status after the read would risk judging the wrong command. A
                // failure at either point leaves the stage at updating, so recover() does not try
                // to start an application.
                expectDone(what);
                compareBlock(address, data, readBlock(address, what), what);
                progress.advance(data.size(), what + " written and verified");
                reportBlock(index, mImage.blocks().size(), address, BlockDone::written);
            }
        }

        mConsole.say("writing the application header");
        const OrvelBcPgmAppHeader_t header = imageHeader();
        step("writing the application header", [&] {
            return OrvelBoardProgramWriteAppHeader(t.bus, t.address, &header, mOptions.waitMs);
        });
        expectDone("writing the application header");
        // The stage moves to updated only after this check, so a header that was written but does
        // not match still counts as an unfinished update, and the user is told to run it again.
        checkHeader("checking the application header");
        reportHeader(true);
        mStage = Stage::updated;

        mConsole.say("locking the bootloader");
        mUnlockSent = false; // a failure of the lock itself is the message
        step("locking the bootloader",
             [&] { return OrvelBoardProgramUnlock(t.bus, t.address, 1); });
        startApplication();

        if (mOptions.slave)
        {
            OrvelBcInfoSettings_t after{};
            // The update is complete by now, so a slave that does not answer only shows as
            // "unknown" and the exit status stays kExitOk. The old version is "unknown" too when
            // the board was found in its bootloader, because describeSlave() did not ask then.
            const int result = identifySlave(t, after);
            mConsole.say("slave firmware " + (mWasRunning ? firmwareText(mSlaveInfo) : "unknown") +
                         " -> " + (result == 0 ? firmwareText(after) : "unknown"));
            if (result == 0)
            {
                reportSlave("after", after);
            }
        }
        else
        {
            // mNewIdentity was filled by startApplication(). The old identity came from the
            // bootloader if the application was not running, and firmwareText() is told so by its
            // second argument.
            mConsole.say("firmware " + firmwareText(mIdentity.info, !mWasRunning) + " -> " +
                         firmwareText(mNewIdentity.info));
        }
        return kExitOk;
    }

    // Starts the board's application and waits until it answers.
    void startApplication()
    {
        const BoardTarget& t = mTarget;
        // Tells recover() that the start itself is what failed, so that it does not attempt the
        // same start again. Cleared at the end, together with mInBootloader, once the application
        // has answered.
        mStarting = true;
        if (mOptions.slave)
        {
            // enterBootloader() left the slave selected; the selection goes back to the master
            // before the application is started.
            step("selecting the master",
                 [&] { return OrvelBoardProgramSelectMaster(t.bus, t.address, mOptions.waitMs); });
        }
        mConsole.say("starting the application");
        step("starting the application",
             [&] { return OrvelBoardProgramRunApp(t.bus, t.address, mOptions.waitMs); });
        int result = EREMOTEIO;
        // Runs at least once, even with --wait 0. With the default of 1000 it makes up to 101
        // rounds of 10 ms, plus the time that identifyBoard() takes, which is not counted. The
        // first answer ends the wait, whether it comes from the application or from the
        // bootloader.
        for (int waitedMs = 0; waitedMs <= mOptions.waitMs; waitedMs += kPollUs / 1000)
        {
            usleep(kPollUs); // it restarts, and answers once its application runs
            result = identifyBoard(t, mNewIdentity);
            if (result == 0)
            {
                break;
            }
        }
        if (result != 0)
        {
            throw CommandFailure{kExitBoard,
                                 "the application does not answer: result " + resultText(result),
                                 result};
        }
        if (mNewIdentity.bootloader)
        {
            // The board answered, but from its bootloader. If the bootloader has a reason, such as
            // status 0x86 for no valid application, this call throws with it; the plain message
            // below is for a status of 0.
            expectDone("starting the application");
            throw CommandFailure{kExitBoard, "the board stayed in its bootloader"};
        }
        mStarting = false;
        mInBootloader = false;
        reportIdentity("after", mNewIdentity);
    }

    // Needs no unlock, so mUnlockSent stays false and the stage untouched. A mismatch therefore
    // ends in recover() starting the application again, just as leaveBootloader() does after a
    // match.
    int verify()
    {
        enterBootloader();
        size_t index = 0;
        {
            Progress progress(mConsole, mImage.blocks().size(),
                              mImage.blocks().size() * FirmwareImage::kBlockSize);
            for (const auto& [address, data] : mImage.blocks())
            {
                const std::string what = blockName(++index, address);
                compareBlock(address, data, readBlock(address, what), what);
                progress.advance(data.size(), what + " verified");
                reportBlock(index, mImage.blocks().size(), address, BlockDone::verified);
            }
        }
        // Blocks that match are not enough: the header must describe this very image as well, with
        // the same start, size, CRC and signature.
        checkHeader("checking the application header");
        reportHeader(false);
        mConsole.say(std::string("the ") + unit() + "microcontroller holds the image");
        leaveBootloader();
        return kExitOk;
    }

    int readFlash()
    {
        enterBootloader();
        Bytes flash;
        const uint32_t first = mArea.first;
        // Whole blocks only, from a range whose end is exclusive: with 256-byte blocks, an area
        // from 0x1000 to 0x8000 gives 0x7000 / 0x100 = 112 blocks.
        const auto blocks = static_cast<size_t>((mArea.end - first) / FirmwareImage::kBlockSize);
        {
            Progress progress(mConsole, blocks, blocks * FirmwareImage::kBlockSize);
            for (size_t index = 0; index < blocks; ++index)
            {
                const auto address =
                    static_cast<uint32_t>(first + index * FirmwareImage::kBlockSize);
                const std::string what = "block " + std::to_string(index + 1) + "/" +
                                         std::to_string(blocks) + " at " + hexText(address);
                const Bytes block = readBlock(address, what);
                flash.insert(flash.end(), block.begin(), block.end());
                progress.advance(block.size(), what + " read");
                reportBlock(index + 1, blocks, address, BlockDone::read);
            }
        }
        // The flash is held in memory until the board is back in its application, so trouble with
        // the file cannot keep the board in its bootloader. It also means that no file is written
        // when the application fails to start.
        leaveBootloader();

        const std::string& path = mDump->path();
        // The name alone chooses the format, by the same rule as for reading: the suffix has to be
        // lower case and to follow at least one character. Other names get the raw bytes.
        const bool hexFile = path.size() > 4 && path.compare(path.size() - 4, 4, ".hex") == 0;
        std::ostringstream content;
        if (hexFile)
        {
            FirmwareImage::writeIntelHex(content, first, flash);
        }
        else
        {
            content.write(reinterpret_cast<const char*>(flash.data()),
                          static_cast<std::streamsize>(flash.size()));
        }
        mDump->write(content.str());
        report({{"event", "dump"},
                {"file", path},
                {"format", hexFile ? "hex" : "bin"},
                {"start", first},
                {"end", mArea.end},
                {"bytes", flash.size()}});
        mConsole.say(std::string("wrote the ") + unit() + "application area " + hexText(first) +
                     "-" + hexText(mArea.end - 1) + " to " + path +
                     (hexFile ? " (Intel HEX)" : ""));
        return kExitOk;
    }

    // Back to the application that ran before, if one did; a board found in its
    // bootloader is left there.
    void leaveBootloader()
    {
        if (mWasRunning)
        {
            startApplication();
        }
        else
        {
            // The text is made to follow a failure's message and starts with "; "; cutting two
            // characters makes it a line of its own.
            mConsole.say(foundInBootloader().substr(2));
        }
    }

    // The command line that runs this update again (the key only named, never shown).
    std::string commandAgain() const
    {
        // Repeats the options that decide what is written and where; --wait, --retries and --json
        // are left out. KEY stands in for a key given as an option, and one from the environment
        // is not mentioned, as the same shell still has it.
        std::string line = "orvel program " + addrText();
        if (mOptions.slave)
        {
            line += " --slave";
        }
        if (mOptions.force)
        {
            line += " --force";
        }
        if (!mOptions.unlockKey.empty())
        {
            line += " --unlock-key KEY";
        }
        if (mOptions.format != "auto")
        {
            line += " --format " + mOptions.format;
        }
        if (mOptions.start)
        {
            line += " --start " + hexText(*mOptions.start);
        }
        return line + " " + shellWord(mImagePath);
    }

    std::string foundInBootloader() const
    {
        return "; the board stays in its bootloader, as it was found: orvel program " + addrText() +
               " IMAGE gives it an application (a power cycle starts one that it still holds)";
    }

    // The board as ADDR names it: "0x20" on adapter 1, else "2:0x20".
    std::string addrText() const
    {
        const std::string address = hexText(mTarget.address, 2);
        // The default adapter is taken from a default-made BoardTarget instead of a number written
        // here, so the two cannot disagree.
        return mTarget.bus == BoardTarget{}.bus ? address
                                                : std::to_string(mTarget.bus) + ":" + address;
    }

    // After a failure: the bootloader locked again, the application started again where
    // its flash may be intact, and what the board is left doing, as text to follow the
    // failure's message.
    std::string recover()
    {
        std::string text;
        if (mUnlockSent)
        {
            mUnlockSent = false;
            mConsole.say("locking the bootloader again");
            const BoardTarget& t = mTarget;
            // Uses retrying() and not step(), because step() throws: this runs inside the handler
            // of run(), and a second exception from here would replace the first failure and skip
            // the outcome document. A failed lock is added to the text instead.
            const int result = retrying(
                mOptions.retry, [&] { return OrvelBoardProgramUnlock(t.bus, t.address, 1); });
            if (result != 0)
            {
                text += "; locking the bootloader again failed: result " + resultText(result) +
                        ", it stays open for programming until the board restarts";
            }
        }
        if (!mInBootloader)
        {
            return text; // the board runs its application as before
        }
        const std::string finish =
            "; the board stays in its bootloader until an update completes; to finish it, run: " +
            commandAgain();
        switch (mStage)
        {
        case Stage::untouched:
        case Stage::invalidating:
            // The application was not running when the job began, so no start is attempted. With
            // the flash untouched the board is simply as it was found; after an invalidation of
            // unknown effect the user gets the command that finishes the update.
            if (!mWasRunning)
            {
                return text + (mStage == Stage::untouched ? foundInBootloader() : finish);
            }
            // Skipped when the failure came from startApplication() itself, as after a successful
            // verification or dump whose restart did not work.
            if (!mStarting)
            {
                // The bootloader starts an application only while its header is valid,
                // which an invalidation that did take has erased.
                try
                {
                    startApplication();
                    // "Nothing was written" is claimed only for a programming job whose stage is
                    // untouched. When the outcome of the invalidation was unclear, the application
                    // did start, but the text does not say what happened before.
                    return text + (programming() && mStage == Stage::untouched
                                       ? "; nothing was written, and the board runs its "
                                         "application again"
                                       : "; the board runs its application again");
                }
                catch (const CommandFailure& failure)
                {
                    text += "; starting the application again failed: " + failure.message;
                }
            }
            // Reached when the application could not be started, now or before. Only an untouched
            // flash allows the promise that a power cycle starts it; otherwise the update has to
            // be run again.
            return text + (mStage == Stage::untouched
                               ? "; the board stays in its bootloader with its application "
                                 "intact: a power cycle starts it"
                               : finish);
        case Stage::updating:
            return text + finish;
        // The flash is complete, so what failed came after it: locking, starting, or waiting for
        // the answer. Running the command again is offered as an alternative, not as a need.
        case Stage::updated:
            return text +
                   "; the new firmware is written and checked, but the board does not "
                   "run it: a power cycle starts it, or run: " +
                   commandAgain();
        }
        // The switch returns for each Stage; this line gives the function a value on the path that
        // the compiler still sees behind it.
        return text;
    }

    Console& mConsole;
    const Options& mOptions;
    BoardTarget mTarget;
    std::string mImagePath;
    // Null except for --read, where it holds the opened file from the start of the job until
    // write().
    std::unique_ptr<OutputFile> mDump;
    FirmwareImage mImage;
    // The state before the job and the one after the restart are kept apart, as the closing line
    // of program() prints both versions.
    BoardIdentity mIdentity;
    BoardIdentity mNewIdentity;
    OrvelBcInfoSettings_t mSlaveInfo{};
    ApplicationArea mArea{};
    std::string mAreaName;
    bool mWasRunning = false;
    bool mInBootloader = false; // the board runs its bootloader, found so or restarted into it
    bool mUnlockSent = false;   // the bootloader may be open for programming
    bool mStarting = false;     // the failure is the application's start
    Stage mStage = Stage::untouched;
};

CommandRun attachProgram(CLI::App& app, Console& console)
{
    // Shared, because CLI11 stores references to these members and fills them when it parses,
    // after this function has returned. The returned function holds a copy of the pointer and so
    // keeps them alive until the job has run. The console is captured by reference and has to live
    // as long.
    auto options = std::make_shared<Options>();
    addBoardChoice(app, options->board);
    app.add_option("IMAGE", options->image,
                   "The firmware image, a file: Intel HEX, or a raw binary (.bin, or --format "
                   "bin) with --start");
    app.add_option("--format", options->format, "Format of IMAGE: auto (by its name), hex or bin")
        ->check(CLI::IsMember({"auto", "hex", "bin"}))
        ->option_text("FORMAT");
    addWhole(app, "--start", options->start, 0, UINT32_MAX,
             "Flash address of the first byte of a binary IMAGE, a number from " +
                 rangeText(0, UINT32_MAX, 1))
        ->option_text("ADDRESS");
    app.add_flag("--slave", options->slave, "Program the slave microcontroller of the board");
    app.add_flag("--verify-only", options->verifyOnly,
                 "Compare the board with IMAGE, write nothing");
    app.add_option("--read", options->readFile,
                   "Dump the application area of the flash to FILE, a file (Intel HEX for "
                   "*.hex, else raw binary)")
        ->option_text("FILE");
    app.add_flag("--dry-run", options->dryRun,
                 "Check IMAGE against the board and show the plan, write nothing");
    app.add_flag("--force", options->force,
                 "Program IMAGE even when its identity block names another board type or "
                 "microcontroller, or none");
    app.add_option("--unlock-key", options->unlockKey,
                   std::string("The bootloader's unlock key, 20 hex digits; else $") +
                       kKeyVariable + ", else the factory key")
        ->option_text("KEY");
    // The upper limit keeps the value well within the int that startApplication() counts in, and 0
    // is allowed: each wait then gets a single try.
    addWhole(app, "--wait", options->waitMs, 0, kLongestWaitMs,
             "Longest wait for the bootloader to finish a step, in milliseconds from " +
                 rangeText(0, kLongestWaitMs) + " (default 1000)")
        ->option_text("MS");
    addWhole(app, "--retries", options->retry.attempts, 1, kMostAttempts,
             "Attempts at a step that the board did not acknowledge or was busy for, a number "
             "from " +
                 rangeText(1, kMostAttempts) + " (default 3)");
    addJsonFlag(app, options->json);
    // get_footer() is evaluated before the new footer is set, so the text that was there is kept
    // and follows the examples. The raw string is split in two to insert kKeyVariable, which keeps
    // the help in step with the name that setUnlockKey() looks up.
    app.footer(std::string(R"(Steps: identify the board; check that IMAGE's identity block names the
board's type and the microcontroller to program (--force: program it all the same);
enter the bootloader; unlock it; invalidate the application; write every 256-byte block
that holds data and read it back; write the application header and check the board's
CRC of its flash; lock the bootloader; start the application and identify the board
again.

When a step fails, the bootloader is locked again and a board whose application was
not yet invalidated runs it again. An update that stops later (or a power loss) leaves
the board in its bootloader: the message says so and gives the command that finishes
the update. --read opens FILE before it touches the board.

The board is ADDR, as for every command (0x20, or 1:0x20 for adapter 1); -a/--address
with -b/--bus, as orvel's first releases took it, names it as well. With --json, one
JSON document per line: the board's identity before and after, the image, each block
written and verified (or read), the application header, and last the outcome with its
exit status and the library's result code.

Images: the first bytes of IMAGE are its identity block: "OVID", the board type code,
0 for the board's microcontroller or 1 for its slave, the firmware version
(little-endian) and the 11-character build date. examples/firmware/make_image.py
writes such an image.

Environment:
  )") + kKeyVariable +
               R"(  the unlock key when --unlock-key is not given

Examples:
  orvel program 0x20 examples/firmware/ain8_aout2-0105.hex
  orvel program 0x20 --verify-only examples/firmware/ain8_aout2-0105.hex
  orvel program 0x20 --read board-0x20.hex
  orvel program 0x21 --start 0x1000 probe8-0204.bin
  orvel program 1:0x27 --slave can_uart_slave-0101.hex
  orvel program 0x20 --force image-without-a-board-type.hex
  orvel program 0x20 examples/firmware/ain8_aout2-0105.hex --json

)" + app.get_footer());
    return [&console, options] {
        return ProgramJob(console, *options).run();
    };
}
} // namespace

// A const object at namespace scope is local to its file by default; declaring it extern first
// gives the definition external linkage, so that other files can refer to it.
extern const Command kProgramCommand;
const Command kProgramCommand{"program", "Write, verify or dump the firmware of a board",
                              attachProgram};
} // namespace orvel
