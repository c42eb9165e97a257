// The behaviours that every board class of the object layer shares, written once as typed
// suites over the simulated Pi. A board class's test file describes the class in a small
// struct and joins each suite that applies to it with one line:
//
//   INSTANTIATE_TYPED_TEST_SUITE_P(Ain8Aout2, BoardClassTest, Ain8Aout2Class);
//   INSTANTIATE_TYPED_TEST_SUITE_P(Ain8Aout2, CalibratedBoardClassTest, Ain8Aout2Class);
//   INSTANTIATE_TYPED_TEST_SUITE_P(Ain8Aout2, AnalogueBoardClassTest, Ain8Aout2Class);
//
// The struct (see Ain8Aout2Class in BoardAin8Aout2Test.cpp) gives:
//   Board                     the class
//   kType                     its board type as a scenario names it
//   Description(address, extra)  its board on I2C adapter 1, wired to its chips, as JSON
//   kSpiChannels              the {bus, chip select} of each SPI channel it opens
//   Make(address)             a new object on adapter 1
//   Initialise(board)         opens its channels (0 for a board without any)
//   NeedingTheBoard()         named calls that an unconstructed driver record answers with 5
//   Readings()                (optional) named reads of the readings it holds or fetches,
//                             which an object whose construction failed answers with its
//                             construct result
//   kKindredType              (optional) the other model of its family, whose boards its
//                             driver takes as well
// and, for the calibrated and analogue suites:
//   kCalibrations             its calibration entries
//   kTableEntries             (optional) the entries one read of the table fetches, where
//                             the driver reads more than the class has (else kCalibrations)
//   kReadsTableWhenBuilt      false for a class that reads its table at its first use
//                             instead of in its constructor (true when left out)
//   kInputs, kOutputs         its analogue inputs and outputs (0 for none)
//   InitialiseOn(board, ch)   Initialise with channel ch for every converter
//   kLacks                    names (AnalogueCalls) of the operations it leaves at 38
//
// Leaks of what an object allocates show in the sanitizer build, whose leak checker runs
// at the end of every test program.
#pragma once

#include "AnalogueInterfaceCalls.hpp"
#include "SimTest.hpp"

