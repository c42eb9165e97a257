// What a board model sees: the SPI buses its chips are wired to, the Pi's GPIO pins it
// watches and drives, the clock its timers run on, and the two services of its own
// management microcontroller that its actions use. Every call runs with the simulator's
// lock held.
#pragma once

#include "../Connection.hpp"
#include "../Json.hpp"
#include "../chips/SpiChip.hpp"
#include "../platform/GpioRegisters.hpp"

#include <vector>

namespace orvelsim
{
class Board;
class SpiBuses;

class ModelContext
{
  public:
    ModelContext(SpiBuses& spi, GpioRegisters& gpio, Board& board)
        : mSpi(spi), mGpio(gpio), mBoard(board)
    {
    }
    ModelContext(const ModelContext&) = delete;
    ModelContext& operator=(const ModelContext&) = delete;

    // Wires `chip` where the description's "chips" member places `role` ({"bus", "cs",
    // "sub_address"}); an empty connection when the scenario leaves the chip off the
    // Pi's buses.
    Connection wireChip(const Json& description, const char* role, SpiChip& chip);
    // Calls `listener` on every level change of a Pi pin.
    Connection onEdge(GpioRegisters::EdgeListener listener);
    // Calls `ticker` when `nextEvent` says the model's next timed event falls due, and
    // once after the model changed (see GpioRegisters). `nextEvent` is asked again only
    // then: a model whose next event can move through anything but its ticker, an action
    // of its board, a control call on it or its board's busy hold (which its board tells,
    // see changed()) calls changed() itself, as in its edge listeners.
    Connection onTick(GpioRegisters::Ticker ticker, GpioRegisters::NextEvent nextEvent);
    // Something the model's timers depend on has changed: they tick at the next application
    // of the pins and their next events are asked again.
    void changed();
    // A time on the boards' clock in microseconds, as a next event: the first nanosecond
    // at which nowUs() is no longer before it.
    static int64_t eventAtUs(double us);
    // Drives the level that a Pi input pin reads. A pin the Pi does not have carries
    // nothing (negative pins stand for "not wired").
    void drive(int pin, bool level);
    // The level a Pi pin carries (an output its latch, an input what drives it); false
    // for a pin the Pi does not have.
    bool level(int pin) const;

    // The monotonic clock of the board's own timers, in microseconds. It runs on while a
    // test holds the program's clock, and goes by the simulated clock while there is one.
    static double nowUs();
    // The Pi GPIO pin at description[key]: -1 (none) when absent; throws SimError for a
    // pin the Pi does not have.
    static int gpioPin(const Json& description, const char* key);

    // The board is held busy by a test.
    bool busy() const;
    // The save action: every setting of the board, common and its own, into EEPROM.
    void saveSettings();

  private:
    SpiBuses& mSpi;
    GpioRegisters& mGpio;
    Board& mBoard;
    std::vector<GpioRegisters::TimerId> mTimers;
};
} // namespace orvelsim
