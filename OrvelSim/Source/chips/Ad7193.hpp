// The AD7193: a 24-bit sigma-delta ADC with four differential or eight pseudo-differential
// inputs, a programmable gain, a channel sequencer, internal calibrations and four
// general-purpose outputs P0..P3.
//
// Its serial interface is a state machine on the bytes clocked in: every access starts
// with a write to the communications register (WEN bit 7 = 0, R/W bit 6, register select
// bits 5..3); the register's bytes follow, most significant first. While no register is
// being read, DOUT shows the ready line (low once a result waits). 40 consecutive ones on
// DIN reset the whole part. Registers and their power-on values:
//
//   0 status (read)   8 bits   0x80   RDY (7), ERR (6), NOREF (5), channel of the result (3..0)
//   1 mode            24 bits  0x080060  mode select (23..21), DAT_STA (20), clock (19..18),
//                                     averaging (17..16), sinc3 (15), single (11), REJ60 (10),
//                                     filter word FS (9..0)
//   2 configuration   24 bits  0x000117  chop (23), REFSEL (20), pseudo (18), CH9..CH0 (17..8),
//                                     burnout (7), REFDET (6), buffer (4), unipolar (3), gain
//                                     (2..0)
//   3 data (read)     24 bits, 32 with DAT_STA (the status byte follows the result)
//   4 ID (read)       8 bits   0x02
//   5 GPOCON          8 bits   0x00   BPDSW (6), P3/P2 enable (5), P1/P0 enable (4), P3..P0 (3..0)
//   6 offset          24 bits  0x800000
//   7 full-scale      24 bits  factory-trimmed 0x5XXXX0
//
// Conversions run on the 4.9152 MHz internal clock, in the time of the boards' clock (the
// simulated one while a test runs one). In continuous mode the sequencer converts the
// enabled channels in turn, each result landing in the data register with RDY low and
// its channel in the status; reading the data sets RDY again.
// Output data rate fADC = fCLK / (1024 x FS) for sinc4 or sinc3 on one channel, with a
// first result after the filter's settling time (4 or 3 periods); with zero latency (the
// single bit, or several channels enabled) or chopping every period is 3 or 4 times
// longer, and chopping needs two of them after each channel change; with averaging
// (fast settling) fADC = fCLK / ((order + average - 1) x 1024 x FS). A single conversion
// takes the settling time and leaves the part idle with its result waiting. The internal
// zero-scale calibration takes 2 conversion cycles (1/fADC), the internal full-scale one 2
// at gain 1 and 4 at higher gains (and cannot trim gain 128); RDY stays high meanwhile and
// goes low when done, and the part is idle afterwards. A write to the mode register, or to
// the configuration while converting, starts over with RDY high.
//
// The converter is ideal: with a reference V_REF and gain G, unipolar code =
// V x G / V_REF x 2^24 and bipolar code = 2^23 x (1 + V x G / V_REF), rounded and clipped
// to 24 bits (ERR set when clipped). Its calibrations therefore leave the offset at
// 0x800000 and the full scale at its factory value. The temperature sensor gives 2815
// codes per kelvin from 0 K in bipolar mode (twice that unipolar). Continuous read (CREAD)
// and the system calibrations' trims are not modelled; a system calibration only takes
// its time.
//
// The chip records the SPI mode of the last frame it saw and answers in any mode.
//
// Scenario entry of a stand-alone chip: "inputs" (the voltages of AIN1..AIN8), "aincom",
// "reference" (volts at REFIN1 and REFIN2, 2.5 by default) and "celsius" (die temperature).
#pragma once

#include "../Json.hpp"
#include "SpiChip.hpp"

#include <array>
#include <functional>
#include <optional>
#include <string>

namespace orvelsim
{
class Ad7193 : public SpiChip
{
  public:
    // What the analog pins see against AGND: AIN1..AIN8 as pins 1..8, AINCOM as pin 0.
    using PinSource = std::function<double(int pin)>;

    explicit Ad7193(const Json& entry = Json::object());

    // The board wiring the chip's analog pins; null: the scenario's fixed voltages.
    void setPinSource(PinSource source) { mPinSource = std::move(source); }
    void setDieCelsius(double celsius) { mDieCelsius = celsius; }
    double dieCelsius() const { return mDieCelsius; }

    // Levels of P0..P3 (bit n for Pn) as the chip drives them; an output that is not
    // enabled drives nothing and reads 0.
    uint8_t outputs() const;

    // The part's state by name, as a board model offers it to the control API:
    // "status", "mode", "config", "data", "id", "gpocon", "offset", "full_scale" (register
    // contents), "spi_mode" (of the last frame), "period_us" (1/fADC of the present
    // set-up), "conversions" (results since power-on).
    std::optional<double> value(const std::string& name);

    // Back to power-on state, as after the 40-ones reset.
    void reset();

    Bytes frame(const Bytes& mosi, const SpiFrameContext& context) override;

  private:
    enum class Activity
    {
        Idle,
        Continuous,
        Single,
        ZeroScale,
        FullScale,
        SystemCalibration
    };
    enum class Phase
    {
        Command,
        Write,
        Read
    };

    uint8_t clock(uint8_t in, double nowUs);
    void command(uint8_t byte, double nowUs);
    void write(uint8_t reg, uint32_t value, double nowUs);
    void finishRead(uint8_t reg);
    void start(double nowUs);
    void advance(double nowUs);
    void complete(uint64_t index);
    uint8_t statusByte() const;
    uint32_t registerValue(uint8_t reg) const;

    int channelCount() const;
    int enabledChannel(uint64_t index) const;
    double periodUs() const;
    double firstConversionUs() const;
    double nextConversionUs() const;
    double calibrationUs() const;
    uint32_t code(int channel);
    double pinVolts(int pin) const;

    // Registers.
    uint32_t mMode = 0;
    uint32_t mConfig = 0;
    uint32_t mData = 0;
    uint8_t mGpocon = 0;
    uint32_t mOffset = 0;
    uint32_t mFullScale = 0;
    bool mReady = false; // RDY low: a result waits in the data register
    bool mError = false;
    uint8_t mResultChannel = 0;

    // What the part is doing since mStartUs, and the results it has given since then.
    Activity mActivity = Activity::Continuous;
    double mStartUs = 0;
    uint64_t mResults = 0;
    uint64_t mConversions = 0;

    // Serial interface.
    Phase mPhase = Phase::Command;
    uint8_t mRegister = 0;
    size_t mRemaining = 0;
    uint32_t mShift = 0;
    Bytes mReadOut;
    size_t mReadAt = 0;
    int mOnes = 0;
    uint32_t mSpiMode = 0;

    // Analog side.
    std::array<double, 9> mPinVolts{}; // AINCOM, AIN1..AIN8
    PinSource mPinSource;
    double mReferenceVolts = 2.5;
    double mDieCelsius = 25.0;
};
} // namespace orvelsim
