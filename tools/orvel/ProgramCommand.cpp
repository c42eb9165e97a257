// orvel program: writes a firmware image to a board's microcontroller (or its slave's)
// through the board's bootloader, reads every block back, and starts the new
// application; or only verifies the board against an image, or dumps its flash.
//
// The order of the steps keeps a board safe to power off at any point: the application
// is invalidated before the first block is written, so that an interrupted update leaves
// the board in its bootloader (where running the command again finishes it), never
// running half an image; the header that makes the application valid is written last.
#include "Board.hpp"
#include "BoardFlash.hpp"
#include "Command.hpp"
#include "Failure.hpp"
#include "FirmwareImage.hpp"
#include "Text.hpp"

#include "OrvelBoardConfig.h"
#include "OrvelBoardProgram.h"
#include "OrvelProgram.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <unistd.h>

namespace orvel
{
namespace
{
// The signature of an application header that a programming tool wrote.
constexpr uint32_t kAppSignature = 0x5041564F;
constexpr uint64_t kHeaderSizeLimit = 0xFFFF;
// Pause before each identification of a restarted board. The wait loop advances by kPollUs / 1000,
// so a value below 1000 would add 0 and the loop would not end while the board is silent.
constexpr unsigned kPollUs = 10000;
constexpr const char* kKeyVariable = "ORVEL_UNLOCK_KEY";

// What the command line asked for. The option bindings of attachProgram fill one shared object,
// and ProgramJob reads it by reference; the values here hold for whatever was not given.
struct Options
{
    BoardTarget target;
    std::string image;
    std::string format = "auto";
    uint32_t start = 0;
    // Kept apart from `start` because 0 is also an address that can be given.
    bool startGiven = false;
    bool slave = false;
    bool verifyOnly = false;
    bool dryRun = false;
    // When not empty, the job dumps the flash to this file instead of comparing or writing.
    std::string readFile;
    std::string unlockKey;
    // Serves both as the limit handed to the library for a step and as the time a restarted
    // application has to answer.
    int waitMs = 1000;
    RetryPolicy retry;
};

// What the bootloader's block-control status byte says.
std::string statusText(uint8_t status)
{
    // expectDone calls this for a nonzero status and prints the number beside the text, so a code
    // that ends up as "refused" can still be told from others.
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
    // Length and characters are tested first because stoul by itself would accept a blank or a
    // sign and stop quietly at a wrong character. Each pair of digits then makes one byte in the
    // order written: "1aFF" at the start gives 0x1A, 0xFF.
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

// One run of the command. The steps hand their findings on through the members, so their order in
// run() matters: chooseArea needs mIdentity, checkFit needs mImage and mArea, and the bootloader
// steps need mWasRunning. A CommandFailure that reaches run() is reported there and its status
// becomes the exit status.
class ProgramJob
{
  public:
    ProgramJob(Console& console, const Options& options) : mConsole(console), mOptions(options) {}

    int run()
    {
        try
        {
            // What can be checked without the board comes first, so that a wrong command line or
            // an unreadable image ends the job before the board is disturbed.
            checkArguments();
            setUnlockKey();
            if (mOptions.readFile.empty())
            {
                loadImage();
            }
            identify();
            chooseArea();
            if (!mOptions.readFile.empty())
            {
                return readFlash();
            }
            checkFit();
            // Up to here the board has been identified and no more, and checkFit has printed the
            // plan. This test comes before verifyOnly, so with both flags nothing is compared.
            if (mOptions.dryRun)
            {
                mConsole.say("dry run: nothing was written");
                return kExitOk;
            }
            return mOptions.verifyOnly ? verify() : program();
        }
        catch (const CommandFailure& failure)
        {
            return mConsole.fail(failure.status, failure.message);
        }
    }

  private:
    // Marked noreturn because callers rely on it: setUnlockKey, for one, dereferences `key` right
    // after the branch that ends here.
    [[noreturn]] static void usage(const std::string& message) { failUsage(message); }

    std::string target() const { return describeTarget(mOptions.target); }
    const char* unit() const { return mOptions.slave ? "slave " : ""; }

    // Rules out combinations that the option parser accepts. A dump excludes IMAGE and the two
    // flags that work on an image; the other modes need an image.
    void checkArguments() const
    {
        if (!mOptions.readFile.empty())
        {
            if (!mOptions.image.empty() || mOptions.verifyOnly || mOptions.dryRun)
            {
                usage("--read takes no IMAGE, --verify-only or --dry-run");
            }
            return;
        }
        if (mOptions.image.empty())
        {
            usage("no IMAGE given (or --read FILE to dump the flash)");
        }
    }

    void setUnlockKey() const
    {
        const char* variable = std::getenv(kKeyVariable);
        // The option wins over the environment. An empty value counts as not given in both places,
        // and with neither the library is handed no codes, the case that the help calls the
        // factory key.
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
        const std::string& path = mOptions.image;
        // "auto" goes by the name alone and compares case exactly: "fw.bin" is binary, while
        // "fw.BIN" is read as Intel HEX.
        const bool binary =
            mOptions.format == "bin" || (mOptions.format == "auto" && path.size() > 4 &&
                                         path.compare(path.size() - 4, 4, ".bin") == 0);
        // The two flags have to agree: binary with an address, or HEX without one. Either mixture
        // is refused, as the image would have no address or two sources for it.
        if (binary != mOptions.startGiven)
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
                // The extra parentheses around the first argument keep the compiler from reading
                // this as a function declaration.
                const Bytes bytes((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
                mImage = FirmwareImage::fromBinary(bytes, mOptions.start);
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

    void identify()
    {
        const int result =
            retrying(mOptions.retry, [&] { return identifyBoard(mOptions.target, mIdentity); });
        if (result != 0)
        {
            throw CommandFailure{kExitBoard,
                                 target() + " does not answer: result " + resultText(result)};
        }
        mConsole.say(target() + ": " + describeIdentity(mIdentity));
        // Decides later whether enterBootloader has to start the bootloader and whether
        // leaveBootloader starts the application again.
        mWasRunning = !mIdentity.bootloader;
        // The slave is asked while the board's application runs, not in the bootloader. The answer
        // is information for the user, so a failure here does not end the job.
        if (mOptions.slave && mWasRunning && identifySlave(mOptions.target, mSlaveInfo) == 0)
        {
            mConsole.say("slave microcontroller: firmware " + firmwareText(mSlaveInfo));
        }
    }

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
        // The slave bit is cleared for the lookup, so a board type finds the same master area with
        // and without a slave.
        const std::optional<ApplicationArea> area =
            masterApplicationArea(type & ~static_cast<unsigned>(OVBC_TYP_WITH_SLAVE));
        if (!area)
        {
            throw CommandFailure{kExitBoard, target() + " reports board type " + hexText(type, 2) +
                                                 ", which has no firmware of its own to program"};
        }
        mArea = *area;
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
            usage(mOptions.image + ": " + error.what());
        }
        // end() is one past the last byte, hence the - 1 in the printed range: start 0x1000 and
        // end 0x1500 make 1280 bytes, the last at 0x14FF. The span counts gaps between blocks too,
        // so it can exceed the data that gets written.
        const uint64_t size = mImage.end() - mImage.start();
        if (size > kHeaderSizeLimit)
        {
            usage(mOptions.image + ": the image spans " + std::to_string(size) +
                  " bytes; the application header carries at most 65535");
        }
        mConsole.say("image " + mOptions.image + ": " + std::to_string(size) + " bytes at " +
                     hexText(mImage.start()) + "-" + hexText(mImage.end() - 1) + " in " +
                     std::to_string(mImage.blocks().size()) + " blocks, CRC " +
                     hexText(mImage.crc()));
    }

    // One library step, tried again while the board does not answer or is busy.
    void step(const std::string& what, const std::function<int()>& action) const
    {
        // The action may run several times, so a lambda passed in has to bear repetition and must
        // not count or collect anything across calls.
        const int result = retrying(mOptions.retry, action);
        if (result != 0)
        {
            throw CommandFailure{kExitBoard, what + " failed: result " + resultText(result) +
                                                 afterInvalidation()};
        }
    }

    // Added to failure messages from the invalidation on, when the old application can no longer
    // be counted on and the user has to know how to get the board going again.
    std::string afterInvalidation() const
    {
        return mInvalidated ? "; the board stays in its bootloader until an update completes "
                              "(run the command again)"
                            : "";
    }

    // The bootloader's verdict on its last command, once it is idle.
    void expectDone(const std::string& what) const
    {
        uint8_t status = 0;
        // Two questions are kept apart: step() fails if the status cannot be fetched, the test
        // below if the status fetched is not 0. The control is zeroed at the start of each attempt
        // and closed whichever call failed, so a retry begins with a new one.
        step(what, [&] {
            OrvelProgramCtrl_t ctrl{};
            int result =
                OrvelProgramInitialise(&ctrl, mOptions.target.bus, mOptions.target.address);
            if (result == 0)
            {
                result = OrvelProgramWaitBusy(&ctrl, mOptions.waitMs);
            }
            if (result == 0)
            {
                result = OrvelProgramGetBlockControl(&ctrl, &status, nullptr);
            }
            OrvelProgramClose(&ctrl);
            return result;
        });
        if (status != 0)
        {
            throw CommandFailure{kExitBoard, what + " refused by the board: status " +
                                                 hexText(status, 2) + ", " + statusText(status) +
                                                 afterInvalidation()};
        }
    }

    // Common start of program, verify and readFlash. Afterwards the board is in its bootloader
    // with the wanted microcontroller selected, which the block reads and writes that follow
    // depend on.
    void enterBootloader()
    {
        const BoardTarget& t = mOptions.target;
        // A board found in its bootloader, for example after an interrupted update, needs no start
        // and goes straight to the selection.
        if (mWasRunning)
        {
            mConsole.say("starting the bootloader");
            step("starting the bootloader",
                 [&] { return OrvelBoardProgramRunBoot(t.bus, t.address, mOptions.waitMs); });
        }
        // Selecting waits for the bootloader first, which may still be starting.
        step("selecting the microcontroller", [&] {
            return mOptions.slave
                       ? OrvelBoardProgramSelectSlave(t.bus, t.address, mOptions.waitMs)
                       : OrvelBoardProgramSelectMaster(t.bus, t.address, mOptions.waitMs);
        });
        // Reads the verdict on the selection before anything builds on it; status 0x85 would mean
        // that no slave is selected.
        expectDone("selecting the microcontroller");
    }

    // Reads the block at `address` of the selected microcontroller.
    Bytes readBlock(uint32_t address, const std::string& what) const
    {
        // The library fills the vector through data(), so it needs its full size before the call.
        Bytes block(FirmwareImage::kBlockSize);
        const BoardTarget& t = mOptions.target;
        step(what, [&] {
            return OrvelBoardProgramReadMemoryBlock(t.bus, t.address, block.data(), address,
                                                    mOptions.waitMs, mOptions.slave ? 1 : 0);
        });
        return block;
    }

    // Compares a block read back with the image's: the first byte that differs.
    void compareBlock(uint32_t address, const Bytes& expected, const Bytes& found,
                      const std::string& what) const
    {
        // Expects both vectors to hold at least kBlockSize bytes; the loop does not check their
        // lengths.
        for (uint32_t i = 0; i < FirmwareImage::kBlockSize; ++i)
        {
            if (expected[i] != found[i])
            {
                // A difference has its own status, kExitMismatch. verify() recognises it by that
                // and still takes the board out of the bootloader.
                throw CommandFailure{kExitMismatch,
                                     what + ": the board holds " + hexText(found[i], 2) + " at " +
                                         hexText(address + i) + " where the image has " +
                                         hexText(expected[i], 2) + afterInvalidation()};
            }
        }
    }

    // `index` counts from 1, as the callers increment it before the call: the first of 12 blocks
    // is "block 1/12".
    std::string blockName(size_t index, uint32_t address) const
    {
        return "block " + std::to_string(index) + "/" + std::to_string(mImage.blocks().size()) +
               " at " + hexText(address);
    }

    // Source of both the header that program() writes and the one that checkHeader expects, so the
    // two agree field by field.
    OrvelBcPgmAppHeader_t imageHeader() const
    {
        OrvelBcPgmAppHeader_t header{};
        header.appCrc = mImage.crc();
        header.appSize = static_cast<uint32_t>(mImage.end() - mImage.start());
        header.appStart = mImage.start();
        header.appSignature = kAppSignature;
        return header;
    }

    // The board's header against the image's: the application it holds is this one.
    void checkHeader(const std::string& what) const
    {
        const OrvelBcPgmAppHeader_t expected = imageHeader();
        OrvelBcPgmAppHeader_t found{};
        const BoardTarget& t = mOptions.target;
        step(what, [&] {
            return OrvelBoardProgramReadAppHeader(t.bus, t.address, &found, mOptions.waitMs);
        });
        // appCrc is the value stored in the header, appCrcCalc the one the board works out from
        // its flash. A right header over different flash fails on the calculated CRC; the header
        // of another image fails on the stored fields.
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
                    " with CRC " + hexText(expected.appCrc) + afterInvalidation()};
        }
    }

    int program()
    {
        const BoardTarget& t = mOptions.target;
        enterBootloader();
        mConsole.say("unlocking the bootloader");
        // The last argument selects the direction: 0 unlocks here, 1 locks again near the end. The
        // first verdict read after this is the one on the invalidation, where status 0x81 points
        // to a wrong key.
        step("unlocking", [&] { return OrvelBoardProgramUnlock(t.bus, t.address, 0); });

        mConsole.say(std::string("invalidating the ") + unit() + "application");
        step("invalidating the application",
             [&] { return OrvelBoardProgramInvalidateApp(t.bus, t.address, mOptions.waitMs); });
        // Set before the verdict is read. Once the command has gone out the old application may be
        // gone, so a failure in the very next line already has to carry the advice to run the
        // command again.
        mInvalidated = true;
        expectDone("invalidating the application");

        {
            Progress progress(mConsole, mImage.blocks().size(),
                              mImage.blocks().size() * FirmwareImage::kBlockSize);
            size_t index = 0;
            for (const auto& [address, data] : mImage.blocks())
            {
                const std::string what = blockName(++index, address);
                // The captures with initialisers are there because C++17 does not let a lambda
                // capture structured bindings by name. `data` stays a reference, so the block is
                // not copied.
                step(what, [&, address = address, &data = data] {
                    return OrvelBoardProgramWriteMemoryBlock(t.bus, t.address, data.data(), address,
                                                             mOptions.waitMs,
                                                             mOptions.slave ? 1 : 0);
                });
                // Each block is settled before the next is sent: first the bootloader's verdict,
                // then the content read back. Any failure leaves this loop with the header still
                // unwritten.
                expectDone(what);
                compareBlock(address, data, readBlock(address, what), what);
                progress.advance(data.size(), what + " written and verified");
            }
        }

        mConsole.say("writing the application header");
        const OrvelBcPgmAppHeader_t header = imageHeader();
        step("writing the application header", [&] {
            return OrvelBoardProgramWriteAppHeader(t.bus, t.address, &header, mOptions.waitMs);
        });
        expectDone("writing the application header");
        // A second check besides the read-back of the blocks, since here the board computes the
        // CRC of its flash itself.
        checkHeader("checking the application header");

        mConsole.say("locking the bootloader");
        step("locking the bootloader",
             [&] { return OrvelBoardProgramUnlock(t.bus, t.address, 1); });
        startApplication();
        // Cleared after the application has answered, so that a step failing inside
        // startApplication still mentions the bootloader.
        mInvalidated = false;

        if (mOptions.slave)
        {
            OrvelBcInfoSettings_t after{};
            // Asked once, without retries or a failure status: the image has been verified by now,
            // so no answer merely shows as "unknown". The old version is likewise "unknown" if the
            // board began in its bootloader.
            const int result = identifySlave(t, after);
            mConsole.say("slave firmware " + (mWasRunning ? firmwareText(mSlaveInfo) : "unknown") +
                         " -> " + (result == 0 ? firmwareText(after) : "unknown"));
        }
        else
        {
            mConsole.say("firmware " + firmwareText(mIdentity.info, !mWasRunning) + " -> " +
                         firmwareText(mNewIdentity.info));
        }
        return kExitOk;
    }

    // Starts the board's application and waits until it answers.
    void startApplication()
    {
        const BoardTarget& t = mOptions.target;
        // The slave has been selected for the work so far. What is started here is the board's own
        // application, so the selection goes back to the master first.
        if (mOptions.slave)
        {
            step("selecting the master",
                 [&] { return OrvelBoardProgramSelectMaster(t.bus, t.address, mOptions.waitMs); });
        }
        mConsole.say("starting the application");
        step("starting the application",
             [&] { return OrvelBoardProgramRunApp(t.bus, t.address, mOptions.waitMs); });
        int result = EREMOTEIO;
        // Runs at least once, even with a wait of 0. With 1000 ms and steps of 10 ms there are up
        // to 101 attempts; the time that identifyBoard itself takes is not counted.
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
                                 "the application does not answer: result " + resultText(result)};
        }
        // An answer is not enough, because the bootloader answers as well. expectDone throws if
        // the bootloader gives a reason, such as 0x86 for no valid application; the general
        // message covers a status of 0.
        if (mNewIdentity.bootloader)
        {
            expectDone("starting the application");
            throw CommandFailure{kExitBoard, "the board stayed in its bootloader"};
        }
    }

