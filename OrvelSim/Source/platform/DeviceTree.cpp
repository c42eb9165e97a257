/*
 * Builds the two property texts once, in the constructor, from the revision code and the SoC, and
 * serves them below either spelling of the tree's root. Each file operation first passes its path
 * through property, which tells the root, a known property and a missing path apart; open, list
 * and status then turn that answer into their own result or errno. property and text must know the
 * same names, since a name that property returns is looked up in text and dereferenced without
 * another check.
 */
#include "DeviceTree.hpp"

#include "TextFile.hpp"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>

namespace orvelsim
{
namespace
{
// Neither root is a prefix of the other, so a path matches at most one of them and the loops over
// this list need no early exit to be right.
const char* const kRoots[] = {"/proc/device-tree", "/sys/firmware/devicetree/base"};

struct Board
{
    uint32_t type; // bits 4..11 of a new-style revision code
    const char* model;
    const char* compatible;
};

// The boards of the revision codes' type field, with the names their device trees give.
constexpr Board kBoards[] = {
    {0x00, "Raspberry Pi Model A", "raspberrypi,model-a"},
    {0x01, "Raspberry Pi Model B", "raspberrypi,model-b"},
    {0x02, "Raspberry Pi Model A Plus", "raspberrypi,model-a-plus"},
    {0x03, "Raspberry Pi Model B Plus", "raspberrypi,model-b-plus"},
    {0x04, "Raspberry Pi 2 Model B", "raspberrypi,2-model-b"},
    {0x06, "Raspberry Pi Compute Module", "raspberrypi,compute-module"},
    {0x08, "Raspberry Pi 3 Model B", "raspberrypi,3-model-b"},
    {0x09, "Raspberry Pi Zero", "raspberrypi,model-zero"},
    {0x0a, "Raspberry Pi Compute Module 3", "raspberrypi,3-compute-module"},
    {0x0c, "Raspberry Pi Zero W", "raspberrypi,model-zero-w"},
    {0x0d, "Raspberry Pi 3 Model B Plus", "raspberrypi,3-model-b-plus"},
    {0x0e, "Raspberry Pi 3 Model A Plus", "raspberrypi,3-model-a-plus"},
    {0x10, "Raspberry Pi Compute Module 3 Plus", "raspberrypi,3-compute-module"},
    {0x11, "Raspberry Pi 4 Model B", "raspberrypi,4-model-b"},
    {0x12, "Raspberry Pi Zero 2 W", "raspberrypi,model-zero-2-w"},
    {0x13, "Raspberry Pi 400", "raspberrypi,400"},
    {0x14, "Raspberry Pi Compute Module 4", "raspberrypi,4-compute-module"},
    {0x15, "Raspberry Pi Compute Module 4S", "raspberrypi,4-compute-module-s"},
    {0x17, "Raspberry Pi 5 Model B", "raspberrypi,5-model-b"},
    {0x18, "Raspberry Pi Compute Module 5", "raspberrypi,5-compute-module"},
    {0x19, "Raspberry Pi 500", "raspberrypi,500"},
    {0x1a, "Raspberry Pi Compute Module 5 Lite", "raspberrypi,5-compute-module"}};

// Bit 23 marks a new-style code, whose bits are fields; without it the code is a plain number
// looked up in oldStyleBoard.
constexpr uint32_t kNewStyleRevision = 0x800000;

// The board of an old-style code (the first Pis): Model B, A, B+, the Compute Module, A+.
const Board& oldStyleBoard(uint32_t revision)
{
    // Only the low byte selects the board, so 0x1000010 counts as 0x10 and gives kBoards[3], the
    // Model B Plus. The results are positions in kBoards, not type values: a row inserted among
    // the first six would shift them.
    switch (revision & 0xff)
    {
    case 0x07:
    case 0x08:
    case 0x09:
        return kBoards[0];
    case 0x10:
    case 0x13:
        return kBoards[3];
    case 0x11:
    case 0x14:
        return kBoards[5];
    case 0x12:
    case 0x15:
        return kBoards[2];
    default:
        return kBoards[1];
    }
}

std::string socCompatible(Soc soc)
{
    std::string name = socName(soc);
    for (char& c : name)
    {
        // The cast matters because tolower is undefined for a negative char other than EOF.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return "brcm," + name;
}
} // namespace

DeviceTreeFamily::DeviceTreeFamily(const PiDescription& pi)
{
    const Board* board = nullptr;
    std::string revision;
    if ((pi.revision & kNewStyleRevision) != 0)
    {
        // For 0xa03111 the shift leaves 0xa0311 and the mask 0x11, the Pi 4 Model B; the low four
        // bits then give " Rev 1.1".
        const uint32_t type = (pi.revision >> 4) & 0xff;
        for (const Board& known : kBoards)
        {
            // A type that no row has leaves board null. The model then falls back to plain
            // "Raspberry Pi" with the revision, and the compatible list holds the SoC's string
            // alone.
            board = known.type == type ? &known : board;
        }
        revision = " Rev 1." + std::to_string(pi.revision & 0xf);
    }
    else
    {
        board = &oldStyleBoard(pi.revision);
        revision = (pi.revision & 0xff) <= 0x03 ? " Rev 1" : " Rev 2";
    }
    // The NUL is added as a one-character string because appending the literal "\0" would add
    // nothing: it reads as an empty C string.
    mModel = (board ? std::string(board->model) : "Raspberry Pi") + revision + std::string(1, '\0');
    mCompatible = board ? std::string(board->compatible) + std::string(1, '\0') : "";
    mCompatible += socCompatible(pi.soc) + std::string(1, '\0');
}

bool DeviceTreeFamily::claims(const std::string& path) const
{
    for (const char* root : kRoots)
    {
        const size_t length = std::strlen(root);
        // The character after the root must be a slash, or "/proc/device-tree2" would be claimed
        // too. A path shorter than the root already fails the compare, so path[length] stays in
        // range.
        if (path.compare(0, length, root) == 0 && (path.size() == length || path[length] == '/'))
        {
            return true;
        }
    }
    return false;
}

std::optional<std::string> DeviceTreeFamily::property(const std::string& path) const
{
    std::string rest;
    for (const char* root : kRoots)
    {
        // Only the prefix is tested here; the slash after it is what claims has checked, and
        // substr(1) below relies on it.
        if (path.compare(0, std::strlen(root), root) == 0)
        {
            rest = path.substr(std::strlen(root));
        }
    }
    // Trailing slashes are dropped, so "/proc/device-tree/" is the root just as it is without the
    // slash.
    while (!rest.empty() && rest.back() == '/')
    {
        rest.pop_back();
    }
    if (rest.empty())
    {
        return std::string();
    }
    const std::string name = rest.substr(1);
    // A name is returned only when text knows it, which lets open and status dereference
    // text(*name). A deeper path such as "/model/x" becomes "model/x" and is not found.
    return text(name) != nullptr ? std::optional<std::string>(name) : std::nullopt;
}

const std::string* DeviceTreeFamily::text(const std::string& property) const
{
    return property == "model" ? &mModel : property == "compatible" ? &mCompatible : nullptr;
}

std::unique_ptr<DeviceFile> DeviceTreeFamily::open(const std::string& path, int flags, int& error)
{
    const std::optional<std::string> name = property(path);
    if (!name || name->empty())
    {
        error = !name ? ENOENT : EISDIR; // a directory is listed, not read
        return nullptr;
    }
    if ((flags & O_ACCMODE) != O_RDONLY)
    {
        error = EACCES; // the properties are read-only
        return nullptr;
    }
    return std::make_unique<TextFile>(path, *text(*name));
}

int DeviceTreeFamily::list(const std::string& path, std::vector<DirectoryEntry>& entries)
{
    const std::optional<std::string> name = property(path);
    if (!name)
    {
        return ENOENT;
    }
    if (!name->empty())
    {
        return ENOTDIR;
    }
    entries = {{"compatible", DT_REG}, {"model", DT_REG}};
    return 0;
}

std::optional<int> DeviceTreeFamily::status(const std::string& path, struct stat& status)
{
    const std::optional<std::string> name = property(path);
    if (!name)
    {
        return ENOENT;
    }
    // The size counts the NULs: "Raspberry Pi 4 Model B Rev 1.1" is 30 characters and reports 31
    // bytes, as many as mModel holds.
    status = name->empty()
                 ? nodeStatus(path, S_IFDIR, 0755)
                 : nodeStatus(path, S_IFREG, 0444, 0, static_cast<off_t>(text(*name)->size()));
    return 0;
}
} // namespace orvelsim
