// A board's calibration entries as its object reads them from the board: zero, span and
// whether the entry holds a user calibration (set) or a default.
#pragma once

#include "BoardAccess.hpp"

#include "Json.hpp"

#include <ostream>
#include <vector>

namespace orvel
{
struct CalibrationEntry
{
    unsigned number;
    CalibrationUse use;
    float zero;
    float span;
    bool set;
};

// Entry `number`, reading the board's table first when the object has not yet.
CalibrationEntry readCalibration(BoardAccess& access, unsigned number);
std::vector<CalibrationEntry> readCalibrations(BoardAccess& access);

Json calibrationJson(const std::vector<CalibrationEntry>& entries);
void printCalibrations(std::ostream& out, const std::vector<CalibrationEntry>& entries,
                       const std::string& indent = "");
} // namespace orvel
