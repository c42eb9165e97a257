// LOGIC16-24V: 16 digital inputs and 16 digital outputs at 24 V on two port expanders that
// share one chip select, with hardware addresses 0 (channels 0 to 7) and 1 (channels 8 to
// 15). Each expander reads its 8 inputs on port A and drives its 8 outputs from port B;
// the management microcontroller has no actions of its own on this board.
//
// Inputs: a channel reads high at 11 V and above (the on threshold of 24 V logic
// inputs), low below; its input circuit always drives the expander's pin. Outputs: a
// channel switches 24 V while its port B pin is an output and set, and is off otherwise
// (also while the pin is still an input, as after power-on).
//
// The four INT outputs of the expanders are joined on the board's IRQ line, which a
// pull-up holds high: the line is low while any of them drives it low. Expanders set up
// with active-low or open-drain INT outputs therefore pull it low while either has an
// interrupt pending. The line reaches the Pi on the GPIO pin the scenario names.
//
// Scenario fields: "inputs" (a 16-bit word, bit n high for channel n; default 0),
// "irq_pin" (a Pi GPIO pin; none by default) and "chips": {"expanders": {"bus", "cs",
// "sub_address"}}.
//
// Control names: "input.N.volts", "input.N.level", "inputs" (the word) to set and read;
// "output.N.level", "output.N.volts", "outputs" to read; "irq" the line's level;
// "expander.N.inta" and "expander.N.intb" what an INT output does (1 or 0 driven, -1
// released); the records "expander.0" and "expander.1" hold each expander's 22 registers
// as the BANK = 0 map lays them out.
#pragma once

#include "../Connection.hpp"
#include "../chips/Mcp23s17.hpp"
#include "../chips/SharedChipSelect.hpp"
#include "BoardModel.hpp"
#include "ModelContext.hpp"

#include <array>

namespace orvelsim
{
class Logic16_24VBoard : public BoardModel
{
  public:
    static constexpr int kChannels = 16;

    Logic16_24VBoard(ModelContext& context, const Json& description);

    void powerCycle() override;
    std::optional<double> getValue(const std::string& name) override;
    bool setValue(const std::string& name, double value) override;
    std::optional<Bytes> getBytes(const std::string& name) override;

  private:
    static constexpr int kPerExpander = 8;
    static constexpr int kInputPort = 0;  // port A
    static constexpr int kOutputPort = 1; // port B

    bool inputLevel(int channel) const;
    bool outputOn(int channel) const;
    uint16_t inputWord() const;
    uint16_t outputWord() const;
    void driveExpanderInputs();
    void driveIrq();
    bool irqLevel() const;

    ModelContext& mContext;
    std::array<Mcp23s17, 2> mExpanders{Mcp23s17(0), Mcp23s17(1)};
    SharedChipSelect mChipSelect{{&mExpanders[0], &mExpanders[1]}};
    std::array<double, kChannels> mInputVolts{};
    int mIrqPin = -1;
    // Dropped first, before the chips it refers to.
    Connection mWire;
};
} // namespace orvelsim
