/*
 * Models the board as input voltages on one side and two port expanders on the other. Voltages set
 * by the scenario or a control name are compared with the on threshold and driven into port A of
 * the expanders; outputs are worked out from port B whenever they are read, so no copy of them is
 * kept. The expanders report interrupt changes through a callback, which recomputes the shared IRQ
 * level and drives it onto the Pi's pin. Code that changes mInputVolts must call
 * driveExpanderInputs() afterwards, or the chips keep the old levels.
 */
#include "Logic16_24VBoard.hpp"

#include "ModelNames.hpp"

namespace orvelsim
{
namespace
{
constexpr double kOnThresholdVolts = 11.0;
constexpr double kSupplyVolts = 24.0;

// Reads a missing key as 0 and refuses values outside 16 bits, so the cast cannot drop channels.
uint16_t wordOf(const Json& description, const char* key)
{
    const long word = jsonInteger(description, key, 0);
    if (word < 0 || word > 0xFFFF)
    {
        throw SimError(std::string(key) + ": a 16-bit word, bit n for channel n");
    }
    return static_cast<uint16_t>(word);
}
} // namespace

Logic16_24VBoard::Logic16_24VBoard(ModelContext& context, const Json& description)
    : mContext(context), mIrqPin(ModelContext::gpioPin(description, "irq_pin"))
{
    const uint16_t inputs = wordOf(description, "inputs");
    for (int channel = 0; channel < kChannels; ++channel)
    {
        mInputVolts[channel] = (inputs >> channel) & 1 ? kSupplyVolts : 0.0;
    }
    for (Mcp23s17& expander : mExpanders)
    {
        // The callback holds this board's address, so the board must stay where it was built. It
        // is registered before the first input levels are driven so that an interrupt change they
        // cause reaches the IRQ line.
        expander.onInterruptChange([this] { driveIrq(); });
    }
    driveExpanderInputs();
    // Wired last, when the input levels are already in place for the Pi's first transfer.
    mWire = context.wireChip(description, "expanders", mChipSelect);
}

bool Logic16_24VBoard::inputLevel(int channel) const
{
    return mInputVolts[channel] >= kOnThresholdVolts;
}

bool Logic16_24VBoard::outputOn(int channel) const
{
    const Mcp23s17& expander = mExpanders[channel / kPerExpander];
    const int bit = 1 << (channel % kPerExpander);
    // Both tests are needed: a pin that is still an input may read high without switching the
    // load. Channel 10, for example, is bit 2 (mask 0x04) of expander 1.
    return (expander.outputPins(kOutputPort) & bit) && (expander.pinLevels(kOutputPort) & bit);
}

uint16_t Logic16_24VBoard::inputWord() const
{
    uint16_t word = 0;
    for (int channel = 0; channel < kChannels; ++channel)
    {
        word |= static_cast<uint16_t>(inputLevel(channel) ? 1 << channel : 0);
    }
    return word;
}

uint16_t Logic16_24VBoard::outputWord() const
{
    uint16_t word = 0;
    for (int channel = 0; channel < kChannels; ++channel)
    {
        word |= static_cast<uint16_t>(outputOn(channel) ? 1 << channel : 0);
    }
    return word;
}

void Logic16_24VBoard::driveExpanderInputs()
{
    const uint16_t word = inputWord();
    // Channels 0 to 7 are the low byte and 8 to 15 the high byte: the word 0x8001 gives expander 0
    // the value 0x01 and expander 1 the value 0x80.
    mExpanders[0].driveInputs(kInputPort, static_cast<uint8_t>(word & 0xFF));
    mExpanders[1].driveInputs(kInputPort, static_cast<uint8_t>(word >> 8));
}

bool Logic16_24VBoard::irqLevel() const
{
    for (const Mcp23s17& expander : mExpanders)
    {
        for (int port = 0; port < Mcp23s17::kPorts; ++port)
        {
            const Mcp23s17::IntOutput output = expander.intOutput(port);
            // One driven low decides the line; a released output or one driven high leaves the
            // result to the others, and with no low at all the pull-up wins.
            if (output.driven && !output.level)
            {
                return false;
            }
        }
    }
    return true;
}

void Logic16_24VBoard::driveIrq()
{
    mContext.drive(mIrqPin, irqLevel());
}

// Resets the chips only. The input voltages stay, since they come from outside the board.
void Logic16_24VBoard::powerCycle()
{
    for (Mcp23s17& expander : mExpanders)
    {
        expander.reset();
    }
}

std::optional<double> Logic16_24VBoard::getValue(const std::string& name)
{
    // Once the prefix and number match, the name belongs to this group, so an unknown field ends
    // the lookup instead of trying the later groups.
    if (std::optional<EntryName> input = numberedName(name, "input", kChannels))
    {
        if (input->field == "volts")
        {
            return mInputVolts[input->entry];
        }
        if (input->field == "level")
        {
            return inputLevel(input->entry) ? 1 : 0;
        }
        return std::nullopt;
    }
    if (std::optional<EntryName> output = numberedName(name, "output", kChannels))
    {
        if (output->field == "level")
        {
            return outputOn(output->entry) ? 1 : 0;
        }
        if (output->field == "volts")
        {
            return outputOn(output->entry) ? kSupplyVolts : 0.0;
        }
        return std::nullopt;
    }
    if (std::optional<EntryName> expander = numberedName(name, "expander", 2))
    {
        for (int port = 0; port < Mcp23s17::kPorts; ++port)
        {
            if (expander->field == (port == 0 ? "inta" : "intb"))
            {
                const Mcp23s17::IntOutput output = mExpanders[expander->entry].intOutput(port);
                // A released output has no level of its own, hence the third value, -1.
                return output.driven ? (output.level ? 1 : 0) : -1;
            }
        }
        return std::nullopt;
    }
    if (name == "inputs")
    {
        return inputWord();
    }
    if (name == "outputs")
    {
        return outputWord();
    }
    if (name == "irq")
    {
        return irqLevel() ? 1 : 0;
    }
    return std::nullopt;
}

bool Logic16_24VBoard::setValue(const std::string& name, double value)
{
    if (std::optional<EntryName> input = numberedName(name, "input", kChannels))
    {
        if (input->field == "volts")
        {
            // The exact voltage is kept, so it reads back unchanged while the level follows the
            // threshold: 10.9 V is low, 11.0 V is high.
            mInputVolts[input->entry] = value;
        }
        else if (input->field == "level")
        {
            mInputVolts[input->entry] = value != 0 ? kSupplyVolts : 0.0;
        }
        else
        {
            return false;
        }
        driveExpanderInputs();
        return true;
    }
    if (name == "inputs")
    {
        const uint16_t word = fieldValue<uint16_t>(value);
        for (int channel = 0; channel < kChannels; ++channel)
        {
            // The word replaces all 16 channels: a clear bit sets its channel to 0 V, whatever
            // voltage it had before.
            mInputVolts[channel] = (word >> channel) & 1 ? kSupplyVolts : 0.0;
        }
        driveExpanderInputs();
        return true;
    }
    // Outputs, the IRQ line and the INT outputs follow from the chips, so they cannot be set here.
    return false;
}

std::optional<Bytes> Logic16_24VBoard::getBytes(const std::string& name)
{
    for (size_t expander = 0; expander < mExpanders.size(); ++expander)
    {
        if (name == "expander." + std::to_string(expander))
        {
            return mExpanders[expander].registerImage();
        }
    }
    return std::nullopt;
}
} // namespace orvelsim
