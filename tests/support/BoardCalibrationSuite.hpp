// A board driver's calibration table: loading entries 0 to kCalibEntries - 1 from the
// board (and keeping the previous table and loaded flag when a reload fails part-way),
// setting a user entry, resetting one or every entry to the driver's default on host and
// board, refusing numbers beyond its entries, and, where scaling needs the table, 22
// until it is loaded. A driver joins with
//   INSTANTIATE_TYPED_TEST_SUITE_P(Name, BoardCalibrationTest, NameDriver);
#pragma once

#include "BoardDriverTest.hpp"
#include "CalibrationChecks.hpp"

#include "OrvelAnalogueIo.h"
#include "OrvelBoardCommon.h"

#include <cerrno>
#include <limits>
#include <utility>

namespace orveltest
{
// Works on two copies of the table: the simulated board's store, reached by field name through
// SetValue and Value, and the host record in mCtrl, reached through Entry. Tests seed one side,
// call the driver, then compare both sides and the transfer log. Driver supplies the calls as
// static functions, and constants such as kLoadSetsLoadedFlag where drivers differ.
template <typename Driver> class BoardCalibrationTest : public BoardDriverTest<Driver>
{
  protected:
    // Has to lie between 5 and 16: the store and the host table are walked up to number 15, and
    // the partial reset in DefaultAllResetsEveryEntryInOrder needs an entry 4 to fail on.
    static constexpr uint8_t kEntries = Driver::kCalibEntries;

    // Distinct values for every entry of the board's store, odd entries user-calibrated.
    static float BoardZero(int number) { return static_cast<float>(number) - 7.5f; }
    // Eighths and halves are exact in binary, so values can be compared bit for bit after the
    // round trip. Entry 3, for example, has zero -4.5 and span 0.5; the + 1 keeps entry 0 from
    // having a span of 0.
    static float BoardSpan(int number) { return 0.125f * static_cast<float>(number + 1); }

    // zeroOffset moves the zeros only, which tells a second filling from the first: with 100,
    // entry 3 changes from -4.5 to 95.5 while its span stays 0.5.
    void FillBoardStore(float zeroOffset = 0.0f)
    {
        // Fills all 16 entries even for a smaller board, so a load that took too many would bring
        // in values other than the zeros expected there.
        for (int number = 0; number < 16; ++number)
        {
            SetBoardEntry(static_cast<int>(this->kChannel), this->kBoard, number,
                          BoardZero(number) + zeroOffset, BoardSpan(number), number % 2 == 1);
        }
    }

    static void SetBoardMask(uint32_t mask)
    {
        BoardDriverTest<Driver>::SetValue("calibration.mask", mask);
    }

    static uint32_t BoardMask()
    {
        return static_cast<uint32_t>(BoardDriverTest<Driver>::Value("calibration.mask"));
    }

    // The record's loaded flag, 0 for a driver whose record has none.
    bool_t LoadedFlag()
    {
        // A null pointer stands for a record without the flag and reads as 0, so such a driver
        // must also have kLoadSetsLoadedFlag and kDefaultSetsLoadedFlag false.
        const bool_t* pFlag = Driver::LoadedFlag(this->mCtrl);
        return pFlag != nullptr ? *pFlag : 0;
    }

    // Picks reads and writes alike and keeps the order of the log, so a test can take the n-th hit
    // as the n-th entry handled.
    std::vector<Logged> OnAction(int reg) const
    {
        std::vector<Logged> found;
        for (const Logged& t : this->Transfers(this->kI2c))
        {
            if (t.reg == reg)
            {
                found.push_back(t);
            }
        }
        return found;
    }

    // Gives a reference into the live record, so tests also seed the host table through it. The
    // number is not checked.
    OrvelAnlCalib_t& Entry(int number) { return this->mCtrl.calibrations.calibration[number]; }

    static OrvelAnlCalib_t DefaultEntry(uint8_t number)
    {
        // Starts from values unlike a default, so a field that GetDefaultCalibration left alone
        // would show: a setFlg still at 1 fails the check for 0 in the default test.
        OrvelAnlCalib_t entry{1, 9.0f, 9.0f};
        Driver::GetDefaultCalibration(number, &entry);
        return entry;
    }
};

TYPED_TEST_SUITE_P(BoardCalibrationTest);

TYPED_TEST_P(BoardCalibrationTest, LoadReadsTheBoardsEntriesInOrder)
{
    this->FillBoardStore();
    // Without this, the zeros expected beyond the board's entries could be left over from
    // construction instead of coming from the load.
    Scribble(this->mCtrl.calibrations);
    OrvelSimLogClear();
    ASSERT_EQ(0, TypeParam::GetCalibrations(&this->mCtrl));
    EXPECT_EQ(TypeParam::kLoadSetsLoadedFlag ? 1u : 0u, this->LoadedFlag());

    // Each entry is selected, then read; entries beyond the board's are not read.
    std::vector<Logged> transfers = this->Transfers(this->kI2c);
    // Stops the test on a wrong count, because the loop indexes up to 2 * kEntries - 1. Entry 3
    // has its select at index 6 and its read at index 7.
    ASSERT_EQ(2u * this->kEntries, transfers.size());
    for (uint8_t number = 0; number < this->kEntries; ++number)
    {
        SCOPED_TRACE(testing::Message() << "entry " << int(number));
        const Logged& select = transfers[2 * number];
        const Logged& values = transfers[2 * number + 1];
        EXPECT_FALSE(select.read);
        EXPECT_EQ(OVBC_ACT_CONFIG_CALIB_NUMBER, select.reg);
        EXPECT_EQ(Bytes{number}, select.out);
        EXPECT_TRUE(values.read);
        EXPECT_EQ(OVBC_ACT_CONFIG_CALIB_VALUES, values.reg);
        EXPECT_EQ(number, values.in.at(0));
        ExpectEntry(this->Entry(number), number % 2, BitsOf(this->BoardZero(number)),
                    BitsOf(this->BoardSpan(number)));
    }
    for (int number = this->kEntries; number < 16; ++number)
    {
        SCOPED_TRACE(testing::Message() << "entry " << number);
        ExpectEntry(this->Entry(number), 0, 0, 0);
    }
}

TYPED_TEST_P(BoardCalibrationTest, AFailedReloadKeepsThePreviousTableAndLoadedFlag)
{
    // Inputs must not read in the wrong units behind a loaded flag: a load cut short
    // changes nothing, whether the record held a table before or not.
    struct Case
    {
        const char* what;
        int reg;
        int kind;
        long value;
        int entry;        // the entry whose transfer fails
        size_t transfers; // made until then
        int expected;
    };
    const int middle = this->kEntries / 2;
    const int last = this->kEntries - 1;
    // The count includes the failing transfer. With 8 entries, the middle read fails at entry 4
    // after four full pairs and its own select, 2 * 4 + 2 = 10; the last select fails after seven
    // pairs, 2 * 7 + 1 = 15.
    const Case cases[] = {
        {"values read not acknowledged", OVBC_ACT_CONFIG_CALIB_VALUES, ORVELSIM_FAULT_NACK, 0,
         middle, 2u * middle + 2, EREMOTEIO},
        {"values read short", OVBC_ACT_CONFIG_CALIB_VALUES, ORVELSIM_FAULT_COUNT, 12, 0, 2, EIO},
        {"last select fails", OVBC_ACT_CONFIG_CALIB_NUMBER, ORVELSIM_FAULT_ERRNO, ETIMEDOUT, last,
         2u * last + 1, ETIMEDOUT},
    };
    for (bool loadedBefore : {false, true})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message()
                         << c.what << (loadedBefore ? ", loaded before" : ", fresh record"));
            // Rebuilds the record for each case, so a table or flag loaded by the case before
            // cannot pass for this one's starting state.
            ASSERT_EQ(0, TypeParam::Construct(&this->mCtrl, this->kChannel, this->kBoard));
            this->FillBoardStore();
            if (loadedBefore)
            {
                ASSERT_EQ(0, TypeParam::GetCalibrations(&this->mCtrl));
                // Entries read before the failure now differ from the loaded ones. A driver that
                // copied them straight into the record, instead of waiting for the whole table,
                // would be caught by the comparison below.
                this->FillBoardStore(100.0f); // what a complete reload would now take
            }
            const OrvelAnlCalibs_t before = this->mCtrl.calibrations;
            const bool_t loadedFlagBefore = this->LoadedFlag();
            OrvelSimLogClear();
            // Each entry makes one transfer per action, so the entry number is also the number of
            // matching transfers let through before the fault.
            this->FailTransfers(c.kind, c.value, c.reg, 1, c.entry);
            EXPECT_EQ(c.expected, TypeParam::GetCalibrations(&this->mCtrl));
            EXPECT_EQ(c.transfers, this->Transfers(this->kI2c).size())
                << "nothing after the failure";
            ExpectSameTable(before, this->mCtrl.calibrations);
            EXPECT_EQ(loadedFlagBefore, this->LoadedFlag());
            // The next case may load a table first, and a leftover fault would spoil that load.
            OrvelSimFaultClear();
        }
    }
}

