// A descriptor of a simulated device node, and a family of node names that the
// simulator answers for (whether or not the scenario has the node).
//
// A new kind of node is one family (claims its names, opens them) and its file class,
// in a file pair of their own, plus the line in Simulation.cpp that makes the family.
//
// An open file is the simulator's object; what the program holds is a real descriptor
// that the file hands out (createDescriptor), and the program may copy it as it likes
// (dup, fork, exec, SCM_RIGHTS). The file lives until the last copy is closed, as a
// file of the kernel does until its release: per process the interposers count the
// copies; on the shared Pi, where the copies are spread over many processes, the server
// watches the other end of what it handed out (hangUpWatch), which reports a hang-up once
// no process holds the program's end any more. A file therefore never keeps the
// program's descriptor number: the program may close it while a copy lives on.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace orvelsim
{
// The path that `target`, a link's target as readlink() gives it, names when the link
// sits at `link`: absolute targets as they are, relative ones from the link's directory,
// "." and ".." taken away as the kernel resolves them.
std::string resolveLink(const std::string& link, const std::string& target);

// Node names with numbers in them ("/dev/i2c-1", "/dev/spidev0.1"): reads the decimal
// numbers of `path` where `pattern` has '#', and checks the rest character for character.
bool matchNodeName(const std::string& path, const char* pattern, int* pNumbers, int count);

// The status that stat() reports for the simulated node or file at `path`: `type`
// S_IFCHR, S_IFREG or S_IFDIR, `permissions` such as 0660, `rdev` a device number (0 for
// others), `size` in bytes. Owned by root; a character device's group is the program's
// own, as a Pi's gpio group is its user's.
struct stat nodeStatus(const std::string& path, mode_t type, mode_t permissions, dev_t rdev = 0,
                       off_t size = 0);

// How poll(), select() and epoll see a descriptor of a file.
enum class PollAs : uint8_t
{
    Descriptor, // as its real descriptor is (a terminal, a CAN socket, a line request's events)
    Notifying,  // a sysfs attribute that notifies: always readable and writable, and a
                // notification pending on its real descriptor (POLLIN there) shows as
                // POLLPRI | POLLERR
    Constant,   // a sysfs attribute that never notifies: always readable and writable
    NoPoll      // a character device without a poll method: always readable and writable,
                // and epoll refuses it (EPERM)
};

// What the interposers need to know of a file without asking the simulated Pi, in the
// process that holds its descriptor.
struct FileTraits
{
    PollAs pollAs = PollAs::NoPoll;
    bool waitsWhenEmpty = false; // see DeviceFile::waitsWhenEmpty
    bool directory = false;
    bool canFrames = false; // a CAN socket, whose datagrams carry the interface they came in on
};

// Where a mapping of a simulated node lands: a page of the simulator's own memory file.
struct MapTarget
{
    int backingFd = -1;
    off_t backingOffset = 0;
    bool trapStores = false; // the program's stores must be seen one by one
};

class DeviceFile
{
  public:
    explicit DeviceFile(std::string path) : mPath(std::move(path)) {}
    virtual ~DeviceFile();
    DeviceFile(const DeviceFile&) = delete;
    DeviceFile& operator=(const DeviceFile&) = delete;

    const std::string& path() const { return mPath; }

    // The real descriptor the program is given, or a negated errno. By default a new
    // descriptor of the running simulation's memory file (see shareFile), so that the
    // number is the program's and every call on it that the simulator does not answer
    // meets a harmless file; on the shared Pi one end of a socket pair, whose other end
    // the file keeps as its hang-up watch.
    virtual int createDescriptor(int flags);
    // The descriptor whose hang-up (POLLHUP) tells that no process holds the program's
    // descriptor any more; -1 for a file that keeps nothing per open, which the shared Pi
    // then keeps once per node.
    virtual int hangUpWatch() const { return mPeer; }

    // Whether descriptors go to programs of other processes (the shared Pi's server)
    // rather than to the program of this process; set once, before any file is made.
    static void handOutRemotely(bool remote);
    static bool handsOutRemotely();
    // The memory file behind the default descriptors, made once per simulation (-1: none,
    // each descriptor then gets a file of its own): a descriptor of it costs a sixth of a
    // new memory file, whose making and removal were most of a simulated one-shot
    // transfer. The descriptors share the file's offset and status flags, which no call
    // that reaches it uses.
    static void shareFile(int fd);

    // The running simulation's shared memory file, for as long as it lives.
    class SharedFile
    {
      public:
        SharedFile();
        ~SharedFile();
        SharedFile(const SharedFile&) = delete;
        SharedFile& operator=(const SharedFile&) = delete;

      private:
        int mFd;
    };
    // True when the simulator answers the calls made on the descriptor. False for a file
    // whose descriptor is a plain file of the program's from the open on: the simulator
    // then keeps nothing of it.
    virtual bool answersCalls() const { return true; }

    // What an operation gives: a non-negative result or a negated errno, as the kernel
    // does; or nothing, for a call that goes on unchanged to the real descriptor (and may
    // block there, outside the simulator's lock).
    using Answer = std::optional<long>;
    virtual Answer ioctl(unsigned long /*request*/, void* /*argument*/) { return -ENOTTY; }
    virtual Answer read(void* /*buffer*/, size_t /*count*/) { return -EINVAL; }
    virtual Answer write(const void* /*buffer*/, size_t /*count*/) { return -EINVAL; }
    virtual Answer lseek(off64_t /*offset*/, int /*whence*/)
    {
        return -ESPIPE; // character devices have no file position
    }
    // The page that a mapping of `length` bytes at file offset `offset` shows.
    virtual long mapTarget(uint64_t /*offset*/, size_t /*length*/, MapTarget& /*target*/)
    {
        return -ENODEV; // the node cannot be mapped
    }
    // How poll() and epoll see the file's descriptors.
    virtual PollAs pollAs() const { return PollAs::NoPoll; }
    // True for a directory opened as a descriptor (fdopendir lists it).
    virtual bool directory() const { return false; }
    // True for a CAN socket (see FileTraits::canFrames).
    virtual bool carriesCanFrames() const { return false; }
    FileTraits traits() const
    {
        return FileTraits{pollAs(), waitsWhenEmpty(), directory(), carriesCanFrames()};
    }
    // fstat(): true with `status` filled; false lets the call reach the real descriptor.
    virtual bool status(struct stat& /*status*/) const { return false; }
    // True when a read that finds nothing answers -EAGAIN and, unless the descriptor is
    // non-blocking, waits outside the simulator's lock until the real descriptor polls
    // readable, then reads again: a queue that the simulator keeps, behind a descriptor
    // that is readable while it holds something.
    virtual bool waitsWhenEmpty() const { return false; }

    // Socket calls; a node that is no socket answers them as the kernel does.
    virtual Answer bind(const sockaddr* /*address*/, socklen_t /*length*/) { return -ENOTSOCK; }
    virtual Answer setOption(int /*level*/, int /*name*/, const void* /*value*/,
                             socklen_t /*length*/)
    {
        return -ENOTSOCK;
    }
    virtual Answer getOption(int /*level*/, int /*name*/, void* /*value*/, socklen_t* /*length*/)
    {
        return -ENOTSOCK;
    }
    // send(), sendto() and sendmsg() with one buffer; `address` may be null.
    virtual Answer send(const void* /*buffer*/, size_t /*count*/, const sockaddr* /*address*/,
                        socklen_t /*addressLength*/)
    {
        return -ENOTSOCK;
    }
    // recv(), recvfrom() and recvmsg(): the failure of an armed fault, or nothing.
    virtual Answer receive() { return -ENOTSOCK; }

  protected:
    // One end of a sequenced-packet socket pair for the program, the other end kept as
    // the hang-up watch (which also receives what the program writes past the
    // interposers); the descriptor or a negated errno.
    int socketDescriptor(int flags);

  private:
    std::string mPath;
    int mPeer = -1; // the other end of a socket pair handed out
};

// One name in a simulated directory.
struct DirectoryEntry
{
    std::string name;
    unsigned char type; // DT_DIR, DT_REG, DT_LNK, DT_CHR
};

// A directory opened as a descriptor: it can be listed (fdopendir), not read or written.
class DirectoryFile : public DeviceFile
{
  public:
    using DeviceFile::DeviceFile;
    Answer read(void*, size_t) override { return -EISDIR; }
    Answer write(const void*, size_t) override { return -EISDIR; }
    bool directory() const override { return true; }
    bool status(struct stat& status) const override
    {
        status = nodeStatus(path(), S_IFDIR, 0755);
        return true;
    }
};

// Where the files that a simulated file hands out itself go (the line requests of a GPIO
// chip): the program gets a descriptor of `file`, answered by the simulator from then on.
// The result is the number by which the program knows the descriptor.
class DescriptorTable
{
  public:
    virtual ~DescriptorTable() = default;
    // The new descriptor, or a negated errno.
    virtual long adopt(std::unique_ptr<DeviceFile> file, int flags) = 0;
};

class DeviceFamily
{
  public:
    virtual ~DeviceFamily() = default;
    // True for every path of the family's naming scheme: while a simulation runs, such a
    // path never reaches the real system.
    virtual bool claims(const std::string& path) const = 0;
    // Opens a claimed path; a null result with `error` set (ENOENT when the scenario has
    // no such node).
    virtual std::unique_ptr<DeviceFile> open(const std::string& path, int flags, int& error) = 0;
    // Whether fopen() may open the family's paths. Only plain-file descriptors can back a
    // stdio stream: stdio's own reads and writes never pass through the simulator.
    virtual bool opensAsStream() const { return false; }
    // The names in a claimed directory, "." and ".." left out; 0, or the errno of
    // opendir() (ENOTDIR for a path that is a file, ENOENT for one that does not exist).
    virtual int list(const std::string& /*path*/, std::vector<DirectoryEntry>& /*entries*/)
    {
        return ENOTDIR; // device nodes are files
    }
    // The status of a claimed path as stat() gives it: 0 with `status` filled, or the
    // errno (ENOENT for a node the scenario does not have); nothing for a path whose
    // status is left to the real system.
    virtual std::optional<int> status(const std::string& /*path*/, struct stat& /*status*/)
    {
        return std::nullopt;
    }
    // The names of the family's nodes in /dev, which a listing of /dev shows beside the
    // real entries (of which it leaves out every one whose status the simulator answers).
    virtual void addDeviceEntries(std::vector<DirectoryEntry>& /*entries*/) {}
    // Likewise for every directory of the real system that lists simulated entries
    // beside its own (Simulation::kMergedDirectories): /dev as addDeviceEntries() has it.
    virtual void addEntries(const std::string& directory, std::vector<DirectoryEntry>& entries)
    {
        if (directory == "/dev")
        {
            addDeviceEntries(entries);
        }
    }
    // A claimed path that is a symbolic link (as sysfs links its class entries to its
    // devices): its target as readlink() gives it, and the absolute path it leads to;
    // nothing for any other path. stat() and open() of the link follow it; lstat() shows
    // the link itself.
    struct Link
    {
        std::string target;
        std::string leadsTo;
    };
    virtual std::optional<Link> linkAt(const std::string& /*path*/) const { return std::nullopt; }
};
} // namespace orvelsim
