/*
 * Simulates CAN buses and the raw sockets a program opens on them. Each socket is one end of a
 * socket pair: the program holds one end, and the simulator writes received frames into the other.
 * A program's send is checked, logged and passed to transmit(), which loops it back to local
 * sockets and carries it to the other interfaces of the bus. Periodic nodes and inject() enter
 * through receiveOnBus() instead, and all these paths end in deliver(), which applies each
 * socket's binding and filters. The socket list and socket states are shared with the periodic
 * threads, which take mLock before they touch them.
 */
#include "CanNetwork.hpp"

#include "CanDatagram.hpp"

#include "../Forked.hpp"
#include "../Inside.hpp"
#include "../RealCalls.hpp"
#include "../UserMemory.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/can/error.h>
#include <linux/can/raw.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <utility>

namespace orvelsim
{
namespace
{
constexpr size_t kFrameSize = sizeof(can_frame); // CAN_MTU
constexpr size_t kMaxFilters = 512;              // CAN_RAW_FILTER_MAX
// Stands in for the interface name in the log and in fault lookups while a socket is not bound to
// a single interface.
constexpr const char* kUnboundDevice = "can";
// The shortest CAN socket address: family, padding and interface index.
constexpr socklen_t kMinAddressLength = 8;

// One filter as the kernel files it when it is installed, then tests it per frame.
bool filterMatches(const can_filter& filter, canid_t id)
{
    canid_t filterId = filter.can_id;
    canid_t mask = filter.can_mask;
    const bool inverted = (filterId & CAN_INV_FILTER) != 0;
    if ((mask & CAN_ERR_FLAG) != 0)
    {
        // A filter with the error flag in its mask subscribes to error classes only.
        return (id & CAN_ERR_FLAG) != 0 && (id & mask & CAN_ERR_MASK) != 0;
    }
    if ((id & CAN_ERR_FLAG) != 0)
    {
        return false; // error frames reach only the error subscriptions
    }
    // The mask must be cut before it is applied to the filter's identifier below: a standard
    // filter written as 0x923 then compares as 0x123, where the extra bit could otherwise never
    // match a standard frame.
    if ((mask & CAN_EFF_FLAG) != 0 && (filterId & CAN_EFF_FLAG) == 0)
    {
        // A filter for standard frames compares no more than the 11 identifier bits.
        mask &= CAN_SFF_MASK | CAN_EFF_FLAG | CAN_RTR_FLAG;
    }
    // CAN_INV_FILTER is the same bit as CAN_ERR_FLAG, which the mask cannot contain at this point,
    // so this also strips the inversion flag. It was read into `inverted` beforehand for that
    // reason.
    filterId &= mask;
    return inverted ? (id & mask) != filterId : (id & mask) == filterId;
}

// A frame as a controller takes it off the wire: nothing beyond its length.
can_frame offTheWire(const can_frame& frame)
{
    // Starts zeroed, so the data bytes past the length arrive as 0 whatever the sender left there.
    // A length of 12 is cut to 8 before the copy.
    can_frame received{};
    received.can_id = frame.can_id;
    received.len = frame.len > CAN_MAX_DLEN ? CAN_MAX_DLEN : frame.len;
    std::memcpy(received.data, frame.data, received.len);
    return received;
}

// The error frame that a controller reports for `fault`: its classes, CAN_ERR_DLC data bytes.
can_frame errorFrame(const Fault& fault)
{
    can_frame frame{};
    // Only the class bits of the fault's value are kept, so it cannot set the extended or remote
    // flag.
    frame.can_id = CAN_ERR_FLAG | (static_cast<canid_t>(fault.value) & CAN_ERR_MASK);
    frame.len = CAN_ERR_DLC;
    std::copy(fault.data.begin(), fault.data.end(), frame.data);
    return frame;
}

Bytes bytesOf(const can_frame& frame)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&frame);
    return Bytes(p, p + kFrameSize);
}

// One open CAN socket. It owns the simulator's end until destruction, while the program's end is
// given away once by createDescriptor(). The network works on mState itself, and transmit()
// recognises the sender by its address, so the state has to stay in place while attached.
class CanSocketFile : public DeviceFile
{
  public:
    CanSocketFile(CanNetwork& network, int programEnd, int simulatorEnd)
        : DeviceFile(kUnboundDevice), mNetwork(network), mProgramEnd(programEnd)
    {
        mState.simulatorEnd = simulatorEnd;
        mNetwork.attach(mState);
    }

