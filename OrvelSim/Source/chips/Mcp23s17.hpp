// A 16-bit SPI port expander of the MCP23S17 kind: two 8-bit ports, A and B, each pin an
// input or an output, with input polarity, pull-ups and interrupt-on-change, and two
// interrupt outputs, INTA and INTB.
//
// Framing: every chip-select assertion starts with the opcode 0100 A2 A1 A0 R/W and the
// register address, then data bytes. The chip answers an opcode whose address bits match
// its hardware address pins when IOCON.HAEN is set; until then it ignores its pins and
// answers address 0. It drives MISO only with the data bytes of a read it answers; the
// line floats (0xFF) otherwise. With IOCON.SEQOP clear the register pointer moves on after
// each data byte (and wraps from the last register to the first); with SEQOP set it
// toggles between a port A register and its port B twin (BANK = 0) or stays (BANK = 1).
//
// Registers (power-on values): IODIR 0xFF, the others 0x00. IOCON appears at two
// addresses; its bit 0 reads 0. INTF and INTCAP are read-only; writing GPIO writes OLAT.
// With IOCON.BANK clear the registers interleave (IODIRA 0x00, IODIRB 0x01, ... OLATB
// 0x15); with BANK set port A's are at 0x00 to 0x0A and port B's at 0x10 to 0x1A.
//
// Pins: an output carries its OLAT bit; an input the level driven into it from outside,
// or, when nothing drives it, 1 with its pull-up (GPPU) on and 0 without. Reading GPIO
// gives the pin levels, each input inverted where its IPOL bit is set.
//
// Interrupt-on-change, per port: an input with its GPINTEN bit set raises the port's
// interrupt when its level differs from its DEFVAL bit (INTCON bit set) or from its level
// before (INTCON bit clear). INTF then marks the pins that caused it and INTCAP holds the
// GPIO value of that moment; both stay until the interrupt is cleared, by reading the
// port's GPIO or INTCAP, and later changes neither add to them nor raise it again. After
// clearing, a pin still different from DEFVAL raises it at once. INTA follows port A and
// INTB port B, or both follow either port with IOCON.MIRROR; an INT output is push-pull,
// active low unless IOCON.INTPOL, or open drain, driven low only while active, with
// IOCON.ODR.
//
// Scenario fields (stand-alone): "hardware_address" (0 to 7, the A2..A0 pins).
#pragma once

#include "../Json.hpp"
#include "SpiChip.hpp"

#include <array>
#include <functional>
#include <optional>

namespace orvelsim
{
class Mcp23s17 : public SpiChip
{
  public:
    static constexpr int kPorts = 2;
    static constexpr int kRegisters = 22; // the BANK = 0 map, 0x00 to 0x15

    explicit Mcp23s17(int hardwareAddress);
    explicit Mcp23s17(const Json& description);

    Bytes frame(const Bytes& mosi, const SpiFrameContext& context) override;

    // Pin side. The levels driven into the pins of a port from outside, and the pins left
    // floating (nothing drives them). Only pins set as inputs take them.
    void driveInputs(int port, uint8_t levels, uint8_t floating = 0);
    uint8_t pinLevels(int port) const;
    // Whether the pins of a port are outputs (IODIR bits clear).
    uint8_t outputPins(int port) const { return static_cast<uint8_t>(~mPorts.at(port).iodir); }

    // One interrupt output: driven low or high, or released (open drain, not active).
    struct IntOutput
    {
        bool driven;
        bool level;
    };
    IntOutput intOutput(int port) const;
    // Called whenever an interrupt output may have changed.
    void onInterruptChange(std::function<void()> listener) { mIntChanged = std::move(listener); }

    // The registers as the BANK = 0 map lays them out, read without side effects.
    Bytes registerImage() const;
    // Power-on reset.
    void reset();

  private:
    // The register kinds, in their BANK = 0 order (address = kind * 2 + port).
    enum Kind
    {
        kIodir,
        kIpol,
        kGpinten,
        kDefval,
        kIntcon,
        kIocon,
        kGppu,
        kIntf,
        kIntcap,
        kGpio,
        kOlat,
        kKinds
    };
    struct Place
    {
        Kind kind;
        int port;
    };
    struct Port
    {
        uint8_t iodir = 0xFF;
        uint8_t ipol = 0;
        uint8_t gpinten = 0;
        uint8_t defval = 0;
        uint8_t intcon = 0;
        uint8_t gppu = 0;
        uint8_t intf = 0;
        uint8_t intcap = 0;
        uint8_t olat = 0;
        uint8_t driven = 0;      // levels driven into the pins from outside
        uint8_t floating = 0xFF; // pins nothing drives
        uint8_t previous = 0;    // pin levels last compared for a change
        bool pending = false;
    };

    bool answers(uint8_t opcode) const;
    std::optional<Place> placeOf(uint8_t address) const;
    uint8_t nextAddress(uint8_t address) const;
    uint8_t gpioValue(int port) const;
    uint8_t read(uint8_t address);
    void write(uint8_t address, uint8_t value);
    uint8_t peek(const Place& place) const;
    void clearInterrupt(int port);
    void evaluate(int port);
    void evaluateAll();
    bool active(int port) const;

    int mHardwareAddress;
    uint8_t mIocon = 0;
    std::array<Port, kPorts> mPorts{};
    std::function<void()> mIntChanged;
};
} // namespace orvelsim
