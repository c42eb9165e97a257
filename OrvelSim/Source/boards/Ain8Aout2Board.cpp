/*
 * Simulates an analog board with eight inputs and two outputs behind numbered actions. Writes
 * store settings, start or stop timed sampling or ask for a save; reads return settings and
 * status. Conversions start from a rising edge on the convst pin, the run action or the timed
 * schedule, and all go through convertNow(), which starts the converter and then drives the ready
 * lines. The ticker closes the loop: nextEventNs() names the next moment something changes, and
 * tick() then takes a due sample and updates the lines. The named values at the end let a control
 * caller set inputs and inspect state without using the actions.
 */
#include "Ain8Aout2Board.hpp"

#include "ModelNames.hpp"

#include <algorithm>

namespace orvelsim
{
namespace
{
enum Action : uint8_t
{
    kActConv = 33,
    kActExtPort = 34,
    kActOversampling = 35,
    kActAdc10V = 36,
    kActDac10V = 37,
    kActTimed = 38,
    kActRun = 39,
    kActSave = 40,
    kActStatus = 41
};

constexpr int kMaxOversampling = 6;
constexpr int kOutputs = 2;
// A count of 16384 stands for 16384 * 10 / 65536 = 2.5 V.
constexpr float kInputSpan = 10.0f / 65536.0f; // volts per count over ±5 V
// 65535 counts / 5 V = 13107, so full scale lands exactly on the highest 16-bit code.
constexpr float kOutputSpan = 13107.0f;        // counts per volt over 5 V

// The one-byte settings: their action and their control name.
struct ByteSetting
{
    uint8_t action;
    const char* name;
    // A pointer to member, so one table row serves the action read, the action write and the named
    // value alike; a new one-byte setting needs only a row here.
    uint8_t Ain8Aout2Board::Settings::*field;
};

const ByteSetting kByteSettings[] = {
    {kActConv, "convst_source", &Ain8Aout2Board::Settings::convstSource},
    {kActExtPort, "ext_port", &Ain8Aout2Board::Settings::extPort},
    {kActOversampling, "oversampling", &Ain8Aout2Board::Settings::oversampling},
    {kActAdc10V, "adc_range_10v", &Ain8Aout2Board::Settings::adc10V},
    {kActDac10V, "dac_range_10v", &Ain8Aout2Board::Settings::dac10V}};

const ByteSetting* byteSetting(uint8_t action)
{
    for (const ByteSetting& setting : kByteSettings)
    {
        if (setting.action == action)
        {
            return &setting;
        }
    }
    return nullptr;
}

const ByteSetting* byteSetting(const std::string& name)
{
    for (const ByteSetting& setting : kByteSettings)
    {
        if (name == setting.name)
        {
            return &setting;
        }
    }
    return nullptr;
}
} // namespace

Ain8Aout2Board::Ain8Aout2Board(ModelContext& context, const Json& description)
    : mContext(context), mConvstPin(ModelContext::gpioPin(description, "convst_pin")),
      mReadyPin(ModelContext::gpioPin(description, "ready_pin"))
{
    const Json inputs = description.value("inputs", Json::array());
    // A shorter list is accepted and leaves the remaining inputs as the converter has them; the
    // index is bounded here because setInputVolts() is called for each element.
    if (!inputs.is_array() || inputs.size() > BipolarAdc8::kInputs)
    {
        throw SimError("inputs: at most eight input voltages");
    }
    for (size_t input = 0; input < inputs.size(); ++input)
    {
        if (!inputs[input].is_number())
        {
            throw SimError("inputs: voltages are numbers");
        }
        mAdc.setInputVolts(static_cast<int>(input), inputs[input].get<double>());
    }
    mAdcWire = context.wireChip(description, "adc", mAdc);
    mDacWire = context.wireChip(description, "dac", mDac);
    // Both callbacks capture this, so the board must stay at its address for as long as they are
    // registered.
    mConvstListener = context.onEdge([this](int pin, bool rising) {
        if (pin == mConvstPin && rising)
        {
            convertNow();
            mContext.changed(); // the ready lines rise as the conversion ends
        }
    });
    mTicker = context.onTick([this] { tick(); }, [this] { return nextEventNs(); });
    // Run once by hand so that the ready lines have a defined level before the first scheduled
    // event.
    tick();
}

std::optional<std::pair<float, float>> Ain8Aout2Board::factoryCalibration(int number) const
{
    // Inputs 0..7 read volts over ±5 V; outputs A and B (8, 9) take volts over 5 V.
    if (number < BipolarAdc8::kInputs)
    {
        return std::pair{0.0f, kInputSpan};
    }
    if (number < BipolarAdc8::kInputs + kOutputs)
    {
        return std::pair{0.0f, kOutputSpan};
    }
    return std::nullopt;
}

std::optional<Bytes> Ain8Aout2Board::readAction(uint8_t action, size_t /*count*/)
{
    if (const ByteSetting* setting = byteSetting(action))
    {
        return Bytes{live().*setting->field};
    }
    if (action == kActTimed)
    {
        return live().timed;
    }
    if (action == kActStatus)
    {
        const bool busy = mContext.busy() || mAdc.busy(ModelContext::nowUs());
        // Bit 0 is computed on each read and overrides whatever status_bits set: 0x05 reads back
        // as 0x04 when idle and 0x05 during a conversion.
        return Bytes{static_cast<uint8_t>((mStatusBits & 0xFE) | (busy ? 1 : 0))};
    }
    return std::nullopt; // 32, and the write-only run and save actions
}

bool Ain8Aout2Board::writeAction(uint8_t action, const Bytes& data)
{
    // Records of the wrong length are dropped by the firmware, as for the common actions.
    if (const ByteSetting* setting = byteSetting(action))
    {
        // An oversampling value above 6 is dropped like a record of the wrong length: the write is
        // still acknowledged and the old setting stays.
        if (data.size() == 1 && (action != kActOversampling || data[0] <= kMaxOversampling))
        {
            live().*setting->field = data[0];
            applySettings();
        }
        return true;
    }
    switch (action)
    {
    case kActTimed:
        if (data.size() == 4)
        {
            live().timed = data;
        }
        return true;
    case kActRun:
        if (data.size() == 1 && data[0] == 1)
        {
            convertNow();
            // A zero period makes run a single conversion. Otherwise the conversion above counts
            // as sample 0 and the schedule restarts from now, so the next one is due a full period
            // later, also when sampling was already running.
            mTimedRunning = timedPeriodUs() != 0;
            mTimedStartUs = ModelContext::nowUs();
            mTimedSamples = 0;
        }
        else if (data.size() == 1 && data[0] == 0)
        {
            mTimedRunning = false;
        }
        return true;
    case kActSave:
        if (data.empty())
        {
            mContext.saveSettings();
        }
        return true;
    default:
        return false;
    }
}

void Ain8Aout2Board::applySettings()
{
    // The converter keeps its own copy of these two settings, so this must follow each change to
    // them, including a power cycle.
    mAdc.setRange10V(live().adc10V == 1);
    mAdc.setOversampling(live().oversampling);
}

uint32_t Ain8Aout2Board::timedPeriodUs() const
{
    // The count is little-endian in bytes 0 and 1, and byte 2 multiplies it: E8 03 05 gives 1000 *
    // 2 * 5 = 10000 us. The largest product, 65535 * 2 * 255, still fits 32 bits. Zero in either
    // factor means no timed sampling, which callers test before dividing.
    const uint32_t count = static_cast<uint32_t>(live().timed[0] | live().timed[1] << 8);
    return count * 2u * live().timed[2];
}

void Ain8Aout2Board::convertNow()
{
    // A trigger that arrives while the board is busy is lost, not queued.
    if (!mContext.busy())
    {
        // The ready line drops as the conversion starts, however short the conversion:
        // the Pi's edge detection sees both of its edges.
        const double now = ModelContext::nowUs();
        mAdc.convert(now);
        driveReadyLines(now);
    }
}

void Ain8Aout2Board::powerCycle()
{
    // The settings go first and applySettings() last: the converter's reset would otherwise
    // discard the range and oversampling just pushed to it.
    mSettings.powerCycle();
    mTimedRunning = false;
    mAdc.reset();
    mDac.reset();
    applySettings();
}

void Ain8Aout2Board::tick()
{
    const double now = ModelContext::nowUs();
    if (mTimedRunning && timedPeriodUs() != 0)
    {
        // Whole periods since the start: started at 1000 us with a period of 100 us, a tick at
        // 1350 us gives 3. Counting from the start rather than from the last tick keeps late ticks
        // from shifting the schedule.
        const auto due = static_cast<uint64_t>((now - mTimedStartUs) / timedPeriodUs());
        if (due > mTimedSamples)
        {
            // Only the latest sample can be read: one conversion stands for those missed.
            mTimedSamples = due;
            convertNow();
        }
    }
    // Done on every tick, sample or not, because this is what raises the lines once a conversion
    // has ended.
    driveReadyLines(now);
}

std::optional<int64_t> Ain8Aout2Board::nextEventNs() const
{
    std::optional<double> atUs;
    // The end of a conversion is an event only until the lines have been driven at or after it;
    // without this test a finished conversion would be reported again and again.
    if (mAdc.busyUntilUs() > mReadyDrivenUs)
    {
        atUs = mAdc.busyUntilUs(); // the ready lines rise
    }
    if (mTimedRunning && timedPeriodUs() != 0)
    {
        // Following the example in tick(), 3 samples taken from 1000 us at 100 us put the next at
        // 1400 us. The earlier of the two events wins.
        const double sampleUs =
            mTimedStartUs + static_cast<double>(mTimedSamples + 1) * timedPeriodUs();
        atUs = atUs ? std::min(*atUs, sampleUs) : sampleUs;
    }
    return atUs ? std::optional<int64_t>(ModelContext::eventAtUs(*atUs)) : std::nullopt;
}

void Ain8Aout2Board::driveReadyLines(double nowUs)
{
    // Remembered for nextEventNs(), which compares it with the end of the conversion.
    mReadyDrivenUs = nowUs;
    driveReady(mReadyPin, nowUs);
    if (mTimedRunning && timedPin() != 0)
    {
        driveReady(timedPin(), nowUs);
    }
}

void Ain8Aout2Board::driveReady(int pin, double nowUs)
{
    // Low while the board or the converter is busy, high when both are idle.
    mContext.drive(pin, !(mContext.busy() || mAdc.busy(nowUs)));
}

double Ain8Aout2Board::dacVolts(int channel) const
{
    // Code 65535 is full scale, so 13107 gives 1 V in the 5 V range and 2 V in the 10 V range.
    return mDac.output(channel) * (live().dac10V == 1 ? 10.0 : 5.0) / 65535.0;
}

std::optional<double> Ain8Aout2Board::getValue(const std::string& name)
{
    // Once the prefix matches, an unknown field ends the lookup here instead of falling through to
    // the other names.
    if (std::optional<EntryName> input = numberedName(name, "input", BipolarAdc8::kInputs))
    {
        if (input->field == "volts")
        {
            return mAdc.inputVolts(input->entry);
        }
        if (input->field == "code")
        {
            return mAdc.result(input->entry);
        }
        return std::nullopt;
    }
    if (std::optional<EntryName> output = letteredName(name, "output", kOutputs))
    {
        if (output->field == "code")
        {
            return mDac.output(output->entry);
        }
        if (output->field == "volts")
        {
            return dacVolts(output->entry);
        }
        if (output->field == "register")
        {
            return mDac.inputRegister(output->entry);
        }
        return std::nullopt;
    }
    if (const ByteSetting* setting = byteSetting(name))
    {
        return live().*setting->field;
    }
    if (name == "conversions")
    {
        return static_cast<double>(mAdc.conversions());
    }
    if (name == "running")
    {
        return mTimedRunning ? 1 : 0;
    }
    if (name == "timed.period_us")
    {
        return timedPeriodUs();
    }
    if (name == "dac_frames")
    {
        return static_cast<double>(mDac.frames());
    }
    return std::nullopt;
}

bool Ain8Aout2Board::setValue(const std::string& name, double value)
{
    if (std::optional<EntryName> input = numberedName(name, "input", BipolarAdc8::kInputs))
    {
        if (input->field == "volts")
        {
            mAdc.setInputVolts(input->entry, value);
            return true;
        }
        // Codes outside the signed 16-bit range are refused, and so is NaN, which fails both
        // comparisons; the cast to int is therefore always defined.
        if (input->field == "code" && value >= -32768 && value <= 32767)
        {
            mAdc.setInputCode(input->entry, static_cast<int>(value));
            return true;
        }
        return false;
    }
    if (name == "status_bits")
    {
        mStatusBits = fieldValue<uint8_t>(value);
        return true;
    }
    return false;
}

std::optional<Bytes> Ain8Aout2Board::getBytes(const std::string& name)
{
    if (name == "timed")
    {
        return live().timed;
    }
    return std::nullopt;
}
} // namespace orvelsim