    ~CanSocketFile() override
    {
        // Detached before the close, so that deliver() has no chance to write to a descriptor
        // number that is already closed or reused.
        mNetwork.detach(mState);
        real::close(mState.simulatorEnd);
    }

    // The flags need no handling here, since openSocket() has already set them on this end. A
    // second call returns -1.
    int createDescriptor(int /*flags*/) override { return std::exchange(mProgramEnd, -1); }
    int hangUpWatch() const override { return mState.simulatorEnd; }
    PollAs pollAs() const override { return PollAs::Descriptor; }
    bool carriesCanFrames() const override { return true; }

    Answer ioctl(unsigned long request, void* argument) override
    {
        if (request != SIOCGIFINDEX && request != SIOCGIFNAME)
        {
            return std::nullopt; // FIONREAD and the like are the socket's own
        }
        // On the simulator's copy of the program's ifreq, handed back when answered.
        return mNetwork.recorder().configure(path(), request, 0, [&]() -> long {
            std::optional<ifreq> interface = user::get<ifreq>(argument);
            if (!interface)
            {
                return -EFAULT;
            }
            const long result = interfaceRequest(request, *interface);
            // The program's ifreq is written only on success; a failed lookup leaves it as it was.
            return result == 0 && !user::put(argument, *interface) ? -EFAULT : result;
        });
    }

    // The checks run in the order address, interface, armed fault, so a bind that is refused
    // anyway does not use up a fault. The binding changes only after all three pass, and refused
    // calls are logged too. Index 0 binds to all interfaces and is logged under the unbound name.
    Answer bind(const sockaddr* address, socklen_t length) override
    {
        int index = 0;
        std::optional<sockaddr_can> bound;
        long result = takeAddress(address, length, bound);
        if (result == 0)
        {
            index = bound->can_ifindex;
            if (index != 0 && mNetwork.nameOf(index).empty())
            {
                result = -ENODEV;
            }
        }
        if (result == 0)
        {
            if (int error = mNetwork.recorder().faults.takeErrno({path(), ORVELSIM_OP_BIND}))
            {
                result = -error;
            }
        }
        if (result == 0)
        {
            mState.boundIndex = index;
        }
        Transaction t;
        t.op = ORVELSIM_OP_BIND;
        t.device = index == 0 ? kUnboundDevice : mNetwork.nameOf(index);
        t.argument = static_cast<uint64_t>(index);
        t.result = result;
        mNetwork.recorder().log.record(std::move(t));
        return result;
    }

    // A SOL_CAN_RAW option is the simulator's, and logged; the others (SO_RCVTIMEO,
    // SO_SNDTIMEO, SO_TIMESTAMP, ...) act on the real socket, unless an armed fault refuses
    // them, which the log then shows. An option that a fault refuses leaves the socket as
    // it was.
    Answer setOption(int level, int name, const void* value, socklen_t length) override
    {
        const std::string device = boundDevice();
        const CallSite call{device, ORVELSIM_OP_SOCKOPT, static_cast<unsigned long>(name), -1, -1,
                            level};
        if (level != SOL_CAN_RAW)
        {
            const int error = mNetwork.recorder().faults.takeErrno(call);
            if (error == 0)
            {
                return std::nullopt;
            }
            // An option value that cannot be read is logged as empty, and the fault's errno is
            // still what the program gets.
            return logOption(call, user::bytes(value, length).value_or(Bytes()), -error);
        }
        Bytes taken;
        // A full copy, filter list included, because the option is applied before the fault is
        // looked up. That order keeps an invalid option from using up an armed fault, at the price
        // of having to restore the state.
        const CanSocketState before = mState;
        long result = applyOption(name, value, length, taken);
        if (result == 0)
        {
            if (int error = mNetwork.recorder().faults.takeErrno(call))
            {
                mState = before;
                result = -error;
            }
        }
        return logOption(call, std::move(taken), result);
    }

