/*
 * Answers file calls on the sysfs paths of the simulated I2C adapters, serial ports and CAN
 * interfaces. Nothing is cached: at each call tree() builds a fresh map from absolute path to
 * directory, attribute or link, out of the adapters, ports and interfaces as they stand at that
 * moment. The path is then looked up with find() where a last link must stay a link, and with
 * findFollowed() where it must be passed through. The map is ordered by path, so a directory's
 * descendants lie in one run, which the listings rely on.
 */
#include "SysfsDevices.hpp"

#include "TextFile.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>

namespace orvelsim
{
namespace
{
// tree() writes 89 and 204 a second time as literals in the uevent texts, so a change here must be
// made there too, or "dev" and "uevent" disagree.
constexpr unsigned kI2cDevMajor = 89;
constexpr unsigned kSerialMajor = 204;
constexpr unsigned kFirstSerialMinor = 8;
constexpr unsigned kCanType = 280; // ARPHRD_CAN
// Sysfs attributes are a page long, whatever they hold.
constexpr off_t kAttributeSize = 4096;
// The links a path may pass through before it gives ELOOP, as the kernel counts them.
constexpr int kMaxLinks = 40;

// The bus roots that the simulated Pi's devices hang from; each is wholly the simulator's.
const char* const kClaimedRoots[] = {"/sys/class/i2c-dev", "/sys/bus/i2c", "/sys/bus/spi"};

// The SoC's platform node (wholly the simulator's) and the nodes of its I2C and SPI
// controllers below it.
struct SocNodes
{
    std::string platform; // under /sys/devices/platform
    std::string i2cController;
    std::string spiController;
    std::string i2cName; // what an adapter's "name" says
};

// The BCM SoCs' peripherals sit at their physical base, by the bus address 0x7e000000
// in the device tree; the BCM2712's I2C and SPI are RP1's.
SocNodes socNodes(Soc soc, int adapter)
{
    if (soc == Soc::Bcm2712)
    {
        const std::string axi = "/sys/devices/platform/axi";
        const std::string rp1 = axi + "/1000120000.pcie/1f00000000.rp1";
        char i2c[32];
        // The sum must keep five hex digits to complete the ten-digit address: adapter 1 gives
        // 0x70000 + 0x4000 = 0x74000, hence "1f00074000.i2c".
        std::snprintf(i2c, sizeof i2c, "1f000%x.i2c", 0x70000 + 0x4000 * adapter);
        return {axi, rp1 + "/" + i2c, rp1 + "/1f00050000.spi", "Synopsys DesignWare I2C adapter"};
    }
    const unsigned base = soc == Soc::Bcm2835 ? 0x20000000u
                          : soc == Soc::Bcm2711 ? 0xfe000000u
                                                : 0x3f000000u;
    // i2c0 and i2c1 are the BCM2835's; i2c3 to i2c6 the BCM2711's, 0x200 apart.
    const unsigned offset = adapter == 1   ? 0x804000u
                            : adapter == 0 ? 0x205000u
                                           : 0x205000u + 0x200u * static_cast<unsigned>(adapter);
    char i2c[32];
    char name[48];
    // One offset serves both addresses: the node is named by the physical base, the adapter by the
    // bus address. Adapter 1 on a Bcm2711 gives "fe804000.i2c" and "bcm2835 (i2c@7e804000)".
    std::snprintf(i2c, sizeof i2c, "%08x.i2c", base + offset);
    std::snprintf(name, sizeof name, "bcm2835 (i2c@%08x)", 0x7e000000u + offset);
    const std::string platform = "/sys/devices/platform/soc";
    char spi[32];
    std::snprintf(spi, sizeof spi, "%08x.spi", base + 0x204000u);
    return {platform, platform + "/" + i2c, platform + "/" + spi, name};
}

std::string numbers(unsigned major, unsigned minor)
{
    return std::to_string(major) + ":" + std::to_string(minor) + "\n";
}

// The target of a link at `link` to the absolute path `to`, relative as sysfs writes it.
std::string relativeTarget(const std::string& link, const std::string& to)
{
    const std::string from = link.substr(0, link.find_last_of('/'));
    // The index of the last slash up to which both paths have the same whole components. From
    // "/sys/class/i2c-dev" to "/sys/devices/..." it ends as 4, the slash after "/sys"; the two
    // slashes of `from` from there on give "../../", and the target is "../../devices/...".
    size_t common = 0;
    // The end of `from` counts as a component's end, so a target inside the link's own directory
    // needs no "../". The end of `to` does not, so its last component is written even when the
    // link lies below it: "device" in ".../i2c-1/i2c-dev/i2c-1" becomes "../../../i2c-1".
    for (size_t i = 0; i <= from.size() && i < to.size(); ++i)
    {
        const bool endOfFrom = i == from.size() || from[i] == '/';
        const bool endOfTo = to[i] == '/';
        if (endOfFrom && endOfTo)
        {
            common = i;
        }
        if (i < from.size() && from[i] != to[i])
        {
            break;
        }
    }
    std::string target;
    for (size_t i = common; i < from.size(); ++i)
    {
        target += from[i] == '/' ? "../" : "";
    }
    return target + to.substr(common + 1);
}

bool startsWith(const std::string& path, const std::string& root)
{
    return path.compare(0, root.size(), root) == 0 &&
           (path.size() == root.size() || path[root.size()] == '/');
}

// "<prefix>N" at the start of `name`, N a number.
bool numberedEntry(const std::string& path, const char* prefix)
{
    const size_t length = std::strlen(prefix);
    if (path.compare(0, length, prefix) != 0)
    {
        return false;
    }
    size_t end = length;
    while (end < path.size() && path[end] >= '0' && path[end] <= '9')
    {
        ++end;
    }
    // At least one digit is needed, and only a slash may follow the digits. Whether the number
    // exists is left to the lookup, which answers ENOENT.
    return end > length && (end == path.size() || path[end] == '/');
}

// A tree of sysfs nodes made from the paths of its attributes and links, with every
// directory on their way.
class TreeBuilder
{
  public:
    using Node = SysfsDevicesFamily::Node;

