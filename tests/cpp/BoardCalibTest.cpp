// The board base classes: the calibration mixin's checks and lazily loaded table, and the
// 38 (ENOSYS) answers of the analogue and digital interfaces. These are rules of the
// classes themselves, so a board double that counts its hook calls stands in for a driver.
#include "AnalogueInterfaceCalls.hpp"

#include "OrvelBoard.hpp"
#include "OrvelBoardAioGeneric.hpp"
#include "OrvelBoardCalib.hpp"
#include "OrvelBoardDioGeneric.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <utility>

namespace
{
// An analogue board whose calibration hooks count their calls and answer as told. A
// successful table read fills entry n with zero n and span 2n + 0.5, as a driver would.
class CountingBoard : public OrvelBoardAioGeneric
{
  public:
    // maxCalibs 0 keeps the interface's own count (16).
    CountingBoard(uint_t maxCalibs, OrvelAnlCalibs_t* pTable)
    {
        if (maxCalibs != 0)
        {
            SetMaxCalibs(maxCalibs);
        }
        SetCalibrationsPtr(pTable);
    }

    int_t Close() override { return 0; }
    int_t Initialise(uint8_t, uint8_t, uint32_t) override { return 0; }

    int HookCalls() const { return loads + defaultOnes + defaultAlls + sets; }

    int loads = 0;
    int defaultOnes = 0;
    int defaultAlls = 0;
    int sets = 0;
    int_t loadResult = 0;
    int_t defaultResult = 0;
    int_t setResult = 0;
    bool mixinSet = false; // answer setCalibration with the mixin's own hook
    uint8_t lastNumber = 0xFF;
    float_t lastZero = 0;
    float_t lastSpan = 0;

  protected:
    int_t getCalibrations() override
    {
        ++loads;
        if (loadResult == 0)
        {
            for (int n = 0; n < 16; ++n)
            {
                GetCalibrationsPtr()->calibration[n].zero = static_cast<float_t>(n);
                GetCalibrationsPtr()->calibration[n].span = 2.0f * n + 0.5f;
            }
        }
        return loadResult;
    }
    int_t defaultCalibration(uint8_t calibNumber) override
    {
        ++defaultOnes;
        lastNumber = calibNumber;
        return defaultResult;
    }
    int_t defaultCalibrations() override
    {
        ++defaultAlls;
        return defaultResult;
    }
    int_t setCalibration(uint8_t calibNumber, float_t zeroValue, float_t spanValue) override
    {
        if (mixinSet)
        {
            return OrvelBoardAioGeneric::setCalibration(calibNumber, zeroValue, spanValue);
        }
        ++sets;
        lastNumber = calibNumber;
        lastZero = zeroValue;
        lastSpan = spanValue;
        return setResult;
    }
};

TEST(BoardTest, StartsWithoutErrorOrTypeAndKeepsTheTypeItIsGiven)
{
    OrvelAnlCalibs_t table{};
    CountingBoard board(10, &table);
    EXPECT_EQ(0, board.GetConstructResult());
    EXPECT_EQ(OVBC_TYP_NONE, board.GetType());
    board.SetType(OVBC_TYP_AIN8_AOUT2);
    EXPECT_EQ(OVBC_TYP_AIN8_AOUT2, board.GetType());
    EXPECT_EQ(&table, board.GetCalibrationsPtr());
}

// Every operation taking a calibration number refuses a number above 15, one not below
// the board's count and a missing table with 22, before any hook and before the table
// is touched. The table is a lone stack object, so following it for a refused number
// would show under the address sanitizer.
TEST(BoardCalibTest, CalibrationNumbersAreCheckedBeforeAnythingElse)
{
    struct Case
    {
        uint_t maxCalibs; // 0: the interface's 16
        bool withTable;
        uint8_t number;
        int_t result;
    };
    const Case cases[] = {
        {10, true, 9, 0},        {10, true, 10, EINVAL}, {10, true, 16, EINVAL},
        {10, true, 255, EINVAL}, {0, true, 15, 0},       {0, true, 16, EINVAL},
        {40, true, 15, 0},       {40, true, 16, EINVAL}, {40, true, 39, EINVAL},
        {1, true, 0, 0},         {1, true, 1, EINVAL},   {10, false, 0, EINVAL},
        {0, false, 15, EINVAL},
    };
    using Operation = std::function<int_t(CountingBoard&, uint8_t)>;
    const std::pair<const char*, Operation> operations[] = {
        {"GetCalibration",
         [](CountingBoard& b, uint8_t n) {
             float_t zero = -7.0f;
             float_t span = -7.0f;
             int_t result = b.GetCalibration(n, &zero, &span);
             if (result != 0)
             {
                 EXPECT_EQ(-7.0f, zero) << "outputs untouched";
                 EXPECT_EQ(-7.0f, span);
             }
             return result;
         }},
        {"SetCalibration",
         [](CountingBoard& b, uint8_t n) {
             return b.SetCalibration(n, 1, 2);
         }},
        {"DefaultCalibration",
         [](CountingBoard& b, uint8_t n) {
             return b.DefaultCalibration(n);
         }},
    };
    for (const auto& [name, operation] : operations)
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << name << " " << int(c.number) << " of " << c.maxCalibs
                                            << (c.withTable ? "" : ", no table"));
            OrvelAnlCalibs_t table{};
            CountingBoard board(c.maxCalibs, c.withTable ? &table : nullptr);
            EXPECT_EQ(c.result, operation(board, c.number));
            if (c.result != 0)
            {
                EXPECT_EQ(0, board.HookCalls());
            }
        }
    }
}