    Answer getOption(int level, int name, void* value, socklen_t* length) override
    {
        if (level != SOL_CAN_RAW)
        {
            return std::nullopt;
        }
        const std::optional<socklen_t> room = user::get<socklen_t>(length);
        if (!room)
        {
            return -EFAULT;
        }
        if (name == CAN_RAW_FILTER)
        {
            const socklen_t size =
                static_cast<socklen_t>(mState.filters.size() * sizeof(can_filter));
            // The filter list is never cut short: three filters need 24 bytes, and with less room
            // the call fails with -ERANGE and puts 24 in `length` so that the program can retry.
            if (*room < size)
            {
                return user::put(length, size) ? -ERANGE : -EFAULT;
            }
            const bool answered = user::copyOut(value, mState.filters.data(), size);
            return answered && user::put(length, size) ? 0 : -EFAULT;
        }
        int number = 0;
        switch (name)
        {
        case CAN_RAW_ERR_FILTER:
            number = static_cast<int>(mState.errorMask);
            break;
        case CAN_RAW_LOOPBACK:
            number = mState.loopback;
            break;
        case CAN_RAW_RECV_OWN_MSGS:
            number = mState.receiveOwn;
            break;
        case CAN_RAW_FD_FRAMES:
            number = mState.fdFrames;
            break;
        case CAN_RAW_JOIN_FILTERS:
            number = mState.joinFilters;
            break;
        default:
            return -ENOPROTOOPT;
        }
        // Unlike the filter list, a number is shortened to the room given, and `length` reports
        // how many bytes were written.
        const socklen_t size = std::min<socklen_t>(*room, sizeof number);
        return user::put(length, size) && user::copyOut(value, &number, size) ? 0 : -EFAULT;
    }

    Answer write(const void* buffer, size_t count) override
    {
        return send(buffer, count, nullptr, 0);
    }

    // A destination address overrides the binding. A frame that passes the checks is logged first
    // and only then transmitted, so that its entry comes before those of the receptions it causes.
    // Calls refused for their address or for want of an interface return before anything is
    // logged.
    Answer send(const void* buffer, size_t count, const sockaddr* address,
                socklen_t addressLength) override
    {
        // An unbound socket has a negative index. It becomes 0 here, which has no name because
        // interface indices start at 1, so both cases fail the name check below.
        int index = mState.boundIndex < 0 ? 0 : mState.boundIndex;
        if (address != nullptr)
        {
            std::optional<sockaddr_can> destination;
            if (const long refused = takeAddress(address, addressLength, destination))
            {
                return refused;
            }
            index = destination->can_ifindex;
        }
        const std::string device = mNetwork.nameOf(index);
        if (device.empty())
        {
            return -ENXIO; // no interface to send on: unbound, or bound to all
        }
        Transaction t;
        t.op = ORVELSIM_OP_TRANSFER;
        t.device = device;
        can_frame frame{};
        if (count != kFrameSize)
        {
            // Classic controllers only: an FD frame is refused as the kernel refuses it
            // on a device whose MTU is that of a classic frame.
            t.result = -EINVAL;
        }
        else if (!user::copyIn(&frame, buffer, kFrameSize))
        {
            t.result = -EFAULT;
        }
        else
        {
            // Recorded before the length check, so the log shows the bytes of a frame refused for
            // a length above 8 as well.
            t.out = bytesOf(frame);
            t.result = frame.len > CAN_MAX_DLEN ? -EINVAL : static_cast<long>(kFrameSize);
        }
        if (t.result > 0)
        {
            // Looked up only for a frame that would otherwise go out, so a malformed one leaves
            // the fault armed.
            if (int error = mNetwork.recorder().faults.takeErrno({device, ORVELSIM_OP_SEND}))
            {
                t.result = -error;
            }
        }
        // Copied out first because the record is moved into the log on the next line.
        const long result = t.result;
        mNetwork.recorder().log.record(std::move(t));
        if (result > 0)
        {
            mNetwork.transmit(frame, index, mState);
        }
        return result;
    }

    // The buffer is not filled here: an empty answer sends the read on to the real descriptor,
    // where deliver() has queued the frames.
    Answer read(void* /*buffer*/, size_t /*count*/) override { return receive(); }

    // Takes the faults that fail the call itself. Those that alter a frame share the same
    // operation but are taken in CanNetwork::receive(), when the frame arrives.
    Answer receive() override
    {
        const int error =
            mNetwork.recorder().faults.takeErrno({boundDevice(), ORVELSIM_OP_RECEIVE});
        return error != 0 ? Answer(-error) : std::nullopt;
    }