    int verify()
    {
        // Comparing writes nothing to the flash, but the board's application stands still from
        // here until leaveBootloader. No unlocking is done, as the steps below just read.
        enterBootloader();
        int status = kExitOk;
        try
        {
            size_t index = 0;
            Progress progress(mConsole, mImage.blocks().size(),
                              mImage.blocks().size() * FirmwareImage::kBlockSize);
            for (const auto& [address, data] : mImage.blocks())
            {
                const std::string what = blockName(++index, address);
                compareBlock(address, data, readBlock(address, what), what);
                progress.advance(data.size(), what + " verified");
            }
            checkHeader("checking the application header");
            mConsole.say(std::string("the ") + unit() + "microcontroller holds the image");
        }
        catch (const CommandFailure& failure)
        {
            // A mismatch is a result of the comparison, so it is reported here and the application
            // is started again before the status is returned. Other failures go on to run() and
            // skip leaveBootloader.
            if (failure.status != kExitMismatch)
            {
                throw;
            }
            status = mConsole.fail(failure.status, failure.message);
        }
        leaveBootloader();
        return status;
    }

    int readFlash()
    {
        enterBootloader();
        Bytes flash;
        const uint32_t first = mArea.first;
        // `end` is one past the area's last byte. An area from 0x1000 to 0x8000, for example, has
        // 28672 bytes, which make 112 blocks of 256; the division rounds down to whole blocks.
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
            }
        }
        // The dump is held in memory and the application started again before the file is opened,
        // so a wrong path or a full disk does not keep the board in its bootloader.
        leaveBootloader();

        const std::string& path = mOptions.readFile;
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        // The ending is compared exactly: "dump.hex" becomes Intel HEX, "dump.HEX" raw binary.
        const bool hexFile = path.size() > 4 && path.compare(path.size() - 4, 4, ".hex") == 0;
        if (hexFile)
        {
            FirmwareImage::writeIntelHex(file, first, flash);
        }
        else
        {
            file.write(reinterpret_cast<const char*>(flash.data()),
                       static_cast<std::streamsize>(flash.size()));
        }
        // Closing writes out what is still buffered. A failure to open, write or close leaves the
        // stream in a failed state, so the one test below covers all three.
        file.close();
        if (!file)
        {
            usage(path + ": " + std::strerror(errno));
        }
        mConsole.say(std::string("wrote the ") + unit() + "application area " + hexText(first) +
                     "-" + hexText(mArea.end - 1) + " to " + path +
                     (hexFile ? " (Intel HEX)" : ""));
        return kExitOk;
    }

    // Back to the application that ran before, if one did.
    void leaveBootloader()
    {
        // A board that was in its bootloader from the start may hold no valid application, so it
        // is left as it was found.
        if (mWasRunning)
        {
            startApplication();
        }
    }

    Console& mConsole;
    // A reference, so the caller's Options has to outlive the job.
    const Options& mOptions;
    FirmwareImage mImage;
    BoardIdentity mIdentity;
    BoardIdentity mNewIdentity;
    OrvelBcInfoSettings_t mSlaveInfo{};
    // `first` is the lowest address of the area, `end` one past its highest.
    ApplicationArea mArea{};
    std::string mAreaName;
    // Whether the application, not the bootloader, answered at the start of the job; later
    // restarts do not change it.
    bool mWasRunning = false;
    // True from the invalidation until the new application has answered. It affects the failure
    // messages alone, not the steps taken.
    bool mInvalidated = false;
};

