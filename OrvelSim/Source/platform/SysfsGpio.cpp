/*
 * Simulates the kernel's sysfs GPIO files, through which lines are exported by number and then
 * read, driven and watched for edges. resolve() turns a path into a Node, by whose kind list(),
 * status() and open() answer; open() gives a SysfsFile the functions that make its text and take
 * its writes. A Line is shared between mLines and its open files, so it outlives its unexport
 * while a file is open. Pin changes come in through levelChanged(), which counts a notification
 * and has the line's value files update their poll signal.
 */
#include "SysfsGpio.hpp"

#include "../Common.hpp"
#include "../PendingSignal.hpp"
#include "../RealCalls.hpp"
#include "../UserMemory.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sys/socket.h>
#include <unistd.h>

namespace orvelsim
{
namespace
{
// The order is that of Edge: setEdge() turns the index found here into an Edge, and the edge
// file's text is looked up by the enum's value.
const char* const kEdgeNames[] = {"none", "rising", "falling", "both"};
const char* const kConsumer = "sysfs";
// Sysfs attributes take one page per write, and their inodes are one page long.
constexpr size_t kPageSize = 4096;

// sysfs_streq(): the text, with or without one line end.
bool sysfsEquals(const std::string& text, const char* word)
{
    const size_t length = std::strlen(word);
    return text.compare(0, length, word) == 0 &&
           (text.size() == length || (text.size() == length + 1 && text[length] == '\n'));
}

// kstrtol() with base 0: an optional sign, "0x" for hexadecimal, a leading 0 for octal,
// one optional line end. Returns 0, EINVAL or ERANGE.
int parseKernelInteger(const std::string& text, long& value)
{
    // "0x1f" with a line end gives 31, "010" gives 8 and "-5" gives -5. On an error `value` is
    // left as it was.
    size_t at = 0;
    size_t end = text.size();
    if (end > 0 && text[end - 1] == '\n')
    {
        --end;
    }
    const bool negative = at < end && text[at] == '-';
    if (negative || (at < end && text[at] == '+'))
    {
        ++at;
    }
    unsigned base = 10;
    if (at < end && text[at] == '0')
    {
        base = 8;
        // A hexadecimal digit must follow the "x". A bare "0x" stays octal, where the "x" is no
        // digit, and so ends in EINVAL.
        if (at + 2 < end && std::tolower(static_cast<unsigned char>(text[at + 1])) == 'x' &&
            std::isxdigit(static_cast<unsigned char>(text[at + 2])))
        {
            base = 16;
            at += 2;
        }
    }
    if (at == end)
    {
        return EINVAL;
    }
    unsigned long magnitude = 0;
    for (; at < end; ++at)
    {
        const int c = std::tolower(static_cast<unsigned char>(text[at]));
        const unsigned digit = std::isdigit(c)    ? static_cast<unsigned>(c - '0')
                               : std::isxdigit(c) ? static_cast<unsigned>(c - 'a' + 10)
                                                  : 16u;
        if (digit >= base)
        {
            return EINVAL;
        }
        // Tested before the multiplication, which would wrap: the division asks whether magnitude
        // * base + digit still fits.
        if (magnitude > (ULONG_MAX - digit) / base)
        {
            return ERANGE;
        }
        magnitude = magnitude * base + digit;
    }
    // A negative number may be one larger in magnitude, as LONG_MIN is -LONG_MAX - 1.
    const unsigned long limit =
        negative ? static_cast<unsigned long>(LONG_MAX) + 1 : static_cast<unsigned long>(LONG_MAX);
    if (magnitude > limit)
    {
        return ERANGE;
    }
    // The negation is done on the unsigned value, since LONG_MIN's magnitude does not fit a long.
    value = negative ? static_cast<long>(0 - magnitude) : static_cast<long>(magnitude);
    return 0;
}

// The number N of a directory name "<prefix>N", written as the kernel writes it.
bool numberedName(const std::string& name, const char* prefix, long& number)
{
    const size_t length = std::strlen(prefix);
    // At most nine digits pass, which keeps std::stol() within a long of 32 bits and so from
    // throwing.
    if (name.compare(0, length, prefix) != 0 || name.size() == length || name.size() > length + 9 ||
        name.find_first_not_of("0123456789", length) != std::string::npos)
    {
        return false;
    }
    number = std::stol(name.substr(length));
    // Writing the number back refuses leading zeros: "gpio007" gives 7, and "7" is not "007".
    return std::to_string(number) == name.substr(length);
}

bool readable(int flags)
{
    // O_RDONLY is 0 and has no bit to test, so the access mode is compared as a whole; O_RDWR is
    // both readable and writable.
    return (flags & O_ACCMODE) != O_WRONLY;
}

bool writable(int flags)
{
    return (flags & O_ACCMODE) != O_RDONLY;
}

struct stat attributeStatus(const std::string& path, mode_t permissions)
{
    return nodeStatus(path, S_IFREG, permissions, 0, kPageSize);
}


} // namespace

// One open attribute: what a read shows and what a write stores, as the kernel's sysfs
// does it (a read at position p gives the text from p on; a write hands over its whole
// text at once).
//
// Its descriptor is one end of a socket pair. A program may write it past the
// interposers (a shell's echo writes through stdio, whose writes are glibc's own
// calls): those writes wait at the kept end, and are taken as the attribute's writes
// before the simulated Pi answers anything else, and as the file goes.
class SysfsFile : public DeviceFile
{
  public:
    using Show = std::function<std::string()>;
    // 0, or the errno that the write fails with.
    using Store = std::function<int(const std::string&)>;