TYPED_TEST_P(BoardCalibrationTest, SetStoresAUserEntryOnHostAndBoard)
{
    const uint8_t number = this->kEntries - 1;
    const uint32_t bit = 1u << number;
    // Entry 0 is marked beforehand to show that a set adds its bit and keeps the others: with 8
    // entries, number is 7 and the mask goes from 0x0001 to 0x0081.
    this->SetBoardMask(0x0001);
    ASSERT_EQ(0, TypeParam::SetCalibration(&this->mCtrl, number, 10.0f, 0.5f));
    ExpectEntry(this->Entry(number), 1, BitsOf(10.0f), BitsOf(0.5f));
    EXPECT_EQ(0u, this->LoadedFlag()) << "a single entry loads no table";
    EXPECT_EQ(0x0001u | bit, this->BoardMask()) << "only the entry's own bit is set";
    EXPECT_EQ(10.0, this->Value(BoardEntryField(number, "zero")));
    EXPECT_EQ(0.5, this->Value(BoardEntryField(number, "span")));
    std::vector<Logged> transfers = this->Transfers(this->kI2c);
    ASSERT_EQ(2u, transfers.size());
    // The mask bit is set before the values are sent, so the record written next already carries
    // the new mask.
    EXPECT_EQ(OVBC_ACT_CONFIG_CALIB_SETBITS, transfers[0].reg);
    EXPECT_EQ(OVBC_ACT_CONFIG_CALIB_VALUES, transfers[1].reg);
    EXPECT_EQ(CalibrationRecord(number, 0x0001u | bit, BitsOf(10.0f), BitsOf(0.5f)),
              transfers[1].out);

    // The board does not take the write: the host entry keeps the new values anyway.
    const double boardZero = this->Value(BoardEntryField(0, "zero"));
    OrvelSimLogClear();
    this->FailTransfers(ORVELSIM_FAULT_NACK, 0, OVBC_ACT_CONFIG_CALIB_VALUES);
    EXPECT_EQ(EREMOTEIO, TypeParam::SetCalibration(&this->mCtrl, 0, -3.0f, 0.25f));
    ExpectEntry(this->Entry(0), 1, BitsOf(-3.0f), BitsOf(0.25f));
    EXPECT_EQ(boardZero, this->Value(BoardEntryField(0, "zero")));
    // Bit 0 was set from the start, so the mask reads the same whether or not the set-bits step
    // went through before the failed write.
    EXPECT_EQ(0x0001u | bit, this->BoardMask());
}

