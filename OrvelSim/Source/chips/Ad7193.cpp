#include "Ad7193.hpp"

#include "../platform/SimClock.hpp"

#include <algorithm>
#include <cmath>

namespace orvelsim
{
namespace
{
enum Register : uint8_t
{
    kStatus = 0,
    kMode = 1,
    kConfig = 2,
    kData = 3,
    kId = 4,
    kGpocon = 5,
    kOffset = 6,
    kFullScale = 7
};

// Bytes of each register, by register number (the data register without the status).
constexpr size_t kRegisterBytes[8] = {1, 3, 3, 3, 1, 1, 3, 3};

constexpr uint32_t kModeReset = 0x080060;
constexpr uint32_t kConfigReset = 0x000117;
constexpr uint32_t kOffsetReset = 0x800000;
constexpr uint32_t kFactoryFullScale = 0x59C8A0;
constexpr uint8_t kIdentity = 0x02;

// Communications byte.
constexpr uint8_t kWriteEnableOff = 0x80; // WEN: a byte with it set is not a command
constexpr uint8_t kReadBit = 0x40;

// Mode register.
constexpr int kModeSelectShift = 21;
constexpr uint32_t kModeSelect = 7u << kModeSelectShift;
constexpr uint32_t kModeIdle = 2u << kModeSelectShift;
constexpr uint32_t kDatSta = 1u << 20;
constexpr int kAverageShift = 16;
constexpr uint32_t kSinc3 = 1u << 15;
constexpr uint32_t kSingleCycle = 1u << 11;
constexpr uint32_t kFilterWord = 0x3FF;

// Configuration register.
constexpr uint32_t kChop = 1u << 23;
constexpr uint32_t kPseudo = 1u << 18;
constexpr int kChannelShift = 8;
constexpr uint32_t kUnipolar = 1u << 3;
constexpr uint32_t kGainCode = 7;
constexpr uint32_t kGain128 = 7;

// Status register.
constexpr uint8_t kNotReady = 0x80;
constexpr uint8_t kErrorBit = 0x40;

// GPOCON: P0/P1 enabled by bit 4, P2/P3 by bit 5; bit 7 is always 0.
constexpr uint8_t kGp10Enable = 0x10;
constexpr uint8_t kGp32Enable = 0x20;
constexpr uint8_t kGpoconBits = 0x7F;

constexpr int kChannels = 10;
constexpr int kTemperatureChannel = 8;
constexpr int kShortedChannel = 9;
constexpr int kResetOnes = 40;
// The modulator's output rate before the filter: the 4.9152 MHz clock over 1024.
constexpr double kModulatorHz = 4915200.0 / 1024.0;
constexpr double kCodesPerKelvin = 2815.0; // bipolar
constexpr double kFullScaleCode = 16777216.0;
constexpr uint32_t kMaxCode = 0xFFFFFF;

// The boards' clock: the simulated one while a test runs one, else the real monotonic one.
double nowUs()
{
    return static_cast<double>(simclock::modelNowNs()) / 1e3;
}

// 1024 x FS clock periods: one output period of the plain filter. FS 0 is not a setting of
// the part; it counts as the fastest, 1. Exact in microseconds wherever the period is a
// whole number of them (FS 96: 20 ms).
double baseUs(uint32_t mode)
{
    return std::max<uint32_t>(mode & kFilterWord, 1) * 1e6 / kModulatorHz;
}

// Gain codes 0 and 3 to 7 give 1, 8, 16, 32, 64, 128; the reserved 1 and 2 count as 1.
int gainOf(uint32_t config)
{
    const uint32_t code = config & kGainCode;
    return code >= 3 ? 1 << code : 1;
}

// Results averaged by the fast-settling filter (0: off).
int averageOf(uint32_t mode)
{
    static const int kAverages[4] = {0, 2, 8, 16};
    return kAverages[(mode >> kAverageShift) & 3];
}
} // namespace

Ad7193::Ad7193(const Json& entry)
{
    const Json inputs = entry.value("inputs", Json::array());
    if (!inputs.is_array() || inputs.size() > 8)
    {
        throw SimError("ad7193: \"inputs\" holds at most the eight voltages of AIN1 to AIN8");
    }
    for (size_t pin = 0; pin < inputs.size(); ++pin)
    {
        if (!inputs[pin].is_number())
        {
            throw SimError("ad7193: input voltages are numbers");
        }
        mPinVolts[pin + 1] = inputs[pin].get<double>();
    }
    mPinVolts[0] = jsonNumber(entry, "aincom", 0.0);
    mReferenceVolts = jsonNumber(entry, "reference", 2.5);
    mDieCelsius = jsonNumber(entry, "celsius", 25.0);
    reset();
}

void Ad7193::reset()
{
    mMode = kModeReset;
    mConfig = kConfigReset;
    mData = 0;
    mGpocon = 0;
    mOffset = kOffsetReset;
    mFullScale = kFactoryFullScale;
    mError = false;
    mResultChannel = 0;
    mPhase = Phase::Command;
    mOnes = 0;
    start(nowUs());
}

uint8_t Ad7193::outputs() const
{
    uint8_t enabled = 0;
    enabled |= (mGpocon & kGp10Enable) ? 0x03 : 0;
    enabled |= (mGpocon & kGp32Enable) ? 0x0C : 0;
    return mGpocon & enabled;
}

Bytes Ad7193::frame(const Bytes& mosi, const SpiFrameContext& context)
{
    const double now = nowUs();
    mSpiMode = context.mode;
    advance(now);
    Bytes miso;
    miso.reserve(mosi.size());
    for (uint8_t in : mosi)
    {
        miso.push_back(clock(in, now));
    }
    return miso;
}

uint8_t Ad7193::clock(uint8_t in, double nowUs)
{
    // DOUT carries a register being read; otherwise it shows the ready line.
    const Phase phase = mPhase;
    uint8_t out = mReady ? 0x00 : 0xFF;
    if (phase == Phase::Read)
    {
        out = mReadOut[mReadAt++];
        if (mReadAt == mReadOut.size())
        {
            finishRead(mRegister);
            mPhase = Phase::Command;
        }
    }
    for (int bit = 7; bit >= 0; --bit)
    {
        mOnes = ((in >> bit) & 1) ? mOnes + 1 : 0;
        if (mOnes == kResetOnes)
        {
            reset();
            return out;
        }
    }
    if (phase == Phase::Command)
    {
        command(in, nowUs);
    }
    else if (phase == Phase::Write)
    {
        mShift = (mShift << 8) | in;
        if (--mRemaining == 0)
        {
            mPhase = Phase::Command;
            write(mRegister, mShift, nowUs);
        }
    }
    return out;
}

void Ad7193::command(uint8_t byte, double /*nowUs*/)
{
    if (byte & kWriteEnableOff)
    {
        return;
    }
    const auto reg = static_cast<uint8_t>((byte >> 3) & 7);
    if (byte & kReadBit)
    {
        const uint32_t value = registerValue(reg);
        mReadOut.clear();
        for (size_t i = kRegisterBytes[reg]; i-- > 0;)
        {
            mReadOut.push_back(static_cast<uint8_t>(value >> (8 * i)));
        }
        if (reg == kData && (mMode & kDatSta))
        {
            mReadOut.push_back(statusByte());
        }
        mRegister = reg;
        mReadAt = 0;
        mPhase = Phase::Read;
    }
    else if (reg != kStatus)
    {
        // Register 0 written is the communications register itself: the next byte is a
        // command again.
        mRegister = reg;
        mRemaining = kRegisterBytes[reg];
        mShift = 0;
        mPhase = Phase::Write;
    }
}

void Ad7193::write(uint8_t reg, uint32_t value, double nowUs)
{
    switch (reg)
    {
    case kMode:
        mMode = value & kMaxCode;
        start(nowUs);
        break;
    case kConfig:
        mConfig = value & kMaxCode;
        // Another channel set-up resets the modulator and the filter.
        if (mActivity == Activity::Continuous || mActivity == Activity::Single)
        {
            start(nowUs);
        }
        break;
    case kGpocon:
        mGpocon = static_cast<uint8_t>(value & kGpoconBits);
        break;
    case kOffset:
    case kFullScale:
        // The coefficients take writes only while the part is idle.
        if (mActivity == Activity::Idle)
        {
            (reg == kOffset ? mOffset : mFullScale) = value & kMaxCode;
        }
        break;
    default:
        break; // status, data and ID are read-only
    }
}

void Ad7193::finishRead(uint8_t reg)
{
    if (reg == kData)
    {
        mReady = false;
    }
}

void Ad7193::start(double nowUs)
{
    switch ((mMode & kModeSelect) >> kModeSelectShift)
    {
    case 0:
        mActivity = Activity::Continuous;
        break;
    case 1:
        mActivity = Activity::Single;
        break;
    case 4:
        mActivity = Activity::ZeroScale;
        break;
    case 5:
        mActivity = Activity::FullScale;
        break;
    case 6:
    case 7:
        mActivity = Activity::SystemCalibration;
        break;
    default:
        mActivity = Activity::Idle; // idle and power-down
        break;
    }
    mStartUs = nowUs;
    mResults = 0;
    mReady = false;
}

void Ad7193::advance(double nowUs)
{
    const double elapsed = nowUs - mStartUs;
    switch (mActivity)
    {
    case Activity::Continuous:
    {
        const double first = firstConversionUs();
        if (channelCount() == 0 || elapsed < first)
        {
            return;
        }
        const auto results = 1 + static_cast<uint64_t>((elapsed - first) / nextConversionUs());
        if (results > mResults)
        {
            // Only the latest result stays in the data register.
            complete(results - 1);
            mConversions += results - mResults;
            mResults = results;
        }
        return;
    }
    case Activity::Single:
        if (channelCount() != 0 && elapsed >= firstConversionUs())
        {
            complete(0);
            ++mConversions;
            mActivity = Activity::Idle;
            mMode = (mMode & ~kModeSelect) | kModeIdle;
        }
        return;
    case Activity::ZeroScale:
    case Activity::FullScale:
    case Activity::SystemCalibration:
        if (elapsed >= calibrationUs())
        {
            // An ideal part trims to the ideal coefficients; gain 128 cannot be trimmed
            // internally.
            if (mActivity == Activity::ZeroScale)
            {
                mOffset = kOffsetReset;
            }
            else if (mActivity == Activity::FullScale && (mConfig & kGainCode) != kGain128)
            {
                mFullScale = kFactoryFullScale;
            }
            mReady = true;
            mActivity = Activity::Idle;
            mMode = (mMode & ~kModeSelect) | kModeIdle;
        }
        return;
    case Activity::Idle:
        return;
    }
}

void Ad7193::complete(uint64_t index)
{
    const int channel = enabledChannel(index);
    mData = code(channel);
    mResultChannel = static_cast<uint8_t>(channel);
    mReady = true;
}

uint8_t Ad7193::statusByte() const
{
    return static_cast<uint8_t>((mReady ? 0 : kNotReady) | (mError ? kErrorBit : 0) |
                                mResultChannel);
}

uint32_t Ad7193::registerValue(uint8_t reg) const
{
    switch (reg)
    {
    case kStatus:
        return statusByte();
    case kMode:
        return mMode;
    case kConfig:
        return mConfig;
    case kData:
        return mData;
    case kId:
        return kIdentity;
    case kGpocon:
        return mGpocon;
    case kOffset:
        return mOffset;
    default:
        return mFullScale;
    }
}

int Ad7193::channelCount() const
{
    int count = 0;
    for (int channel = 0; channel < kChannels; ++channel)
    {
        count += (mConfig >> (kChannelShift + channel)) & 1;
    }
    return count;
}

// The index-th conversion of the sequence: the enabled channels in ascending order, over
// and over.
int Ad7193::enabledChannel(uint64_t index) const
{
    const uint64_t position = index % static_cast<uint64_t>(std::max(channelCount(), 1));
    uint64_t seen = 0;
    for (int channel = 0; channel < kChannels; ++channel)
    {
        if ((mConfig >> (kChannelShift + channel)) & 1)
        {
            if (seen++ == position)
            {
                return channel;
            }
        }
    }
    return 0;
}

double Ad7193::periodUs() const
{
    const int order = (mMode & kSinc3) ? 3 : 4;
    if (const int average = averageOf(mMode))
    {
        return (order + average - 1) * baseUs(mMode);
    }
    const bool zeroLatency = (mMode & kSingleCycle) || channelCount() > 1;
    return ((mConfig & kChop) || zeroLatency) ? order * baseUs(mMode) : baseUs(mMode);
}

// Until the first result: the filter's settling time.
double Ad7193::firstConversionUs() const
{
    const int order = (mMode & kSinc3) ? 3 : 4;
    if (averageOf(mMode) != 0)
    {
        return periodUs();
    }
    return (mConfig & kChop) ? 2.0 * order * baseUs(mMode) : order * baseUs(mMode);
}

// Between later results: one period, two with chopping after a channel change.
double Ad7193::nextConversionUs() const
{
    if ((mConfig & kChop) && averageOf(mMode) == 0 && channelCount() > 1)
    {
        return 2.0 * periodUs();
    }
    return periodUs();
}

double Ad7193::calibrationUs() const
{
    const bool fullScale = (mMode & kModeSelect) == (5u << kModeSelectShift) ||
                           (mMode & kModeSelect) == (7u << kModeSelectShift);
    const int cycles = fullScale && gainOf(mConfig) > 1 ? 4 : 2;
    return cycles * periodUs();
}

double Ad7193::pinVolts(int pin) const
{
    const double volts = mPinSource ? mPinSource(pin) : mPinVolts.at(pin);
    return std::isnan(volts) ? 0.0 : volts; // a floating input reads as ground
}

uint32_t Ad7193::code(int channel)
{
    const bool unipolar = (mConfig & kUnipolar) != 0;
    double scaled;
    if (channel == kTemperatureChannel)
    {
        const double counts = kCodesPerKelvin * (mDieCelsius + 273.15);
        scaled = unipolar ? 2.0 * counts : kFullScaleCode / 2.0 + counts;
    }
    else
    {
        double volts = 0.0; // the shorted input
        if (channel != kShortedChannel)
        {
            if (mConfig & kPseudo)
            {
                volts = pinVolts(channel + 1) - pinVolts(0);
            }
            else
            {
                const int pair = channel % 4; // CH4..CH7 repeat CH0..CH3
                volts = pinVolts(2 * pair + 1) - pinVolts(2 * pair + 2);
            }
        }
        const double ratio = volts * gainOf(mConfig) / mReferenceVolts;
        scaled = unipolar ? ratio * kFullScaleCode : kFullScaleCode / 2.0 * (1.0 + ratio);
    }
    const double rounded = std::round(scaled);
    mError = rounded < 0.0 || rounded > kMaxCode;
    return static_cast<uint32_t>(std::clamp(rounded, 0.0, static_cast<double>(kMaxCode)));
}

std::optional<double> Ad7193::value(const std::string& name)
{
    advance(nowUs());
    static const std::pair<const char*, uint8_t> kRegisters[] = {
        {"status", kStatus}, {"mode", kMode},     {"config", kConfig}, {"data", kData},
        {"id", kId},         {"gpocon", kGpocon}, {"offset", kOffset}, {"full_scale", kFullScale}};
    for (const auto& [registerName, reg] : kRegisters)
    {
        if (name == registerName)
        {
            return registerValue(reg);
        }
    }
    if (name == "spi_mode")
    {
        return mSpiMode;
    }
    if (name == "period_us")
    {
        return periodUs();
    }
    if (name == "conversions")
    {
        return static_cast<double>(mConversions);
    }
    return std::nullopt;
}
} // namespace orvelsim
