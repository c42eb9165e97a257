// An SPI record of the C library, constructed and opened for a job's board record, and
// destroyed (its descriptor closed) with it.
#pragma once

#include "OrvelSpi.h"

#include <cstdint>

namespace orvelbench
{
class SpiChannel
{
  public:
    SpiChannel(OrvelSpiBus_t bus, uint8_t channel, uint32_t speedHz, uint16_t delayUs)
    {
        OrvelSpiConstruct(&mCtrl, bus, delayUs, nullptr);
        OrvelSpiOpen(&mCtrl, channel, speedHz, 0);
    }
    ~SpiChannel() { OrvelSpiDestroy(&mCtrl); }
    SpiChannel(const SpiChannel&) = delete;
    SpiChannel& operator=(const SpiChannel&) = delete;

    OrvelSpiCtrl_t* get() { return &mCtrl; }
    // The open descriptor, for the raw twins that make the library's calls on it.
    int handle() const { return mCtrl.handle; }

  private:
    OrvelSpiCtrl_t mCtrl{};
};
} // namespace orvelbench