TYPED_TEST_P(BoardCalibrationTest, DefaultRestoresTheDriversEntryOnHostAndBoard)
{
    const uint8_t number = this->kEntries - 2;
    const OrvelAnlCalib_t fallback = this->DefaultEntry(number);
    this->SetBoardMask(0xFFFF);
    this->SetValue(BoardEntryField(number, "zero"), 7.0);
    // Both sides start away from the default, so a match afterwards must come from the call.
    this->Entry(number) = OrvelAnlCalib_t{1, 7.0f, 12000.0f};

    ASSERT_EQ(0, TypeParam::DefaultCalibration(&this->mCtrl, number));
    ExpectSameEntry(fallback, this->Entry(number));
    EXPECT_EQ(0u, this->Entry(number).setFlg);
    EXPECT_EQ(TypeParam::kDefaultSetsLoadedFlag ? 1u : 0u, this->LoadedFlag());
    // With 8 entries, number is 6 and the mask becomes 0xFFBF.
    EXPECT_EQ(0xFFFFu & ~(1u << number), this->BoardMask()) << "only the entry's own bit clears";
    EXPECT_EQ(fallback.zero, this->Value(BoardEntryField(number, "zero")));
    EXPECT_EQ(fallback.span, this->Value(BoardEntryField(number, "span")));

    // A failed board write still leaves the host entry at its default.
    ASSERT_EQ(0, TypeParam::Construct(&this->mCtrl, this->kChannel, this->kBoard));
    this->Entry(0) = OrvelAnlCalib_t{1, 1.0f, 1.0f};
    this->FailTransfers(ORVELSIM_FAULT_NACK, 0, OVBC_ACT_CONFIG_CALIB_VALUES);
    EXPECT_EQ(EREMOTEIO, TypeParam::DefaultCalibration(&this->mCtrl, 0));
    ExpectSameEntry(this->DefaultEntry(0), this->Entry(0));
    EXPECT_EQ(TypeParam::kDefaultSetsLoadedFlag ? 1u : 0u, this->LoadedFlag());
    // Only the earlier entry's bit is clear; bit 0 is still set, as the failed write changed
    // nothing on the board.
    EXPECT_EQ(0xFFFFu & ~(1u << number), this->BoardMask());
}

