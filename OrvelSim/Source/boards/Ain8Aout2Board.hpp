// AIN8-AOUT2: an eight-input bipolar ADC and a two-output DAC on SPI, with the management
// microcontroller holding the converters' settings.
//
// Actions: 33 CONVST source, 34 external port, 35 oversampling (0..6), 36 / 37 the 10 V
// range of inputs / outputs (1 byte each, read/write); 38 the timed-sampling record (count
// low, count high, prescaler p, Pi GPIO pin; one count lasts 2p µs); 39 run (1: convert
// now and start timed sampling, 0: stop); 40 save the settings to EEPROM; 41 status (bit 0
// set while the ADC converts).
//
// A conversion starts on the run action, on a rising edge of the Pi GPIO line wired to
// the ADC's CONVST input, and every timed-sampling period while running. The board's
// ready signal (high once a result is ready) reaches the Pi on the line the scenario
// wires it to and, while timed sampling runs, on the pin of the timed record.
//
// Scenario fields: "inputs" (eight volts), "convst_pin", "ready_pin" (Pi GPIO pins) and
// "chips": {"adc": {"bus", "cs", "sub_address"}, "dac": {...}} for the SPI wiring.
#pragma once

#include "../Connection.hpp"
#include "../chips/BipolarAdc8.hpp"
#include "../chips/DualDac16.hpp"
#include "BoardModel.hpp"
#include "ModelContext.hpp"
#include "SavedSettings.hpp"

namespace orvelsim
{
class Ain8Aout2Board : public BoardModel
{
  public:
    // What the microcontroller holds for the converters (actions 33 to 38).
    struct Settings
    {
        uint8_t convstSource = 0;
        uint8_t extPort = 0;
        uint8_t oversampling = 0;
        uint8_t adc10V = 0;
        uint8_t dac10V = 0;
        Bytes timed = Bytes(4, 0);
    };

    Ain8Aout2Board(ModelContext& context, const Json& description);

    std::optional<Bytes> readAction(uint8_t action, size_t count) override;
    bool writeAction(uint8_t action, const Bytes& data) override;
    void save() override { mSettings.save(); }
    void powerCycle() override;
    std::optional<std::pair<float, float>> factoryCalibration(int number) const override;

    std::optional<double> getValue(const std::string& name) override;
    bool setValue(const std::string& name, double value) override;
    std::optional<Bytes> getBytes(const std::string& name) override;

  private:
    Settings& live() { return mSettings.live(); }
    const Settings& live() const { return mSettings.live(); }
    uint32_t timedPeriodUs() const;
    int timedPin() const { return live().timed[3]; }
    void applySettings();
    void convertNow();
    void tick();
    // The end of the conversion under way, or the next timed sample, on the boards' clock.
    std::optional<int64_t> nextEventNs() const;
    void driveReadyLines(double nowUs);
    void driveReady(int pin, double nowUs);
    double dacVolts(int channel) const;

    ModelContext& mContext;
    BipolarAdc8 mAdc;
    DualDac16 mDac;
    SavedSettings<Settings> mSettings;
    uint8_t mStatusBits = 0; // status bits 1..7, as a test sets them
    int mConvstPin = -1;
    int mReadyPin = -1;
    // When the ready lines were last driven: a conversion that ended after it leaves their
    // rise due, even when it ended before anyone looked.
    double mReadyDrivenUs = 0;
    bool mTimedRunning = false;
    double mTimedStartUs = 0;
    uint64_t mTimedSamples = 0;
    // Dropped first, before the chips and state they refer to.
    Connection mAdcWire;
    Connection mDacWire;
    Connection mConvstListener;
    Connection mTicker;
};
} // namespace orvelsim