TEST(BoardCalibTest, TheTableIsReadOnceWhileValidAndAgainAfterADefault)
{
    OrvelAnlCalibs_t table{};
    CountingBoard board(10, &table);
    float_t zero = 0;
    float_t span = 0;
    ASSERT_EQ(0, board.GetCalibration(3, &zero, &span));
    EXPECT_EQ(3.0f, zero);
    EXPECT_EQ(6.5f, span);
    ASSERT_EQ(0, board.GetCalibration(9, &zero, &span));
    EXPECT_EQ(9.0f, zero);
    EXPECT_EQ(18.5f, span);
    EXPECT_EQ(0, board.GetCalibrations());
    EXPECT_EQ(0, board.SetCalibration(2, 1.5f, 2.5f));
    EXPECT_EQ(1, board.loads) << "one read while the table stays valid";

    // A default invalidates the table before its hook, whatever the hook answers.
    board.defaultResult = EREMOTEIO;
    EXPECT_EQ(EREMOTEIO, board.DefaultCalibration(4));
    EXPECT_EQ(4, board.lastNumber);
    ASSERT_EQ(0, board.GetCalibration(0, &zero, &span));
    EXPECT_EQ(2, board.loads);
    board.defaultResult = 0;
    EXPECT_EQ(0, board.DefaultCalibration(5));
    EXPECT_EQ(0, board.GetCalibrations());
    EXPECT_EQ(3, board.loads);
    board.defaultResult = EIO;
    EXPECT_EQ(EIO, board.DefaultCalibrations());
    EXPECT_EQ(0, board.SetCalibration(1, 0, 1));
    EXPECT_EQ(4, board.loads);
    EXPECT_EQ(2, board.defaultOnes);
    EXPECT_EQ(1, board.defaultAlls);

    // A refused default number does not invalidate.
    EXPECT_EQ(EINVAL, board.DefaultCalibration(10));
    ASSERT_EQ(0, board.GetCalibration(0, &zero, &span));
    EXPECT_EQ(4, board.loads);
}

