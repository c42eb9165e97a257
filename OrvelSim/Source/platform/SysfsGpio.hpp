// The kernel's sysfs GPIO interface, /sys/class/gpio, as the Pi's kernels offer it.
//
//   export, unexport          write-only, a line's kernel number ("529\n"): export of a line
//                             already exported gives EBUSY, of a number no controller has
//                             EINVAL; unexport of a line that is not exported EINVAL
//   gpiochipN/                one controller whose lines start at N: base, label, ngpio
//   gpioN/                    exported line N (absent otherwise): direction ("in", "out";
//                             takes "in", "out", "low", "high"), edge ("none", "rising",
//                             "falling", "both"; EIO for an output), value ("0\n" or "1\n";
//                             takes a number while the line is an output, EPERM otherwise)
//
// The controllers are GpioControllers'. The SoC's pin controller ("pinctrl-bcm2835",
// "pinctrl-bcm2711" with 58 lines on the BCM2711, "pinctrl-rp1" on the BCM2712) numbers its
// lines from the scenario's base: 0 on kernels before 6.6, 512 and up from 6.6 on (571 for
// RP1's). Its lines are the simulated pins: direction makes the pin a GPIO input or output,
// value reads the pin's level and drives its output latch, and each level change of the
// kind the edge asks for notifies the line's value files. Further controllers of the
// scenario keep their lines' state themselves and cannot interrupt (their lines have no
// edge file). An export requests the line for "sysfs": a line that the character device
// holds gives EBUSY.
//
// A value file's descriptor is a PendingSignal that stands while a notification is
// pending, so that poll(), select() and epoll block, time out and are cancelled in the
// kernel (the interposers ask it for POLLIN and report POLLPRI | POLLERR, as sysfs does
// for a notification). As in sysfs, a notification is pending from the open
// until the first read and again after each edge until the next read, whatever the file
// position; a value file whose line was unexported answers ENODEV and always reports one.
#pragma once

#include "../DeviceFile.hpp"
#include "../Recorder.hpp"
#include "GpioControllers.hpp"
#include "GpioRegisters.hpp"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace orvelsim
{
class SysfsFile;
class SysfsValueFile;

class SysfsGpioFamily : public DeviceFamily
{
  public:
    static constexpr const char* kRoot = "/sys/class/gpio";

    enum class Edge
    {
        None = 0,
        Rising = 1,
        Falling = 2,
        Both = 3
    };

    // One exported line. Files opened on it share it, and outlive its export.
    struct Line
    {
        int number = 0; // the kernel's GPIO number
        GpioControllers::Controller* controller = nullptr;
        int offset = 0;             // on its controller
        int pin = -1;               // the simulated pin it is, or -1 for a line kept there
        bool exported = true;       // false once unexported: its open files answer ENODEV
        Edge edge = Edge::None;     // what notifies its value files
        uint64_t notifications = 1; // a value file has seen none of them when opened
        std::set<SysfsValueFile*> valueFiles;
    };

    // `present`: the kernel has the interface (false: none of its files exist).
    SysfsGpioFamily(GpioRegisters& registers, GpioControllers& controllers, bool present,
                    Recorder recorder);

    bool claims(const std::string& path) const override;
    std::unique_ptr<DeviceFile> open(const std::string& path, int flags, int& error) override;
    int list(const std::string& path, std::vector<DirectoryEntry>& entries) override;
    // Directories are 0755, export and unexport 0200, a chip's attributes 0444 and a line's
    // 0644, each attribute a page long, as sysfs shows them.
    std::optional<int> status(const std::string& path, struct stat& status) override;
    void addEntries(const std::string& directory, std::vector<DirectoryEntry>& entries) override;

    // Whether the SoC controller's line of `pin` is exported, and with which edge.
    bool exported(int pin, Edge& edge) const;
    // Takes the writes that the program made past the interposers (SysfsFile).
    void takeBypassedWrites();

  private:
    using Chip = GpioControllers::Controller;
    // Where a path leads: a directory, one of its files, or nowhere.
    struct Node
    {
        enum Kind
        {
            Missing,
            Root,
            Control, // export or unexport
            ChipDirectory,
            ChipAttribute,
            LineDirectory,
            LineAttribute
        } kind = Missing;
        std::string name; // the file's name in its directory
        const Chip* chip = nullptr;
        std::shared_ptr<Line> line;
    };

    Node resolve(const std::string& path, bool& trailingSlash) const;
    // The controllers in the order of their numbering.
    std::vector<const Chip*> chipsByBase() const;
    std::shared_ptr<Line> exportedLine(const std::string& name) const;
    std::unique_ptr<DeviceFile> openFile(const std::string& path, const Node& node, int flags,
                                         int& error);
    int exportLine(const std::string& text);
    int unexportLine(const std::string& text);
    bool isOutput(const Line& line) const;
    std::string direction(const Line& line) const;
    int setDirection(Line& line, const std::string& text);
    int setValue(Line& line, const std::string& text);
    int setEdge(Line& line, const std::string& text);
    void levelChanged(int pin, bool rising);

    GpioRegisters& mRegisters;
    GpioControllers& mControllers;
    Recorder mRecorder;
    bool mPresent;
    std::map<long, std::shared_ptr<Line>> mLines; // exported lines by number
    std::set<SysfsFile*> mWritable; // the open files that take writes
    Connection mListener; // dropped first: no level change reaches a half-gone family
};
} // namespace orvelsim