#include "OrvelBoardAioGeneric.hpp"
#include "OrvelSpi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace orveltest
{
// A named call of a board object.
template <typename Board> using BoardCall = std::pair<const char*, std::function<int_t(Board&)>>;

// Every board type a scenario can hold.
inline const std::vector<std::string>& BoardTypes()
{
    static const std::vector<std::string> types = {
        "SLAVE",     "PROTO",    "AIN8-AOUT2",   "CAN-UART-ISO", "LOGIC16-24V",
        "ETH-POWER", "LOOP-IN8", "LOOP-IN16",    "LOOP-OUT8",    "LOOP-OUT16",
        "PROBE4",    "PROBE8",   "TWIN-CAN-ISO", "CAN-STATION"};
    return types;
}

// Descriptors the process holds.
inline size_t OpenDescriptors()
{
    size_t count = 0;
    if (DIR* directory = opendir("/proc/self/fd"))
    {
        while (readdir(directory) != nullptr)
        {
            ++count;
        }
        closedir(directory);
    }
    return count;
}

// Whether the class's driver takes a board of the type: its own, or the kindred model's.
template <typename Class, typename = void> struct TakesType
{
    static bool of(const std::string& type) { return type == Class::kType; }
};
template <typename Class> struct TakesType<Class, std::void_t<decltype(Class::kKindredType)>>
{
    static bool of(const std::string& type)
    {
        return type == Class::kType || type == Class::kKindredType;
    }
};

// The class's Readings(), none when it has none.
template <typename Class, typename = void> struct ReadingsOf
{
    static std::vector<BoardCall<typename Class::Board>> get() { return {}; }
};
template <typename Class> struct ReadingsOf<Class, std::void_t<decltype(Class::Readings())>>
{
    static std::vector<BoardCall<typename Class::Board>> get() { return Class::Readings(); }
};

template <typename Class> class BoardClassFixture : public SimTest
{
  protected:
    static constexpr int kAddress = 0x20;
    static constexpr int kFreeAddress = 0x31; // no board answers there

    using Board = typename Class::Board;

    // The board of the class, with `extra` members in its description.
    static std::string Scenario(const std::string& extra = "")
    {
        return pi4Scenario(Class::Description(kAddress, extra));
    }

    // A board of another type at the class's address, and the SPI nodes the class opens.
    static std::string ScenarioOf(const std::string& type)
    {
        std::string nodes;
        for (const auto& [bus, chipSelect] : Class::kSpiChannels)
        {
            nodes += std::string(nodes.empty() ? "" : ", ") + R"({"bus": )" + std::to_string(bus) +
                     R"(, "cs": )" + std::to_string(chipSelect) + "}";
        }
        return pi4Scenario(boardJson(type, kAddress), R"("spi": {"nodes": [)" + nodes + "]}");
    }

    // The first board type that is not the class's.
    static std::string AnotherType()
    {
        const auto& types = BoardTypes();
        return *std::find_if(types.begin(), types.end(),
                             [](const std::string& type) { return type != Class::kType; });
    }

    static std::string SpiNode(std::pair<int, int> channel)
    {
        return "/dev/spidev" + std::to_string(channel.first) + "." + std::to_string(channel.second);
    }

    // The transfers of one board action, reads or writes.
    static std::vector<Logged> ActionTransfers(int action, bool read)
    {
        std::vector<Logged> selected;
        for (const Logged& entry : Transfers("/dev/i2c-1"))
        {
            if (entry.reg == action && entry.read == read)
            {
                selected.push_back(entry);
            }
        }
        return selected;
    }

    // Reads of calibration values: one per entry for every read of the table.
    static size_t TableReads() { return ActionTransfers(24, true).size(); }

    static double Value(const std::string& name) { return BoardValue(1, kAddress, name.c_str()); }

    static std::string Entry(int number, const char* field)
    {
        return "calibration." + std::to_string(number) + "." + field;
    }

    // Every device node the log shows opened was closed again, every mapping unmapped,
    // and the process holds as many descriptors as it did before. (Files such as
    // /proc/cpuinfo are read through a stream, whose closing the log does not show.)
    static void ExpectBalanced(size_t descriptorsBefore)
    {
        std::set<std::string> nodes;
        int mappings = 0;
        for (const Logged& entry : Log())
        {
            if (entry.op == ORVELSIM_OP_OPEN && entry.device.rfind("/dev/", 0) == 0)
            {
                nodes.insert(entry.device);
            }
            else if (entry.op == ORVELSIM_OP_MMAP && entry.result == 0)
            {
                ++mappings;
            }
            else if (entry.op == ORVELSIM_OP_MUNMAP)
            {
                --mappings;
            }
        }
        for (const std::string& node : nodes)
        {
            ExpectAllClosed(node);
        }
        EXPECT_EQ(0, mappings) << "mappings left";
        EXPECT_EQ(descriptorsBefore, OpenDescriptors());
    }
};

// ---- every board class ------------------------------------------------------------------

template <typename Class> class BoardClassTest : public BoardClassFixture<Class>
{
};
TYPED_TEST_SUITE_P(BoardClassTest);

// A board of a type outside the class's family at the address is refused with 19
// from its information record, before anything is written to it or its calibrations are
// read: the object exists, and every operation that needs the board then fails in the
// driver.
TYPED_TEST_P(BoardClassTest, ABoardOfAnotherTypeIsRefusedWith19)
{
    for (const std::string& type : BoardTypes())
    {
        if (TakesType<TypeParam>::of(type))
        {
            continue;
        }
        SCOPED_TRACE(type);
        this->Start(this->ScenarioOf(type));
        auto board = TypeParam::Make(this->kAddress);
        EXPECT_EQ(ENODEV, board->GetConstructResult());
        std::vector<Logged> i2c = this->Transfers("/dev/i2c-1");
        ASSERT_FALSE(i2c.empty());
        EXPECT_EQ(16, i2c[0].reg) << "the information record first";
        for (const Logged& entry : i2c)
        {
            EXPECT_TRUE(entry.read) << "nothing written to the board, action " << entry.reg;
        }
        EXPECT_EQ(0u, this->TableReads()) << "no calibration read";
        for (const auto& [name, call] : TypeParam::NeedingTheBoard())
        {
            EXPECT_EQ(EIO, call(*board)) << name;
        }
        for (const auto& [name, call] : ReadingsOf<TypeParam>::get())
        {
            EXPECT_EQ(ENODEV, call(*board)) << name << ": no readings of another board";
        }
    }
}

TYPED_TEST_P(BoardClassTest, NoBoardAtTheAddressGivesTheBusError)
{
    this->Start(this->Scenario());
    auto board = TypeParam::Make(this->kFreeAddress);
    EXPECT_EQ(EREMOTEIO, board->GetConstructResult());
    EXPECT_EQ(0u, this->TableReads());
    for (const auto& [name, call] : TypeParam::NeedingTheBoard())
    {
        EXPECT_EQ(EIO, call(*board)) << name;
    }
    for (const auto& [name, call] : ReadingsOf<TypeParam>::get())
    {
        EXPECT_EQ(EREMOTEIO, call(*board)) << name << ": no readings without a board";
    }
}

// An object gives back every descriptor and mapping it took when it is destroyed: after
// normal use, after a refused construction and after an Initialise whose last channel
// could not be opened (the channels before it stay open until then).
TYPED_TEST_P(BoardClassTest, DestructionLeavesNoDescriptorOrMappingBehind)
{
    const bool withChannels = !std::empty(TypeParam::kSpiChannels);
    const std::pair<const char*, std::string> paths[] = {
        {"used", this->Scenario()},
        {"another board type", this->ScenarioOf(this->AnotherType())},
        {"last channel refused", this->Scenario()},
    };
    for (const auto& [path, scenario] : paths)
    {
        SCOPED_TRACE(path);
        this->Start(scenario);
        const bool refuseLast = withChannels && std::string(path) == "last channel refused";
        if (refuseLast)
        {
            const auto& last = *(std::end(TypeParam::kSpiChannels) - 1);
            this->Fault(this->SpiNode(last).c_str(), ORVELSIM_OP_OPEN, ORVELSIM_FAULT_ERRNO, EBUSY);
        }
        const size_t descriptors = OpenDescriptors();
        {
            auto board = TypeParam::Make(this->kAddress);
            const int_t result = TypeParam::Initialise(*board);
            if (std::string(path) != "another board type")
            {
                EXPECT_EQ(refuseLast ? EBUSY : 0, result);
            }
        }
        this->ExpectBalanced(descriptors);
    }
}

REGISTER_TYPED_TEST_SUITE_P(BoardClassTest, ABoardOfAnotherTypeIsRefusedWith19,
                            NoBoardAtTheAddressGivesTheBusError,
                            DestructionLeavesNoDescriptorOrMappingBehind);

// ---- board classes with a calibration table ---------------------------------------------

// The entries one read of a class's table fetches from the board.
template <typename Class, typename = void> struct TableEntries
{
    static constexpr size_t value = Class::kCalibrations;
};
template <typename Class> struct TableEntries<Class, std::void_t<decltype(Class::kTableEntries)>>
{
    static constexpr size_t value = Class::kTableEntries;
};

// Whether a class reads its calibration table while it is built: its kReadsTableWhenBuilt,
// true when it has none.
template <typename Class, typename = void> struct ReadsTableWhenBuilt : std::true_type
{
};
template <typename Class>
struct ReadsTableWhenBuilt<Class, std::void_t<decltype(Class::kReadsTableWhenBuilt)>>
    : std::bool_constant<Class::kReadsTableWhenBuilt>
{
};

template <typename Class> class CalibratedBoardClassTest : public BoardClassFixture<Class>
{
  protected:
    // Entry 2 carries a user calibration on the board.
    void SetUp() override
    {
        this->Start(
            this->Scenario(R"("calibrations": [{"number": 2, "zero": 16.0, "span": 0.0002}])"));
    }

    // Success when entry `number` of the object equals the board's own entry.
    testing::AssertionResult HoldsTheBoardsEntry(typename Class::Board& board, uint8_t number)
    {
        float_t zero = -1.0f;
        float_t span = -1.0f;
        if (int_t result = board.GetCalibration(number, &zero, &span); result != 0)
        {
            return testing::AssertionFailure() << "GetCalibration gave " << result;
        }
        const double boardZero = this->Value(this->Entry(number, "zero"));
        const double boardSpan = this->Value(this->Entry(number, "span"));
        if (zero != static_cast<float_t>(boardZero) || span != static_cast<float_t>(boardSpan))
        {
            return testing::AssertionFailure()
                   << "entry " << int(number) << " is " << zero << ", " << span
                   << "; the board holds " << boardZero << ", " << boardSpan;
        }
        return testing::AssertionSuccess();
    }
};
TYPED_TEST_SUITE_P(CalibratedBoardClassTest);

// The table is read at most once while it stays valid; a user calibration goes to the
// board and the host table together; a default makes the next use read the whole table.
TYPED_TEST_P(CalibratedBoardClassTest, TheTableIsReadAgainOnlyAfterADefault)
{
    constexpr size_t kEntries = TableEntries<TypeParam>::value;
    auto board = TypeParam::Make(this->kAddress);
    ASSERT_EQ(0, board->GetConstructResult());
    ASSERT_EQ(0, board->GetCalibrations());
    OrvelSimLogClear();
    float_t zero = 0;
    float_t span = 0;
    ASSERT_EQ(0, board->GetCalibration(2, &zero, &span));
    EXPECT_EQ(16.0f, zero);
    EXPECT_EQ(0.0002f, span);
    EXPECT_TRUE(this->HoldsTheBoardsEntry(*board, 2));
    EXPECT_EQ(0u, this->TableReads());

    ASSERT_EQ(0, board->SetCalibration(3, 0.5f, 0.0003f));
    EXPECT_FLOAT_EQ(0.5f, static_cast<float>(this->Value(this->Entry(3, "zero"))));
    EXPECT_FLOAT_EQ(0.0003f, static_cast<float>(this->Value(this->Entry(3, "span"))));
    ASSERT_EQ(0, board->GetCalibration(3, &zero, &span));
    EXPECT_EQ(0.5f, zero);
    EXPECT_EQ(0.0003f, span);
    EXPECT_EQ(0u, this->TableReads()) << "a set keeps the table valid";

    ASSERT_EQ(0, board->DefaultCalibration(2));
    EXPECT_EQ(0, this->Value(this->Entry(2, "set")));
    EXPECT_TRUE(this->HoldsTheBoardsEntry(*board, 2));
    EXPECT_EQ(kEntries, this->TableReads()) << "the whole table once more";
    ASSERT_EQ(0, board->GetCalibration(3, &zero, &span));
    EXPECT_EQ(0.5f, zero) << "what the board holds";
    EXPECT_EQ(kEntries, this->TableReads());

    ASSERT_EQ(0, board->DefaultCalibrations());
    EXPECT_EQ(0, this->Value(this->Entry(3, "set")));
    ASSERT_EQ(0, board->GetCalibrations());
    EXPECT_TRUE(this->HoldsTheBoardsEntry(*board, 3));
    EXPECT_EQ(2 * kEntries, this->TableReads());
}

// A table read that fails (while the object is built, or at its first use) leaves the
// table unread: the next use reads it again. Failing in the constructor, it is the
// construct result.
TYPED_TEST_P(CalibratedBoardClassTest, AFailedTableReadIsTriedAgainNextTime)
{
    this->Fault("/dev/i2c-1", ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_ERRNO, ETIMEDOUT, 1,
                this->kAddress, 24);
    auto board = TypeParam::Make(this->kAddress);
    float_t zero = 0;
    float_t span = 0;
    if constexpr (ReadsTableWhenBuilt<TypeParam>::value)
    {
        EXPECT_EQ(ETIMEDOUT, board->GetConstructResult());
    }
    else
    {
        EXPECT_EQ(0, board->GetConstructResult());
        EXPECT_EQ(0u, this->TableReads());
        EXPECT_EQ(ETIMEDOUT, board->GetCalibration(2, &zero, &span));
    }
    EXPECT_EQ(1u, this->TableReads());
    EXPECT_EQ(0, board->GetCalibration(2, &zero, &span));
    EXPECT_EQ(16.0f, zero);
    EXPECT_EQ(1u + TableEntries<TypeParam>::value, this->TableReads());
}

TYPED_TEST_P(CalibratedBoardClassTest, SetCalibrationWithoutATableWritesNothing)
{
    this->Fault("/dev/i2c-1", ORVELSIM_OP_TRANSFER, ORVELSIM_FAULT_ERRNO, ETIMEDOUT, -1,
                this->kAddress, 24);
    auto board = TypeParam::Make(this->kAddress);
    EXPECT_EQ(ReadsTableWhenBuilt<TypeParam>::value ? ETIMEDOUT : 0, board->GetConstructResult());
    const double before = this->Value(this->Entry(1, "zero"));
    OrvelSimLogClear();
    EXPECT_EQ(ETIMEDOUT, board->SetCalibration(1, 0.5f, 0.0003f));
    EXPECT_TRUE(this->ActionTransfers(24, false).empty()) << "no calibration written";
    EXPECT_EQ(before, this->Value(this->Entry(1, "zero")));

    OrvelSimFaultClear();
    OrvelSimLogClear();
    EXPECT_EQ(0, board->SetCalibration(1, 0.5f, 0.0003f));
    EXPECT_EQ(TableEntries<TypeParam>::value, this->TableReads());
    EXPECT_FLOAT_EQ(0.5f, static_cast<float>(this->Value(this->Entry(1, "zero"))));
}

// Every calibration number the board lacks, up to 255: refused with 22 before anything
// is sent or written to the outputs.
TYPED_TEST_P(CalibratedBoardClassTest, CalibrationNumbersTheBoardLacksAreRefusedWithoutTraffic)
{
    auto board = TypeParam::Make(this->kAddress);
    ASSERT_EQ(0, board->GetConstructResult());
    OrvelSimLogClear();
    for (int number = TypeParam::kCalibrations; number <= 255; ++number)
    {
        SCOPED_TRACE(number);
        const auto calibNumber = static_cast<uint8_t>(number);
        float_t zero = -7.0f;
        float_t span = -7.0f;
        EXPECT_EQ(EINVAL, board->GetCalibration(calibNumber, &zero, &span));
        EXPECT_EQ(-7.0f, zero);
        EXPECT_EQ(-7.0f, span);
        EXPECT_EQ(EINVAL, board->SetCalibration(calibNumber, 1.0f, 2.0f));
        EXPECT_EQ(EINVAL, board->DefaultCalibration(calibNumber));
    }
    EXPECT_EQ(0u, OrvelSimLogCount());
    float_t zero = 0;
    float_t span = 0;
    EXPECT_EQ(0, board->GetCalibration(TypeParam::kCalibrations - 1, &zero, &span));
}

// A NaN or infinite zero or span would make every later reading of its entry NaN or
// infinite: refused before anything is read or written, also while the table is unread.
TYPED_TEST_P(CalibratedBoardClassTest, ConstantsThatAreNotNumbersAreRefusedWithoutTraffic)
{
    auto board = TypeParam::Make(this->kAddress);
    ASSERT_EQ(0, board->GetConstructResult());
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::pair<float, float> refused[] = {{nan, 1.0f}, {0.0f, nan}, {-inf, 1.0f}, {0.0f, inf}};
    OrvelSimLogClear();
    for (const auto& [zero, span] : refused)
    {
        SCOPED_TRACE(testing::Message() << zero << ", " << span);
        EXPECT_EQ(EINVAL, board->SetCalibration(2, zero, span));
    }
    EXPECT_EQ(0u, OrvelSimLogCount());
    EXPECT_TRUE(this->HoldsTheBoardsEntry(*board, 2));
    EXPECT_EQ(16.0, this->Value(this->Entry(2, "zero")));
}

REGISTER_TYPED_TEST_SUITE_P(CalibratedBoardClassTest, TheTableIsReadAgainOnlyAfterADefault,
                            AFailedTableReadIsTriedAgainNextTime,
                            SetCalibrationWithoutATableWritesNothing,
                            CalibrationNumbersTheBoardLacksAreRefusedWithoutTraffic,
                            ConstantsThatAreNotNumbersAreRefusedWithoutTraffic);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CalibratedBoardClassTest);

