/*
 * Hands a board model's requests on to the simulator: chips go to the SPI buses, listeners,
 * tickers and pin levels to the GPIO registers, save and busy to the board. Connections are
 * returned to the caller and none is kept here. Only the ids of the tickers stay, gathered by
 * onTick() so that changed() can reach them.
 */
#include "ModelContext.hpp"

#include "../platform/SimClock.hpp"
#include "../platform/Spi.hpp"
#include "Board.hpp"

#include <cmath>

namespace orvelsim
{
Connection ModelContext::wireChip(const Json& description, const char* role, SpiChip& chip)
{
    const Json chips = description.value("chips", Json::object());
    auto place = chips.find(role);
    if (place == chips.end())
    {
        return Connection(); // the scenario leaves this chip off the Pi's buses
    }
    return mSpi.wire(parseSpiPlace(*place), chip);
}

Connection ModelContext::onEdge(GpioRegisters::EdgeListener listener)
{
    return mGpio.subscribe(std::move(listener));
}

Connection ModelContext::onTick(GpioRegisters::Ticker ticker, GpioRegisters::NextEvent nextEvent)
{
    GpioRegisters::TimerId id = 0;
    Connection connection = mGpio.addModelTicker(std::move(ticker), std::move(nextEvent), id);
    mTimers.push_back(id);
    return connection;
}

void ModelContext::changed()
{
    for (GpioRegisters::TimerId id : mTimers)
    {
        mGpio.modelChanged(id);
    }
}

// 2.5 us gives ceil(2500) + 1 = 2501 ns, which nowUs() reads as 2.501, past the due time.
int64_t ModelContext::eventAtUs(double us)
{
    // One nanosecond on, so that rounding never leaves the event a hair short of due.
    return static_cast<int64_t>(std::ceil(us * 1e3)) + 1;
}

void ModelContext::drive(int pin, bool level)
{
    if (pin >= 0 && pin < GpioRegisters::kPinCount)
    {
        mGpio.setInput(pin, level);
    }
}

bool ModelContext::level(int pin) const
{
    return pin >= 0 && pin < GpioRegisters::kPinCount && mGpio.level(pin);
}

double ModelContext::nowUs()
{
    return static_cast<double>(simclock::modelNowNs()) / 1e3;
}

int ModelContext::gpioPin(const Json& description, const char* key)
{
    const long pin = jsonInteger(description, key, -1);
    // Only the upper end is refused: the -1 of an absent key passes through, and drive() and
    // level() then take the pin as not wired.
    if (pin >= GpioRegisters::kPinCount)
    {
        throw SimError(std::string(key) + ": GPIO " + std::to_string(pin) + " does not exist");
    }
    return static_cast<int>(pin);
}

bool ModelContext::busy() const
{
    return mBoard.busy();
}

void ModelContext::saveSettings()
{
    mBoard.saveSettings();
}
} // namespace orvelsim
