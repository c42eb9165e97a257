// The Pi's SPI buses as spidev nodes /dev/spidevB.C.
//
// A transfer goes to the chip wired at (bus, chip select, sub-address). The sub-address is
// what the bus's sub-address lines (GPIO pins, one per address bit) read at the moment of
// the transfer; a chip wired without a sub-address answers whatever the lines say. A chip
// select with nothing wired clocks in 0xFF, as a floating MISO line does.
#pragma once

#include "../DeviceFile.hpp"
#include "../Recorder.hpp"
#include "../Scenario.hpp"
#include "../chips/SpiChip.hpp"
#include "GpioRegisters.hpp"

#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace orvelsim
{
class SpiBuses
{
  public:
    SpiBuses(const SpiSpec& description, GpioRegisters& gpio);

    bool hasNode(int bus, int chipSelect) const;
    // Wires a chip owned elsewhere (by its board) until it is unwired.
    void wire(int bus, int chipSelect, std::optional<int> subAddress, SpiChip& chip);
    void unwire(const SpiChip& chip);
    // The chip that answers, or none (floating MISO).
    SpiChip* route(int bus, int chipSelect, int subAddress) const;
    // The sub-address the bus's lines read now; 0 for a bus without lines.
    int subAddress(int bus);

  private:
    struct Wire
    {
        int bus;
        int chipSelect;
        std::optional<int> subAddress;
        SpiChip* chip;
    };

    GpioRegisters& mGpio;
    std::set<std::pair<int, int>> mNodes;
    std::map<int, AddressLines> mAddressLines;
    std::vector<Wire> mWires;
    std::vector<std::unique_ptr<SpiChip>> mStandaloneChips;
};

class SpiFamily : public DeviceFamily
{
  public:
    SpiFamily(SpiBuses& buses, Recorder recorder) : mBuses(buses), mRecorder(recorder) {}
    bool claims(const std::string& path) const override;
    std::unique_ptr<DeviceFile> open(const std::string& path, int flags, int& error) override;

  private:
    SpiBuses& mBuses;
    Recorder mRecorder;
};
} // namespace orvelsim
