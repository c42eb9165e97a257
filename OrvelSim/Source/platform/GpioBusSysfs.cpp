/*
 * Presents a small read-only tree under /sys/bus/gpio with one directory per GPIO controller. The
 * file operations hand their path to resolve and act on the kind of node it returns, so opening,
 * listing and stat agree on what exists. Nothing is stored per chip: the controllers are walked
 * again on each lookup, and the text of "dev" is made when it is opened.
 */
#include "GpioBusSysfs.hpp"

#include "GpioChardev.hpp"
#include "TextFile.hpp"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>

namespace orvelsim
{
namespace
{
const char* const kBus = "/sys/bus/gpio";
constexpr off_t kAttributeSize = 4096; // sysfs attributes are one page long

std::string devText(const GpioControllers::Controller& chip)
{
    // The minor is the chip number, the same pair that GpioChardevFamily reports for
    // /dev/gpiochipN; the two must stay equal for a lookup by device number to work.
    return std::to_string(GpioChardevFamily::kMajor) + ":" + std::to_string(chip.chip) + "\n";
}
} // namespace

GpioBusSysfsFamily::GpioBusSysfsFamily(GpioControllers& controllers) : mControllers(controllers) {}

bool GpioBusSysfsFamily::claims(const std::string& path) const
{
    const size_t length = std::strlen(kBus);
    return path.compare(0, length, kBus) == 0 && (path.size() == length || path[length] == '/');
}

GpioBusSysfsFamily::Node GpioBusSysfsFamily::resolve(const std::string& path) const
{
    // The path must be one that claims accepted: substr throws if the path is shorter than the
    // prefix.
    std::string rest = path.substr(std::strlen(kBus));
    while (!rest.empty() && rest.back() == '/')
    {
        rest.pop_back();
    }
    Node node;
    if (rest.empty())
    {
        node.kind = Node::Bus;
        return node;
    }
    const std::string devices = "/devices";
    if (rest.compare(0, devices.size(), devices) != 0)
    {
        return node;
    }
    // No slash is checked after "/devices" because none is needed: "/devicesX" leaves "X", which
    // matches no chip name, as those begin with a slash.
    rest = rest.substr(devices.size());
    if (rest.empty())
    {
        node.kind = Node::Devices;
        return node;
    }
    for (const GpioControllers::Controller& chip : mControllers.all())
    {
        const std::string name = "/gpiochip" + std::to_string(chip.chip);
        // Whole strings are compared, so "/gpiochip10" is not taken for chip 1.
        if (rest == name || rest == name + "/dev")
        {
            node.kind = rest == name ? Node::Chip : Node::Dev;
            node.chip = &chip;
        }
    }
    return node;
}

std::unique_ptr<DeviceFile> GpioBusSysfsFamily::open(const std::string& path, int flags, int& error)
{
    const Node node = resolve(path);
    if (node.kind != Node::Dev)
    {
        error = node.kind == Node::Missing ? ENOENT : EISDIR;
        return nullptr;
    }
    if ((flags & O_ACCMODE) != O_RDONLY)
    {
        error = EACCES; // a read-only attribute
        return nullptr;
    }
    return std::make_unique<TextFile>(path, devText(*node.chip));
}

int GpioBusSysfsFamily::list(const std::string& path, std::vector<DirectoryEntry>& entries)
{
    const Node node = resolve(path);
    switch (node.kind)
    {
    case Node::Missing:
        return ENOENT;
    case Node::Dev:
        return ENOTDIR;
    case Node::Bus:
        entries = {{"devices", DT_DIR}};
        return 0;
    case Node::Devices:
        entries.clear();
        for (const GpioControllers::Controller& chip : mControllers.all())
        {
            // Entries of a sysfs bus's devices directory are symbolic links, hence DT_LNK, while
            // status describes the directory that such a link leads to.
            entries.push_back({"gpiochip" + std::to_string(chip.chip), DT_LNK});
        }
        return 0;
    case Node::Chip:
        entries = {{"dev", DT_REG}};
        return 0;
    }
    // The switch covers each kind; this return only serves the compiler's check that a value is
    // returned.
    return ENOENT;
}

std::optional<int> GpioBusSysfsFamily::status(const std::string& path, struct stat& status)
{
    const Node node = resolve(path);
    if (node.kind == Node::Missing)
    {
        return ENOENT;
    }
    status = node.kind == Node::Dev ? nodeStatus(path, S_IFREG, 0444, 0, kAttributeSize)
                                    : nodeStatus(path, S_IFDIR, 0755);
    return 0;
}

void GpioBusSysfsFamily::addEntries(const std::string& directory,
                                    std::vector<DirectoryEntry>& entries)
{
    // "/sys/bus" lies above what claims accepts, so the "gpio" directory has to be added to a
    // listing made elsewhere.
    if (directory == "/sys/bus")
    {
        entries.push_back({"gpio", DT_DIR});
    }
}
} // namespace orvelsim
