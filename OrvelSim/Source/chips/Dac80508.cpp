#include "Dac80508.hpp"

namespace orvelsim
{
namespace
{
enum Register : int
{
    kNop = 0x0,
    kDeviceId = 0x1,
    kSync = 0x2,
    kConfig = 0x3,
    kGain = 0x4,
    kTrigger = 0x5,
    kBroadcast = 0x6,
    kStatus = 0x7,
    kDac0 = 0x8
};

constexpr uint8_t kReadCommand = 0x80;
constexpr uint8_t kAddressMask = 0x0F;

// DEVICE_ID: 16-bit resolution, 8 channels, version 10; bit 7 (RSTSEL) marks the part
// that resets to mid-scale.
constexpr uint16_t kDeviceIdZ = 0x0816;
constexpr uint16_t kDeviceIdM = 0x0896;

// Power-on values: broadcast enabled on every output, all asynchronous.
constexpr uint16_t kSyncReset = 0xFF00;
constexpr uint16_t kGainResetM = 0x00FF;
constexpr uint16_t kMidScale = 0x8000;

// The bits a write keeps: CONFIG 13..0, GAIN 8..0 (the CLEAR-pin masks of bits 10 and 9
// exist only on the parts with that pin). STATUS holds only its read-only alarm bit.
constexpr uint16_t kConfigBits = 0x3FFF;
constexpr uint16_t kGainBits = 0x01FF;

constexpr uint16_t kConfigAlarmEnable = 1u << 12;
constexpr uint16_t kConfigCrcEnable = 1u << 11;
constexpr uint16_t kConfigSdoDisable = 1u << 9;
constexpr uint16_t kConfigRefPowerDown = 1u << 8;
constexpr uint16_t kGainRefDivide = 1u << 8;

constexpr uint16_t kTriggerLdac = 1u << 4;
constexpr uint16_t kTriggerResetMask = 0x000F;
constexpr uint16_t kTriggerResetCode = 0x000A;

constexpr size_t kFrameBytes = 3;
constexpr size_t kCrcFrameBytes = 4;
constexpr double kReferenceVolts = 2.5;
constexpr double kCodes = 65536.0;
constexpr uint8_t kFloatingMiso = 0xFF;

bool bit(uint16_t value, int number)
{
    return ((value >> number) & 1u) != 0;
}

bool midScaleVariant(const Json& entry)
{
    const std::string variant = jsonString(entry, "variant", "Z");
    if (variant != "Z" && variant != "M")
    {
        throw SimError("DAC80508: \"variant\" is \"Z\" or \"M\"");
    }
    return variant == "M";
}
} // namespace

Dac80508::Dac80508(const Json& entry) : mMidScale(midScaleVariant(entry))
{
    reset();
}

void Dac80508::reset()
{
    mSync = kSyncReset;
    mConfig = 0;
    mGain = mMidScale ? kGainResetM : 0;
    mBroadcast = 0;
    mBuffer.fill(mMidScale ? kMidScale : 0);
    mActive = mBuffer;
    mPendingRead.reset();
}

size_t Dac80508::frameBytes() const
{
    return (mConfig & kConfigCrcEnable) ? kCrcFrameBytes : kFrameBytes;
}

bool Dac80508::sdoDriven() const
{
    return (mConfig & (kConfigSdoDisable | kConfigAlarmEnable)) == 0;
}

Bytes Dac80508::frame(const Bytes& mosi, const SpiFrameContext& context)
{
    mLastMode = context.mode;
    Bytes miso(mosi.size(), sdoDriven() ? 0x00 : kFloatingMiso);
    if (sdoDriven() && mPendingRead)
    {
        const uint8_t readBack[kFrameBytes] = {mPendingRead->command,
                                               static_cast<uint8_t>(mPendingRead->value >> 8),
                                               static_cast<uint8_t>(mPendingRead->value)};
        for (size_t i = 0; i < kFrameBytes && i < miso.size(); ++i)
        {
            miso[i] = readBack[i];
        }
    }
    const size_t length = frameBytes();
    if (mosi.size() < length)
    {
        return miso; // too few clock edges: the chip ignores the frame
    }
    // Only the last bits clocked in stay in the input shift register.
    const size_t at = mosi.size() - length;
    ++mFrames;
    execute(mosi[at], static_cast<uint16_t>(mosi[at + 1] << 8 | mosi[at + 2]));
    return miso;
}

void Dac80508::execute(uint8_t command, uint16_t data)
{
    const int address = command & kAddressMask;
    if (command & kReadCommand)
    {
        mPendingRead = PendingRead{command, readRegister(address)};
        return;
    }
    mPendingRead.reset();
    writeRegister(address, data);
}

uint16_t Dac80508::readRegister(int address) const
{
    switch (address)
    {
    case kDeviceId:
        return mMidScale ? kDeviceIdM : kDeviceIdZ;
    case kSync:
        return mSync;
    case kConfig:
        return mConfig;
    case kGain:
        return mGain;
    case kBroadcast:
        return mBroadcast;
    case kNop:
    case kTrigger: // write-only
    case kStatus:  // the reference alarm stays clear: the 2.5 V reference has headroom
        return 0;
    default:
        return mBuffer.at(address - kDac0);
    }
}

void Dac80508::writeRegister(int address, uint16_t data)
{
    switch (address)
    {
    case kNop:
    case kDeviceId:
    case kStatus:
        return;
    case kSync:
        mSync = data;
        return;
    case kConfig:
        mConfig = data & kConfigBits;
        return;
    case kGain:
        mGain = data & kGainBits;
        return;
    case kTrigger:
        // The reset takes effect at the end of its frame and wins over an LDAC in it.
        if ((data & kTriggerResetMask) == kTriggerResetCode)
        {
            reset();
        }
        else if (data & kTriggerLdac)
        {
            for (int output = 0; output < kOutputs; ++output)
            {
                if (bit(mSync, output))
                {
                    mActive[output] = mBuffer[output];
                }
            }
        }
        return;
    case kBroadcast:
        mBroadcast = data;
        for (int output = 0; output < kOutputs; ++output)
        {
            if (bit(mSync, 8 + output))
            {
                loadBuffer(output, data);
            }
        }
        return;
    default:
        loadBuffer(address - kDac0, data);
        return;
    }
}

void Dac80508::loadBuffer(int output, uint16_t code)
{
    mBuffer[output] = code;
    if (!bit(mSync, output))
    {
        mActive[output] = code; // asynchronous: at the end of this frame
    }
}

double Dac80508::outputVolts(int output) const
{
    if (bit(mConfig, output) || (mConfig & kConfigRefPowerDown))
    {
        return 0.0;
    }
    const double divider = (mGain & kGainRefDivide) ? 2.0 : 1.0;
    const double gain = bit(mGain, output) ? 2.0 : 1.0;
    return mActive.at(output) / kCodes * kReferenceVolts / divider * gain;
}
} // namespace orvelsim