// ---- analogue board classes -------------------------------------------------------------

template <typename Class> class AnalogueBoardClassTest : public BoardClassFixture<Class>
{
  protected:
    void SetUp() override { this->Start(this->Scenario()); }

    static bool Lacks(const std::string& name)
    {
        return std::find(std::begin(Class::kLacks), std::end(Class::kLacks), name) !=
               std::end(Class::kLacks);
    }
};
TYPED_TEST_SUITE_P(AnalogueBoardClassTest);

// The operations the class leaves to the interface answer 38 without traffic or output;
// every other one is the class's own and answers something else.
TYPED_TEST_P(AnalogueBoardClassTest, OnlyTheOperationsTheBoardLacksAnswerEnosys)
{
    auto board = TypeParam::Make(this->kAddress);
    ASSERT_EQ(0, TypeParam::Initialise(*board));
    for (const char* name : TypeParam::kLacks)
    {
        EXPECT_TRUE(std::any_of(AnalogueCalls().begin(), AnalogueCalls().end(),
                                [&](const AnalogueCall& call) { return call.name == name; }))
            << name << " names no operation";
    }
    for (const AnalogueCall& operation : AnalogueCalls())
    {
        SCOPED_TRACE(operation.name);
        OrvelSimLogClear();
        AnalogueScratch outputs;
        const int_t result = operation.call(*board, outputs);
        if (this->Lacks(operation.name))
        {
            EXPECT_EQ(ENOSYS, result);
            EXPECT_TRUE(outputs.Untouched());
            EXPECT_EQ(0u, OrvelSimLogCount());
        }
        else
        {
            EXPECT_NE(ENOSYS, result) << "the class provides it";
        }
    }
}

