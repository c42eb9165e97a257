/*
 * Simulates a Power-over-Ethernet supply that measures, switches the Pi's power and supervises it
 * with a watchdog. Scenario fields, action writes and control values change the live settings and
 * the physical quantities; converter counts are not stored but worked out from the quantities at
 * each read. Everything that happens over time goes through update(): it samples the input lines
 * and the temperature, lets nextEvent() apply what pendingEvent() finds due, and then drives the
 * output lines. Reads and action writes do not call update() themselves, so they see the power and
 * watchdog state as the last update, feed or power cycle left it.
 */
#include "EthPowerBoard.hpp"

#include "../platform/GpioRegisters.hpp"
#include "ModelNames.hpp"

#include <algorithm>
#include <cmath>

namespace orvelsim
{
namespace
{
// The board's own codes start at 32, just after the range 7 to 31 that CommonActions serves.
enum Action : uint8_t
{
    kActReadings = 32,
    kActFan = 33,
    kActOnOff = 34,
    kActV2 = 35,
    kActWatchdog = 36,
    kActWatchdogFeed = 37,
    kActGpio = 38,
    kActSave = 39
};

// One status byte, seven 2-byte words and two 1-byte counters: 1 + 14 + 2 = 17.
constexpr size_t kReadingsSize = 17;
constexpr uint8_t kStatusPower = 0x01;
constexpr uint8_t kStatusWatchdog = 0x10;
constexpr uint8_t kFanCpu = 0x04;
constexpr uint8_t kFanBoard = 0x08;
constexpr uint8_t kV2On = 0x01;
constexpr uint8_t kV2WhenV1Above = 0x02;
constexpr uint8_t kLineMask = 0x7F;
constexpr uint8_t kLineInverted = 0x80;
// These three index both mQuantities and kMeasurementTable, so they must follow the order of the
// table's rows.
constexpr int kTemperature = 5;
constexpr int kV1 = 0;
constexpr int kV2 = 1;
constexpr double kMaxCount = 65535.0;
constexpr double kMicrosecondsPerSecond = 1e6;
// Timed events applied in one update at most (a long jump of the clock with the watchdog
// left unfed repeats its power cycle).
constexpr int kMaxEventsPerUpdate = 10000;

constexpr double kV1PresentVolts = 36.0;
constexpr double kBoardFanDegC = 45.0;
constexpr double kOverTemperatureDegC = 85.0;
constexpr double kOverTemperatureRearmDegC = 80.0;

// The NTC divider: 3.3 V over 30 kohm to the NTC (10 kohm at 25 degC, beta 3950), read
// at 2 mV per count.
constexpr double kDividerVolts = 3.3;
constexpr double kDividerOhms = 30000.0;
constexpr double kNtcOhms25 = 10000.0;
constexpr double kNtcBeta = 3950.0;
constexpr double kVoltsPerCount = 0.002;
constexpr double kKelvin25 = 298.15;
constexpr double kKelvinZero = 273.15;

// Measurements as calibration entries 0 to 5: the control names "<key>.<unit>" of the
// quantity and "<key>.raw" of its count, and the factory calibration (the temperature's
// entry is the identity: it is converted from its NTC divider instead).
struct Measurement
{
    const char* key;
    const char* unit;
    float zero;
    float span;
};
// The row number is also the calibration entry number and the index in mQuantities, so rows cannot
// be reordered on their own. With a count of c a row stands for (c + zero) x span: a V1 count of
// 100 is 100 x 0.058 = 5.8 V.
const Measurement kMeasurementTable[EthPowerBoard::kMeasurements] = {
    {"v1", "volts", 0.0f, 0.058f},   {"v2", "volts", 0.0f, 0.058f},
    {"vp", "volts", 0.0f, 0.058f},   {"5v", "volts", 0.0f, 0.0055627907f},
    {"5i", "amps", -112.5f, 0.005f}, {"temperature", "degc", 0.0f, 1.0f},
};

// The measurement whose control name is `key` and then `.field`.
std::optional<int> measurementNamed(const std::string& name, bool raw)
{
    for (int measure = 0; measure < EthPowerBoard::kMeasurements; ++measure)
    {
        const Measurement& m = kMeasurementTable[measure];
        if (name == std::string(m.key) + "." + (raw ? "raw" : m.unit))
        {
            return measure;
        }
    }
    return std::nullopt;
}

double clampCount(double count)
{
    return std::clamp(std::round(count), 0.0, kMaxCount);
}

// The beta equation gives the NTC's resistance, and the divider its voltage. At 25 degC the
// exponent is 0, so the NTC has 10 kohm: 3.3 V x 10 / 40 = 0.825 V, or about 412.5 counts before
// rounding. A warmer board gives a smaller count.
double ntcCount(double degC)
{
    const double ohms =
        kNtcOhms25 * std::exp(kNtcBeta * (1.0 / (degC + kKelvinZero) - 1.0 / kKelvin25));
    return kDividerVolts * ohms / (ohms + kDividerOhms) / kVoltsPerCount;
}

// The inverse of ntcCount(): solves the divider for the resistance, then the beta equation for the
// temperature. It holds for counts above 0 and below 1650, where the divider would reach its full
// 3.3 V (1650 x 2 mV).
double ntcDegC(double count)
{
    const double volts = count * kVoltsPerCount;
    const double ohms = volts * kDividerOhms / (kDividerVolts - volts);
    return 1.0 / (std::log(ohms / kNtcOhms25) / kNtcBeta + 1.0 / kKelvin25) - kKelvinZero;
}

// Only the line bytes can come from the scenario. The other settings keep their zero defaults,
// which means no delays, V2 off and the watchdog stopped.
EthPowerBoard::Settings initialSettings(const Json& description)
{
    EthPowerBoard::Settings settings;
    settings.gpio = jsonBytes(description, "gpio", EthPowerBoard::kGpioRoles, settings.gpio);
    return settings;
}
} // namespace

// The quantities must be in place before the final update(), which already acts on them: a
// scenario temperature of 85 degC or more power-cycles the board here.
EthPowerBoard::EthPowerBoard(ModelContext& context, const Json& description)
    : mContext(context), mSettings(initialSettings(description))
{
    mQuantities = {48.0, 48.0, 48.0, 5.0, 0.5, 30.0};
    const Json measurements = description.value("measurements", Json::object());
    for (const auto& [name, value] : measurements.items())
    {
        // Only unit names such as "v1.volts" are accepted; a count name such as "v1.raw" throws,
        // as does a value that is not a number.
        std::optional<int> measure = measurementNamed(name, false);
        if (!measure || !value.is_number())
        {
            throw SimError("measurements: \"" + name + "\" is no measurement of the board");
        }
        mQuantities[*measure] = value.get<double>();
    }
    mLineListener = context.onEdge([this](int pin, bool /*rising*/) {
        // line() gives -1 for a role without a line, so a negative pin has to be turned away first
        // or usesLine() would match it to every unassigned role.
        if (pin < 0 || !usesLine(pin))
        {
            return;
        }
        // Either edge direction feeds the watchdog. While the Pi is off a feed has no effect,
        // since the power-on event restarts the watchdog anyway.
        if (pin == line(kWatchdogFeed) && mPowered)
        {
            restartWatchdog(ModelContext::nowUs());
        }
        // A power-off request, or a line driven from outside: the next update looks.
        mContext.changed();
    });
    mTicker = context.onTick([this] { update(); }, [this] { return nextEventNs(); });
    update();
}

// The temperature's row reports the identity here, because rawCount() and setRawCount() convert it
// through the divider and not through zero and span.
std::optional<std::pair<float, float>> EthPowerBoard::factoryCalibration(int number) const
{
    if (number < 0 || number >= kMeasurements)
    {
        return std::nullopt;
    }
    return std::pair{kMeasurementTable[number].zero, kMeasurementTable[number].span};
}

// The board's settings count whole seconds; its times are kept in microseconds, as its
// clock counts them, so that a delay slept through exactly ends exactly.
double EthPowerBoard::microseconds(uint32_t seconds)
{
    return seconds * kMicrosecondsPerSecond;
}

int EthPowerBoard::line(Role role) const
{
    const int pin = live().gpio[role] & kLineMask;
    return pin < GpioRegisters::kPinCount ? pin : -1;
}

bool EthPowerBoard::usesLine(int pin) const
{
    for (size_t role = 0; role < kGpioRoles; ++role)
    {
        if (line(static_cast<Role>(role)) == pin)
        {
            return true;
        }
    }
    return false;
}

// A role without a line is never active; checking that first also keeps -1 from being passed to
// level(). On an inverted line a low level counts as active.
bool EthPowerBoard::lineActive(Role role) const
{
    const bool inverted = (live().gpio[role] & kLineInverted) != 0;
    return line(role) >= 0 && mContext.level(line(role)) != inverted;
}

void EthPowerBoard::driveLine(Role role, bool active)
{
    const bool inverted = (live().gpio[role] & kLineInverted) != 0;
    mContext.drive(line(role), active != inverted);
}

// Solves value = (count + zero) x span for the count. V2 is measured after its switch, so its
// count is 0 while the switch is off, whatever voltage waits behind it.
uint16_t EthPowerBoard::rawCount(int measure) const
{
    if (measure == kTemperature)
    {
        return static_cast<uint16_t>(clampCount(ntcCount(mQuantities[kTemperature])));
    }
    const double value = measure == kV2 ? v2Volts() : mQuantities[measure];
    const Measurement& m = kMeasurementTable[measure];
    return static_cast<uint16_t>(clampCount(value / m.span - m.zero));
}

// Stores the quantity that the count stands for, so a later read goes through rawCount() again. A
// count set for V2 becomes the voltage behind the switch and reads back as 0 while V2 is off.
void EthPowerBoard::setRawCount(int measure, double count)
{
    const Measurement& m = kMeasurementTable[measure];
    mQuantities[measure] = measure == kTemperature ? ntcDegC(count) : (count + m.zero) * m.span;
}

// The comparison is strict and uses the voltage behind the switch: with both at the default 48 V,
// bit 1 alone leaves V2 off. Using v2Volts() here would recurse, as that function asks v2On().
bool EthPowerBoard::v2On() const
{
    const uint8_t control = live().v2Control;
    return (control & kV2On) || ((control & kV2WhenV1Above) && mQuantities[kV1] > mQuantities[kV2]);
}

double EthPowerBoard::v2Volts() const
{
    return v2On() ? mQuantities[kV2] : 0.0;
}

bool EthPowerBoard::cpuFanOn() const
{
    return live().cpuFan != 0 || lineActive(kCpuFan);
}

bool EthPowerBoard::boardFanOn() const
{
    return mQuantities[kTemperature] >= kBoardFanDegC;
}

// Drops as soon as a switch-off is pending, while mPowered stays true until the delay has passed.
// This gives the Pi notice of the coming cut.
bool EthPowerBoard::powerSignal() const
{
    return mPowered && !mOffPending;
}

// Bits 0 and 4 come from the live state even if mStatusBits has them set: with 0xFF stored, the Pi
// off and no watchdog signal, the result is 0xEE.
uint8_t EthPowerBoard::statusByte() const
{
    return static_cast<uint8_t>((mStatusBits & ~(kStatusPower | kStatusWatchdog)) |
                                (powerSignal() ? kStatusPower : 0) |
                                (mWatchdogSignal ? kStatusWatchdog : 0));
}

// The record's order differs from the calibration order: the temperature, entry 5, comes before
// the 5 V rail's entries 3 and 4, which close the record after the counters.
Bytes EthPowerBoard::readingsRecord() const
{
    Bytes record(kReadingsSize, 0);
    record[0] = statusByte();
    putLe16(record, 1, rawCount(0));
    putLe16(record, 3, rawCount(1));
    putLe16(record, 5, rawCount(2));
    putLe16(record, 7, rawCount(kTemperature));
    putLe16(record, 9, mPowerCycles);
    record[11] = mWatchdogCycles;
    record[12] = mOverTemperatureCycles;
    putLe16(record, 13, rawCount(3));
    putLe16(record, 15, rawCount(4));
    return record;
}

// Ends a signal already raised as well as moving the deadline, which is how a late feed averts the
// power cycle. With a time of 0 the deadline is still set, but pendingEvent() ignores it.
void EthPowerBoard::restartWatchdog(double now)
{
    mWatchdogDeadlineUs = now + microseconds(live().watchdogSecs);
    mWatchdogSignal = false;
}

// Takes the moment of the cause, not the current time, so the power-on delay counts from when the
// switch-off fell due. Clearing the pending request keeps one cut from being followed by a second.
// The counters wrap at their width, the total after 65535 and the two others after 255.
void EthPowerBoard::switchOff(Cause cause, double at)
{
    mPowered = false;
    mOffPending = false;
    mWatchdogSignal = false;
    mPowerOnAtUs = at + microseconds(live().onDelaySecs);
    ++mPowerCycles;
    if (cause == Cause::kWatchdog)
    {
        ++mWatchdogCycles;
    }
    else if (cause == Cause::kOverTemperature)
    {
        ++mOverTemperatureCycles;
    }
}

// While the Pi is off only its return is pending, so the watchdog rests until then. While it is
// on, a requested switch-off competes with the watchdog's next step, which is the expiry or, once
// the signal is raised, the end of the signal time.
std::optional<std::pair<double, EthPowerBoard::Event>> EthPowerBoard::pendingEvent() const
{
    std::optional<std::pair<double, Event>> earliest;
    const auto consider = [&](double time, Event which) {
        // On equal times the first one considered wins, so a requested switch-off goes before a
        // watchdog event of the same moment.
        if (!earliest || time < earliest->first)
        {
            earliest = std::pair{time, which};
        }
    };
    if (!mPowered)
    {
        consider(mPowerOnAtUs, Event::kPowerOn);
    }
    else
    {
        if (mOffPending)
        {
            consider(mOffAtUs, Event::kSwitchOff);
        }
        if (live().watchdogSecs != 0)
        {
            consider(mWatchdogSignal
                         ? mWatchdogDeadlineUs + microseconds(live().watchdogSignalSecs)
                         : mWatchdogDeadlineUs,
                     mWatchdogSignal ? Event::kWatchdogCycle : Event::kWatchdogExpiry);
        }
    }
    return earliest;
}

// The next timed event of the board at or before `now`, applied; false when none is due.
bool EthPowerBoard::nextEvent(double now)
{
    const std::optional<std::pair<double, Event>> event = pendingEvent();
    if (!event || event->first > now)
    {
        return false;
    }
    // Events take effect at their own time, so one late update gives the same times as many small
    // ones. With a watchdog time of 10 s, signal time 2 s and power-on delay 3 s, fed at 0: the
    // signal rises at 10 s, power goes at 12 s and returns at 15 s, and the next expiry is at 25
    // s.
    const double at = event->first;
    switch (event->second)
    {
    case Event::kPowerOn:
        mPowered = true;
        restartWatchdog(at);
        break;
    case Event::kSwitchOff:
        switchOff(Cause::kRequest, at);
        break;
    case Event::kWatchdogExpiry:
        // The deadline stays as it is, because pendingEvent() adds the signal time to it to find
        // the power cycle.
        mWatchdogSignal = true;
        break;
    case Event::kWatchdogCycle:
        switchOff(Cause::kWatchdog, at);
        break;
    }
    return true;
}

// Empty while the Pi is on with no request pending and the watchdog stopped. Over-temperature has
// no place here, as it depends on a value being set and not on time.
std::optional<int64_t> EthPowerBoard::nextEventNs() const
{
    const std::optional<std::pair<double, Event>> event = pendingEvent();
    return event ? std::optional<int64_t>(ModelContext::eventAtUs(event->first))
                 : std::nullopt;
}

// Brings the board's state up to its clock: what its input lines and the temperature ask
// for now, then every timed event due since, in order; then the lines it drives.
void EthPowerBoard::update()
{
    if (mUpdating)
    {
        return; // reading a pin applies the pins, which ticks this model again
    }
    mUpdating = true;
    const double now = ModelContext::nowUs();
    // Read after the guard is set, since reading the pin can call update() again.
    const bool powerOffActive = lineActive(kPowerOff);
    // Only the change to active counts as a request. A line held active through the power cycle
    // does not ask again when power returns, and a second request does not extend a delay already
    // running.
    if (mPowered && powerOffActive && !mPowerOffWasActive && !mOffPending)
    {
        mOffPending = true;
        mOffAtUs = now + microseconds(live().offDelaySecs);
    }
    // Recorded even while the Pi is off, so that an activation during that time is not taken for a
    // new one after power-on.
    mPowerOffWasActive = powerOffActive;
    // Between 80 and 85 degC the armed flag keeps its state. After a cut at 85, falling to 82 and
    // rising to 86 does nothing; falling to 79 first allows another cut.
    if (mQuantities[kTemperature] < kOverTemperatureRearmDegC)
    {
        mOverTemperatureArmed = true;
    }
    if (mPowered && mOverTemperatureArmed && mQuantities[kTemperature] >= kOverTemperatureDegC)
    {
        mOverTemperatureArmed = false;
        switchOff(Cause::kOverTemperature, now);
    }
    // Runs after the checks above, so a request with a zero power-off delay, or a cut with a zero
    // power-on delay, is completed in this same update. Events beyond the limit stay pending for
    // the next one.
    for (int events = 0; events < kMaxEventsPerUpdate; ++events)
    {
        if (!nextEvent(now))
        {
            break;
        }
    }
    // The lines are driven last, so they show the state after all the events applied and not the
    // steps between.
    driveLine(kV1Present, mQuantities[kV1] >= kV1PresentVolts);
    driveLine(kPowerOnOff, powerSignal());
    driveLine(kWatchdogSignal, mWatchdogSignal);
    mUpdating = false;
}

std::optional<Bytes> EthPowerBoard::readAction(uint8_t action, size_t /*count*/)
{
    switch (action)
    {
    case kActReadings:
        return readingsRecord();
    case kActFan:
        // Tells which fans run, not the byte written: after writing 1, a board at 30 degC reads
        // back 0x04.
        return Bytes{
            static_cast<uint8_t>((cpuFanOn() ? kFanCpu : 0) | (boardFanOn() ? kFanBoard : 0))};
    case kActGpio:
        return live().gpio;
    default:
        return std::nullopt; // the write-only actions
    }
}

// True means that the action is taken, even when a wrong length leaves the settings as they were;
// false is left for codes that cannot be written.
bool EthPowerBoard::writeAction(uint8_t action, const Bytes& data)
{
    switch (action)
    {
    case kActFan:
        if (data.size() == 1)
        {
            live().cpuFan = data[0];
        }
        return true;
    case kActOnOff:
        if (data.size() == 8)
        {
            // A switch-off or power-on already scheduled keeps its time, because the delays are
            // read only when a request or a cut occurs.
            live().onDelaySecs = getLe32(data, 0);
            live().offDelaySecs = getLe32(data, 4);
        }
        return true;
    case kActV2:
        if (data.size() == 1)
        {
            live().v2Control = data[0];
        }
        return true;
    case kActWatchdog:
        if (data.size() == 2)
        {
            live().watchdogSecs = data[0];
            live().watchdogSignalSecs = data[1];
            // Without this the new time would take effect only from the next feed, with the old
            // deadline still running.
            restartWatchdog(ModelContext::nowUs());
        }
        return true;
    case kActWatchdogFeed:
        if (data.empty() && mPowered)
        {
            restartWatchdog(ModelContext::nowUs());
        }
        return true;
    case kActGpio:
        // lineActive(), driveLine() and line() index the record by role without a check, so it
        // must stay exactly six bytes long.
        if (data.size() == kGpioRoles)
        {
            live().gpio = data;
        }
        return true;
    case kActSave:
        if (data.empty())
        {
            mContext.saveSettings();
        }
        return true;
    default:
        return false; // the readings are read only
    }
}

// The settings come first because restartWatchdog() reads the watchdog time from them.
// Measurements, counters and status bits are kept, and the output lines follow at the next update.
void EthPowerBoard::powerCycle()
{
    mSettings.powerCycle();
    mPowered = true;
    mOffPending = false;
    restartWatchdog(ModelContext::nowUs());
}

// "v2.volts" gives the voltage behind the switch, while "v2.raw" gives the count after it. "power"
// stays 1 during a pending switch-off, although the power signal has already dropped.
std::optional<double> EthPowerBoard::getValue(const std::string& name)
{
    if (std::optional<int> measure = measurementNamed(name, false))
    {
        return mQuantities[*measure];
    }
    if (std::optional<int> measure = measurementNamed(name, true))
    {
        return rawCount(*measure);
    }
    const std::pair<const char*, double> values[] = {
        {"v2.on", v2On() ? 1 : 0},
        {"fan.cpu", cpuFanOn() ? 1 : 0},
        {"fan.board", boardFanOn() ? 1 : 0},
        {"power", mPowered ? 1 : 0},
        {"watchdog.signal", mWatchdogSignal ? 1 : 0},
        {"status_bits", mStatusBits},
        {"power_cycles", mPowerCycles},
        {"power_cycles.watchdog", mWatchdogCycles},
        {"power_cycles.over_temperature", mOverTemperatureCycles},
        {"on_delay_s", live().onDelaySecs},
        {"off_delay_s", live().offDelaySecs},
        {"watchdog.time_s", live().watchdogSecs},
        {"watchdog.signal_s", live().watchdogSignalSecs},
    };
    for (const auto& [valueName, value] : values)
    {
        if (name == valueName)
        {
            return value;
        }
    }
    return std::nullopt;
}

// Takes measurements, the status bits and the counters; the other names are derived or belong to
// the actions and return false.
bool EthPowerBoard::setValue(const std::string& name, double value)
{
    if (std::optional<int> measure = measurementNamed(name, false))
    {
        mQuantities[*measure] = value;
    }
    else if (std::optional<int> counted = measurementNamed(name, true))
    {
        setRawCount(*counted, value);
    }
    else if (name == "status_bits")
    {
        mStatusBits = fieldValue<uint8_t>(value);
    }
    else if (name == "power_cycles")
    {
        mPowerCycles = fieldValue<uint16_t>(value);
    }
    else if (name == "power_cycles.watchdog")
    {
        mWatchdogCycles = fieldValue<uint8_t>(value);
    }
    else if (name == "power_cycles.over_temperature")
    {
        mOverTemperatureCycles = fieldValue<uint8_t>(value);
    }
    else
    {
        return false;
    }
    // Applies the consequences before returning: setting the temperature to 90 on a powered, armed
    // board cuts the power and counts the cycle within this call.
    update();
    return true;
}

// The bytes are given as stored, one for each Role in order, with the inversion bit included.
std::optional<Bytes> EthPowerBoard::getBytes(const std::string& name)
{
    if (name == "gpio")
    {
        return live().gpio;
    }
    return std::nullopt;
}
} // namespace orvelsim