TYPED_TEST_P(BoardCalibrationTest, DefaultAllResetsEveryEntryInOrder)
{
    this->SetBoardMask(0xFFFF);
    for (int number = 0; number < 16; ++number)
    {
        this->SetValue(BoardEntryField(number, "zero"), 3.0);
        this->Entry(number) = OrvelAnlCalib_t{1, 3.0f, 3.0f};
    }
    // One bit per entry the board has: 0x00FF for 8 entries, 0xFFFF for 16. The shift by 16 fits
    // because the operand is 32 bits wide.
    const uint32_t entriesMask = (1u << this->kEntries) - 1u;
    ASSERT_EQ(0, TypeParam::DefaultCalibrations(&this->mCtrl));
    EXPECT_EQ(TypeParam::kDefaultSetsLoadedFlag ? 1u : 0u, this->LoadedFlag());
    EXPECT_EQ(0xFFFFu & ~entriesMask, this->BoardMask());
    std::vector<Logged> writes = this->OnAction(OVBC_ACT_CONFIG_CALIB_VALUES);
    ASSERT_EQ(size_t{this->kEntries}, writes.size());
    for (uint8_t number = 0; number < this->kEntries; ++number)
    {
        SCOPED_TRACE(testing::Message() << "entry " << int(number));
        EXPECT_EQ(number, writes[number].out.at(0));
        ExpectSameEntry(this->DefaultEntry(number), this->Entry(number));
        EXPECT_EQ(this->DefaultEntry(number).zero, this->Value(BoardEntryField(number, "zero")));
    }
    // The host record and the store have room for these entries too, and a reset that ran past the
    // board's own would overwrite the 3.0 in both.
    for (int number = this->kEntries; number < 16; ++number)
    {
        SCOPED_TRACE(testing::Message() << "entry " << number << ", not the board's");
        ExpectEntry(this->Entry(number), 1, BitsOf(3.0f), BitsOf(3.0f));
        EXPECT_EQ(3.0, this->Value(BoardEntryField(number, "zero")));
    }

    // The write of entry 4 fails: the entries after it are left as they were.
    this->SetBoardMask(entriesMask);
    // The first reset put the default here, so a value that must survive the second one is planted
    // again.
    this->SetValue(BoardEntryField(this->kEntries - 1, "zero"), 3.0);
    OrvelSimLogClear();
    this->FailTransfers(ORVELSIM_FAULT_NACK, 0, OVBC_ACT_CONFIG_CALIB_VALUES, 1, 4);
    EXPECT_EQ(EREMOTEIO, TypeParam::DefaultCalibrations(&this->mCtrl));
    EXPECT_EQ(5u, this->OnAction(OVBC_ACT_CONFIG_CALIB_VALUES).size());
    // Entries 0 to 3 were reset before the fault and lost their bits; entry 4 and those after it
    // keep theirs. With 8 entries, 0xFF becomes 0xF0.
    EXPECT_EQ(entriesMask & ~0x0Fu, this->BoardMask());
    EXPECT_EQ(3.0, this->Value(BoardEntryField(this->kEntries - 1, "zero")));
}

