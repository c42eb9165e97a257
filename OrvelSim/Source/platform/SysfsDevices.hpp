// The sysfs entries of the Pi's I2C adapters, serial ports and CAN interfaces, as a Pi's
// kernel has them, so that the programs that look there find them: i2cdetect -l lists
// /sys/class/i2c-dev and reads each adapter's "name"; pyserial's port listing follows
// /sys/class/tty/ttySCN/device and its "subsystem" (a port whose subsystem is "platform"
// is left out); tools that read /sys/class/net see the CAN interfaces' type, index and
// MTU.
//
//   /sys/class/i2c-dev/i2c-N   -> the adapter's i2c-dev device: dev "89:N", name
//   /sys/class/tty/ttySCN      -> the port's tty device: dev "204:8+N", its device the
//                                 dual UART on SPI 0 (chip select N / 2), subsystem spi
//   /sys/class/net/canN        -> the interface: ifindex N + 1, type 280 (ARPHRD_CAN),
//                                 mtu 16, flags, operstate; its device the controller on
//                                 SPI 1 (chip select N)
//   /sys/bus/i2c, /sys/bus/spi    the buses, with their devices
//
// The class entries are links into the devices' directories under the SoC's platform
// node, as in sysfs: lstat() shows them as links, readlink() gives their relative target,
// and a path through a link (/sys/class/i2c-dev/i2c-1/name) reaches the file it leads to.
// The tree follows the scenario as it is at each call (a board added on a new adapter
// brings the adapter's entries). Attributes are read-only text.
#pragma once

#include "../DeviceFile.hpp"
#include "../Scenario.hpp"
#include "CanNetwork.hpp"
#include "I2c.hpp"
#include "SerialPorts.hpp"

#include <map>
#include <string>

namespace orvelsim
{
class SysfsDevicesFamily : public DeviceFamily
{
  public:
    SysfsDevicesFamily(Soc soc, const std::map<int, I2cAdapter>& adapters,
                       const SerialPorts& serial, const CanNetwork& can);

    bool claims(const std::string& path) const override;
    std::unique_ptr<DeviceFile> open(const std::string& path, int flags, int& error) override;
    bool opensAsStream() const override { return true; }
    int list(const std::string& path, std::vector<DirectoryEntry>& entries) override;
    std::optional<int> status(const std::string& path, struct stat& status) override;
    std::optional<Link> linkAt(const std::string& path) const override;
    void addEntries(const std::string& directory, std::vector<DirectoryEntry>& entries) override;

    struct Node
    {
        enum Kind
        {
            Directory,
            Attribute,
            Link
        } kind;
        std::string content; // an attribute's text, a link's target (relative, as sysfs has it)
    };
    using Tree = std::map<std::string, Node>; // by absolute path

  private:
    Tree tree() const;
    // The node at `path` with the links of its directories followed; its path in `at`.
    const Node* find(const Tree& tree, const std::string& path, std::string& at) const;
    // find(), and a last link followed too, as open() and a directory listing follow it.
    const Node* findFollowed(const Tree& tree, const std::string& path, std::string& at) const;

    Soc mSoc;
    const std::map<int, I2cAdapter>& mAdapters;
    const SerialPorts& mSerial;
    const CanNetwork& mCan;
};
} // namespace orvelsim