  private:
    // One option set, as the log shows it: the option's bytes and the outcome.
    long logOption(const CallSite& call, Bytes value, long result)
    {
        Transaction t;
        t.op = ORVELSIM_OP_SOCKOPT;
        t.device = call.device;
        t.request = call.request;
        t.argument = static_cast<uint64_t>(call.level);
        t.out = std::move(value);
        t.result = result;
        mNetwork.recorder().log.record(std::move(t));
        return result;
    }

    // Unbound and bound to all give the same name, since nameOf() is empty for a negative index
    // and for 0.
    std::string boundDevice() const
    {
        const std::string name = mNetwork.nameOf(mState.boundIndex);
        return name.empty() ? kUnboundDevice : name;
    }

    // What SIOCGIFINDEX and SIOCGIFNAME answer into `interface`.
    long interfaceRequest(unsigned long request, ifreq& interface) const
    {
        if (request == SIOCGIFINDEX)
        {
            // The name may fill the whole field without a terminator, so its length is bounded by
            // IFNAMSIZ.
            const std::string name(interface.ifr_name, strnlen(interface.ifr_name, IFNAMSIZ));
            std::optional<int> index = mNetwork.indexOf(name);
            if (!index)
            {
                return -ENODEV;
            }
            interface.ifr_ifindex = *index;
            return 0;
        }
        const std::string name = mNetwork.nameOf(interface.ifr_ifindex);
        if (name.empty())
        {
            return -ENODEV;
        }
        std::snprintf(interface.ifr_name, IFNAMSIZ, "%s", name.c_str());
        return 0;
    }

    // The CAN address a program hands to bind() or sendto(), taken in as the kernel takes
    // a socket address: 0 with `taken` set, or the negated errno.
    static long takeAddress(const sockaddr* address, socklen_t length,
                            std::optional<sockaddr_can>& taken)
    {
        sockaddr_storage copy{};
        // Checked before the copy, which would otherwise overrun the local buffer.
        if (length > sizeof copy)
        {
            return -EINVAL;
        }
        if (!user::copyIn(&copy, address, length))
        {
            return -EFAULT;
        }
        if (length < kMinAddressLength || copy.ss_family != AF_CAN)
        {
            return -EINVAL;
        }
        taken = sockaddr_can{};
        // Addresses shorter than sockaddr_can are accepted from 8 bytes on, and the fields they do
        // not reach stay zero. Longer ones are cut to the structure.
        std::memcpy(&*taken, &copy, std::min(length, socklen_t{sizeof(sockaddr_can)}));
        return 0;
    }

    // A SOL_CAN_RAW option set, its value taken in from the program once its length is
    // one the option has; `taken` receives the bytes, for the log.
    long applyOption(int name, const void* value, socklen_t length, Bytes& taken)
    {
        if (name == CAN_RAW_FILTER)
        {
            // The length must be a whole number of filters, at most 512 of them, and is checked
            // before memory is read. Zero is valid and empties the list, after which accepts()
            // passes only error frames chosen by the error mask.
            if (length % sizeof(can_filter) != 0 || length / sizeof(can_filter) > kMaxFilters)
            {
                return -EINVAL;
            }
            std::optional<Bytes> bytes = user::bytes(value, length);
            if (!bytes)
            {
                return -EFAULT;
            }
            taken = std::move(*bytes);
            mState.filters.resize(length / sizeof(can_filter));
            if (!taken.empty())
            {
                std::memcpy(mState.filters.data(), taken.data(), taken.size());
            }
            return 0;
        }
        // Any other length is refused before the name is looked at, so an unknown option of the
        // wrong size gives -EINVAL and not -ENOPROTOOPT.
        if (length != sizeof(int) &&
            !(name == CAN_RAW_ERR_FILTER && length == sizeof(can_err_mask_t)))
        {
            return -EINVAL;
        }
        std::optional<Bytes> bytes = user::bytes(value, length);
        if (!bytes)
        {
            return -EFAULT;
        }
        taken = std::move(*bytes);
        int number = 0;
        // Both lengths let through above are four bytes, so this copy stays inside `taken`.
        std::memcpy(&number, taken.data(), sizeof number);
        switch (name)
        {
        case CAN_RAW_ERR_FILTER:
            mState.errorMask = static_cast<can_err_mask_t>(number) & CAN_ERR_MASK;
            return 0;
        case CAN_RAW_LOOPBACK:
            mState.loopback = number != 0;
            return 0;
        case CAN_RAW_RECV_OWN_MSGS:
            mState.receiveOwn = number != 0;
            return 0;
        case CAN_RAW_FD_FRAMES:
            mState.fdFrames = number != 0;
            return 0;
        case CAN_RAW_JOIN_FILTERS:
            mState.joinFilters = number != 0;
            return 0;
        default:
            return -ENOPROTOOPT;
        }
    }

