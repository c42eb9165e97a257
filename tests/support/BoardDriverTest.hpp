// The fixture under the suites that every board driver joins (BoardConstructSuite.hpp,
// BoardCalibrationSuite.hpp, BoardRefusalSuite.hpp, BoardDescriptorSuite.hpp): one board
// of the driver's type on I2C adapter 1 at address 0x20, a record constructed on it, and
// the check that every descriptor opened on the adapter was given back.
//
// A driver joins with a description of itself, a struct with these members:
//
//   using Ctrl = ...;                        its control record (with constructedFlg,
//                                            i2cChannel and i2cAddress)
//   static std::string Board(int address);   the simulated board (JSON), on adapter 1
//   static std::vector<uint8_t> Types();     the type codes its construct accepts
//   static int_t Construct(Ctrl*, uint_t i2cChannel, uint16_t i2cAddress);
//   static int_t Destroy(Ctrl*);
//
//   struct Outputs;                          the output arguments the operations below
//                                            write to, preset to values they never write;
//                                            bool Untouched() const says they still hold them
//   static std::vector<BoardOperation<Ctrl>> Operations(Outputs&);
//                                            every operation on the record (Initialise
//                                            aside), with arguments it accepts
//   static std::vector<BadArgument<Ctrl>> BadArguments(Outputs&);
//                                            operations refused for one of their arguments
//
// and, for a board with a calibration table (BoardCalibrationSuite.hpp):
//
//   static constexpr uint8_t kCalibEntries;  entries 0 .. kCalibEntries - 1 are the board's
//   static bool_t* LoadedFlag(Ctrl&);        its calibrationsLoadedFlg, or nullptr
//   static constexpr bool kLoadSetsLoadedFlag, kDefaultSetsLoadedFlag;
//   static int_t GetCalibrations(Ctrl*);
//   static int_t SetCalibration(Ctrl*, uint8_t calibNumber, float_t zero, float_t span);
//   static int_t DefaultCalibration(Ctrl*, uint8_t calibNumber);
//   static int_t DefaultCalibrations(Ctrl*);
//   static void GetDefaultCalibration(uint8_t calibNumber, OrvelAnlCalib_t*);
//   static constexpr bool kScalingNeedsLoad; with it, static int_t Scale(Ctrl*): the
//                                            operation refused with 22 until the table is
//                                            loaded
#pragma once

#include "RecordBytes.hpp"
#include "SimTest.hpp"

#include "OrvelDataTypes.h"

#include <cstring>
#include <functional>
#include <string>

namespace orveltest
{
// One operation of a driver, run on the record given.
template <typename Ctrl> struct BoardOperation
{
    const char* name;
    bool needsAddress; // exchanges with the management microcontroller: address 0 gives 5
    std::function<int_t(Ctrl*)> run;
};

// An operation with one argument the driver refuses, and the result it gives.
template <typename Ctrl> struct BadArgument
{
    const char* name;
    int expected;
    std::function<int_t(Ctrl*)> run;
};

template <typename Driver> class BoardDriverTest : public SimTest
{
  protected:
    using Ctrl = typename Driver::Ctrl;

    static constexpr uint_t kChannel = 1;
    static constexpr uint16_t kBoard = 0x20;
    static constexpr const char* kI2c = "/dev/i2c-1";

    void SetUp() override
    {
        Start(pi4Scenario(Driver::Board(kBoard)));
        ASSERT_EQ(0, Driver::Construct(&mCtrl, kChannel, kBoard));
        OrvelSimLogClear();
    }

    void TearDown() override
    {
        ExpectAllClosed(kI2c);
        SimTest::TearDown();
    }

    // A byte-for-byte copy of a record, padding included, so that a later comparison
    // sees every byte an operation wrote. The copy is made in place: a small record
    // returned by value travels in registers, which do not keep its padding.
    static void CopyBytes(Ctrl& copy, const Ctrl& record)
    {
        std::memcpy(static_cast<void*>(&copy), &record, sizeof copy);
    }

    static bool Same(const Ctrl& a, const Ctrl& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

    static double Value(const std::string& name)
    {
        return BoardValue(static_cast<int>(kChannel), kBoard, name.c_str());
    }

    static void SetValue(const std::string& name, double value)
    {
        ASSERT_EQ(0, OrvelSimBoardSetValue(static_cast<int>(kChannel), kBoard, name.c_str(), value))
            << name;
    }

    // A fault on the board's transfers (register reg, -1: any).
    static void FailTransfers(int kind, long value, int reg = -1, int times = 1, int skip = 0)
    {
        Fault(kI2c, ORVELSIM_OP_TRANSFER, kind, value, times, kBoard, reg, 0, skip);
    }

    Ctrl mCtrl{};
};
} // namespace orveltest
