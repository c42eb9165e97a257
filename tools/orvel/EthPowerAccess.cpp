// ETH-POWER: the Pi's Power-over-Ethernet supply. Everything is in its management
// microcontroller: measurements, the V2 switch, the fans, the power-cycle counts and the
// Pi GPIO lines that carry its signals.
#include "BoardAccess.hpp"
#include "Failure.hpp"
#include "Text.hpp"

#include "OrvelBoardEthPower.hpp"

namespace orvel
{
namespace
{
constexpr unsigned kMaxGpioLine = 53; // the Pi's GPIO lines; a higher number is none

// The measurements, in the board's order (its calibration entries 0 to 5).
struct Measurement
{
    const char* name;
    const char* unit;
    int decimals;
};
// The row order matters: calibrationUse() and readInputs() index this table with the same number
// as the board's entries, engReading and rawReading, so moving a row would put its name and unit
// on another quantity's value.
const Measurement kMeasurements[OV_ETH_POWER_MEASURE_MAX] = {
    {"v1", "V", 2}, {"v2", "V", 2}, {"vp", "V", 2},
    {"5v", "V", 3}, {"5i", "A", 3}, {"temperature", "°C", 1},
};

// The roles of the GPIO assignment record, in its order.
const char* const kGpioRoles[] = {"v1-present",      "power-on-off", "watchdog-feed",
                                  "watchdog-signal", "cpu-fan",      "power-off"};

// Splits an assignment byte into the line number in its low seven bits and the inverted flag in
// bit 7. 0x84 becomes "GPIO 4, inverted"; 0xFF leaves 127, which is above 53, and so reads as none
// with a null value, whatever its top bit says.
Setting gpioSetting(const char* role, uint8_t assignment)
{
    const unsigned line = assignment & 0x7Fu;
    const bool inverted = (assignment & 0x80u) != 0;
    if (line > kMaxGpioLine)
    {
        return {std::string("gpio-") + role, "none", nullptr};
    }
    return {std::string("gpio-") + role,
            "GPIO " + std::to_string(line) + (inverted ? ", inverted" : ""),
            {{"gpio", line}, {"inverted", inverted}}};
}

// Any non-zero byte counts as on, in the text and in the value alike.
Setting onOff(const std::string& name, uint8_t on)
{
    return {name, on != 0 ? "on" : "off", on != 0};
}

// VALUE on/off as a flag.
uint8_t switchedOn(const std::string& value, const char* choices)
{
    // 1 and 0 are taken as well as the words. The match is exact, so "ON" ends in the usage
    // failure below, which lists the choices named by the caller.
    if (value == "on" || value == "1")
    {
        return 1;
    }
    if (value == "off" || value == "0")
    {
        return 0;
    }
    failUsage("VALUE: '" + value + "' is not " + choices);
}

class EthPowerAccess : public ObjectAccess<OrvelBoardEthPower>
{
  public:
    EthPowerAccess(const BoardTarget& target, uint8_t typeByte)
        : ObjectAccess(target, typeByte, target.bus, target.address)
    {
    }

    unsigned calibrationEntries() const override { return OV_ETH_POWER_MEASURE_MAX; }
    // The number must be below calibrationEntries(), as it indexes the table without a check.
    CalibrationUse calibrationUse(unsigned number) const override
    {
        return {kMeasurements[number].name, false};
    }

    std::vector<Setting> settings() override
    {
        uint8_t gpio[std::size(kGpioRoles)] = {};
        // The six pointers follow the order of kGpioRoles, so gpio[role] belongs to
        // kGpioRoles[role] in the loop below. Reordering one without the other would mislabel the
        // lines.
        checkResult(mBoard.GetGpioPins(&gpio[0], &gpio[1], &gpio[2], &gpio[3], &gpio[4], &gpio[5]),
                    "reading the GPIO assignment");
        std::vector<Setting> settings;
        for (size_t role = 0; role < std::size(kGpioRoles); ++role)
        {
            settings.push_back(gpioSetting(kGpioRoles[role], gpio[role]));
        }
        const std::vector<Setting> fans = fanSettings();
        settings.insert(settings.end(), fans.begin(), fans.end());
        return settings;
    }

    void startReading(const IoOptions& /*options*/) override {}

    Reading readInputs() override
    {
        uint8_t powerSignal = 0;
        uint8_t t2Signal = 0;
        uint8_t watchdogSignal = 0;
        uint16_t powerCycles = 0;
        uint8_t watchdogCycles = 0;
        uint8_t overTemperatureCycles = 0;
        // The status scales the measurements it reads once the table is loaded; it does not
        // load the table itself.
        checkResult(mBoard.GetCalibrations(), "reading the calibration entries");
        checkResult(mBoard.GetStatus(&powerSignal, &t2Signal, &watchdogSignal, &powerCycles,
                                     &watchdogCycles, &overTemperatureCycles),
                    "reading the measurements");
        const OrvelEthPowerReadings_t& readings = *mBoard.GetValuesPtr();
        Reading reading{fanSettings(), {}};
        for (int i = 0; i < OV_ETH_POWER_MEASURE_MAX; ++i)
        {
            reading.inputs.push_back({kMeasurements[i].name, readings.engReading[i],
                                      kMeasurements[i].unit, kMeasurements[i].decimals,
                                      readings.rawReading[i]});
        }
        const std::pair<const char*, unsigned> counts[] = {
            {"power-signal", powerSignal},
            {"t2-signal", t2Signal},
            {"watchdog-signal", watchdogSignal},
            {"power-cycles", powerCycles},
            {"watchdog-power-cycles", watchdogCycles},
            {"over-temperature-power-cycles", overTemperatureCycles}};
        for (const auto& [name, count] : counts)
        {
            reading.inputs.push_back({name, static_cast<double>(count), "", 0, std::nullopt});
        }
        return reading;
    }

    // OUTPUT v2 with VALUE on, off or auto (on while V1 is above V2); OUTPUT cpu-fan, as a
    // reading names it (or fan, its name in orvel's first releases and the gateway's),
    // with VALUE on or off.
    Setting write(const std::string& output, const std::string& value,
                  const IoOptions& /*options*/) override
    {
        if (output == "v2")
        {
            const bool automatic = value == "auto";
            const uint8_t on = automatic ? 0 : switchedOn(value, "on, off or auto");
            checkResult(mBoard.SetV2(on, automatic ? 1 : 0), "switching V2");
            return {"v2", automatic ? "auto (on while V1 is above V2)" : (on ? "on" : "off"),
                    automatic ? Json("auto") : Json(on != 0)};
        }
        if (output == "cpu-fan" || output == "fan")
        {
            checkResult(mBoard.SetFanState(switchedOn(value, "on or off")),
                        "switching the CPU fan");
            return fanSettings()[0];
        }
        failUsage("OUTPUT: '" + output + "' is not an output of an ETH-POWER (v2 or cpu-fan)");
    }

    void save() override { checkResult(mBoard.SaveSettings(), "saving the settings"); }

  private:
    // The CPU fan must stay first, because write() picks it by position.
    std::vector<Setting> fanSettings()
    {
        uint8_t cpu = 0;
        uint8_t board = 0;
        checkResult(mBoard.GetFanState(&cpu, &board), "reading the fans");
        return {onOff("cpu-fan", cpu), onOff("board-fan", board)};
    }
};
} // namespace

std::unique_ptr<BoardAccess> makeEthPowerAccess(const BoardTarget& target, uint8_t typeByte,
                                                const IoOptions& /*options*/)
{
    return std::make_unique<EthPowerAccess>(target, typeByte);
}
} // namespace orvel