    CanNetwork& mNetwork;
    int mProgramEnd;
    CanSocketState mState;
};
} // namespace

// The error mask works beside the filters: an error frame it selects passes even if no filter
// matches. With two of three filters matching, a frame is accepted normally but refused when the
// filters are joined. The test for at least one match keeps a joined but empty list from accepting
// everything.
bool CanSocketState::accepts(const can_frame& frame) const
{
    size_t matches = 0;
    for (const can_filter& filter : filters)
    {
        matches += filterMatches(filter, frame.can_id) ? 1 : 0;
    }
    if ((frame.can_id & CAN_ERR_FLAG) != 0 && (frame.can_id & errorMask) != 0)
    {
        return true;
    }
    return joinFilters ? matches != 0 && matches == filters.size() : matches != 0;
}

CanNetwork::CanNetwork(const Json& description, std::mutex& lock, Recorder recorder)
    : mLock(lock), mRecorder(recorder)
{
    for (const Json& entry : description)
    {
        Bus bus;
        // The index this bus will have once it is pushed at the end of the loop; interfaces and
        // periodic nodes refer to the bus by it.
        const size_t number = mBuses.size();
        for (const Json& interface : entry.value("interfaces", Json::array()))
        {
            const int n = static_cast<int>(jsonInteger(interface, "can.interfaces"));
            // canN is interface index N + 1: index 0 means every interface.
            if (n < 0 || n > 99 ||
                !mInterfaces.emplace(n + 1, Interface{"can" + std::to_string(n), number}).second)
            {
                throw SimError("can: interface " + std::to_string(n) +
                               " is not 0 to 99 or sits on two buses");
            }
            bus.interfaces.push_back(n + 1);
        }
        for (const Json& node : entry.value("nodes", Json::array()))
        {
            const std::string kind = jsonString(node, "kind", "");
            if (kind == "echo")
            {
                bus.echo = true;
                continue;
            }
            if (kind != "periodic")
            {
                throw SimError("can: unknown node kind \"" + kind + "\" (echo or periodic)");
            }
            Periodic periodic{number, can_frame{},
                              static_cast<int>(jsonInteger(node, "period_ms", 100))};
            const bool extended = jsonBool(node, "extended", false);
            const auto id = static_cast<canid_t>(jsonInteger(node, "id", 0));
            // The identifier is cut to its format's width: a standard 0x923 becomes 0x123, and an
            // extended one also gets the flag that marks it as such.
            periodic.frame.can_id =
                extended ? (id & CAN_EFF_MASK) | CAN_EFF_FLAG : id & CAN_SFF_MASK;
            const Json data = node.value("data", Json::array());
            // Has to come before the loop below, which writes into the frame's eight data bytes
            // without a check of its own.
            if (!data.is_array() || data.size() > CAN_MAX_DLEN || periodic.periodMs <= 0)
            {
                throw SimError(
                    "can: a periodic node sends at most 8 data bytes, every period_ms > 0");
            }
            periodic.frame.len = static_cast<uint8_t>(data.size());
            for (size_t i = 0; i < data.size(); ++i)
            {
                periodic.frame.data[i] =
                    static_cast<uint8_t>(jsonInteger(data[i], "can.nodes.data"));
            }
            mPeriodic.push_back(periodic);
        }
        mBuses.push_back(std::move(bus));
    }
    // Started only after the whole description has been read. The threads use mBuses, which must
    // no longer grow, and an exception thrown while a joinable std::thread exists would terminate
    // the process.
    for (const Periodic& node : mPeriodic)
    {
        mTickers.emplace_back([this, node] { runPeriodic(node); });
    }
}

