// Settings of a management microcontroller: the live copy in RAM that its actions read
// and write, and the copy in EEPROM that the board's save action writes and a power
// cycle brings back.
#pragma once

#include <utility>

namespace orvelsim
{
template <typename Values> class SavedSettings
{
  public:
    // Power-on state: EEPROM holds `initial`, and RAM starts from it.
    explicit SavedSettings(Values initial = Values{}) : mLive(initial), mSaved(std::move(initial))
    {
    }

    Values& live() { return mLive; }
    const Values& live() const { return mLive; }

    void save() { mSaved = mLive; }
    void powerCycle() { mLive = mSaved; }

  private:
    Values mLive;
    Values mSaved;
};
} // namespace orvelsim
