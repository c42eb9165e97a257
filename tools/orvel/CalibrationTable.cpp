/*
 * Reads calibration entries through a board's access and renders them as JSON or as a text table.
 * Both forms work from the same CalibrationEntry values, so nothing is read from the board while
 * printing.
 */
#include "CalibrationTable.hpp"

#include "Failure.hpp"
#include "Output.hpp"
#include "Text.hpp"

namespace orvel
{
// The access must have a calibration interface, as the pointer is dereferenced unchecked; the
// calibration command tests for null beforehand.
CalibrationEntry readCalibration(BoardAccess& access, unsigned number)
{
    CalibrationEntry entry{number, access.calibrationUse(number), 0, 0, false};
    OrvelBoardCalib& calibration = *access.calibration();
    checkResult(calibration.GetCalibration(static_cast<uint8_t>(number), &entry.zero, &entry.span),
                "reading calibration entry " + std::to_string(number));
    // Comes after GetCalibration, which makes sure the object has read the table that this flag is
    // taken from. Only a flag of exactly 1 counts as a user calibration.
    entry.set = calibration.GetCalibrationsPtr()->calibration[number].setFlg == 1;
    return entry;
}

std::vector<CalibrationEntry> readCalibrations(BoardAccess& access)
{
    std::vector<CalibrationEntry> entries;
    for (unsigned number = 0; number < access.calibrationEntries(); ++number)
    {
        entries.push_back(readCalibration(access, number));
    }
    return entries;
}

Json calibrationJson(const std::vector<CalibrationEntry>& entries)
{
    // Started as an array so that a board without entries gives [] rather than null.
    Json json = Json::array();
    for (const CalibrationEntry& entry : entries)
    {
        json.push_back({{"number", entry.number},
                        {"use", entry.use.name},
                        {"direction", entry.use.output ? "output" : "input"},
                        {"zero", entry.zero},
                        {"span", entry.span},
                        {"set", entry.set}});
    }
    return json;
}

void printCalibrations(std::ostream& out, const std::vector<CalibrationEntry>& entries,
                       const std::string& indent)
{
    Table table({">entry", "use", ">zero", ">span", "scaling", "held"});
    for (const CalibrationEntry& entry : entries)
    {
        // For an input with zero -12 and span 0.00015259, code 32780 scales to 32768 × 0.00015259,
        // about 5.0.
        table.add({std::to_string(entry.number), entry.use.name, floatText(entry.zero),
                   floatText(entry.span),
                   entry.use.output ? "code = zero + value × span" : "value = (code + zero) × span",
                   entry.set ? "user calibration" : "default"});
    }
    table.print(out, indent);
}
} // namespace orvel
