/*
 * Simulates serial ports on pseudo-terminals: the program's descriptor is the real slave side, and
 * the port plays the far end on the master side. What the program writes is read by the port's
 * line thread, logged, and then echoed, passed to another port or kept for the test, as the peer
 * demands; bytes for the program are logged and written to the master. Ordinary reads, writes and
 * terminal requests are left to the kernel unless an armed fault refuses them, while modem-line
 * and RS-485 requests are answered from the port's own fields. The lock shared by the ports is
 * held by the line thread while it logs and delivers, and a second one guards the bytes kept for
 * the test.
 */
#include "SerialPorts.hpp"

#include "../Forked.hpp"
#include "../Inside.hpp"
#include "../RealCalls.hpp"
#include "../UserMemory.hpp"

#include <cerrno>
#include <dirent.h>
#include <sys/sysmacros.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <system_error>
#include <termios.h>

namespace orvelsim
{
namespace
{
constexpr size_t kSentLimit = 1u << 20; // bytes kept for the test; older ones are dropped
constexpr size_t kReadChunk = 4096;

// The modem inputs a connected far end asserts.
constexpr int kModemInputs = TIOCM_CTS | TIOCM_DSR | TIOCM_CAR;
// The lines a program may change; control() masks its requests with them, so it cannot set an
// input such as CTS.
constexpr int kModemOutputs = TIOCM_DTR | TIOCM_RTS;

// A termios speed code need not equal the baud rate it stands for, so the rate is looked up.
const std::pair<speed_t, uint32_t> kSpeeds[] = {
    {B0, 0},
    {B50, 50},
    {B75, 75},
    {B110, 110},
    {B134, 134},
    {B150, 150},
    {B200, 200},
    {B300, 300},
    {B600, 600},
    {B1200, 1200},
    {B1800, 1800},
    {B2400, 2400},
    {B4800, 4800},
    {B9600, 9600},
    {B19200, 19200},
    {B38400, 38400},
    {B57600, 57600},
    {B115200, 115200},
    {B230400, 230400},
    {B460800, 460800},
    {B500000, 500000},
    {B576000, 576000},
    {B921600, 921600},
    {B1000000, 1000000},
    {B1152000, 1152000},
    {B1500000, 1500000},
    {B2000000, 2000000},
    {B2500000, 2500000},
    {B3000000, 3000000},
    {B3500000, 3500000},
    {B4000000, 4000000},
};

// Gives 0 for B0 and also for a code that the table does not list.
uint32_t baudOf(speed_t speed)
{
    for (const auto& [code, baud] : kSpeeds)
    {
        if (code == speed)
        {
            return baud;
        }
    }
    return 0;
}

SerialPort::Peer parsePeer(const std::string& name)
{
    const std::pair<const char*, SerialPort::Peer> names[] = {{"none", SerialPort::Peer::None},
                                                              {"test", SerialPort::Peer::Test},
                                                              {"echo", SerialPort::Peer::Echo},
                                                              {"loop", SerialPort::Peer::Loop}};
    for (const auto& [text, peer] : names)
    {
        if (name == text)
        {
            return peer;
        }
    }
    throw SimError("serial: unknown peer \"" + name + "\" (none, test, echo or loop)");
}

// Writes what the terminal takes now; a full input queue loses the rest, as an overrun.
void writeAvailable(int fd, const Bytes& bytes)
{
    size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t written = real::write(fd, bytes.data() + done, bytes.size() - done);
        // The master is non-blocking, so a full queue ends the loop here instead of holding up a
        // caller that may have the shared lock.
        if (written <= 0)
        {
            return;
        }
        done += static_cast<size_t>(written);
    }
}

constexpr unsigned kSerialMajor = 204;
constexpr unsigned kFirstMinor = 8;

// The port number is added to the first minor: ttySC3 is 204:11.
struct stat portStatus(const std::string& path, int number)
{
    return nodeStatus(path, S_IFCHR, 0660,
                      makedev(kSerialMajor, kFirstMinor + static_cast<unsigned>(number)));
}

// An answer of nullopt lets the call go on to the terminal behind the descriptor; a value is the
// call's result and the terminal is not asked.
class SerialFile : public DeviceFile
{
  public:
    SerialFile(const std::string& path, std::shared_ptr<SerialPort> port, Recorder recorder)
        : DeviceFile(path), mPort(std::move(port)), mRecorder(recorder)
    {
    }

