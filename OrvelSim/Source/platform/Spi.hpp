// The Pi's SPI buses as spidev nodes /dev/spidevB.C.
//
// A transfer goes to the chip wired at (bus, chip select, sub-address). The sub-address is
// what the bus's sub-address lines (GPIO pins, one per address bit) read at the moment of
// the transfer; a chip wired without a sub-address answers whatever the lines say. A chip
// select with nothing wired clocks in 0xFF, as a floating MISO line does.
//
// The nodes are spidev's character devices, major 153 and minors in the order of the
// nodes, crw-rw---- root:spi as a Pi's udev rules leave them.
#pragma once

#include "../Connection.hpp"
#include "../DeviceFile.hpp"
#include "../Json.hpp"
#include "../Recorder.hpp"
#include "../Scenario.hpp"
#include "../chips/SpiChip.hpp"
#include "GpioRegisters.hpp"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

namespace orvelsim
{
// Where a chip sits: its bus, its chip select and, for a chip behind a sub-address
// decoder, its sub-address (none: the chip answers whatever the lines say).
struct SpiPlace
{
    int bus = 0;
    int chipSelect = 0;
    std::optional<int> subAddress;
};

// A place as a scenario writes it: {"bus": B, "cs": C, "sub_address": S or null}.
SpiPlace parseSpiPlace(const Json& description);

class SpiBuses
{
  public:
    SpiBuses(const SpiDescription& description, GpioRegisters& gpio);

    bool hasNode(int bus, int chipSelect) const;
    // Every node (bus, chip select) in order: spidev numbers its minors so, as it probes.
    std::vector<std::pair<int, int>> nodes() const;
    // Wires a chip owned elsewhere (by its board, or by the simulation for a stand-alone
    // chip) until the connection is dropped. Throws SimError for a place out of range or
    // taken by another chip.
    Connection wire(const SpiPlace& place, SpiChip& chip);
    // The chip that answers, or none (floating MISO).
    SpiChip* route(int bus, int chipSelect, int subAddress) const;
    // The sub-address the bus's lines read now; 0 for a bus without lines.
    int subAddress(int bus);

  private:
    struct Wire
    {
        SpiPlace place;
        SpiChip* chip;
    };

    GpioRegisters& mGpio;
    std::set<std::pair<int, int>> mNodes;
    std::map<int, AddressLines> mAddressLines;
    // By bus, chip select and wiring order: a message finds the chips of its chip select
    // without looking at the others of the stack.
    using WireKey = std::tuple<int, int, int>;
    std::map<WireKey, Wire> mWires;
    int mNextWire = 0;
};

class SpiFamily : public DeviceFamily
{
  public:
    SpiFamily(SpiBuses& buses, Recorder recorder) : mBuses(buses), mRecorder(recorder) {}
    bool claims(const std::string& path) const override;
    std::unique_ptr<DeviceFile> open(const std::string& path, int flags, int& error) override;
    std::optional<int> status(const std::string& path, struct stat& status) override;
    void addDeviceEntries(std::vector<DirectoryEntry>& entries) override;

  private:
    SpiBuses& mBuses;
    Recorder mRecorder;
};
} // namespace orvelsim