// Must not be called with mLock held: a ticker may be waiting for that lock to deliver its frame,
// and the join would then never return. A repeated call does no harm, as joined threads are
// skipped.
void CanNetwork::stop()
{
    {
        std::lock_guard<std::mutex> guard(mStopLock);
        // Set under the lock, so that a ticker cannot test the flag, miss the notification and
        // then sleep through another period.
        mStopping = true;
    }
    mStopped.notify_all();
    for (std::thread& ticker : mTickers)
    {
        if (ticker.joinable())
        {
            ticker.join();
        }
    }
}

// Only the forking thread exists in the child, so the tickers have to be started again. The stop
// lock and condition may have been copied while a ticker was using them and are renewed before a
// new thread waits on them.
void CanNetwork::restartAfterFork()
{
    renewAfterFork(mStopLock);
    renewAfterFork(mStopped);
    for (size_t i = 0; i < mTickers.size(); ++i)
    {
        // Assigning to a std::thread that still counts as joinable terminates the process, so the
        // stale handle is renewed first. Tickers and periodic nodes were filled in the same order
        // and pair up by index.
        renewAfterFork(mTickers[i]);
        mTickers[i] = std::thread([this, node = mPeriodic[i]] { runPeriodic(node); });
    }
}

std::optional<int> CanNetwork::indexOf(const std::string& name) const
{
    for (const auto& [index, interface] : mInterfaces)
    {
        if (interface.name == name)
        {
            return index;
        }
    }
    return std::nullopt;
}

// Returns an empty name for an unknown index, 0 and negative values included; callers use that as
// their test for whether an interface exists.
std::string CanNetwork::nameOf(int index) const
{
    auto it = mInterfaces.find(index);
    return it == mInterfaces.end() ? "" : it->second.name;
}

std::vector<std::pair<int, std::string>> CanNetwork::interfaces() const
{
    std::vector<std::pair<int, std::string>> all;
    for (const auto& [index, interface] : mInterfaces)
    {
        all.emplace_back(index, interface.name);
    }
    return all;
}

// On success the returned file takes over both ends. `error` is set only when the result is null.
std::unique_ptr<DeviceFile> CanNetwork::openSocket(int type, int protocol, int& error)
{
    // The flags come in the same argument as the type, so they are split off first: SOCK_RAW |
    // SOCK_CLOEXEC has to pass as SOCK_RAW.
    const int flags = type & (SOCK_NONBLOCK | SOCK_CLOEXEC);
    if ((type & ~flags) != SOCK_RAW || protocol != CAN_RAW)
    {
        error = EPROTONOSUPPORT; // the simulated interfaces offer raw sockets only
        return nullptr;
    }
    int ends[2];
    // Sequenced packets: one frame per packet, as on a datagram socket, and the
    // simulator's end sees the hang-up once every copy of the program's end is closed.
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
    {
        error = errno;
        return nullptr;
    }
    // The program's end takes the program's flags; the simulator's never blocks.
    if ((flags & SOCK_NONBLOCK) != 0)
    {
        fcntl(ends[0], F_SETFL, O_NONBLOCK);
    }
    if ((flags & SOCK_CLOEXEC) == 0)
    {
        // Both ends are created close-on-exec; the program's loses that only when it did not ask
        // for it, while the simulator's never passes through an exec.
        fcntl(ends[0], F_SETFD, 0);
    }
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    return std::make_unique<CanSocketFile>(*this, ends[0], ends[1]);
}

void CanNetwork::deliver(CanSocketState& socket, const can_frame& frame, int index,
                         uint32_t messageFlags)
{
    // An index of 0 takes frames from every interface. A negative one equals no interface, so an
    // unbound socket receives nothing.
    if ((socket.boundIndex != 0 && socket.boundIndex != index) || !socket.accepts(frame))
    {
        return;
    }
    // A full receive queue drops the frame, as the kernel does.
    const CanDatagram datagram{frame, index, messageFlags};
    // The program may already have closed its end; MSG_NOSIGNAL turns that into an error result
    // instead of a SIGPIPE in the program's process.
    const ssize_t delivered =
        real::send(socket.simulatorEnd, &datagram, sizeof datagram, MSG_DONTWAIT | MSG_NOSIGNAL);
    // The datagram is 24 bytes with its trailer, but the log shows 16, the size of the frame
    // alone.
    const ssize_t sent = delivered < 0 ? delivered : static_cast<ssize_t>(kFrameSize);
    Transaction t;
    t.op = ORVELSIM_OP_TRANSFER;
    t.device = nameOf(index);
    t.read = true;
    t.in = bytesOf(frame);
    t.result = sent < 0 ? -errno : sent;
    mRecorder.log.record(std::move(t));
}

