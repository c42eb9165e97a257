// LOGIC16-24V: 16 digital inputs and 16 digital outputs on two port expanders behind one
// chip select (hardware addresses 0 and 1: channels 0 to 7 and 8 to 15). Inputs are
// port A of each expander, outputs port B.
//
// The board's set-up of its expanders (Initialise) clears every output and the input
// polarity, so orvel runs it only on expanders that are not set up yet (after power-on);
// once they are, a read or a write touches nothing but the registers it needs, and a
// write changes only the outputs it names.
#include "BoardAccess.hpp"
#include "Failure.hpp"
#include "Numbers.hpp"
#include "Text.hpp"

#include "OrvelBoardLogic16_24V.hpp"
#include "OrvelDigitalIo.h"

namespace orvel
{
namespace
{
constexpr unsigned kChannels = 16;
constexpr unsigned kExpanders = 2;
constexpr unsigned kChannelsPerExpander = 8;
constexpr uint8_t kSpiMode = 0; // the expanders clock in SPI mode 0

// Expander registers (IOCON.BANK = 0).
constexpr unsigned kIodirA = 0x00;
constexpr unsigned kIodirB = 0x01;
constexpr unsigned kIpolA = 0x02;
constexpr unsigned kIocon = 0x0A;
constexpr unsigned kGpioA = 0x12;
constexpr unsigned kGpioB = 0x13;
constexpr unsigned kOlatB = 0x15;
constexpr uint32_t kIoconHaen = 0x08; // hardware addresses enabled

const SpiPlace kDefaultSpi{0, {2}};        // the default stack's /dev/spidev0.2
const char* const kAllOutputs = "outputs"; // the word of all 16, bit n for output n

class Logic16_24VAccess : public ObjectAccess<OrvelBoardLogic16_24V>
{
  public:
    Logic16_24VAccess(const BoardTarget& target, uint8_t typeByte, const SpiPlace& spi)
        : ObjectAccess(target, typeByte, target.bus, target.address, static_cast<uint8_t>(spi.bus)),
          mSpi(spi), mExpanders(static_cast<uint8_t>(spi.bus), 1)
    {
    }

    unsigned readOptions() const override { return kOptionSpi; }
    unsigned writeOptions() const override { return kOptionSpi; }

    void startReading(const IoOptions& /*options*/) override { attach(); }

    Reading readInputs() override
    {
        const uint16_t inputs = word(kGpioA, "reading the inputs");
        const uint16_t outputs = word(kOlatB, "reading the outputs");
        const uint16_t polarity = word(kIpolA, "reading the input polarity");
        Reading reading{{{"inputs", hexText(inputs), inputs},
                         {kAllOutputs, hexText(outputs), outputs},
                         {"input-polarity", hexText(polarity), polarity}},
                        {}};
        for (unsigned channel = 0; channel < kChannels; ++channel)
        {
            reading.inputs.push_back({std::to_string(channel),
                                      static_cast<double>((inputs >> channel) & 1u), "", 0,
                                      std::nullopt});
        }
        return reading;
    }

    // OUTPUT a channel and VALUE on/off (1/0), or OUTPUT "outputs" (as a reading names the
    // word; "all" in orvel's first releases) and VALUE the 16-bit word.
    Setting write(const std::string& output, const std::string& value,
                  const IoOptions& /*options*/) override
    {
        const bool all = output == kAllOutputs || output == "all";
        const unsigned channel =
            all ? 0 : static_cast<unsigned>(wholeArgument("OUTPUT", output, 0, kChannels - 1));
        const uint16_t level = all ? 0 : levelOf(value);
        const auto mask = static_cast<uint16_t>(all ? 0xFFFF : 1u << channel);
        const auto wanted = static_cast<uint16_t>(all ? wholeArgument("VALUE", value, 0, 0xFFFF)
                                                      : level << channel);
        attach();
        const uint16_t before = word(kOlatB, "reading the outputs");
        setWord(kGpioB, static_cast<uint16_t>((before & ~mask) | wanted), "setting the outputs");
        const uint16_t after = word(kOlatB, "reading the outputs back");
        if (all)
        {
            return {kAllOutputs, hexText(after), after};
        }
        const unsigned now = (after >> channel) & 1u;
        return {std::to_string(channel), now != 0 ? "on" : "off", now};
    }

  private:
    static uint16_t levelOf(const std::string& value)
    {
        if (value == "1" || value == "on")
        {
            return 1;
        }
        if (value == "0" || value == "off")
        {
            return 0;
        }
        failUsage("VALUE: '" + value + "' is no output level (on, off, 1 or 0)");
    }

    // Opens the expanders' chip select, and sets them up unless they are.
    void attach()
    {
        const auto chipSelect = static_cast<uint8_t>(mSpi.chipSelects[0]);
        checkResult(mExpanders.Open(chipSelect, kSpiSpeedHz, kSpiMode),
                    "opening the expanders on /dev/spidev" + std::to_string(mSpi.bus) + "." +
                        std::to_string(chipSelect));
        if (!setUp())
        {
            checkResult(mBoard.Initialise(chipSelect, kSpiSpeedHz), "setting up the expanders");
        }
    }

    // Both expanders answer to their own addresses with port A all inputs and port B all
    // outputs.
    bool setUp()
    {
        if ((reg(0, kIocon, "reading the expanders' set-up") & kIoconHaen) == 0)
        {
            return false;
        }
        for (unsigned expander = 0; expander < kExpanders; ++expander)
        {
            if (reg(expander, kIodirA, "reading the expanders' set-up") != 0xFF ||
                reg(expander, kIodirB, "reading the expanders' set-up") != 0x00)
            {
                return false;
            }
        }
        return true;
    }

    uint8_t reg(unsigned expander, unsigned address, const std::string& what)
    {
        uint32_t value = 0;
        checkTransfer(OrvelDigitalIoSpiRead(mExpanders.GetControl(), expander, address, &value, 1),
                      3, what);
        return static_cast<uint8_t>(value);
    }

    // Register `address` of both expanders: channel n in bit n.
    uint16_t word(unsigned address, const std::string& what)
    {
        return static_cast<uint16_t>(reg(0, address, what) | reg(1, address, what)
                                                                 << kChannelsPerExpander);
    }

    void setWord(unsigned address, uint16_t value, const std::string& what)
    {
        for (unsigned expander = 0; expander < kExpanders; ++expander)
        {
            checkTransfer(
                OrvelDigitalIoSpiWrite(mExpanders.GetControl(), expander, address,
                                       (value >> (expander * kChannelsPerExpander)) & 0xFFu, 1),
                3, what);
        }
    }

    SpiPlace mSpi;
    OrvelSpiInterface mExpanders;
};
} // namespace

std::unique_ptr<BoardAccess> makeLogic16_24VAccess(const BoardTarget& target, uint8_t typeByte,
                                                   const IoOptions& options)
{
    return std::make_unique<Logic16_24VAccess>(target, typeByte,
                                               spiPlace(options, kDefaultSpi, "expanders"));
}
} // namespace orvel
