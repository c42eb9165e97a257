// Signals that drive input pins from outside on their own, from the scenario's
// "gpio_signals": a square wave of a period on a pin, low at the start and rising after
// half a period, so that a program in a process of its own (gpiomon, a daemon) meets
// edges that no test drives through the control API. The edges fall on the boards' clock;
// the pin applier makes them while the program waits for edges or maps the registers,
// and every simulated call catches up on the wave. Edges that no one was there to see
// while the program ran on are not made one by one: the pin takes the wave's level.
#pragma once

#include "../Connection.hpp"
#include "../Scenario.hpp"
#include "GpioRegisters.hpp"

#include <vector>

namespace orvelsim
{
class GpioSignals
{
  public:
    // Throws SimError for a pin the Pi does not have or a period under 2 µs.
    GpioSignals(GpioRegisters& pins, const std::vector<GpioSignalDescription>& signals);

  private:
    struct Signal
    {
        int pin;
        int64_t halfPeriodNs;
        int64_t startNs;
        bool level = false;
    };

    void tick();
    std::optional<int64_t> nextEvent() const;

    GpioRegisters& mPins;
    std::vector<Signal> mSignals;
    Connection mTicker; // dropped first
};
} // namespace orvelsim