    // The program's descriptor is the terminal itself. The file keeps nothing per open.
    int createDescriptor(int flags) override { return mPort->openForProgram(flags); }
    int hangUpWatch() const override { return -1; }
    PollAs pollAs() const override { return PollAs::Descriptor; }
    bool status(struct stat& status) const override
    {
        status = portStatus(path(), mPort->number());
        return true;
    }

    // The buffer is left alone because the bytes travel through the pseudo-terminal; this is just
    // the point where a fault can strike.
    Answer read(void* /*buffer*/, size_t /*count*/) override { return gate(ORVELSIM_OP_RECEIVE); }
    Answer write(const void* /*buffer*/, size_t /*count*/) override
    {
        return gate(ORVELSIM_OP_SEND);
    }

    Answer ioctl(unsigned long request, void* argument) override
    {
        // The type chosen here fixes how many bytes are copied from and to the program: an int for
        // the modem lines, a serial_rs485 for the RS-485 settings.
        switch (request)
        {
        case TIOCMGET:
        case TIOCMSET:
        case TIOCMBIS:
        case TIOCMBIC:
            return lineRequest<int>(request, argument);
        case TIOCSRS485:
        case TIOCGRS485:
            return lineRequest<serial_rs485>(request, argument);
        default:
            return terminalRequest(request, argument);
        }
    }

  private:
    // A request on the modem lines or the RS-485 settings, on the simulator's copy of the
    // program's value: taken in for a request that sets, handed back for one that gets.
    template <typename T> long lineRequest(unsigned long request, void* argument)
    {
        const bool gets = request == TIOCMGET || request == TIOCGRS485;
        T value{};
        // Copied before configure() is called, since the log needs the value. A failed copy is
        // logged as 0 and becomes EFAULT in the callback, before the port is touched.
        const bool taken = gets || user::copyIn(&value, argument, sizeof value);
        return mRecorder.configure(path(), request, taken ? loggedValue(request, value) : 0,
                                   [&]() -> long {
                                       if (!taken)
                                       {
                                           return -EFAULT;
                                       }
                                       // The type of value picks the control() overload.
                                       const long result = mPort->control(request, value);
                                       const bool handedBack = !gets || user::put(argument, value);
                                       // An error from control() takes precedence; EFAULT is
                                       // reported only when the request itself succeeded.
                                       return result == 0 && !handedBack ? -EFAULT : result;
                                   });
    }

    // What the log shows of a request: the modem bits written, or the RS-485 flags.
    static uint64_t loggedValue(unsigned long request, int bits)
    {
        // The cast to 32 bits keeps a negative int from filling the upper half of the logged value
        // with ones.
        return request == TIOCMGET ? 0 : static_cast<uint32_t>(bits);
    }
    static uint64_t loggedValue(unsigned long request, const serial_rs485& rs485)
    {
        return request == TIOCSRS485 ? rs485.flags : 0;
    }

    // A request that the terminal answers (termios, FIONREAD, TIOCEXCL...), made with
    // ioctl() or inside tcgetattr(), tcsetattr() and tcflush(): it goes on to the terminal
    // unless an armed fault refuses it, which the log then shows (with the value of a
    // request that takes one rather than a pointer).
    Answer terminalRequest(unsigned long request, void* argument)
    {
        const int error = mRecorder.faults.takeErrno({path(), ORVELSIM_OP_IOCTL, request});
        if (error == 0)
        {
            return std::nullopt;
        }
        const bool takesValue =
            request == TCFLSH || request == TCXONC || request == TCSBRK || request == TCSBRKP;
        Transaction t;
        t.op = ORVELSIM_OP_IOCTL;
        t.device = path();
        t.request = request;
        t.argument = takesValue ? reinterpret_cast<uintptr_t>(argument) : 0;
        t.result = -error;
        mRecorder.log.record(std::move(t));
        return -error;
    }

    // An armed EIO comes back as -EIO; with no fault armed the result is nullopt and the transfer
    // proceeds.
    Answer gate(int op)
    {
        const int error = mRecorder.faults.takeErrno({path(), op});
        return error != 0 ? Answer(-error) : std::nullopt;
    }

    // Shared, so the port outlives its removal elsewhere for as long as a file still refers to it.
    std::shared_ptr<SerialPort> mPort;
    Recorder mRecorder;
};

bool parseNode(const std::string& path, int& number)
{
    return matchNodeName(path, "/dev/ttySC#", &number, 1);
}
} // namespace

