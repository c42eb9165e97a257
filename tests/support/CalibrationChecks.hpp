// Checks of calibration entries and tables, bit for bit, and access to the entries a
// simulated board holds.
#pragma once

#include "OrvelAnalogueIo.h"
#include "RecordBytes.hpp"
#include "SimTest.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orveltest
{
inline void ExpectEntry(const OrvelAnlCalib_t& entry, uint_t setFlg, uint32_t zeroBits,
                        uint32_t spanBits)
{
    EXPECT_EQ(setFlg, entry.setFlg);
    EXPECT_EQ(zeroBits, BitsOf(entry.zero)) << entry.zero;
    EXPECT_EQ(spanBits, BitsOf(entry.span)) << entry.span;
}

inline void ExpectSameEntry(const OrvelAnlCalib_t& expected, const OrvelAnlCalib_t& actual)
{
    ExpectEntry(actual, expected.setFlg, BitsOf(expected.zero), BitsOf(expected.span));
}

// Every entry of two tables alike, bit for bit.
inline void ExpectSameTable(const OrvelAnlCalibs_t& expected, const OrvelAnlCalibs_t& actual)
{
    for (int number = 0; number < 16; ++number)
    {
        SCOPED_TRACE(testing::Message() << "entry " << number);
        ExpectSameEntry(expected.calibration[number], actual.calibration[number]);
    }
}

// The simulated board's name of one field of one of its entries: zero, span or set.
inline std::string BoardEntryField(int number, const char* field)
{
    return "calibration." + std::to_string(number) + "." + field;
}

// Puts an entry into the simulated board's store, as a user calibration when setFlg.
inline void SetBoardEntry(int adapter, int address, int number, float zero, float span, bool setFlg)
{
    ASSERT_EQ(
        0, OrvelSimBoardSetValue(adapter, address, BoardEntryField(number, "zero").c_str(), zero));
    ASSERT_EQ(
        0, OrvelSimBoardSetValue(adapter, address, BoardEntryField(number, "span").c_str(), span));
    ASSERT_EQ(0, OrvelSimBoardSetValue(adapter, address, BoardEntryField(number, "set").c_str(),
                                       setFlg ? 1 : 0));
}
} // namespace orveltest
