// The bootloader of a board's management microcontroller: the actions 0 to 6, the two
// programs the microcontroller runs, its flash (ProgramMemory) and, on boards that carry
// one, the slave microcontroller's.
//
// The microcontroller runs either its application (the board-config protocol and the
// board type's actions) or its bootloader, which answers only these actions and the
// information record:
//   0 unlock, written, 10 bytes: the unlock key opens the bootloader for programming,
//     ten zero bytes (or a wrong key) lock it; any other length is dropped
//   1 block control, 4 bytes: written as command, address bits 0-7 (or the parameter),
//     8-15, 16-23; read as the status of the last command and its address
//   2 transfer buffer, read 32 bytes at a time    } after command 3, eight chunks in
//   3 transfer buffer, written 32 bytes at a time } ascending order; then it is closed
//   4 configuration words, 12 bytes: read after command 7, written to program them
//   5 application header, 14 bytes: read after command 9, written to program it
//   6 status, 1 byte: bit 0 while busy
//   16 the board's information record, with bit 7 of the mode byte set and firmware
//      version and date empty: no application runs
// Of these, the application answers only the status and command 6 of action 1.
//
// Commands: 1 read a block into the transfer buffer, 2 write the transfer buffer to a
// block, 3 open the transfer buffer, 4 invalidate the application (erases the
// application area and its header), 5 run the application (refused when it is not
// valid), 6 run the bootloader, 7 load the configuration words, 9 load the application
// header, 11 select the master (0) or the slave (1), 12 the slave's block into the
// transfer buffer, 13 the transfer buffer to the slave. With the slave selected,
// commands 1, 2, 4, 5, 7, 9 and the writes of actions 4 and 5 act on the slave, whose
// blocks pass through its own 256-byte buffer (commands 12 and 13). Locked, the
// bootloader refuses every command that programs flash (2, 4, writes of 4 and 5).
//
// Status of the last command (action 1, byte 0): 0x00 done, 0x81 locked, 0x82 not a
// block of the flash, 0x83 a block of the bootloader, 0x84 unknown command, 0x85 no
// slave selected or fitted, 0x86 no valid application.
//
// Busy times: 1 ms to read a block, 6 ms to write one, 3 ms to move one to or from the
// slave, 1 ms to erase each KiB of the application area, 0.5 ms to load a record plus 1
// ms per 4 KiB of CRC, 10 ms to write the header plus its CRC, 30 ms to write the
// configuration words. While busy only the status is answered. A restart takes 20 ms
// into the bootloader and 50 ms into the application, during which nothing answers; it
// starts the microcontroller's RAM afresh (settings back from EEPROM, locked, master
// selected, transfer buffer closed).
//
// The application, once it starts after new flash was written, reports the firmware
// version and date of its image's identity block (ProgramMemory.hpp: either layout);
// so does the slave's, in the slave information record (firmware 0 while the slave has
// no valid application). The bootloader itself never reads the block: it programs any
// image, whichever board type the block names. The factory application's block names
// the board's type, and the slave's the board's type and the slave.
//
// Faults: a test can hold the board busy, and can make the power fail in the middle of
// the Nth block write from now: half the block is then programmed and the board stays
// off (answering nothing) until it is power-cycled, when it starts its bootloader since
// the application is no longer valid.
#pragma once

#include "../Json.hpp"
#include "ActionHandler.hpp"
#include "Identity.hpp"
#include "ProgramMemory.hpp"

#include <functional>
#include <optional>
#include <string>

namespace orvelsim
{
class Bootloader : public ActionHandler
{
  public:
    static constexpr size_t kKeySize = 10;

    // `identity` and `slave` are what the board and its slave report; `heldBusy` is the
    // test's hold; `restart` starts the rest of the microcontroller's RAM afresh.
    Bootloader(Identity& identity, std::optional<Identity>& slave, const bool& heldBusy,
               std::function<void()> restart);

    // From the board's scenario entry: the flash of its type with the factory
    // application, a slave's flash when the type byte says one is fitted, and
    // "unlock_key" (20 hex digits) when the board expects another key than the factory's.
    void manufacture(const Json& description);

    // Whether the board answers at all now: not while it is off or restarting.
    bool awake() const;
    // Whether the bootloader runs (it then answers every action itself).
    bool running() const { return mRunning == Program::bootloader; }

    std::optional<Bytes> readAction(uint8_t action, size_t count) override;
    bool writeAction(uint8_t action, const Bytes& data) override;

    // Power off and on: the bootloader starts, and the application after it when valid.
    void powerCycle();

    // Control names: "bootloader" (1 while it runs), "unlocked", "powered",
    // "app_valid", "slave_app_valid", "power_loss_at_write" (N: the Nth block write from
    // now loses power; 0 none); records "flash", "slave_flash", "fuses",
    // "slave_fuses", "app_header", "slave_app_header", "unlock_key".
    std::optional<double> value(const std::string& name) const;
    bool setValue(const std::string& name, double value);
    std::optional<Bytes> bytes(const std::string& name) const;
    bool setBytes(const std::string& name, const Bytes& bytes);

  private:
    enum class Program
    {
        application,
        bootloader
    };

    bool busy() const;
    void workFor(double microseconds);
    void restartInto(Program program, double delayUs);
    void startApplication();
    ProgramMemory& selected();
    const ProgramMemory* memoryNamed(const std::string& name, const char* suffix) const;
    void command(uint8_t code, uint32_t address);
    uint8_t writeBlock(ProgramMemory& memory, const Bytes& block, uint32_t address);
    Bytes informationRecord() const;

    Identity& mIdentity;
    std::optional<Identity>& mSlave;
    const bool& mHeldBusy;
    std::function<void()> mRestart;

    std::optional<ProgramMemory> mMaster;
    std::optional<ProgramMemory> mSlaveMemory;
    Bytes mKey;
    bool mMasterChanged = false; // new flash since its application last started
    bool mSlaveChanged = false;

    // RAM: lost in a restart.
    Program mRunning = Program::application;
    bool mUnlocked = false;
    bool mSlaveSelected = false;
    Bytes mTransfer;
    Bytes mSlaveBuffer;
    int mChunk = -1; // next chunk of the open transfer buffer; -1 closed
    Bytes mFuseRecord;
    Bytes mHeaderRecord;
    uint8_t mStatus = 0;
    uint32_t mStatusAddress = 0;
    double mBusyUntilUs = 0;
    double mAwakeAtUs = 0;

    bool mPowered = true;
    long mWritesToPowerLoss = 0;
};
} // namespace orvelsim