SerialPort::SerialPort(int number, Peer peer, std::mutex& lock, Recorder recorder)
    : mNumber(number), mPath("/dev/ttySC" + std::to_string(number)), mPeer(peer), mLock(lock),
      mRecorder(recorder)
{
    mMaster = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[64] = {};
    if (mMaster < 0 || grantpt(mMaster) != 0 || unlockpt(mMaster) != 0 ||
        ptsname_r(mMaster, name, sizeof name) != 0)
    {
        // Saved first, because closing the master may change errno before the message is built.
        const int error = errno;
        if (mMaster >= 0)
        {
            real::close(mMaster);
        }
        throw SimError(mPath + ": no pseudo-terminal (" + std::strerror(error) + ")");
    }
    mSlavePath = name;
    // Held open for the port's lifetime. Without it the master would report a hang-up once the
    // program closed its last descriptor, and poll() in runLine() would return again and again
    // with nothing to read.
    mHeldSlave = real::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC, 0);
    mWake = eventfd(0, EFD_CLOEXEC);
    fcntl(mMaster, F_SETFL, O_NONBLOCK);
}

SerialPort::~SerialPort()
{
    // The line thread uses these descriptors, so it has to end before they are closed.
    stop();
    for (int fd : {mWake, mHeldSlave, mMaster})
    {
        if (fd >= 0)
        {
            real::close(fd);
        }
    }
}

// Wakes the line thread through the eventfd and waits for it; does nothing when no thread was
// started. It must not be called with the shared lock held, since the thread may be waiting for
// that lock in carry() and the join would not return.
void SerialPort::stop()
{
    if (mLine.joinable())
    {
        const uint64_t one = 1;
        (void)!real::write(mWake, &one, sizeof one);
        mLine.join();
    }
}

// Only the forking thread exists in the child. The mutex and condition variable may have been
// copied in the middle of use, and mLine still counts as joinable although its thread is gone.
// Assigning to a joinable std::thread terminates the process, so it is renewed before the new
// thread is put in. A port that was not opened before the fork gets no thread here.
void SerialPort::restartAfterFork()
{
    renewAfterFork(mSentLock);
    renewAfterFork(mSentArrived);
    if (mLine.joinable())
    {
        renewAfterFork(mLine);
        mLine = std::thread([this] { runLine(); });
    }
}

int SerialPort::openForProgram(int flags)
{
    // The flags for creating and truncating make no sense for an existing terminal and are
    // removed; others, such as O_NONBLOCK and O_NOCTTY, reach it as the program gave them.
    const int fd = real::open(mSlavePath.c_str(), flags & ~(O_CREAT | O_TRUNC | O_EXCL), 0);
    if (fd < 0)
    {
        return -errno;
    }
    // The first open starts the thread, and later opens share it.
    if (!mLine.joinable())
    {
        try
        {
            mLine = std::thread([this] { runLine(); });
        }
        catch (const std::system_error& error)
        {
            // Starting a thread can fail, for instance with EAGAIN. The program then gets an error
            // instead of a descriptor that nobody serves.
            real::close(fd);
            return -error.code().value();
        }
    }
    // An open raises DTR and RTS, whatever an earlier user of the port left behind.
    mModemLines = kModemOutputs;
    return fd;
}

// Reading combines the stored outputs with the inputs of a connected far end, so with no peer CTS,
// DSR and CAR stay low. Setting DTR and CTS together stores just DTR.
long SerialPort::control(unsigned long request, int& bits)
{
    switch (request)
    {
    case TIOCMGET:
        bits = mModemLines | (mPeer == Peer::None ? 0 : kModemInputs);
        return 0;
    case TIOCMSET:
        mModemLines = bits & kModemOutputs;
        return 0;
    case TIOCMBIS:
        mModemLines |= bits & kModemOutputs;
        return 0;
    case TIOCMBIC:
        mModemLines &= ~(bits & kModemOutputs);
        return 0;
    default:
        return -ENOTTY;
    }
}

// The settings are stored and handed back, also through line(); they do not alter how bytes are
// carried.
long SerialPort::control(unsigned long request, serial_rs485& rs485)
{
    switch (request)
    {
    case TIOCSRS485:
        mRs485 = rs485;
        return 0;
    case TIOCGRS485:
        rs485 = mRs485;
        return 0;
    default:
        return -ENOTTY;
    }
}