TEST(BoardCalibTest, AFailedReadIsPassedOnAndTriedAgainNextTime)
{
    OrvelAnlCalibs_t table{};
    CountingBoard board(10, &table);
    board.loadResult = ETIME;
    float_t zero = -1.0f;
    float_t span = -1.0f;
    EXPECT_EQ(ETIME, board.GetCalibration(1, &zero, &span));
    EXPECT_EQ(-1.0f, zero) << "nothing written";
    EXPECT_EQ(-1.0f, span);
    EXPECT_EQ(ETIME, board.GetCalibrations());
    EXPECT_EQ(ETIME, board.SetCalibration(1, 4.0f, 5.0f));
    EXPECT_EQ(0, board.sets) << "the board is not written without its table";
    EXPECT_EQ(3, board.loads);

    board.loadResult = 0;
    EXPECT_EQ(0, board.SetCalibration(1, 4.0f, 5.0f));
    EXPECT_EQ(4, board.loads);
    EXPECT_EQ(1, board.sets);
    EXPECT_EQ(1, board.lastNumber);
    EXPECT_EQ(4.0f, board.lastZero);
    EXPECT_EQ(5.0f, board.lastSpan);
    EXPECT_EQ(0, board.GetCalibrations());
    EXPECT_EQ(4, board.loads);
}

TEST(BoardCalibTest, SetCalibrationPassesTheHookResultAndKeepsTheTableValid)
{
    OrvelAnlCalibs_t table{};
    CountingBoard board(10, &table);
    board.setResult = EREMOTEIO;
    EXPECT_EQ(EREMOTEIO, board.SetCalibration(8, 0.25f, 13107.0f));
    EXPECT_EQ(0, board.GetCalibrations());
    EXPECT_EQ(1, board.loads) << "a set, even a failed one, does not invalidate";

    board.mixinSet = true;
    EXPECT_EQ(ENOSYS, board.SetCalibration(8, 0.25f, 13107.0f))
        << "a board without a set-calibration operation";
}

TEST(BoardCalibTest, GetCalibrationsNeedsOnlyATable)
{
    CountingBoard noTable(10, nullptr);
    EXPECT_EQ(EINVAL, noTable.GetCalibrations());
    EXPECT_EQ(0, noTable.loads);

    // Resetting every entry has no number to check: the hook runs even without a table.
    noTable.defaultResult = EIO;
    EXPECT_EQ(EIO, noTable.DefaultCalibrations());
    EXPECT_EQ(1, noTable.defaultAlls);
    EXPECT_EQ(nullptr, noTable.GetCalibrationsPtr());
}

// Every analogue operation a board does not provide answers 38 and writes nothing.
TEST(BoardAioGenericTest, OperationsABoardLacksAnswerEnosysAndTouchNothing)
{
    OrvelAnlCalibs_t table{};
    CountingBoard board(10, &table);
    for (const orveltest::AnalogueCall& operation : orveltest::AnalogueCalls())
    {
        SCOPED_TRACE(operation.name);
        orveltest::AnalogueScratch outputs;
        EXPECT_EQ(ENOSYS, operation.call(board, outputs));
        EXPECT_TRUE(outputs.Untouched());
        EXPECT_EQ(0, board.HookCalls());
    }
}

// A digital board with every operation it must provide; only the two-channel
// Initialise is left to the interface.
class OneChannelDigitalBoard : public OrvelBoardDioGeneric
{
  public:
    int_t Close() override { return 0; }
    int_t GetInputPolarity(uint16_t*) override { return 0; }
    int_t GetInputs(uint16_t*) override { return 0; }
    int_t GetInterruptEnable(uint16_t*) override { return 0; }
    int_t GetInterruptFlags(uint16_t*) override { return 0; }
    int_t GetIntOnChange(uint16_t*, uint16_t*) override { return 0; }
    int_t GetOutputs(uint16_t*) override { return 0; }
    int_t Initialise(uint8_t, uint32_t) override { return 0; }
    int_t SetInputPolarity(uint16_t) override { return 0; }
    int_t SetInterruptEnable(uint16_t) override { return 0; }
    int_t SetIntOnChange(uint16_t, uint16_t) override { return 0; }
    int_t SetOutputs(uint16_t) override { return 0; }
};

TEST(BoardDioGenericTest, TwoChannelInitialiseAnswersEnosys)
{
    OneChannelDigitalBoard board;
    OrvelBoardDioGeneric& dio = board;
    EXPECT_EQ(ENOSYS, dio.Initialise(0, 1, 1000000));
    EXPECT_EQ(0, dio.Initialise(0, 1000000));
    EXPECT_EQ(0, board.GetConstructResult());
    EXPECT_EQ(OVBC_TYP_NONE, board.GetType());
}
} // namespace
