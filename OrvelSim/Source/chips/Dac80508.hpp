// Texas Instruments DAC80508: eight 16-bit voltage outputs on SPI, with an internal 2.5 V
// reference.
//
// A frame is 24 bits, most significant first: a command byte (bit 7 set for a read, bits
// 3..0 the register address), then 16 data bits. With CONFIG.CRC-EN set the chip expects
// 32 bits (a CRC byte follows); this model takes such frames without checking that byte.
// A shorter frame is ignored; of a longer one only the last 24 (32) bits count. A read
// command clocks the register out on SDO during the next frame, as the read command byte
// followed by the 16 bits; other frames clock out zeros, and with SDO disabled (DSDO, or
// the pin given to the alarm) MISO floats. The chip samples SDI on falling clock edges
// (SPI mode 1); the model records the mode each frame used and answers in any.
//
// Registers: 0 NOP, 1 DEVICE_ID, 2 SYNC, 3 CONFIG, 4 GAIN, 5 TRIGGER (LDAC bit 4,
// soft reset 1010 in bits 3..0), 6 BRDCAST, 7 STATUS, 8..15 DAC0..DAC7. Each output has a
// buffer register (what a DAC register write fills and a read returns) and an active
// register (what drives the output). An output in asynchronous mode (SYNC bit n clear)
// takes a write at the end of its frame; in synchronous mode only on an LDAC trigger. A
// BRDCAST write fills the buffer of every output whose broadcast bit (SYNC bit 8 + n) is
// set, and updates them as a write of their own would.
//
// VOUT = code / 65536 x 2.5 V / DIV x GAIN, with DIV 2 when GAIN.REFDIV-EN is set and
// GAIN 2 for an output whose BUFF-GAIN bit is set; 0 V for an output powered down, or for
// every output with the internal reference powered down (the boards have no external one).
// The "Z" variant resets its outputs to zero code, the "M" variant to mid-scale with its
// buffers at gain 2.
//
// Scenario fields: "variant": "Z" (default) or "M".
#pragma once

#include "../Json.hpp"
#include "SpiChip.hpp"

#include <array>
#include <optional>

namespace orvelsim
{
class Dac80508 : public SpiChip
{
  public:
    static constexpr int kOutputs = 8;
    static constexpr int kRegisters = 16;

    explicit Dac80508(const Json& entry);

    Bytes frame(const Bytes& mosi, const SpiFrameContext& context) override;

    // Power-on state, as at power-up or after a soft reset.
    void reset();

    // A register as a read of it returns it (a DAC register: its buffer).
    uint16_t readRegister(int address) const;
    // The code that drives output `output` (its active register).
    uint16_t activeCode(int output) const { return mActive.at(output); }
    double outputVolts(int output) const;
    // SPI mode of the last frame, and the frames taken (shorter ones not counted).
    uint32_t lastMode() const { return mLastMode; }
    uint64_t frames() const { return mFrames; }

  private:
    struct PendingRead
    {
        uint8_t command;
        uint16_t value;
    };

    size_t frameBytes() const;
    bool sdoDriven() const;
    void execute(uint8_t command, uint16_t data);
    void writeRegister(int address, uint16_t data);
    void loadBuffer(int output, uint16_t code);

    bool mMidScale;
    uint16_t mSync = 0;
    uint16_t mConfig = 0;
    uint16_t mGain = 0;
    uint16_t mBroadcast = 0;
    std::array<uint16_t, kOutputs> mBuffer{};
    std::array<uint16_t, kOutputs> mActive{};
    std::optional<PendingRead> mPendingRead;
    uint32_t mLastMode = 0;
    uint64_t mFrames = 0;
};
} // namespace orvelsim
