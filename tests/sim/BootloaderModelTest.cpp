// The bootloader that every board model carries, through plain I2C transfers: which
// program answers what, the lock, the status of each command, the flash and its
// protected area, the header's CRC, restarts, the slave microcontroller and the faults.
#include "BootloaderTest.hpp"

#include <cerrno>
#include <cstring>
#include <numeric>

using namespace orveltest;

namespace
{
// The tests drive one simulated board through raw transfers and then compare its answers with the
// simulator's own view, read by BoardValue and BoardBytes. A typical path is to enter the
// bootloader, unlock it, fill the transfer buffer, send a command, let it settle and read its
// status. The helpers keep no state of their own: the lock, the open transfer buffer and the
// running program live in the board, so the order of calls within a test matters.
class BootloaderModelTest : public BootloaderTest
{
  protected:
    void SetUp() override { StartBoard(); }

    // The record behind kActBlock is the status and then the address in three bytes, low byte
    // first. It does not answer while the board is busy, so a command that starts flash work needs
    // Settle() before this call, while a refused one can be read at once.
    static uint8_t CommandStatus() { return RawRead(kActBlock, 4)[0]; }

    // An I2C block transfer on the board; the ioctl's result (0, or -1 with errno).
    static int TryWrite(uint8_t action, const Bytes& bytes)
    {
        RawI2c i2c(kNode, kBoard);
        return i2c.Write(action, bytes);
    }
    // Reads a single byte just to see whether the transfer is acknowledged. A refusal is returned
    // as false and does not fail the test, so silence can be expected as well as an answer.
    static bool Answers(uint8_t action)
    {
        RawI2c i2c(kNode, kBoard);
        i2c_smbus_data data{};
        // For an I2C block read the caller puts the wanted length in block[0]; the kernel takes it
        // from there.
        data.block[0] = 1;
        i2c_smbus_ioctl_data request{I2C_SMBUS_READ, action, I2C_SMBUS_I2C_BLOCK_DATA, &data};
        return ioctl(i2c.fd(), I2C_SMBUS, &request) == 0;
    }

