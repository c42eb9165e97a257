// ETH-POWER: the Pi's Power-over-Ethernet supply. Its management microcontroller measures,
// switches and supervises; there are no SPI chips.
//
// Actions: 32 the readings record (read, 17 bytes: status; V1, V2, VP, board temperature,
// power cycles as little-endian words; watchdog and over-temperature power cycles as
// bytes; the 5 V rail's voltage and current as words); 33 the CPU fan (write 1 byte: on
// while non-zero; read 1 byte: bit 2 the CPU fan runs, bit 3 the board fan runs); 34 the
// power-on and power-off delays (write 8 bytes, seconds, little-endian); 35 the V2 switch
// (write 1 byte: bit 0 on, bit 1 on while V1 is above V2); 36 the watchdog (write 2
// bytes: time and signal time, seconds; time 0 stops it); 37 feeds the watchdog (no
// data); 38 the Pi GPIO lines of its signals (read or write 6 bytes: V1 present, power
// on/off, watchdog feed, watchdog signal, CPU fan, power off; line in bits 0 to 6, bit 7
// inverts; a line above 53 is none); 39 saves the settings of 33 to 38 (no data).
// Records of another length are taken and dropped.
//
// Readings are raw counts of the board's converters: each physical quantity set through
// the control API is converted with the board's factory calibration (value = (count +
// zero) x span), the board temperature through its NTC divider (10 kohm at 25 degC, beta
// 3950, on the low side of 30 kohm from 3.3 V, 2 mV per count).
//
// Behaviour, on the boards' clock (the simulated one, which the program's sleeps move on,
// when a test starts it):
// - The watchdog, once given a time, expects a feed (action 37, or any edge on its feed
//   line) within that time; otherwise it raises its signal (status bit 4 and the signal
//   line) for the signal time and then power-cycles the Pi. A feed meanwhile calls it off.
// - A power cycle switches the Pi off and, the power-on delay later, on again; it counts
//   in the power cycles, and in the watchdog's or the over-temperature count when one of
//   them caused it. A power-off request (the power-off line becoming active) switches the
//   Pi off the power-off delay later; the board temperature reaching 85 degC at once
//   (again only once it has fallen below 80 degC).
// - The power on/off signal (status bit 0 and its line) is active while the Pi is powered
//   and no switch-off is pending. The V1 line is active while V1 is 36 V or more.
// - The CPU fan runs while its setting is non-zero or its line is active; the board fan
//   runs while the board is at 45 degC or more.
//
// Scenario fields: "measurements" ({"v1.volts": 48.0, ...}, names as below), "gpio" (the
// six line bytes; none by default).
//
// Control names: "v1.volts", "v2.volts" (behind the V2 switch), "vp.volts", "5v.volts",
// "5i.amps", "temperature.degc", each measurement's count as "v1.raw" ... "temperature.raw";
// "v2.on", "fan.cpu", "fan.board", "power" (1 while the Pi is powered), "watchdog.signal",
// "status_bits" (the status bits other than 0 and 4, as a test sets them),
// "power_cycles", "power_cycles.watchdog", "power_cycles.over_temperature", "on_delay_s",
// "off_delay_s", "watchdog.time_s", "watchdog.signal_s"; the record "gpio".
#pragma once

#include "../Connection.hpp"
#include "BoardModel.hpp"
#include "ModelContext.hpp"
#include "SavedSettings.hpp"

#include <array>

namespace orvelsim
{
class EthPowerBoard : public BoardModel
{
  public:
    static constexpr int kMeasurements = 6;
    static constexpr size_t kGpioRoles = 6;

    // What the microcontroller holds for actions 33 to 38.
    struct Settings
    {
        uint8_t cpuFan = 0;
        uint32_t onDelaySecs = 0;
        uint32_t offDelaySecs = 0;
        uint8_t v2Control = 0;
        uint8_t watchdogSecs = 0;
        uint8_t watchdogSignalSecs = 0;
        Bytes gpio = Bytes(kGpioRoles, kNoLine);
    };

    EthPowerBoard(ModelContext& context, const Json& description);

    std::optional<Bytes> readAction(uint8_t action, size_t count) override;
    bool writeAction(uint8_t action, const Bytes& data) override;
    void save() override { mSettings.save(); }
    void powerCycle() override;
    std::optional<std::pair<float, float>> factoryCalibration(int number) const override;

    std::optional<double> getValue(const std::string& name) override;
    bool setValue(const std::string& name, double value) override;
    std::optional<Bytes> getBytes(const std::string& name) override;

  private:
    static constexpr uint8_t kNoLine = 0x7F;

    enum Role
    {
        kV1Present,
        kPowerOnOff,
        kWatchdogFeed,
        kWatchdogSignal,
        kCpuFan,
        kPowerOff
    };
    enum class Cause
    {
        kRequest,
        kWatchdog,
        kOverTemperature
    };

    Settings& live() { return mSettings.live(); }
    const Settings& live() const { return mSettings.live(); }
    static double microseconds(uint32_t seconds);
    int line(Role role) const;
    // Whether the Pi pin is one of the board's six lines.
    bool usesLine(int pin) const;
    bool lineActive(Role role) const;
    void driveLine(Role role, bool active);
    uint16_t rawCount(int measure) const;
    void setRawCount(int measure, double count);
    double v2Volts() const;
    bool v2On() const;
    bool cpuFanOn() const;
    bool boardFanOn() const;
    bool powerSignal() const;
    uint8_t statusByte() const;
    Bytes readingsRecord() const;
    // The board's timed events: the power coming back, a requested switch-off, the
    // watchdog expiring and its power cycle.
    enum class Event
    {
        kPowerOn,
        kSwitchOff,
        kWatchdogExpiry,
        kWatchdogCycle
    };
    void restartWatchdog(double now);
    void switchOff(Cause cause, double at);
    // The earliest pending event and its time in microseconds, due or not.
    std::optional<std::pair<double, Event>> pendingEvent() const;
    bool nextEvent(double now);
    std::optional<int64_t> nextEventNs() const;
    void update();

    ModelContext& mContext;
    SavedSettings<Settings> mSettings;
    // Physical quantities, in the order of the calibration entries: V1, V2 (behind its
    // switch), VP, 5 V rail volts and amps, board temperature.
    std::array<double, kMeasurements> mQuantities{};
    uint8_t mStatusBits = 0;
    uint16_t mPowerCycles = 0;
    uint8_t mWatchdogCycles = 0;
    uint8_t mOverTemperatureCycles = 0;
    bool mPowered = true;
    double mPowerOnAtUs = 0;  // while off: when power comes back
    bool mOffPending = false; // a power-off request waits for its delay
    double mOffAtUs = 0;
    bool mPowerOffWasActive = false;
    bool mOverTemperatureArmed = true;
    double mWatchdogDeadlineUs = 0; // when the watchdog expires without a feed
    bool mWatchdogSignal = false;
    bool mUpdating = false;
    // Dropped first, before the state they refer to.
    Connection mLineListener;
    Connection mTicker;
};
} // namespace orvelsim
