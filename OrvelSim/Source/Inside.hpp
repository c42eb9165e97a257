// Marks the threads that are inside the simulator (holding its lock): the libc calls they
// make themselves pass straight through instead of coming back to the simulator.
#pragma once

namespace orvelsim
{
bool& insideFlag();

class InsideScope
{
  public:
    InsideScope() : mWas(insideFlag()) { insideFlag() = true; }
    ~InsideScope() { insideFlag() = mWas; }
    InsideScope(const InsideScope&) = delete;
    InsideScope& operator=(const InsideScope&) = delete;

  private:
    bool mWas;
};
} // namespace orvelsim