// `index` must be an existing interface, which send() has checked by its name. Loopback copies go
// straight to deliver(), so they keep the frame exactly as written and meet no reception faults;
// the other interfaces get the wire form through receive().
void CanNetwork::transmit(const can_frame& frame, int index, const CanSocketState& sender)
{
    if (sender.loopback)
    {
        // Looped back on this host: the sender's own copy is confirmed as such.
        for (CanSocketState* socket : mSockets)
        {
            if (socket != &sender || sender.receiveOwn)
            {
                const uint32_t own = socket == &sender ? MSG_CONFIRM : 0;
                deliver(*socket, frame, index, MSG_DONTROUTE | own);
            }
        }
    }
    const Bus& bus = mBuses[mInterfaces.at(index).bus];
    const can_frame wire = offTheWire(frame);
    for (int other : bus.interfaces)
    {
        if (other != index)
        {
            receive(other, wire);
        }
    }
    // The echo node answers with the identifier plus one, wrapping within its width: 0x123 gives
    // 0x124 and 0x7FF gives 0x000, with the format and remote flags kept. The answer reaches the
    // sender's interface too. It is only received, not transmitted, so it does not trigger another
    // echo.
    if (bus.echo && (frame.can_id & CAN_ERR_FLAG) == 0)
    {
        can_frame answer = wire;
        const canid_t mask = (frame.can_id & CAN_EFF_FLAG) != 0 ? CAN_EFF_MASK : CAN_SFF_MASK;
        answer.can_id = (frame.can_id & ~mask) | ((frame.can_id + 1) & mask);
        receiveOnBus(mInterfaces.at(index).bus, answer);
    }
}

void CanNetwork::receiveOnBus(size_t bus, const can_frame& frame)
{
    for (int index : mBuses[bus].interfaces)
    {
        receive(index, frame);
    }
}

void CanNetwork::receive(int index, const can_frame& frame)
{
    const std::string device = nameOf(index);
    // Taken once per interface and frame, before the sockets are visited, so that one fault
    // changes the frame alike for all of them. It is used up even if no socket accepts the frame.
    const std::optional<Fault> fault =
        mRecorder.faults.take({device, ORVELSIM_OP_RECEIVE}, faultkinds::kReception);
    can_frame received = frame;
    if (fault && fault->kind == ORVELSIM_FAULT_LENGTH)
    {
        // Only the length changes, and it is not capped at 8: a value of 15 arrives as length 15
        // with the same eight data bytes.
        received.len = static_cast<uint8_t>(fault->value);
    }
    else if (fault)
    {
        received = errorFrame(*fault);
    }
    for (CanSocketState* socket : mSockets)
    {
        deliver(*socket, received, index, 0);
    }
}

// The frame arrives at every interface on the bus of `index`, not at that one alone, and gets no
// answer from an echo node.
long CanNetwork::inject(int index, const can_frame& frame)
{
    auto it = mInterfaces.find(index);
    if (it == mInterfaces.end())
    {
        return -EINVAL;
    }
    receiveOnBus(it->second.bus, offTheWire(frame));
    return 0;
}

void CanNetwork::runPeriodic(Periodic node)
{
    InsideScope inside; // this thread's own calls never come back to the simulator
    std::unique_lock<std::mutex> wait(mStopLock);
    // Waits before it sends, so the first frame comes one period after the start. The next period
    // begins only after delivery, which makes the real spacing slightly longer than periodMs. If a
    // stop is requested during a delivery, the condition is tested before sleeping and the loop
    // ends at once.
    while (!mStopped.wait_for(wait, std::chrono::milliseconds(node.periodMs),
                              [this] { return mStopping; }))
    {
        // Released before mLock is taken, so that stop() can set its flag while this thread waits
        // for the simulator, and the two locks are never held together here.
        wait.unlock();
        {
            std::lock_guard<std::mutex> guard(mLock);
            receiveOnBus(node.bus, node.frame);
        }
        wait.lock();
    }
}
} // namespace orvelsim