    SysfsFile(const std::string& path, int flags, Recorder recorder, Show show, Store store,
              std::shared_ptr<SysfsGpioFamily::Line> line, std::set<SysfsFile*>& writable)
        : DeviceFile(path), mLine(std::move(line)), mFlags(flags), mRecorder(recorder),
          mShow(std::move(show)), mStore(std::move(store)), mWritable(writable)
    {
        // The function is named with its namespace because the parameter `writable` hides it.
        // Files opened only for reading stay out of the set, so the family's takeBypassedWrites()
        // does not visit them.
        if (orvelsim::writable(flags))
        {
            mWritable.insert(this);
        }
    }

    ~SysfsFile() override
    {
        // Virtual calls no longer reach a derived class here, so this drains the base's own kept
        // end; SysfsValueFile empties its signal's end in its own destructor.
        takeBypassedWrites();
        mWritable.erase(this);
    }

    int createDescriptor(int flags) override { return socketDescriptor(flags); }

    // The writes that reached the kept end past the interposers, each taken as a write.
    void takeBypassedWrites()
    {
        const int kept = hangUpWatch();
        // One byte more than a page, so that a text that is too long shows as 4097 bytes: store()
        // gets that count and refuses it with E2BIG.
        uint8_t buffer[kPageSize + 1];
        ssize_t count;
        while (kept >= 0 && orvelsim::writable(mFlags) &&
               (count = real::recv(kept, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
        {
            Transaction transaction = logged(false);
            store(std::move(transaction), Bytes(buffer, buffer + std::min<size_t>(count, kPageSize)),
                  static_cast<size_t>(count));
        }
    }

    Answer read(void* buffer, size_t count) override
    {
        Transaction transaction = logged(true);
        if (!readable(mFlags))
        {
            return finish(std::move(transaction), -EBADF);
        }
        if (int error = mRecorder.faults.takeErrno({path(), ORVELSIM_OP_RECEIVE}))
        {
            return finish(std::move(transaction), -error);
        }
        if (gone())
        {
            return finish(std::move(transaction), -ENODEV);
        }
        // Marked as seen before the text is made: a change after this raises a new notification,
        // while marking it later could swallow one that the text does not show. A read at the
        // text's end counts as well.
        taken();
        const std::string text = mShow();
        // A position at or behind the end gives a length of 0. Once "1" and its line end are read
        // the position is 2, so further reads return 0 until the program seeks back.
        const size_t at = static_cast<size_t>(std::min<int64_t>(mPosition, text.size()));
        const size_t length = std::min(count, text.size() - at);
        if (!user::copyOut(buffer, text.data() + at, length))
        {
            return finish(std::move(transaction), -EFAULT);
        }
        mPosition += static_cast<int64_t>(length);
        transaction.in.assign(text.begin() + at, text.begin() + at + length);
        return finish(std::move(transaction), static_cast<long>(length));
    }

    Answer write(const void* buffer, size_t count) override
    {
        Transaction transaction = logged(false);
        if (!writable(mFlags))
        {
            return finish(std::move(transaction), -EBADF);
        }
        // The kernel takes at most a page of the program's text, the most that an
        // attribute holds.
        std::optional<Bytes> text = user::bytes(buffer, std::min(count, kPageSize));
        if (!text)
        {
            return finish(std::move(transaction), -EFAULT);
        }
        // `count` stays the program's full length although the text was cut to a page, as store()
        // refuses by it. The position is neither used nor moved by a write.
        return store(std::move(transaction), std::move(*text), count);
    }

    PollAs pollAs() const override { return PollAs::Constant; }

    bool status(struct stat& status) const override
    {
        // The permissions follow from the functions given: "export" has no show and is 0200, a
        // controller's attributes have no store and are 0444. The family's status() must give the
        // same for the path.
        status = attributeStatus(path(), !mShow ? 0200 : mStore ? 0644 : 0444);
        return true;
    }

  private:
    // A write of `count` bytes, of which the first page is `text`.
    long store(Transaction transaction, Bytes text, size_t count)
    {
        // Copied before the checks, so that a refused write is logged with its text too.
        transaction.out = text;
        std::optional<Fault> fault = mRecorder.faults.takeForTransfer({path(), ORVELSIM_OP_SEND});
        if (fault && fault->failure() != 0)
        {
            return finish(std::move(transaction), -fault->failure());
        }
        if (gone())
        {
            return finish(std::move(transaction), -ENODEV);
        }
        if (count > kPageSize)
        {
            return finish(std::move(transaction), -E2BIG);
        }
        // An empty write and a dropped one report success with the attribute untouched.
        if (count == 0 || (fault && fault->kind == ORVELSIM_FAULT_DROP))
        {
            return finish(std::move(transaction), static_cast<long>(count));
        }
        if (int error = mStore(std::string(text.begin(), text.end())))
        {
            return finish(std::move(transaction), -error);
        }
        // The store has been carried out in full; only the number reported to the program is the
        // fault's.
        const bool shortened = fault && fault->kind == ORVELSIM_FAULT_COUNT;
        return finish(std::move(transaction), shortened ? fault->value : static_cast<long>(count));
    }

  public:

    Answer lseek(off64_t offset, int whence) override
    {
        int64_t position;
        switch (whence)
        {
        case SEEK_SET:
            position = offset;
            break;
        case SEEK_CUR:
            position = mPosition + offset;
            break;
        case SEEK_END:
            // The end is that of the page-long inode, not of the text: seeking to 0 from the end
            // gives 4096, where a read returns 0 bytes.
            position = static_cast<int64_t>(kPageSize) + offset;
            break;
        default:
            return -EINVAL;
        }
        if (position < 0)
        {
            return -EINVAL;
        }
        mPosition = position;
        return static_cast<long>(position);
    }

  protected:
    // The attribute's line was unexported while the file was open.
    bool gone() const { return mLine && !mLine->exported; }
    // Called as a read takes the attribute's text.
    virtual void taken() {}

    // Null for "export", "unexport" and a controller's attributes, for which gone() is thus false.
    // For a line's files it keeps the Line alive after unexportLine() has dropped it from mLines.
    std::shared_ptr<SysfsGpioFamily::Line> mLine;

  private:
    // Reads and writes are logged as transfers of the file.
    Transaction logged(bool read) const
    {
        Transaction transaction;
        transaction.op = ORVELSIM_OP_TRANSFER;
        transaction.device = path();
        transaction.read = read;
        return transaction;
    }

    long finish(Transaction transaction, long result)
    {
        transaction.result = result;
        mRecorder.log.record(std::move(transaction));
        return result;
    }

    int mFlags;
    Recorder mRecorder;
    Show mShow;
    Store mStore;
    std::set<SysfsFile*>& mWritable; // the family's open files that take writes
    int64_t mPosition = 0;
};

// A line's value file: its descriptor is a PendingSignal that stands while a
// notification is pending.
class SysfsValueFile : public SysfsFile
{
  public:
    using SysfsFile::SysfsFile;

    ~SysfsValueFile() override
    {
        takeBypassedWrites(); // while the signal's kept end is still there
        // levelChanged() and unexportLine() call sync() through the bare pointers in this set, so
        // the file must leave it before it goes.
        mLine->valueFiles.erase(this);
    }

    int createDescriptor(int flags) override
    {
        const int fd = mSignal.programDescriptor(flags);
        if (fd >= 0)
        {
            // Only a file that got its descriptor is told of edges. The sync() that follows covers
            // those from before: mSeen starts at 0, so on a line that has already notified the
            // file is ready at once, until its first read.
            mLine->valueFiles.insert(this);
            sync();
        }
        return fd;
    }
    int hangUpWatch() const override { return mSignal.hangUpWatch(); }

    PollAs pollAs() const override { return PollAs::Notifying; }

    // The signal stands exactly while a notification is pending.
    void sync() { mSignal.set(gone() || mSeen != mLine->notifications); }

  protected:
    void taken() override
    {
        // One read takes the whole backlog: after three edges mSeen jumps to the current count and
        // the signal falls. Once the line is gone reads fail before this point, so the signal then
        // stays up.
        mSeen = mLine->notifications;
        sync();
    }

  private:
    uint64_t mSeen = 0;
    PendingSignal mSignal;
};

SysfsGpioFamily::SysfsGpioFamily(GpioRegisters& registers, GpioControllers& controllers,
                                 bool present, Recorder recorder)
    : mRegisters(registers), mControllers(controllers), mRecorder(recorder), mPresent(present)
{
    mListener = mRegisters.subscribe([this](int pin, bool rising) { levelChanged(pin, rising); });
}

std::vector<const SysfsGpioFamily::Chip*> SysfsGpioFamily::chipsByBase() const
{
    std::vector<const Chip*> chips;
    for (const Chip& chip : mControllers.all())
    {
        chips.push_back(&chip);
    }
    std::sort(chips.begin(), chips.end(),
              [](const Chip* a, const Chip* b) { return *a->base < *b->base; });
    return chips;
}

bool SysfsGpioFamily::claims(const std::string& path) const
{
    // mPresent is not asked: the paths are claimed even without the interface, and then answered
    // with ENOENT.
    const size_t length = std::strlen(kRoot);
    return path.compare(0, length, kRoot) == 0 && (path.size() == length || path[length] == '/');
}

std::shared_ptr<SysfsGpioFamily::Line> SysfsGpioFamily::exportedLine(const std::string& name) const
{
    long number = 0;
    if (!numberedName(name, "gpio", number))
    {
        return nullptr;
    }
    auto it = mLines.find(number);
    return it == mLines.end() ? nullptr : it->second;
}

SysfsGpioFamily::Node SysfsGpioFamily::resolve(const std::string& path, bool& trailingSlash) const
{
    Node node;
    // Counts on a path that claims() has accepted, as the root's length is cut off without a
    // comparison.
    std::string rest = path.substr(std::strlen(kRoot));
    trailingSlash = false;
    // The slashes are only noted here; status() and open() use the note to refuse "value/" with
    // ENOTDIR.
    while (!rest.empty() && rest.back() == '/')
    {
        rest.pop_back();
        trailingSlash = true;
    }
    if (rest.empty())
    {
        node.kind = Node::Root;
        return node;
    }
    // rest is "/<directory>" or "/<directory>/<file>"
    const size_t slash = rest.find('/', 1);
    // With "/gpio17/value" the slash is at 7, so `first` is the 6 characters "gpio17" and `second`
    // is "value".
    const std::string first =
        rest.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    const std::string second = slash == std::string::npos ? "" : rest.substr(slash + 1);
    // Nothing lies deeper than a file in a directory, so a further slash means a missing path, as
    // does an empty first name. A node returned as it was made stands for that.
    if (first.empty() || second.find('/') != std::string::npos)
    {
        return node;
    }
    long number = 0;
    if (first == "export" || first == "unexport")
    {
        if (slash == std::string::npos)
        {
            node.kind = Node::Control;
            node.name = first;
        }
    }
    else if (numberedName(first, "gpiochip", number))
    {
        // The number is the controller's base, not its index: "gpiochip512" is the controller
        // whose lines start at 512.
        for (const Chip& chip : mControllers.all())
        {
            if (*chip.base == number)
            {
                node.chip = &chip;
            }
        }
        if (node.chip != nullptr)
        {
            node.kind = slash == std::string::npos ? Node::ChipDirectory : Node::ChipAttribute;
            node.name = second;
        }
    }
    else if (std::shared_ptr<Line> line = exportedLine(first))
    {
        node.kind = slash == std::string::npos ? Node::LineDirectory : Node::LineAttribute;
        node.name = second;
        node.line = std::move(line);
    }
    // "edge" exists only for a line with a pin, since notifications come by pin number; list()
    // must keep to the same condition.
    const bool knownAttribute =
        (node.kind == Node::ChipAttribute &&
         (second == "base" || second == "label" || second == "ngpio")) ||
        (node.kind == Node::LineAttribute &&
         (second == "direction" || second == "value" || (second == "edge" && node.line->pin >= 0)));
    if ((node.kind == Node::ChipAttribute || node.kind == Node::LineAttribute) && !knownAttribute)
    {
        node.kind = Node::Missing;
    }
    return node;
}

int SysfsGpioFamily::list(const std::string& path, std::vector<DirectoryEntry>& entries)
{
    bool trailingSlash = false;
    const Node node = mPresent ? resolve(path, trailingSlash) : Node{};
    entries.clear();
    switch (node.kind)
    {
    case Node::Missing:
        return ENOENT;
    case Node::Control:
    case Node::ChipAttribute:
    case Node::LineAttribute:
        return ENOTDIR;
    case Node::Root:
        // The controllers and the exported lines are links into the device tree.
        entries = {{"export", DT_REG}, {"unexport", DT_REG}};
        for (const Chip* chip : chipsByBase())
        {
            entries.push_back({"gpiochip" + std::to_string(*chip->base), DT_LNK});
        }
        for (const auto& [number, line] : mLines)
        {
            entries.push_back({"gpio" + std::to_string(number), DT_LNK});
        }
        return 0;
    case Node::ChipDirectory:
        entries = {{"base", DT_REG}, {"label", DT_REG}, {"ngpio", DT_REG}};
        return 0;
    case Node::LineDirectory:
        entries = {{"direction", DT_REG}, {"value", DT_REG}};
        if (node.line->pin >= 0)
        {
            entries.push_back({"edge", DT_REG});
        }
        return 0;
    }
    return ENOENT;
}

std::optional<int> SysfsGpioFamily::status(const std::string& path, struct stat& status)
{
    bool trailingSlash = false;
    const Node node = mPresent ? resolve(path, trailingSlash) : Node{};
    switch (node.kind)
    {
    case Node::Missing:
        return ENOENT;
    case Node::Root:
    case Node::ChipDirectory:
    case Node::LineDirectory:
        status = nodeStatus(path, S_IFDIR, 0755);
        return 0;
    case Node::Control:
        status = attributeStatus(path, 0200);
        break;
    case Node::ChipAttribute:
        status = attributeStatus(path, 0444);
        break;
    case Node::LineAttribute:
        status = attributeStatus(path, 0644);
        break;
    }
    return trailingSlash ? ENOTDIR : 0;
}

std::unique_ptr<DeviceFile> SysfsGpioFamily::open(const std::string& path, int flags, int& error)
{
    bool trailingSlash = false;
    const Node node = mPresent ? resolve(path, trailingSlash) : Node{};
    const bool isDirectory = node.kind == Node::Root || node.kind == Node::ChipDirectory ||
                             node.kind == Node::LineDirectory;
    error = 0;
    if (node.kind == Node::Missing)
    {
        error = ENOENT;
    }
    else if (isDirectory)
    {
        error = writable(flags) ? EISDIR : 0;
    }
    else if (trailingSlash || (flags & O_DIRECTORY) != 0)
    {
        error = ENOTDIR;
    }
    if (error != 0)
    {
        return nullptr;
    }
    if (isDirectory)
    {
        return std::make_unique<DirectoryFile>(path);
    }
    return openFile(path, node, flags, error);
}

std::unique_ptr<DeviceFile> SysfsGpioFamily::openFile(const std::string& path, const Node& node,
                                                      int flags, int& error)
{
    // Write-only and read-only attributes refuse the other access, root or not.
    if ((node.kind == Node::Control && readable(flags)) ||
        (node.kind == Node::ChipAttribute && writable(flags)))
    {
        error = EACCES;
        return nullptr;
    }
    // A function that an attribute lacks stays empty. The check above keeps it from being called,
    // and SysfsFile::status() reads the permissions from its absence.
    SysfsFile::Show show;
    SysfsFile::Store store;
    if (node.kind == Node::Control)
    {
        store =
            node.name == "export"
                ? SysfsFile::Store([this](const std::string& text) { return exportLine(text); })
                : SysfsFile::Store([this](const std::string& text) { return unexportLine(text); });
        return std::make_unique<SysfsFile>(path, flags, mRecorder, show, store, nullptr, mWritable);
    }
    if (node.kind == Node::ChipAttribute)
    {
        // Captured by reference, so the controller must stay where it is while the file is open.
        const Chip& chip = *node.chip;
        show = [&chip, name = node.name] {
            return (name == "label"  ? chip.label
                    : name == "base" ? std::to_string(*chip.base)
                                     : std::to_string(chip.ngpio)) +
                   "\n";
        };
        return std::make_unique<SysfsFile>(path, flags, mRecorder, show, store, nullptr, mWritable);
    }
    // The functions borrow the line by a bare pointer; the file they are given to holds node.line
    // and so keeps it alive as long as they can run.
    Line* line = node.line.get();
    if (node.name == "direction")
    {
        show = [this, line] {
            return direction(*line) + "\n";
        };
        store = [this, line](const std::string& text) {
            return setDirection(*line, text);
        };
    }
    else if (node.name == "edge")
    {
        show = [line] {
            return std::string(kEdgeNames[static_cast<int>(line->edge)]) + "\n";
        };
        store = [this, line](const std::string& text) {
            return setEdge(*line, text);
        };
    }
    else
    {
        show = [this, line] {
            return std::string(mControllers.level(*line->controller, line->offset) ? "1\n" : "0\n");
        };
        store = [this, line](const std::string& text) {
            return setValue(*line, text);
        };
        return std::make_unique<SysfsValueFile>(path, flags, mRecorder, show, store, node.line,
                                                mWritable);
    }
    return std::make_unique<SysfsFile>(path, flags, mRecorder, show, store, node.line, mWritable);
}

int SysfsGpioFamily::exportLine(const std::string& text)
{
    long number = 0;
    if (int error = parseKernelInteger(text, number))
    {
        return error;
    }
    Chip* chip = mControllers.byNumber(number);
    if (chip == nullptr)
    {
        return EINVAL; // no controller has this number
    }
    auto line = std::make_shared<Line>();
    line->number = static_cast<int>(number);
    line->controller = chip;
    // With a base of 512, number 529 is offset 17 of its controller.
    line->offset = static_cast<int>(number - *chip->base);
    line->pin = GpioControllers::pinOf(*chip, line->offset);
    // The request comes before the line enters mLines, so a refusal leaves nothing behind. A
    // second export of the same number fails here.
    if (int error = mControllers.request(*chip, line->offset, kConsumer))
    {
        return error; // already requested, here or by the character device
    }
    mLines.emplace(number, std::move(line));
    return 0;
}

int SysfsGpioFamily::unexportLine(const std::string& text)
{
    long number = 0;
    if (int error = parseKernelInteger(text, number))
    {
        return error;
    }
    auto it = mLines.find(number);
    if (mControllers.byNumber(number) == nullptr || it == mLines.end())
    {
        return EINVAL;
    }
    Line& line = *it->second;
    // Must be cleared before the sync() calls below, which ask gone(): each value file then
    // signals for good, and a program waiting on one wakes and reads ENODEV.
    line.exported = false;
    line.edge = Edge::None;
    mControllers.release(*line.controller, line.offset);
    for (SysfsValueFile* file : line.valueFiles)
    {
        file->sync();
    }
    // Erased last: without an open file this frees the Line that `line` and the loop above refer
    // to.
    mLines.erase(it);
    return 0;
}

bool SysfsGpioFamily::isOutput(const Line& line) const
{
    return mControllers.isOutput(*line.controller, line.offset);
}

std::string SysfsGpioFamily::direction(const Line& line) const
{
    // The pin controller reports every function but output as an input.
    return isOutput(line) ? "out" : "in";
}

int SysfsGpioFamily::setDirection(Line& line, const std::string& text)
{
    const bool output = !sysfsEquals(text, "in");
    if (output && !sysfsEquals(text, "out") && !sysfsEquals(text, "low") &&
        !sysfsEquals(text, "high"))
    {
        return EINVAL;
    }
    if (output)
    {
        // "out" and "low" both begin at low; only "high" begins at high.
        mControllers.setOutput(*line.controller, line.offset, sysfsEquals(text, "high"));
    }
    else
    {
        mControllers.setInput(*line.controller, line.offset);
    }
    return 0;
}

int SysfsGpioFamily::setValue(Line& line, const std::string& text)
{
    long value = 0;
    const int error = parseKernelInteger(text, value);
    // The parse error is held back until after this check, so that a malformed text written to an
    // input gets EPERM, not EINVAL.
    if (!isOutput(line))
    {
        return EPERM;
    }
    if (error != 0)
    {
        return error;
    }
    // Any number but 0 sets the latch high, so "2" and "-1" do as "1" does.
    mControllers.setLatch(*line.controller, line.offset, value != 0);
    return 0;
}

int SysfsGpioFamily::setEdge(Line& line, const std::string& text)
{
    int edge = 0;
    // Stops at the first name that matches; 4, the length of kEdgeNames, means that none did.
    while (edge < 4 && !sysfsEquals(text, kEdgeNames[edge]))
    {
        ++edge;
    }
    if (edge == 4)
    {
        return EINVAL;
    }
    // Comes before the output check, so that writing "none" to an output without an edge succeeds.
    if (static_cast<Edge>(edge) == line.edge)
    {
        return 0;
    }
    // The old interrupt is released before the new one is asked for, which an output
    // refuses: the line is then left without one.
    line.edge = Edge::None;
    if (edge == static_cast<int>(Edge::None))
    {
        return 0;
    }
    if (isOutput(line))
    {
        return EIO;
    }
    line.edge = static_cast<Edge>(edge);
    // Someone now waits for edges: the models' timed signals must move meanwhile.
    mRegisters.startApplier();
    return 0;
}

void SysfsGpioFamily::levelChanged(int pin, bool rising)
{
    auto it = mLines.find(long{*mControllers.soc().base} + pin);
    if (it == mLines.end() || it->second->pin != pin)
    {
        return;
    }
    Line& line = *it->second;
    const bool wanted = line.edge == Edge::Both || (rising && line.edge == Edge::Rising) ||
                        (!rising && line.edge == Edge::Falling);
    if (!wanted)
    {
        return;
    }
    // Counted before the files are synced, as they compare their own count with it. The count
    // moves even when no file is open.
    ++line.notifications;
    for (SysfsValueFile* file : line.valueFiles)
    {
        file->sync();
    }
}

void SysfsGpioFamily::addEntries(const std::string& directory,
                                 std::vector<DirectoryEntry>& entries)
{
    if (mPresent && directory == "/sys/class")
    {
        entries.push_back({"gpio", DT_DIR});
    }
}

void SysfsGpioFamily::takeBypassedWrites()
{
    // A write may unexport a line whose files then go: the set is walked on a copy.
    const std::set<SysfsFile*> files = mWritable;
    for (SysfsFile* file : files)
    {
        // A file erases itself from mWritable as it is destroyed, so a pointer that is no longer
        // in the set must not be followed.
        if (mWritable.count(file) != 0)
        {
            file->takeBypassedWrites();
        }
    }
}

bool SysfsGpioFamily::exported(int pin, Edge& edge) const
{
    auto it = mLines.find(long{*mControllers.soc().base} + pin);
    if (it == mLines.end() || it->second->pin != pin)
    {
        return false;
    }
    edge = it->second->edge;
    return true;
}
} // namespace orvelsim