// Every input number the board lacks, up to 255: refused with 22 without traffic, the
// output left as it was.
TYPED_TEST_P(AnalogueBoardClassTest, InputNumbersTheBoardLacksAreRefusedWithoutTraffic)
{
    if (TypeParam::kInputs == 0)
    {
        GTEST_SKIP() << "no inputs";
    }
    auto board = TypeParam::Make(this->kAddress);
    OrvelSimLogClear();
    for (int input = TypeParam::kInputs; input <= 255; ++input)
    {
        SCOPED_TRACE(input);
        int32_t raw = -7;
        double_t engineered = -7.0;
        EXPECT_EQ(EINVAL, board->GetValue(static_cast<uint8_t>(input), &raw));
        EXPECT_EQ(EINVAL, board->GetValue(static_cast<uint8_t>(input), &engineered));
        EXPECT_EQ(-7, raw);
        EXPECT_EQ(-7.0, engineered);
    }
    EXPECT_EQ(0u, OrvelSimLogCount());
}

// Every output number the board lacks, up to 255, as a code or in engineering units:
// refused with 22, nothing sent.
TYPED_TEST_P(AnalogueBoardClassTest, OutputNumbersTheBoardLacksAreRefusedWithoutTraffic)
{
    if (TypeParam::kOutputs == 0)
    {
        GTEST_SKIP() << "no outputs";
    }
    auto board = TypeParam::Make(this->kAddress);
    ASSERT_EQ(0, TypeParam::Initialise(*board));
    OrvelSimLogClear();
    for (int output = TypeParam::kOutputs; output <= 255; ++output)
    {
        SCOPED_TRACE(output);
        EXPECT_EQ(EINVAL, board->SetValue(static_cast<uint8_t>(output), 1.0));
        EXPECT_EQ(EINVAL, board->SetValue(static_cast<uint8_t>(output), int32_t{100}));
    }
    EXPECT_EQ(0u, OrvelSimLogCount());
}

