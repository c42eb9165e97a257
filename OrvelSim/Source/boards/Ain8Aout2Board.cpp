#include "Ain8Aout2Board.hpp"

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
constexpr float kInputSpan = 10.0f / 65536.0f; // volts per count over ±5 V
constexpr float kOutputSpan = 13107.0f;        // counts per volt over 5 V

// "<prefix>.<n>.<field>" with n below `count`.
bool indexedName(const std::string& name, const std::string& prefix, int count, int& index,
                 std::string& field)
{
    if (name.compare(0, prefix.size() + 1, prefix + ".") != 0)
    {
        return false;
    }
    size_t dot = name.find('.', prefix.size() + 1);
    if (dot == std::string::npos || dot == prefix.size() + 1)
    {
        return false;
    }
    const std::string digits = name.substr(prefix.size() + 1, dot - prefix.size() - 1);
    if (digits.find_first_not_of("0123456789") != std::string::npos)
    {
        return false;
    }
    index = std::stoi(digits);
    field = name.substr(dot + 1);
    return index < count;
}

// Output names: "output.a.<field>" or "output.b.<field>".
bool outputName(const std::string& name, int& channel, std::string& field)
{
    if (name.size() < 10 || name.compare(0, 7, "output.") != 0 || name[8] != '.' ||
        (name[7] != 'a' && name[7] != 'b'))
    {
        return false;
    }
    channel = name[7] == 'a' ? 0 : 1;
    field = name.substr(9);
    return true;
}

} // namespace

Ain8Aout2Board::Ain8Aout2Board(ModelContext& context, const Json& description)
    : mContext(context), mConvstPin(ModelContext::gpioPin(description, "convst_pin")),
      mReadyPin(ModelContext::gpioPin(description, "ready_pin"))
{
    const Json inputs = description.value("inputs", Json::array());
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
    mConvstListener = context.onEdge([this](int pin, bool rising) {
        if (pin == mConvstPin && rising)
        {
            convertNow();
        }
    });
    mTicker = context.onTick([this] { tick(); });
    tick();
}

std::optional<std::pair<float, float>> Ain8Aout2Board::factoryCalibration(int number) const
{
    // Inputs 0..7 read volts over ±5 V; outputs A and B (8, 9) take volts over 5 V.
    if (number < BipolarAdc8::kInputs)
    {
        return std::pair{0.0f, kInputSpan};
    }
    if (number < BipolarAdc8::kInputs + 2)
    {
        return std::pair{0.0f, kOutputSpan};
    }
    return std::nullopt;
}

uint8_t* Ain8Aout2Board::byteSetting(uint8_t action)
{
    switch (action)
    {
    case kActConv:
        return &mLive.convstSource;
    case kActExtPort:
        return &mLive.extPort;
    case kActOversampling:
        return &mLive.oversampling;
    case kActAdc10V:
        return &mLive.adc10V;
    case kActDac10V:
        return &mLive.dac10V;
    default:
        return nullptr;
    }
}

std::optional<Bytes> Ain8Aout2Board::readAction(uint8_t action, size_t /*count*/)
{
    Bytes record;
    if (uint8_t* setting = byteSetting(action))
    {
        record = {*setting};
    }
    else if (action == kActTimed)
    {
        record = mLive.timed;
    }
    else if (action == kActStatus)
    {
        const bool busy = mContext.busy() || mAdc.busy(ModelContext::nowUs());
        record = {static_cast<uint8_t>((mStatusBits & 0xFE) | (busy ? 1 : 0))};
    }
    else
    {
        return std::nullopt; // 32, and the write-only run and save actions
    }
    return record;
}

bool Ain8Aout2Board::writeAction(uint8_t action, const Bytes& data)
{
    // Records of the wrong length are dropped by the firmware, as for the common actions.
    if (uint8_t* setting = byteSetting(action))
    {
        if (data.size() == 1 && (action != kActOversampling || data[0] <= kMaxOversampling))
        {
            *setting = data[0];
            applySettings();
        }
        return true;
    }
    switch (action)
    {
    case kActTimed:
        if (data.size() == 4)
        {
            mLive.timed = data;
        }
        return true;
    case kActRun:
        if (data.size() == 1 && data[0] == 1)
        {
            convertNow();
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
    mAdc.setRange10V(mLive.adc10V == 1);
    mAdc.setOversampling(mLive.oversampling);
}

uint32_t Ain8Aout2Board::timedPeriodUs() const
{
    const uint32_t count = static_cast<uint32_t>(mLive.timed[0] | mLive.timed[1] << 8);
    return count * 2u * mLive.timed[2];
}

void Ain8Aout2Board::convertNow()
{
    if (!mContext.busy())
    {
        mAdc.convert(ModelContext::nowUs());
    }
}

void Ain8Aout2Board::powerCycle()
{
    mLive = mSaved;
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
        const auto due = static_cast<uint64_t>((now - mTimedStartUs) / timedPeriodUs());
        if (due > mTimedSamples)
        {
            // Only the latest sample can be read: one conversion stands for those missed.
            mTimedSamples = due;
            convertNow();
        }
    }
    driveReady(mReadyPin, now);
    if (mTimedRunning && timedPin() != 0)
    {
        driveReady(timedPin(), now);
    }
}

void Ain8Aout2Board::driveReady(int pin, double nowUs)
{
    mContext.drive(pin, !(mContext.busy() || mAdc.busy(nowUs)));
}

double Ain8Aout2Board::dacVolts(int channel) const
{
    return mDac.output(channel) * (mLive.dac10V == 1 ? 10.0 : 5.0) / 65535.0;
}

std::optional<double> Ain8Aout2Board::getValue(const std::string& name)
{
    int index = 0;
    std::string field;
    if (indexedName(name, "input", BipolarAdc8::kInputs, index, field))
    {
        if (field == "volts")
        {
            return mAdc.inputVolts(index);
        }
        if (field == "code")
        {
            return mAdc.result(index);
        }
        return std::nullopt;
    }
    if (outputName(name, index, field))
    {
        if (field == "code")
        {
            return mDac.output(index);
        }
        if (field == "volts")
        {
            return dacVolts(index);
        }
        if (field == "register")
        {
            return mDac.inputRegister(index);
        }
        return std::nullopt;
    }
    if (uint8_t* setting = byteSetting(name == "convst_source"   ? kActConv
                                       : name == "ext_port"      ? kActExtPort
                                       : name == "oversampling"  ? kActOversampling
                                       : name == "adc_range_10v" ? kActAdc10V
                                       : name == "dac_range_10v" ? kActDac10V
                                                                 : 0))
    {
        return *setting;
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
    int index = 0;
    std::string field;
    if (indexedName(name, "input", BipolarAdc8::kInputs, index, field))
    {
        if (field == "volts")
        {
            mAdc.setInputVolts(index, value);
            return true;
        }
        if (field == "code" && value >= -32768 && value <= 32767)
        {
            mAdc.setInputCode(index, static_cast<int>(value));
            return true;
        }
        return false;
    }
    if (name == "status_bits")
    {
        mStatusBits = static_cast<uint8_t>(value);
        return true;
    }
    return false;
}

std::optional<Bytes> Ain8Aout2Board::getBytes(const std::string& name)
{
    if (name == "timed")
    {
        return mLive.timed;
    }
    return std::nullopt;
}
} // namespace orvelsim
