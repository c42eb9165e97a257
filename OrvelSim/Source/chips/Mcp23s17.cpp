/*
 * Models the expander's registers, pins and interrupts. frame() decodes the opcode and address,
 * then takes the data bytes through read() or write(), moving the address with nextAddress(). The
 * ports keep their state in mPorts and share the single mIocon, which governs the address map, the
 * stepping and the interrupt outputs. pinLevels() computes the levels on demand from the registers
 * and the outside drive. A register write or a new drive is followed by evaluate(), which latches
 * an interrupt, and the listener is told once the state has settled.
 */
#include "Mcp23s17.hpp"

namespace orvelsim
{
namespace
{
constexpr uint8_t kOpcodeMask = 0xF0;
constexpr uint8_t kOpcode = 0x40;
constexpr uint8_t kReadBit = 0x01;
constexpr int kMaxHardwareAddress = 7;
constexpr uint8_t kFloatingMiso = 0xFF;

// IOCON bits.
constexpr uint8_t kBank = 0x80;
constexpr uint8_t kMirror = 0x40;
constexpr uint8_t kSeqop = 0x20;
constexpr uint8_t kHaen = 0x08;
constexpr uint8_t kOdr = 0x04;
constexpr uint8_t kIntpol = 0x02;
constexpr uint8_t kIoconWritable = 0xFE; // bit 0 is not implemented

// The BANK = 1 map: port A's registers from 0x00, port B's from 0x10.
constexpr uint8_t kBank1PortB = 0x10;

int hardwareAddressOf(const Json& description)
{
    const long address = jsonInteger(description, "hardware_address", 0);
    if (address < 0 || address > kMaxHardwareAddress)
    {
        throw SimError("spi.chips: an mcp23s17's \"hardware_address\" is 0 to 7");
    }
    return static_cast<int>(address);
}
} // namespace

Mcp23s17::Mcp23s17(int hardwareAddress) : mHardwareAddress(hardwareAddress)
{
    reset();
}

Mcp23s17::Mcp23s17(const Json& description) : Mcp23s17(hardwareAddressOf(description)) {}

void Mcp23s17::reset()
{
    mIocon = 0;
    for (Port& port : mPorts)
    {
        const uint8_t driven = port.driven;
        const uint8_t floating = port.floating;
        port = Port{};
        port.driven = driven; // what is wired to the pins stays
        port.floating = floating;
    }
    for (int port = 0; port < kPorts; ++port)
    {
        // Comparison starts from the levels now on the pins; from 0, a pin already high could pass
        // for a change.
        mPorts[port].previous = pinLevels(port);
    }
    if (mIntChanged)
    {
        mIntChanged();
    }
}

bool Mcp23s17::answers(uint8_t opcode) const
{
    if ((opcode & kOpcodeMask) != kOpcode)
    {
        return false;
    }
    // Opcode 0x46 carries address 3. With HAEN clear only 0x40 and 0x41 are answered, whatever
    // mHardwareAddress is.
    const int address = (opcode >> 1) & kMaxHardwareAddress;
    return address == ((mIocon & kHaen) ? mHardwareAddress : 0);
}

std::optional<Mcp23s17::Place> Mcp23s17::placeOf(uint8_t address) const
{
    if (mIocon & kBank)
    {
        // Here 0x13 is port B's kind 3 (DEFVAL); in the interleaved map below it is port B's kind
        // 9 (GPIO). The gap from 0x0B to 0x0F and addresses above 0x1A hold no register.
        const int port = address >= kBank1PortB ? 1 : 0;
        const int kind = address - port * kBank1PortB;
        if (kind < 0 || kind >= kKinds)
        {
            return std::nullopt;
        }
        return Place{static_cast<Kind>(kind), port};
    }
    if (address >= kRegisters)
    {
        return std::nullopt;
    }
    return Place{static_cast<Kind>(address / 2), address % 2};
}

uint8_t Mcp23s17::nextAddress(uint8_t address) const
{
    const bool bank1 = (mIocon & kBank) != 0;
    if (mIocon & kSeqop)
    {
        // Byte mode: the A/B twin of an interleaved register, else the same register.
        return bank1 ? address : static_cast<uint8_t>(address ^ 1);
    }
    if (!bank1)
    {
        return address + 1 >= kRegisters ? 0 : static_cast<uint8_t>(address + 1);
    }
    // Port A's block ends at 0x0A, so the pointer jumps the gap to 0x10; from 0x1A it returns to
    // 0.
    if (address == kKinds - 1)
    {
        return kBank1PortB;
    }
    return address == kBank1PortB + kKinds - 1 ? 0 : static_cast<uint8_t>(address + 1);
}

uint8_t Mcp23s17::pinLevels(int port) const
{
    const Port& p = mPorts.at(port);
    // Driven 0x01, floating 0x06, GPPU 0x02, OLAT 0x08 and IODIR 0x07 give external 0x03 and pins
    // 0x0B: pin 0 is driven high, pin 1 pulled up, pin 2 low, pin 3 an output.
    const uint8_t external = static_cast<uint8_t>((p.driven & ~p.floating) | (p.gppu & p.floating));
    return static_cast<uint8_t>((p.olat & ~p.iodir) | (external & p.iodir));
}

uint8_t Mcp23s17::gpioValue(int port) const
{
    const Port& p = mPorts.at(port);
    return static_cast<uint8_t>(pinLevels(port) ^ (p.ipol & p.iodir));
}

uint8_t Mcp23s17::peek(const Place& place) const
{
    const Port& p = mPorts[place.port];
    switch (place.kind)
    {
    case kIodir:
        return p.iodir;
    case kIpol:
        return p.ipol;
    case kGpinten:
        return p.gpinten;
    case kDefval:
        return p.defval;
    case kIntcon:
        return p.intcon;
    case kIocon:
        return mIocon;
    case kGppu:
        return p.gppu;
    case kIntf:
        return p.intf;
    case kIntcap:
        return p.intcap;
    case kGpio:
        return gpioValue(place.port);
    case kOlat:
        return p.olat;
    case kKinds:
        break;
    }
    return 0;
}

uint8_t Mcp23s17::read(uint8_t address)
{
    const std::optional<Place> place = placeOf(address);
    if (!place)
    {
        return 0; // no register there
    }
    // Taken before the clearing, which can raise the interrupt again at once and overwrite INTCAP.
    const uint8_t value = peek(*place);
    // Reading a port's GPIO or INTCAP clears its interrupt, once the byte is out.
    if (place->kind == kGpio || place->kind == kIntcap)
    {
        clearInterrupt(place->port);
    }
    return value;
}

void Mcp23s17::write(uint8_t address, uint8_t value)
{
    const std::optional<Place> place = placeOf(address);
    if (!place)
    {
        return;
    }
    Port& p = mPorts[place->port];
    switch (place->kind)
    {
    case kIodir:
        p.iodir = value;
        break;
    case kIpol:
        p.ipol = value;
        break;
    case kGpinten:
        p.gpinten = value;
        break;
    case kDefval:
        p.defval = value;
        break;
    case kIntcon:
        p.intcon = value;
        break;
    case kIocon:
        mIocon = value & kIoconWritable;
        break;
    case kGppu:
        p.gppu = value;
        break;
    case kGpio:
    case kOlat:
        p.olat = value;
        break;
    case kIntf:
    case kIntcap:
    case kKinds:
        return; // read-only
    }
    // A new direction, pull-up or comparison setting can raise an interrupt by itself, so the
    // ports are compared after each byte written, not at the frame's end.
    evaluateAll();
}

Bytes Mcp23s17::frame(const Bytes& mosi, const SpiFrameContext& /*context*/)
{
    // The opcode and address positions keep this value even in a read: with BANK clear, 41 12 00
    // is answered with FF FF and then GPIOA.
    Bytes miso(mosi.size(), kFloatingMiso);
    if (mosi.size() < 2 || !answers(mosi[0]))
    {
        return miso;
    }
    const bool reading = (mosi[0] & kReadBit) != 0;
    uint8_t address = mosi[1];
    for (size_t i = 2; i < mosi.size(); ++i)
    {
        // The mode of the pointer is that of IOCON as it stands at each byte.
        if (reading)
        {
            miso[i] = read(address);
        }
        else
        {
            write(address, mosi[i]);
        }
        address = nextAddress(address);
    }
    // Runs once per answered frame, whether or not an output changed.
    if (mIntChanged)
    {
        mIntChanged();
    }
    return miso;
}

void Mcp23s17::driveInputs(int port, uint8_t levels, uint8_t floating)
{
    Port& p = mPorts.at(port);
    p.driven = levels;
    p.floating = floating;
    evaluate(port);
    if (mIntChanged)
    {
        mIntChanged();
    }
}

void Mcp23s17::clearInterrupt(int port)
{
    Port& p = mPorts[port];
    if (!p.pending)
    {
        return;
    }
    p.pending = false;
    p.intf = 0;
    // The present levels become the new baseline, so a pin compared with its earlier level stays
    // quiet, while evaluate() raises again for one still off its DEFVAL bit.
    p.previous = pinLevels(port);
    evaluate(port);
}

void Mcp23s17::evaluate(int port)
{
    Port& p = mPorts[port];
    if (p.pending)
    {
        return; // held until cleared; changes meanwhile are not compared
    }
    const uint8_t pins = pinLevels(port);
    // DEFVAL counts where INTCON is set, the earlier level elsewhere. With INTCON and DEFVAL 0x02,
    // and previous and present pins 0x01, the reference is 0x03; if both inputs are enabled, only
    // pin 1 is the cause.
    const uint8_t reference =
        static_cast<uint8_t>((p.intcon & p.defval) | (~p.intcon & p.previous));
    const uint8_t cause = static_cast<uint8_t>((pins ^ reference) & p.gpinten & p.iodir);
    p.previous = pins;
    if (cause != 0)
    {
        p.pending = true;
        p.intf = cause;
        p.intcap = gpioValue(port);
    }
}

void Mcp23s17::evaluateAll()
{
    for (int port = 0; port < kPorts; ++port)
    {
        evaluate(port);
    }
}

bool Mcp23s17::active(int port) const
{
    if (mIocon & kMirror)
    {
        return mPorts[0].pending || mPorts[1].pending;
    }
    return mPorts.at(port).pending;
}

Mcp23s17::IntOutput Mcp23s17::intOutput(int port) const
{
    const bool on = active(port);
    // With ODR set, INTPOL has no effect and a released output still reports level false.
    // Otherwise an idle output is high, or low with INTPOL.
    if (mIocon & kOdr)
    {
        return IntOutput{on, false};
    }
    return IntOutput{true, (mIocon & kIntpol) ? on : !on};
}

Bytes Mcp23s17::registerImage() const
{
    Bytes image(kRegisters, 0);
    for (uint8_t address = 0; address < kRegisters; ++address)
    {
        image[address] = peek(Place{static_cast<Kind>(address / 2), address % 2});
    }
    return image;
}
} // namespace orvelsim