    void directory(const std::string& path)
    {
        // emplace() leaves a node that is already there as it is, so the parents that many paths
        // share can be asked for repeatedly.
        for (size_t slash = path.find('/', 1); slash != std::string::npos;
             slash = path.find('/', slash + 1))
        {
            mTree.emplace(path.substr(0, slash), Node{Node::Directory, ""});
        }
        mTree.emplace(path, Node{Node::Directory, ""});
    }
    void attribute(const std::string& path, const std::string& text)
    {
        directory(path.substr(0, path.find_last_of('/')));
        mTree[path] = Node{Node::Attribute, text};
    }
    void link(const std::string& path, const std::string& to)
    {
        directory(path.substr(0, path.find_last_of('/')));
        mTree[path] = Node{Node::Link, relativeTarget(path, to)};
    }

    SysfsDevicesFamily::Tree take() { return std::move(mTree); }

  private:
    SysfsDevicesFamily::Tree mTree;
};
} // namespace

// The adapters, ports and CAN network are kept as references and read at each call, so they must
// outlive the family.
SysfsDevicesFamily::SysfsDevicesFamily(Soc soc, const std::map<int, I2cAdapter>& adapters,
                                       const SerialPorts& serial, const CanNetwork& can)
    : mSoc(soc), mAdapters(adapters), mSerial(serial), mCan(can)
{
}

SysfsDevicesFamily::Tree SysfsDevicesFamily::tree() const
{
    TreeBuilder tree;
    // Made first and without condition, so that a Pi with no adapter or port lists empty buses
    // rather than answering ENOENT.
    for (const char* root : kClaimedRoots)
    {
        tree.directory(root);
    }
    tree.directory("/sys/bus/i2c/devices");
    tree.directory("/sys/bus/spi/devices");
    // Only platform and spiController are read from this one, and they do not depend on the
    // adapter number given.
    const SocNodes soc = socNodes(mSoc, 1);
    tree.directory(soc.platform);
    for (const auto& [number, adapter] : mAdapters)
    {
        const SocNodes nodes = socNodes(mSoc, number);
        const std::string name = "i2c-" + std::to_string(number);
        // The I2C device and the i2c-dev character device below it have the same name. The bus
        // links to the first, the class to the second.
        const std::string device = nodes.i2cController + "/" + name;
        tree.attribute(device + "/name", nodes.i2cName + "\n");
        tree.link(device + "/subsystem", "/sys/bus/i2c");
        tree.link("/sys/bus/i2c/devices/" + name, device);
        const std::string dev = device + "/i2c-dev/" + name;
        tree.attribute(dev + "/name", nodes.i2cName + "\n");
        tree.attribute(dev + "/dev", numbers(kI2cDevMajor, static_cast<unsigned>(number)));
        tree.attribute(dev + "/uevent", "MAJOR=89\nMINOR=" + std::to_string(number) +
                                            "\nDEVNAME=" + name + "\n");
        tree.link(dev + "/device", device);
        tree.link(dev + "/subsystem", "/sys/class/i2c-dev");
        tree.link("/sys/class/i2c-dev/" + name, dev);
    }
    for (int number : mSerial.numbers())
    {
        const std::string name = "ttySC" + std::to_string(number);
        // Two ports share a chip: ttySC0 and ttySC1 are on spi0.0, ttySC2 and ttySC3 on spi0.1.
        // The chip's own nodes are then written twice, to the same effect.
        const std::string chip = "spi0." + std::to_string(number / 2);
        const std::string device = soc.spiController + "/spi_master/spi0/" + chip;
        tree.link(device + "/subsystem", "/sys/bus/spi");
        tree.attribute(device + "/modalias", "spi:sc16is752\n");
        tree.link("/sys/bus/spi/devices/" + chip, device);
        const std::string tty = device + "/tty/" + name;
        const unsigned minor = kFirstSerialMinor + static_cast<unsigned>(number);
        tree.attribute(tty + "/dev", numbers(kSerialMajor, minor));
        tree.attribute(tty + "/uevent", "MAJOR=204\nMINOR=" + std::to_string(minor) +
                                            "\nDEVNAME=" + name + "\n");
        tree.link(tty + "/device", device);
        tree.link(tty + "/subsystem", "/sys/class/tty");
        tree.link("/sys/class/tty/" + name, tty);
    }
    for (const auto& [index, name] : mCan.interfaces())
    {
        // Interface indexes start at 1 and chip selects at 0: the interface with index 1 sits on
        // spi1.0.
        const std::string chip = "spi1." + std::to_string(index - 1);
        const std::string device = soc.spiController + "/spi_master/spi1/" + chip;
        tree.link(device + "/subsystem", "/sys/bus/spi");
        tree.link("/sys/bus/spi/devices/" + chip, device);
        const std::string net = device + "/net/" + name;
        tree.attribute(net + "/ifindex", std::to_string(index) + "\n");
        tree.attribute(net + "/type", std::to_string(kCanType) + "\n");
        tree.attribute(net + "/mtu", "16\n");
        tree.attribute(net + "/flags", "0xc1\n"); // up, running, no ARP
        tree.attribute(net + "/operstate", "up\n");
        tree.attribute(net + "/carrier", "1\n");
        tree.attribute(net + "/tx_queue_len", "10\n");
        tree.attribute(net + "/uevent",
                       "INTERFACE=" + name + "\nIFINDEX=" + std::to_string(index) + "\n");
        tree.link(net + "/device", device);
        tree.link(net + "/subsystem", "/sys/class/net");
        tree.link("/sys/class/net/" + name, net);
    }
    return tree.take();
}

bool SysfsDevicesFamily::claims(const std::string& path) const
{
    for (const char* root : kClaimedRoots)
    {
        if (startsWith(path, root))
        {
            return true;
        }
    }
    // /sys/class/tty and /sys/class/net are not claimed whole, only the numbered entries in them;
    // addEntries() supplies these to a listing of the directory itself.
    return numberedEntry(path, "/sys/class/tty/ttySC") ||
           numberedEntry(path, "/sys/class/net/can") ||
           startsWith(path, socNodes(mSoc, 1).platform);
}

const SysfsDevicesFamily::Node* SysfsDevicesFamily::find(const Tree& tree, const std::string& path,
                                                         std::string& at) const
{
    // A trailing slash asks for a directory: a last link is followed too.
    const bool followLast = path.size() > 1 && path.back() == '/';
    // The parts of `rest` before `next` have been looked up already. For
    // "/sys/class/i2c-dev/i2c-1/name" the walk meets the link at "i2c-1", puts the device
    // directory's path in front of "/name" and starts again.
    std::string rest = resolveLink("/", path);
    at.clear();
    int links = 0;
    size_t next = 1;
    while (next <= rest.size())
    {
        const size_t slash = std::min(rest.find('/', next), rest.size());
        const std::string candidate = rest.substr(0, slash);
        auto node = tree.find(candidate);
        if (node == tree.end())
        {
            return nullptr;
        }
        if ((slash < rest.size() || followLast) && node->second.kind == Node::Link)
        {
            // A directory's link is followed; the last component stays as it is.
            if (++links > kMaxLinks)
            {
                return nullptr;
            }
            rest = resolveLink(candidate, node->second.content) + rest.substr(slash);
            next = 1; // the target is walked from the root, as it may hold links itself
            continue;
        }
        // On success `at` is the path with its directory links resolved, the base for a relative
        // target and for a listing's prefix. After a null return it holds at most a part of the
        // way and must not be used.
        at = candidate;
        next = slash + 1;
        if (slash == rest.size())
        {
            return &node->second;
        }
    }
    return nullptr;
}

const SysfsDevicesFamily::Node*
SysfsDevicesFamily::findFollowed(const Tree& tree, const std::string& path, std::string& at) const
{
    const Node* node = find(tree, path, at);
    for (int links = 0; node != nullptr && node->kind == Node::Link && links < kMaxLinks; ++links)
    {
        // resolveLink() has finished with `at` before find() clears it. The links that tree()
        // makes point at directories, so one round is enough for them.
        node = find(tree, resolveLink(at, node->content), at);
    }
    return node;
}

std::unique_ptr<DeviceFile> SysfsDevicesFamily::open(const std::string& path, int flags, int& error)
{
    // find() returns a pointer into this map, so the map must stay alive for as long as `node` is
    // used.
    const Tree nodes = tree();
    std::string at;
    const Node* node = findFollowed(nodes, path, at);
    if (node == nullptr)
    {
        error = ENOENT;
        return nullptr;
    }
    if (node->kind == Node::Directory)
    {
        if ((flags & O_ACCMODE) != O_RDONLY)
        {
            error = EISDIR;
            return nullptr;
        }
        return std::make_unique<DirectoryFile>(path);
    }
    if ((flags & O_ACCMODE) != O_RDONLY)
    {
        error = EACCES; // the attributes are read-only
        return nullptr;
    }
    return std::make_unique<TextFile>(path, node->content);
}

int SysfsDevicesFamily::list(const std::string& path, std::vector<DirectoryEntry>& entries)
{
    const Tree nodes = tree();
    std::string at;
    const Node* node = findFollowed(nodes, path, at);
    if (node == nullptr)
    {
        return ENOENT;
    }
    if (node->kind != Node::Directory)
    {
        return ENOTDIR;
    }
    entries.clear();
    // The prefix comes from `at`, not from `path`: the entries of "/sys/class/i2c-dev/i2c-1" are
    // stored under the device's real directory only.
    const std::string prefix = at + "/";
    // Keys that share the prefix are neighbours in the map. Deeper descendants lie in the same run
    // and are passed over by the slash in their remaining name.
    for (auto it = nodes.upper_bound(prefix); it != nodes.end(); ++it)
    {
        if (it->first.compare(0, prefix.size(), prefix) != 0)
        {
            break;
        }
        const std::string name = it->first.substr(prefix.size());
        if (name.find('/') == std::string::npos)
        {
            const unsigned char type = it->second.kind == Node::Directory ? DT_DIR
                                       : it->second.kind == Node::Link    ? DT_LNK
                                                                          : DT_REG;
            entries.push_back({name, type});
        }
    }
    return 0;
}

std::optional<int> SysfsDevicesFamily::status(const std::string& path, struct stat& status)
{
    const Tree nodes = tree();
    std::string at;
    // A last link is not followed here unless the path ends in a slash; linkAt() tells whether the
    // path is a link.
    const Node* node = find(nodes, path, at);
    if (node == nullptr)
    {
        return ENOENT;
    }
    status = node->kind == Node::Directory ? nodeStatus(path, S_IFDIR, 0755)
                                           : nodeStatus(path, S_IFREG, 0444, 0, kAttributeSize);
    return 0;
}

std::optional<DeviceFamily::Link> SysfsDevicesFamily::linkAt(const std::string& path) const
{
    const Tree nodes = tree();
    std::string at;
    const Node* node = find(nodes, path, at);
    if (node == nullptr || node->kind != Node::Link)
    {
        return std::nullopt;
    }
    // The path it leads to is worked out from `at`, since the given path may itself run through a
    // link.
    return Link{node->content, resolveLink(at, node->content)};
}

void SysfsDevicesFamily::addEntries(const std::string& directory,
                                    std::vector<DirectoryEntry>& entries)
{
    const Tree nodes = tree();
    // These directories are not claimed, so the simulator's entries are appended to what `entries`
    // holds, without the clearing that list() does.
    for (const char* parent : {"/sys/class", "/sys/class/tty", "/sys/class/net", "/sys/bus"})
    {
        if (directory != parent)
        {
            continue;
        }
        const std::string prefix = directory + "/";
        for (auto it = nodes.upper_bound(prefix); it != nodes.end(); ++it)
        {
            if (it->first.compare(0, prefix.size(), prefix) != 0)
            {
                break;
            }
            const std::string name = it->first.substr(prefix.size());
            if (name.find('/') == std::string::npos)
            {
                entries.push_back({name, it->second.kind == Node::Link ? DT_LNK : DT_DIR});
            }
        }
    }
    // The platform node's parent is unclaimed too: with "/sys/devices/platform/soc", a listing of
    // "/sys/devices/platform" gains "soc".
    const std::string platform = socNodes(mSoc, 1).platform;
    const std::string parent = platform.substr(0, platform.find_last_of('/'));
    if (directory == parent)
    {
        entries.push_back({platform.substr(parent.size() + 1), DT_DIR});
    }
}
} // namespace orvelsim
