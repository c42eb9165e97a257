// A piece of wiring between two parts of the simulated Pi (a chip on an SPI bus, a board
// on an I2C adapter, a pin listener, a ticker) that undoes itself when dropped, so that a
// model never leaves a dangling pointer behind in a bus it was wired to.
#pragma once

#include <functional>
#include <utility>

namespace orvelsim
{
class [[nodiscard]] Connection
{
  public:
    Connection() = default;
    explicit Connection(std::function<void()> undo) : mUndo(std::move(undo)) {}
    ~Connection() { reset(); }

    Connection(Connection&& other) noexcept : mUndo(std::exchange(other.mUndo, nullptr)) {}
    Connection& operator=(Connection&& other) noexcept
    {
        if (this != &other)
        {
            reset();
            mUndo = std::exchange(other.mUndo, nullptr);
        }
        return *this;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Undoes the wiring now; an empty connection does nothing.
    void reset()
    {
        if (mUndo)
        {
            std::exchange(mUndo, nullptr)();
        }
    }

  private:
    std::function<void()> mUndo;
};
} // namespace orvelsim
