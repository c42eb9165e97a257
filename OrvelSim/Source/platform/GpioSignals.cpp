/*
 * Drives square waves onto input pins by working out each level from the model clock instead of
 * counting edges, so a late tick does not shift a wave's phase. The constructor gives the signals
 * one common start time and registers a ticker. Its two callbacks put the current levels on the
 * pins and tell when the next edge is due.
 */
#include "GpioSignals.hpp"

#include "../Common.hpp"
#include "SimClock.hpp"

namespace orvelsim
{
GpioSignals::GpioSignals(GpioRegisters& pins, const std::vector<GpioSignalDescription>& signals)
    : mPins(pins)
{
    const int64_t now = simclock::modelNowNs();
    for (const GpioSignalDescription& signal : signals)
    {
        if (signal.pin < 0 || signal.pin >= GpioRegisters::kPinCount || signal.periodUs < 2)
        {
            throw SimError("gpio_signals: pin " + std::to_string(signal.pin) +
                           " needs to exist and a period of 2 µs or more");
        }
        mSignals.push_back(Signal{signal.pin, signal.periodUs * 1000 / 2, now});
        mPins.setInput(signal.pin, false);
    }
    if (!mSignals.empty())
    {
        mTicker = mPins.addTicker([this] { tick(); }, [this] { return nextEvent(); });
    }
}

void GpioSignals::tick()
{
    const int64_t now = simclock::modelNowNs();
    for (Signal& signal : mSignals)
    {
        // An odd count of elapsed half periods means high: with halves of 500000 ns, 700000 ns
        // gives 1 (high), 1000000 ns gives 2 (low).
        const bool level = ((now - signal.startNs) / signal.halfPeriodNs) % 2 == 1;
        if (level != signal.level)
        {
            signal.level = level;
            mPins.setInput(signal.pin, level);
        }
    }
}

std::optional<int64_t> GpioSignals::nextEvent() const
{
    const int64_t now = simclock::modelNowNs();
    std::optional<int64_t> earliest;
    for (const Signal& signal : mSignals)
    {
        // The + 1 keeps the result later than now, even exactly on an edge.
        const int64_t next = signal.startNs + ((now - signal.startNs) / signal.halfPeriodNs + 1) *
                                                  signal.halfPeriodNs;
        earliest = earliest && *earliest < next ? earliest : next;
    }
    return earliest;
}
} // namespace orvelsim