    static void FillTransfer(const Bytes& block)
    {
        // Command 3 opens the buffer at its first chunk. Eight chunks of 32 bytes then make the
        // 256 of a flash block, and the eighth closes the buffer again. `block` must hold at least
        // 256 bytes, because the last chunk copies bytes 224 to 255 unchecked.
        RawCommand(3);
        for (size_t at = 0; at < 256; at += 32)
        {
            RawWrite(kActXferTx, Bytes(block.begin() + at, block.begin() + at + 32));
        }
    }
    static Bytes ReadTransfer()
    {
        // Opening the buffer again rewinds it and keeps its contents, so this returns what
        // FillTransfer or a read command left there.
        RawCommand(3);
        Bytes block;
        for (int chunk = 0; chunk < 8; ++chunk)
        {
            const Bytes part = RawRead(kActXferRx, 32);
            block.insert(block.end(), part.begin(), part.end());
        }
        return block;
    }
    // Writes `block` at 0x1000 with a valid header over its 256 bytes, and starts it.
    static void ProgramAndRun(const Bytes& block)
    {
        // Programming is refused while the board is locked, so entering and unlocking come before
        // the first flash command.
        EnterBootloader();
        Unlock();
        FillTransfer(block);
        // The block goes in before the header, since the board computes its CRC over what the
        // flash holds by then.
        RawCommand(2, 0x1000);
        Settle();
        // Low byte first throughout: size 0x0100, the supplied CRC, the board's own CRC, the
        // address 0x00001000 and the four signature bytes.
        Bytes header{0, 1, 0, 0, 0, 0, 0x00, 0x10, 0, 0, 0x4F, 0x56, 0x41, 0x50};
        RawWrite(kActHeader, header); // a CRC of 0: refused, but the board works out its own
        Settle();
        // Command 9 is sent before the header is read back; bytes 4 and 5 of the reply then hold
        // the CRC the board worked out.
        RawCommand(9);
        Settle();
        const Bytes loaded = RawRead(kActHeader, 14);
        // The board's CRC is copied into the supplied slot, so that the two agree when the header
        // is written a second time and the application becomes valid.
        header[2] = loaded[4];
        header[3] = loaded[5];
        RawWrite(kActHeader, header);
        Settle();
        // A failed ASSERT returns from this helper only: command 5 is then not sent, but the
        // calling test goes on.
        ASSERT_EQ(1.0, BoardValue(1, kBoard, "app_valid"));
        // No wait follows, so that callers can time the start of the application themselves.
        RawCommand(5);
    }
    // Counts up from `seed` and wraps at 256: a seed of 0x30 gives 0x30 to 0xFF and then 0x00 to
    // 0x2F. Each value occurs once, so a swapped or shifted chunk shows in a comparison.
    static Bytes Pattern(uint8_t seed)
    {
        Bytes block(256);
        std::iota(block.begin(), block.end(), seed);
        return block;
    }
};

TEST_F(BootloaderModelTest, TheApplicationAnswersOnlyTheStatusAndTheBootloaderCommand)
{
    EXPECT_EQ(0.0, BoardValue(1, kBoard, "bootloader"));
    EXPECT_EQ(Bytes{0}, RawRead(kActStatus, 1));
    for (uint8_t action : {kActUnlock, kActBlock, kActXferRx, kActConfig, kActHeader})
    {
        EXPECT_FALSE(Answers(action)) << int(action);
    }
    // The four bytes are command 1 and the address 0x001000, low byte first. A write is tried as
    // well because Answers() only reads.
    EXPECT_NE(0, TryWrite(kActBlock, {1, 0, 0x10, 0})) << "a block read is the bootloader's";
    EXPECT_TRUE(Answers(16));

    RawCommand(6);
    EXPECT_FALSE(Answers(kActStatus)) << "restarting";
    // 19,999 µs and then 1 µs make exactly 20 ms, so an answer that comes one microsecond early
    // fails the test just as a late one does.
    usleep(19999);
    EXPECT_FALSE(Answers(kActStatus));
    usleep(1);
    EXPECT_TRUE(Answers(kActStatus)) << "the bootloader answers 20 ms on";
    EXPECT_FALSE(Answers(7)) << "the board-config protocol is the application's";
    EXPECT_FALSE(Answers(20));
    const Bytes info = RawRead(16, 32);
    EXPECT_EQ(0x80, info[0]) << "mode: the bootloader runs";
    EXPECT_EQ(0x83, info[1]);
    // Bytes 3 to 18 hold the 16 characters of the serial number.
    EXPECT_EQ("SN-0123456789ABC", std::string(info.begin() + 3, info.begin() + 19));
    EXPECT_EQ(0, info[19] | info[20] << 8) << "no application runs";
}

TEST_F(BootloaderModelTest, LockedItRefusesEveryCommandThatProgramsFlash)
{
    // Unlock() is left out until the refusals have been checked.
    EnterBootloader();
    const Bytes before = BoardBytes(1, kBoard, "flash");
    // Filling the transfer buffer needs no unlocking, so the refusal that follows belongs to the
    // write command alone.
    FillTransfer(Pattern(0));
    RawCommand(2, 0x1000);
    EXPECT_EQ(kStatusLocked, CommandStatus());
    RawCommand(4);
    EXPECT_EQ(kStatusLocked, CommandStatus());
    // The record has the header's full 14 bytes, so its length cannot be the reason for the
    // refusal.
    RawWrite(kActHeader, Bytes(14, 0));
    EXPECT_EQ(kStatusLocked, CommandStatus());
    RawWrite(kActConfig, Bytes(12, 0));
    EXPECT_EQ(kStatusLocked, CommandStatus());
    RawCommand(1, 0x1000);
    Settle();
    EXPECT_EQ(kStatusDone, CommandStatus()) << "reading is allowed";
    EXPECT_EQ(before, BoardBytes(1, kBoard, "flash"));
    EXPECT_EQ(1.0, BoardValue(1, kBoard, "app_valid"));

    Bytes wrong = kFactoryKey;
    // One bit differs in the last of the ten bytes, which shows that the key is compared to its
    // end.
    wrong[9] ^= 1;
    RawWrite(kActUnlock, wrong);
    EXPECT_EQ(0.0, BoardValue(1, kBoard, "unlocked"));
    Unlock();
    EXPECT_EQ(1.0, BoardValue(1, kBoard, "unlocked"));
    RawWrite(kActUnlock, Bytes(9, 0));
    EXPECT_EQ(1.0, BoardValue(1, kBoard, "unlocked")) << "a record of another length is dropped";
    // A record of the right length with a wrong key does more than fail: it locks a board that was
    // unlocked.
    RawWrite(kActUnlock, Bytes(10, 0));
    EXPECT_EQ(0.0, BoardValue(1, kBoard, "unlocked"));
}

TEST_F(BootloaderModelTest, BlocksAreWrittenInTheApplicationAreaOnly)
{
    EnterBootloader();
    Unlock();
    const Bytes block = Pattern(0x30);
    FillTransfer(block);
    // The block ends at 0x1F00 + 0x100 = 0x2000, which gives the range compared below.
    RawCommand(2, 0x1F00);
    Settle();
    EXPECT_EQ(kStatusDone, CommandStatus());
    const Bytes flash = BoardBytes(1, kBoard, "flash");
    EXPECT_EQ(0x20000u, flash.size()) << "an AIN8-AOUT2 carries 128 KiB";
    EXPECT_EQ(block, Bytes(flash.begin() + 0x1F00, flash.begin() + 0x2000));
    RawCommand(1, 0x1F00);
    Settle();
    EXPECT_EQ(block, ReadTransfer());

    // 0x0F00 is the last block below the application area at 0x1000 and 0x0000 the first of the
    // flash. 0x1F80 would fit in the flash but is no multiple of 256, and 0x20000 is the first
    // address past the end.
    const struct
    {
        uint32_t address;
        uint8_t status;
    } refused[] = {{0x0F00, kStatusProtected},
                   {0x0000, kStatusProtected},
                   {0x1F80, kStatusBadAddress},
                   {0x20000, kStatusBadAddress}};
    for (const auto& r : refused)
    {
        RawCommand(2, r.address);
        const Bytes record = RawRead(kActBlock, 4);
        EXPECT_EQ(r.status, record[0]) << std::hex << r.address;
        // The refused address is echoed in the record: 0x1F80 comes back as 80 1F 00, and 0x20000
        // needs the third byte, 00 00 02.
        EXPECT_EQ(r.address, static_cast<uint32_t>(record[1] | record[2] << 8 | record[3] << 16));
    }
    EXPECT_EQ(flash, BoardBytes(1, kBoard, "flash"));
}

TEST_F(BootloaderModelTest, WhileBusyOnlyTheStatusAnswers)
{
    EnterBootloader();
    Unlock();
    FillTransfer(Pattern(0));
    // Settle() is left out here, since the test looks at the board while the write is still going
    // on.
    RawCommand(2, 0x1000);
    EXPECT_EQ(Bytes{1}, RawRead(kActStatus, 1));
    EXPECT_FALSE(Answers(kActBlock));
    // Command 3 only opens the transfer buffer and touches no flash, yet it is refused too.
    EXPECT_NE(0, TryWrite(kActBlock, {3, 0, 0, 0}));
    usleep(5999);
    EXPECT_EQ(Bytes{1}, RawRead(kActStatus, 1));
    usleep(1);
    EXPECT_EQ(Bytes{0}, RawRead(kActStatus, 1)) << "a block write takes 6 ms";

    RawCommand(1, 0x1000);
    usleep(1000);
    EXPECT_EQ(Bytes{0}, RawRead(kActStatus, 1)) << "a block read takes 1 ms";

    ASSERT_EQ(0, OrvelSimBoardSetBusy(1, kBoard, 1));
    // A second is far longer than the 6 ms of a block write, so the board cannot be busy with a
    // command of its own.
    usleep(1000000);
    EXPECT_EQ(Bytes{1}, RawRead(kActStatus, 1)) << "held busy by the test";
    EXPECT_FALSE(Answers(kActBlock));
}

TEST_F(BootloaderModelTest, TheTransferBufferClosesAfterItsEighthChunk)
{
    EnterBootloader();
    // The chunk has the right length; only command 3 is lacking.
    EXPECT_NE(0, TryWrite(kActXferTx, Bytes(32, 0))) << "not opened";
    FillTransfer(Pattern(5));
    EXPECT_NE(0, TryWrite(kActXferTx, Bytes(32, 0))) << "a ninth chunk";
    EXPECT_FALSE(Answers(kActXferRx));
    // Had the ninth chunk been stored, zeros would stand in place of part of the pattern.
    EXPECT_EQ(Pattern(5), ReadTransfer());

    RawCommand(3);
    RawWrite(kActXferTx, Bytes(31, 0xEE)); // dropped, the chunk stays next
    // Each chunk is filled with its own number. If the short one had taken a place, there would be
    // no room for the eighth, and chunk 7 would not be found at the end.
    for (int chunk = 0; chunk < 8; ++chunk)
    {
        RawWrite(kActXferTx, Bytes(32, static_cast<uint8_t>(chunk)));
    }
    const Bytes back = ReadTransfer();
    EXPECT_EQ(Bytes(32, 0), Bytes(back.begin(), back.begin() + 32));
    EXPECT_EQ(Bytes(32, 7), Bytes(back.end() - 32, back.end()));
}

TEST_F(BootloaderModelTest, TheBoardWorksOutTheHeaderCrcFromItsFlash)
{
    EnterBootloader();
    Unlock();
    Bytes block(256, 0xFF);
    // Nine characters are copied without the terminating zero. The 0xFF bytes behind them lie
    // outside the header's size of 9 and do not enter the CRC.
    std::memcpy(block.data(), "123456789", 9);
    FillTransfer(block);
    RawCommand(2, 0x1000);
    Settle();
    // size 9 at 0x1000, the CRC the tool supplied, the signature.
    RawWrite(kActHeader, {9, 0, 0xB1, 0x29, 0xAA, 0xAA, 0x00, 0x10, 0, 0, 0x4F, 0x56, 0x41, 0x50});
    Settle();
    // The header was sent with AA AA in the board's own CRC slot. Reading B1 29 there afterwards
    // shows that the board put in its result, 0x29B1 low byte first.
    RawCommand(9);
    Settle();
    EXPECT_EQ((Bytes{9, 0, 0xB1, 0x29, 0xB1, 0x29, 0x00, 0x10, 0, 0, 0x4F, 0x56, 0x41, 0x50}),
              RawRead(kActHeader, 14))
        << "CRC-16/CCITT-FALSE of \"123456789\" is 0x29B1";
    EXPECT_EQ(1.0, BoardValue(1, kBoard, "app_valid"));

    // One byte of the range changed: the two CRCs differ, the application is not run.
    block[4] = '0';
    // Only the block is written again, with '0' in place of '5'. The header stays as it was, so
    // validity must follow the flash and not the last header written.
    FillTransfer(block);
    RawCommand(2, 0x1000);
    Settle();
    EXPECT_EQ(0.0, BoardValue(1, kBoard, "app_valid"));
    // The start is refused at once, so the status is read without waiting and the bootloader is
    // still running.
    RawCommand(5);
    EXPECT_EQ(kStatusNoApplication, CommandStatus());
    EXPECT_EQ(1.0, BoardValue(1, kBoard, "bootloader"));
}

TEST_F(BootloaderModelTest, InvalidateErasesTheApplicationAndItsHeader)
{
    EnterBootloader();
    Unlock();
    const Bytes before = BoardBytes(1, kBoard, "flash");
    RawCommand(4);
    EXPECT_EQ(Bytes{1}, RawRead(kActStatus, 1));
    // 128 KiB less the bootloader's 4 KiB leaves 124 KiB, or 0x1F000 bytes, the same length that
    // is compared with 0xFF below.
    usleep(124000);
    EXPECT_EQ(Bytes{0}, RawRead(kActStatus, 1)) << "1 ms for each of 124 KiB";
    const Bytes flash = BoardBytes(1, kBoard, "flash");
    EXPECT_EQ(Bytes(before.begin(), before.begin() + 0x1000),
              Bytes(flash.begin(), flash.begin() + 0x1000))
        << "the bootloader stays";
    EXPECT_EQ(Bytes(0x1F000, 0xFF), Bytes(flash.begin() + 0x1000, flash.end()));
    EXPECT_EQ(Bytes(14, 0xFF), BoardBytes(1, kBoard, "app_header"));
    EXPECT_EQ(0.0, BoardValue(1, kBoard, "app_valid"));

    // The power cycle also ends the unlocking done at the start of this test.
    ASSERT_EQ(0, OrvelSimBoardPowerCycle(1, kBoard));
    EXPECT_EQ(1.0, BoardValue(1, kBoard, "bootloader")) << "nothing valid to start";
    EXPECT_EQ(0.0, BoardValue(1, kBoard, "unlocked"));
}

TEST_F(BootloaderModelTest, TheNewApplicationReportsItsImageAndTheSettingsStartAfresh)
{
    // Sent while the application still runs, before ProgramAndRun() enters the bootloader. The
    // zeros read from action 18 at the end show that the restart dropped it.
    RawWrite(18, {1, 0x81, 0, 0, 0, 0}); // a setting in RAM only
    Bytes block(256, 0);
    // The identity block is four marker bytes, the board, the microcontroller, the version low
    // byte first (07 03 is 0x0307) and eleven characters of date from byte 8.
    std::memcpy(&block[0], "OVID", 4);
    block[4] = 3; // built for an AIN8-AOUT2's own microcontroller
    block[5] = 0;
    block[6] = 0x07;
    block[7] = 0x03;
    std::memcpy(&block[8], "Jul 01 2024", 11);
    ProgramAndRun(block);
    // The application answers 50 ms after command 5, and the two sleeps test both sides of that
    // moment. The bootloader answers action 16 too, so silence here means that neither program is
    // running yet.
    usleep(49999);
    EXPECT_FALSE(Answers(16));
    usleep(1);
    const Bytes info = RawRead(16, 32);
    EXPECT_EQ(0x0307, info[19] | info[20] << 8);
    // Bytes 21 to 31 are the eleven characters of the date, up to the end of the record.
    EXPECT_EQ("Jul 01 2024", std::string(info.begin() + 21, info.end()));
    EXPECT_EQ(0, info[0]);
    EXPECT_EQ(Bytes(6, 0), RawRead(18, 6)) << "a restart loads the settings from EEPROM";
    EXPECT_EQ(0.0, BoardValue(1, kBoard, "bootloader"));
}

TEST_F(BootloaderModelTest, AnImageWhoseIdentityBlockNamesNoBoardReportsItsVersionToo)
{
    // The block of images built before it named a board: version, then the date.
    Bytes block(256, 0x5A);
    // The version stands where the marker would be, so the block begins 09 01 and not with "OVID".
    // That is what tells this layout from the newer one; the 0x5A filling belongs to neither.
    block[0] = 0x09;
    block[1] = 0x01;
    std::memcpy(&block[2], "Aug 02 2024", 11);
    ProgramAndRun(block);
    usleep(50000);
    const Bytes info = RawRead(16, 32);
    EXPECT_EQ(0x0109, info[19] | info[20] << 8);
    EXPECT_EQ("Aug 02 2024", std::string(info.begin() + 21, info.end()));
}

TEST_F(BootloaderModelTest, TheFactoryApplicationsNameTheirBoardAndMicrocontroller)
{
    // Nothing has been programmed yet, so this is the flash the board starts out with.
    const Bytes master = BoardBytes(1, kBoard, "flash");
    EXPECT_EQ((Bytes{'O', 'V', 'I', 'D', 3, 0, 0x04, 0x01}),
              Bytes(master.begin() + 0x1000, master.begin() + 0x1008))
        << "an AIN8-AOUT2's, firmware 0x0104";
    EXPECT_EQ("Jan 05 2024", std::string(master.begin() + 0x1008, master.begin() + 0x1013));
    // The slave's application begins at 0x0400, not at 0x1000. Its sixth byte is 1 where the
    // master's is 0, while the board number is the same in both.
    const Bytes slave = BoardBytes(1, kBoard, "slave_flash");
    EXPECT_EQ((Bytes{'O', 'V', 'I', 'D', 3, 1, 0x01, 0x02}),
              Bytes(slave.begin() + 0x0400, slave.begin() + 0x0408))
        << "the slave of an AIN8-AOUT2, firmware 0x0201";
}

TEST_F(BootloaderModelTest, ASlavesBlocksPassThroughItsOwnBuffer)
{
    EnterBootloader();
    Unlock();
    RawCommand(12, 0x0400);
    EXPECT_EQ(kStatusNoSlave, CommandStatus()) << "the master is selected";
    // Command 11 selects whose flash the later commands work on: 1 for the slave, 0 for the
    // master.
    RawCommand(11, 1);
    EXPECT_EQ(kStatusDone, CommandStatus());

    const Bytes block = Pattern(0x80);
    FillTransfer(block);
    // Command 13 passes the transfer buffer on to the slave's buffer, from which command 2 then
    // programs the slave's flash. Both steps need to settle.
    RawCommand(13, 0x0400);
    Settle();
    RawCommand(2, 0x0400);
    Settle();
    EXPECT_EQ(kStatusDone, CommandStatus());
    const Bytes slave = BoardBytes(1, kBoard, "slave_flash");
    EXPECT_EQ(0x4000u, slave.size());
    EXPECT_EQ(block, Bytes(slave.begin() + 0x400, slave.begin() + 0x500));

    // The transfer buffer is cleared first, so that the block read back can only have come from
    // the slave and is not left over from the write.
    FillTransfer(Bytes(256, 0));
    // Reading runs the other way: command 1 fills the slave's buffer from its flash, and command
    // 12 brings that to the transfer buffer.
    RawCommand(1, 0x0400);
    Settle();
    RawCommand(12, 0x0400);
    Settle();
    EXPECT_EQ(block, ReadTransfer());
    RawCommand(2, 0x0300);
    EXPECT_EQ(kStatusProtected, CommandStatus()) << "the slave's first KiB is its own";

    // The slave's invalid application is reported once the board runs its own again.
    RawCommand(4);
    Settle();
    // The master is selected again before command 5, which is to start the board's own
    // application.
    RawCommand(11, 0);
    RawCommand(5);
    usleep(50000);
    RawWrite(17, Bytes(32, 0));
    const Bytes info = RawRead(17, 32);
    EXPECT_EQ(1, info[1]);
    EXPECT_EQ(0, info[19] | info[20] << 8);
    EXPECT_EQ(0.0, BoardValue(1, kBoard, "slave_app_valid"));
}

TEST_F(BootloaderModelTest, ABoardWithoutASlaveRefusesToSelectIt)
{
    // This replaces the board that SetUp() started.
    StartBoard(boardJson("LOGIC16-24V", kBoard));
    EnterBootloader();
    RawCommand(11, 1);
    EXPECT_EQ(kStatusNoSlave, CommandStatus());
    EXPECT_EQ(0x8000u, BoardBytes(1, kBoard, "flash").size()) << "32 KiB on a LOGIC16-24V";
    double value = 0;
    // The value does not exist on this board, so the call reports an error and not a zero.
    EXPECT_EQ(EINVAL, OrvelSimBoardGetValue(1, kBoard, "slave_app_valid", &value));
}

TEST_F(BootloaderModelTest, PowerFailsHalfWayThroughABlockWrite)
{
    EnterBootloader();
    Unlock();
    // The flash is erased first, so that the half which is never written can be recognised by its
    // 0xFF bytes.
    RawCommand(4);
    Settle();
    // With 2, the first block write completes and the power goes during the second.
    ASSERT_EQ(0, OrvelSimBoardSetValue(1, kBoard, "power_loss_at_write", 2));
    const Bytes block = Pattern(1);
    for (uint32_t address : {0x1000u, 0x1100u})
    {
        FillTransfer(block);
        RawCommand(2, address);
        Settle();
    }
    EXPECT_EQ(0.0, BoardValue(1, kBoard, "powered"));
    EXPECT_FALSE(Answers(kActStatus)) << "off";
    EXPECT_FALSE(Answers(16));

    ASSERT_EQ(0, OrvelSimBoardPowerCycle(1, kBoard));
    // The header was erased too, so there is no application to start.
    EXPECT_EQ(1.0, BoardValue(1, kBoard, "bootloader"));
    const Bytes flash = BoardBytes(1, kBoard, "flash");
    EXPECT_EQ(block, Bytes(flash.begin() + 0x1000, flash.begin() + 0x1100));
    // Of the second block's 256 bytes the first 128 arrived; the rest is still erased.
    EXPECT_EQ(Bytes(block.begin(), block.begin() + 128),
              Bytes(flash.begin() + 0x1100, flash.begin() + 0x1180));
    EXPECT_EQ(Bytes(128, 0xFF), Bytes(flash.begin() + 0x1180, flash.begin() + 0x1200));
}

TEST_F(BootloaderModelTest, APowerCycleOfAValidBoardRunsItsApplicationAsBefore)
{
    // This changes the version the board reports without touching its flash, whose image still
    // names 0x0104. Reading the image again at power-up would bring that number back.
    ASSERT_EQ(0, OrvelSimBoardSetValue(1, kBoard, "firmware", 0x0200));
    ASSERT_EQ(0, OrvelSimBoardPowerCycle(1, kBoard));
    EXPECT_EQ(0.0, BoardValue(1, kBoard, "bootloader"));
    const Bytes info = RawRead(16, 32);
    EXPECT_EQ(0x0200, info[19] | info[20] << 8) << "no new flash: the identity stays";
}
} // namespace