TYPED_TEST_P(BoardCalibrationTest, NumbersBeyondTheBoardsEntriesAreRefusedWithoutTraffic)
{
    // Takes the first number past the end, the last one the host table has room for, and the
    // largest a uint8_t holds.
    for (int number : {int{this->kEntries}, 15, 255})
    {
        if (number < this->kEntries)
        {
            continue; // a board with all 16 entries has no number 15 to refuse
        }
        SCOPED_TRACE(number);
        typename TypeParam::Ctrl before;
        // Copies the record byte for byte, so the comparison covers the whole of it and not just
        // the calibration table.
        this->CopyBytes(before, this->mCtrl);
        const uint8_t n = static_cast<uint8_t>(number);
        EXPECT_EQ(EINVAL, TypeParam::SetCalibration(&this->mCtrl, n, 1.0f, 1.0f));
        EXPECT_EQ(EINVAL, TypeParam::DefaultCalibration(&this->mCtrl, n));
        EXPECT_TRUE(this->Same(before, this->mCtrl)) << "the record was written";
    }
    EXPECT_EQ(0u, OrvelSimLogCount());
}

// A NaN or infinite zero or span would make every later reading of its input NaN or
// infinite: refused before anything is sent, the host entry as it was.
TYPED_TEST_P(BoardCalibrationTest, ConstantsThatAreNotNumbersAreRefusedWithoutTraffic)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each pair has one bad constant beside a good one, so zero and span must each be checked, and
    // infinity is tried with both signs.
    const std::pair<float, float> refused[] = {{nan, 1.0f}, {0.0f, nan}, {inf, 1.0f}, {0.0f, -inf}};
    for (const auto& [zero, span] : refused)
    {
        SCOPED_TRACE(testing::Message() << zero << ", " << span);
        typename TypeParam::Ctrl before;
        this->CopyBytes(before, this->mCtrl);
        EXPECT_EQ(EINVAL, TypeParam::SetCalibration(&this->mCtrl, 0, zero, span));
        EXPECT_TRUE(this->Same(before, this->mCtrl)) << "the record was written";
    }
    EXPECT_EQ(0u, OrvelSimLogCount());
}

TYPED_TEST_P(BoardCalibrationTest, ScalingWaitsForTheTable)
{
    // The branch not taken is never instantiated, so a driver that scales without a loaded table
    // need not offer Scale at all.
    if constexpr (!TypeParam::kScalingNeedsLoad)
    {
        GTEST_SKIP() << "this board scales with whatever its table holds";
    }
    else
    {
        // A flag of 2 is not zero but is refused as well, so a plain test for non-zero in the
        // driver would fail here.
        for (bool_t flag : {0u, 2u})
        {
            SCOPED_TRACE(testing::Message() << "loaded flag " << flag);
            *TypeParam::LoadedFlag(this->mCtrl) = flag;
            typename TypeParam::Ctrl before;
            this->CopyBytes(before, this->mCtrl);
            EXPECT_EQ(EINVAL, TypeParam::Scale(&this->mCtrl)) << "only 1 counts as loaded";
            EXPECT_TRUE(this->Same(before, this->mCtrl)) << "the record was written";
        }
        EXPECT_EQ(0u, OrvelSimLogCount());
        // The flag still holds 2 at this point, so the load itself has to make it 1 before Scale
        // succeeds.
        ASSERT_EQ(0, TypeParam::GetCalibrations(&this->mCtrl));
        EXPECT_EQ(0, TypeParam::Scale(&this->mCtrl));
    }
}

// GoogleTest checks this list against the tests defined above, so a new TYPED_TEST_P must be added
// here as well.
REGISTER_TYPED_TEST_SUITE_P(BoardCalibrationTest, LoadReadsTheBoardsEntriesInOrder,
                            AFailedReloadKeepsThePreviousTableAndLoadedFlag,
                            SetStoresAUserEntryOnHostAndBoard,
                            DefaultRestoresTheDriversEntryOnHostAndBoard,
                            DefaultAllResetsEveryEntryInOrder,
                            ConstantsThatAreNotNumbersAreRefusedWithoutTraffic,
                            NumbersBeyondTheBoardsEntriesAreRefusedWithoutTraffic,
                            ScalingWaitsForTheTable);
} // namespace orveltest