// With no peer there is no far end to send from, hence ENOTCONN. No lock is taken here.
long SerialPort::inject(const Bytes& bytes)
{
    if (mPeer == Peer::None)
    {
        return -ENOTCONN;
    }
    deliver(bytes);
    return 0;
}

// Takes no lock itself; carry() calls it with the shared one held. The entry is logged before the
// bytes are written, so it precedes whatever the program does in response. Its result counts the
// bytes offered, even if the queue takes fewer. They enter as terminal input, so the program's
// termios settings apply to them.
void SerialPort::deliver(const Bytes& bytes)
{
    Transaction t;
    t.op = ORVELSIM_OP_TRANSFER;
    t.device = mPath;
    t.read = true;
    t.in = bytes;
    t.result = static_cast<long>(bytes.size());
    mRecorder.log.record(std::move(t));
    writeAvailable(mMaster, bytes);
}

// Waits until capacity bytes are there or the time is up, then removes and returns the oldest
// ones. With 10 wanted and 6 present, the 6 come back after the timeout. A negative timeout counts
// as 0, and a capacity above kSentLimit waits out the full time.
Bytes SerialPort::take(size_t capacity, int timeoutMs)
{
    std::unique_lock<std::mutex> guard(mSentLock);
    mSentArrived.wait_for(guard, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs),
                          [&] { return mSent.size() >= capacity; });
    const size_t count = std::min(capacity, mSent.size());
    Bytes taken(mSent.begin(), mSent.begin() + static_cast<long>(count));
    mSent.erase(mSent.begin(), mSent.begin() + static_cast<long>(count));
    return taken;
}

OrvelSimSerialLine SerialPort::line() const
{
    OrvelSimSerialLine line{};
    termios settings{};
    // On the master side the kernel reports the slave's settings: the program's choice.
    if (real::tcgetattr(mMaster, &settings) == 0)
    {
        line.baud = baudOf(cfgetospeed(&settings));
        line.iflag = settings.c_iflag;
        line.oflag = settings.c_oflag;
        line.cflag = settings.c_cflag;
        line.lflag = settings.c_lflag;
        line.vmin = settings.c_cc[VMIN];
        line.vtime = settings.c_cc[VTIME];
    }
    line.modemLines = mModemLines | (mPeer == Peer::None ? 0 : kModemInputs);
    line.rs485Flags = mRs485.flags;
    line.rs485DelayBefore = mRs485.delay_rts_before_send;
    line.rs485DelayAfter = mRs485.delay_rts_after_send;
    return line;
}

void SerialPort::runLine()
{
    InsideScope inside; // this thread's own calls never come back to the simulator
    pollfd fds[2] = {{mMaster, POLLIN, 0}, {mWake, POLLIN, 0}};
    uint8_t buffer[kReadChunk];
    while (true)
    {
        // An interrupted poll() leaves revents as they were: the wake entry is still 0, and a
        // leftover POLLIN costs no more than one read that returns at once.
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
        {
            return;
        }
        // Looked at before the data, so a stop takes effect even while the program keeps sending;
        // bytes not yet read then stay in the terminal.
        if (fds[1].revents != 0)
        {
            return;
        }
        if ((fds[0].revents & POLLIN) == 0)
        {
            continue;
        }
        const ssize_t count = real::read(mMaster, buffer, sizeof buffer);
        if (count > 0)
        {
            carry(Bytes(buffer, buffer + count));
        }
    }
}

// What the program sent, on its way to the far end.
void SerialPort::carry(const Bytes& bytes)
{
    // Sampled when the bytes are read, not when they were written: a speed changed in between is
    // the one logged. On failure the zeroed settings give whatever rate code 0 has in the table.
    termios settings{};
    real::tcgetattr(mMaster, &settings);
    Transaction t;
    t.op = ORVELSIM_OP_TRANSFER;
    t.device = mPath;
    t.out = bytes;
    t.speedHz = baudOf(cfgetospeed(&settings));
    t.argument = settings.c_cflag;
    t.result = static_cast<long>(bytes.size());
    {
        // Held over both steps, so that no other holder of the lock can log between the sender's
        // entry and the receiver's.
        std::lock_guard<std::mutex> guard(mLock);
        mRecorder.log.record(std::move(t));
        if (mPeer == Peer::Loop && mLoopTarget != nullptr)
        {
            // Goes straight to the other port's master and not through its carry(), so two ports
            // looped to each other do not pass the bytes round forever.
            mLoopTarget->deliver(bytes);
        }
    }
    if (mPeer == Peer::Echo)
    {
        // The guard above has already been released; a std::mutex must not be locked twice by one
        // thread.
        std::lock_guard<std::mutex> guard(mLock);
        deliver(bytes);
    }
    // Echo and loop peers keep a copy for the test as well, not just the test peer.
    if (mPeer != Peer::None)
    {
        std::lock_guard<std::mutex> guard(mSentLock);
        mSent.insert(mSent.end(), bytes.begin(), bytes.end());
        if (mSent.size() > kSentLimit)
        {
            // Keeps the newest bytes: with 1048600 present, the oldest 24 go, leaving 1048576.
            mSent.erase(mSent.begin(), mSent.end() - static_cast<long>(kSentLimit));
        }
        mSentArrived.notify_all();
    }
}