CommandRun attachProgram(CLI::App& app, Console& console)
{
    // Shared because the options outlive this function: the parse fills them later, and the
    // returned lambda holds a copy of the pointer until the command runs.
    auto options = std::make_shared<Options>();
    addBoardOptions(app, options->target);
    app.add_option("IMAGE", options->image,
                   "Intel HEX file, or a raw binary (.bin, or --format bin) with --start");
    // loadImage tests for "bin" and "auto"; "hex" has no test of its own there and counts as not
    // binary.
    app.add_option("--format", options->format, "Format of IMAGE: auto (by its name), hex or bin")
        ->check(CLI::IsMember({"auto", "hex", "bin"}));
    // Goes through a callback so that giving the option is recorded along with its value, which
    // loadImage needs to pair it with the format.
    app.add_option_function<uint32_t>(
           "--start",
           [options](uint32_t start) {
               options->start = start;
               options->startGiven = true;
           },
           "Address of the first byte of a binary IMAGE")
        ->type_name("ADDRESS");
    app.add_flag("--slave", options->slave, "Program the slave microcontroller of the board");
    app.add_flag("--verify-only", options->verifyOnly,
                 "Compare the board with IMAGE, write nothing");
    app.add_option("--read", options->readFile,
                   "Dump the application area of the flash to FILE (Intel HEX for *.hex, else "
                   "raw binary)")
        ->type_name("FILE");
    app.add_flag("--dry-run", options->dryRun,
                 "Check IMAGE against the board and show the plan, write nothing");
    app.add_option("--unlock-key", options->unlockKey,
                   std::string("The bootloader's unlock key, 20 hex digits; else $") +
                       kKeyVariable + ", else the factory key")
        ->type_name("KEY");
    // The lower bound matters to startApplication: with a negative wait its loop would end before
    // the first attempt.
    app.add_option("--wait", options->waitMs,
                   "Longest wait in ms for the bootloader to finish a step (default 1000)")
        ->check(CLI::Range(0, 60000))
        ->type_name("MS");
    app.add_option("--retries", options->retry.attempts,
                   "Attempts at a step that the board did not acknowledge or was busy for "
                   "(default 3)")
        ->check(CLI::Range(1, 100))
        ->type_name("N");
    // footer() replaces the text set by runOrvel, so that text is fetched with get_footer() and
    // put back at the end.
    app.footer(
        std::string(R"(Steps: identify the board; enter its bootloader; unlock it; invalidate the
application; write every 256-byte block that holds data and read it back; write the
application header and check the board's CRC of its flash; lock the bootloader; start
the application and identify the board again. An interrupted update leaves the board
in its bootloader: run the command again to finish it.

Environment:
  )") + kKeyVariable +
        R"(  the unlock key when --unlock-key is not given

Examples:
  orvel program -a 0x20 ain8_aout2-0105.hex
  orvel program -a 0x21 --start 0x1000 probe8.bin
  orvel program -a 0x20 --verify-only ain8_aout2-0105.hex
  orvel program -a 0x20 --read board-0x20.hex

)" + app.get_footer());
    return [&console, options] {
        return ProgramJob(console, *options).run();
    };
}
} // namespace

// A const object at namespace scope is private to its file unless it was declared extern first.
// This declaration lets the table of commands in another file refer to it.
extern const Command kProgramCommand;
const Command kProgramCommand{"program", "Write, verify or dump the firmware of a board",
                              attachProgram};
} // namespace orvel