// A code outside the DAC's 16 bits would reach it as its low 16 bits, some other level:
// refused with 22 and nothing sent, as a code or in engineering units, alone or among
// the values of every output; the first and the last code are taken.
TYPED_TEST_P(AnalogueBoardClassTest, OutputCodesBeyondTheDacAreRefusedWithoutTraffic)
{
    if (TypeParam::kOutputs == 0)
    {
        GTEST_SKIP() << "no outputs";
    }
    auto board = TypeParam::Make(this->kAddress);
    ASSERT_EQ(0, TypeParam::Initialise(*board));
    constexpr size_t kMaxOutputs = 16;
    const uint8_t last = TypeParam::kOutputs - 1;
    OrvelSimLogClear();
    for (uint8_t refusedOutput : {uint8_t{0}, last})
    {
        SCOPED_TRACE(testing::Message() << "output " << int(refusedOutput));
        for (int32_t code : {-1, 65536, 70000, std::numeric_limits<int32_t>::min(),
                             std::numeric_limits<int32_t>::max()})
        {
            SCOPED_TRACE(code);
            EXPECT_EQ(EINVAL, board->SetValue(refusedOutput, code));
            int32_t codes[kMaxOutputs];
            std::fill(std::begin(codes), std::end(codes), 0x1000);
            codes[refusedOutput] = code;
            EXPECT_EQ(EINVAL, board->SetValues(codes));
        }
        for (double_t value : {1e6, -1e6, 1e39, std::numeric_limits<double_t>::infinity(),
                               std::numeric_limits<double_t>::quiet_NaN()})
        {
            SCOPED_TRACE(value);
            EXPECT_EQ(EINVAL, board->SetValue(refusedOutput, value));
            double_t values[kMaxOutputs];
            std::fill(std::begin(values), std::end(values), 1.0);
            values[refusedOutput] = value;
            EXPECT_EQ(EINVAL, board->SetValues(values));
        }
    }
    EXPECT_EQ(0u, OrvelSimLogCount());
    EXPECT_EQ(0, board->SetValue(last, int32_t{65535}));
    EXPECT_EQ(0, board->SetValue(0, int32_t{0}));
}

// Chip selects beyond those of every SPI bus (255 means "not used"): refused with 22
// before any node is opened.
TYPED_TEST_P(AnalogueBoardClassTest, ChannelNumbersBeyondTheBusAreRefusedWithoutOpening)
{
    auto board = TypeParam::Make(this->kAddress);
    OrvelSimLogClear();
    for (int channel = 48; channel < ORVEL_SPI_CHAN_NONE; ++channel)
    {
        SCOPED_TRACE(channel);
        EXPECT_EQ(EINVAL, TypeParam::InitialiseOn(*board, static_cast<uint8_t>(channel)));
    }
    EXPECT_EQ(0u, OrvelSimLogCount());
}

REGISTER_TYPED_TEST_SUITE_P(AnalogueBoardClassTest, OnlyTheOperationsTheBoardLacksAnswerEnosys,
                            InputNumbersTheBoardLacksAreRefusedWithoutTraffic,
                            OutputNumbersTheBoardLacksAreRefusedWithoutTraffic,
                            OutputCodesBeyondTheDacAreRefusedWithoutTraffic,
                            ChannelNumbersBeyondTheBusAreRefusedWithoutOpening);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(AnalogueBoardClassTest);
} // namespace orveltest