// Works in two passes, because a loop may name a port that is listed after it. A bad number, an
// unknown peer or a missing loop target throws SimError.
SerialPorts::SerialPorts(const Json& description, std::mutex& lock, Recorder recorder)
{
    std::map<int, int> loops;
    for (const Json& entry : description)
    {
        // A missing number becomes -1, which the range check below refuses.
        const int number = static_cast<int>(jsonInteger(entry, "port", -1));
        if (number < 0 || number > 15 || mPorts.count(number) != 0)
        {
            throw SimError("serial: port " + std::to_string(number) +
                           " is not 0 to 15 or is listed twice");
        }
        const SerialPort::Peer peer = parsePeer(jsonString(entry, "peer", "test"));
        if (peer == SerialPort::Peer::Loop)
        {
            // Without "to" the target is -1, which no port can have, so the second pass reports
            // it.
            loops[number] = static_cast<int>(jsonInteger(entry, "to", -1));
        }
        mPorts[number] = std::make_shared<SerialPort>(number, peer, lock, recorder);
    }
    for (const auto& [number, port] : mPorts)
    {
        SerialPort* target = nullptr;
        if (auto loop = loops.find(number); loop != loops.end())
        {
            auto found = mPorts.find(loop->second);
            if (found == mPorts.end())
            {
                throw SimError("serial: port " + std::to_string(number) + " loops to port " +
                               std::to_string(loop->second) + ", which the scenario does not have");
            }
            target = found->second.get();
        }
        // Ports that do not loop are connected to nullptr. The plain pointer lets two ports refer
        // to each other without owning each other.
        port->connect(target);
    }
}

void SerialPorts::stop()
{
    for (auto& [number, port] : mPorts)
    {
        port->stop();
    }
}

void SerialPorts::restartAfterFork()
{
    for (auto& [number, port] : mPorts)
    {
        port->restartAfterFork();
    }
}

std::shared_ptr<SerialPort> SerialPorts::port(int number) const
{
    auto it = mPorts.find(number);
    return it == mPorts.end() ? nullptr : it->second;
}

std::vector<int> SerialPorts::numbers() const
{
    std::vector<int> numbers;
    for (const auto& [number, port] : mPorts)
    {
        numbers.push_back(number);
    }
    return numbers;
}

// Goes by the name alone, so a port that the scenario lacks is claimed too and gets ENOENT from
// open() and status().
bool SerialFamily::claims(const std::string& path) const
{
    int number = 0;
    return parseNode(path, number);
}

// Just finds the port. The flags matter later, when createDescriptor() opens the terminal.
std::unique_ptr<DeviceFile> SerialFamily::open(const std::string& path, int /*flags*/, int& error)
{
    int number = 0;
    std::shared_ptr<SerialPort> port = parseNode(path, number) ? mPorts.port(number) : nullptr;
    if (port == nullptr)
    {
        error = ENOENT;
        return nullptr;
    }
    return std::make_unique<SerialFile>(path, std::move(port), mRecorder);
}

std::optional<int> SerialFamily::status(const std::string& path, struct stat& status)
{
    int number = 0;
    if (!parseNode(path, number) || mPorts.port(number) == nullptr)
    {
        return ENOENT;
    }
    status = portStatus(path, number);
    return 0;
}

void SerialFamily::addDeviceEntries(std::vector<DirectoryEntry>& entries)
{
    for (int number : mPorts.numbers())
    {
        entries.push_back({"ttySC" + std::to_string(number), DT_CHR});
    }
}
} // namespace orvelsim
