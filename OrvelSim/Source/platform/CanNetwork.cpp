/*
 * Simulates CAN buses behind raw CAN sockets. Each socket is a datagram socketpair: the program
 * holds one end and the simulator queues received frames into the other, so reading and waiting
 * work on a real descriptor. A frame the program sends passes through its socket object to
 * transmit(), which spreads it over the bus, and deliver() applies binding and filters for each
 * receiving socket. Periodic nodes send from threads of their own, which take mLock around each
 * delivery. Those threads use the network, so stop() must have ended them before it goes away.
 */
#include "CanNetwork.hpp"

#include "../Inside.hpp"
#include "../RealCalls.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/can/raw.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace orvelsim
{
namespace
{
constexpr size_t kFrameSize = sizeof(can_frame); // CAN_MTU
constexpr size_t kMaxFilters = 512;              // CAN_RAW_FILTER_MAX
constexpr const char* kUnboundDevice = "can";

// One filter as the kernel files it when it is installed, then tests it per frame.
bool filterMatches(const can_filter& filter, canid_t id)
{
    canid_t filterId = filter.can_id;
    canid_t mask = filter.can_mask;
    // Read before the id is masked: CAN_INV_FILTER is the same bit as CAN_ERR_FLAG, and the
    // masking below removes it.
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
    if ((mask & CAN_EFF_FLAG) != 0 && (filterId & CAN_EFF_FLAG) == 0)
    {
        // A filter for standard frames compares no more than the 11 identifier bits.
        mask &= CAN_SFF_MASK | CAN_EFF_FLAG | CAN_RTR_FLAG;
    }
    // A mask holding the inversion bit has returned above, so this clears it from the id. Id 0x123
    // under mask 0x7F0 becomes 0x120 and matches the standard ids 0x120 to 0x12F; inverted, it
    // refuses these.
    filterId &= mask;
    return inverted ? (id & mask) != filterId : (id & mask) == filterId;
}

// A frame as a controller takes it off the wire: nothing beyond its length.
can_frame offTheWire(const can_frame& frame)
{
    // Starts zeroed, so data bytes past the length arrive as 0. The length is capped because
    // inject() passes frames unchecked, and a larger one would take the copy past the 8 data
    // bytes.
    can_frame received{};
    received.can_id = frame.can_id;
    received.len = frame.len > CAN_MAX_DLEN ? CAN_MAX_DLEN : frame.len;
    std::memcpy(received.data, frame.data, received.len);
    return received;
}

Bytes bytesOf(const can_frame& frame)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&frame);
    return Bytes(p, p + kFrameSize);
}

// The program's side of one raw CAN socket. It owns the simulator's end and closes it, while the
// program's end is only handed out. The network keeps hold of mState from construction to
// destruction, so the object must stay in place and the network must outlive it.
class CanSocketFile : public DeviceFile
{
  public:
    CanSocketFile(CanNetwork& network, int programEnd, int simulatorEnd)
        : DeviceFile(kUnboundDevice), mNetwork(network), mProgramEnd(programEnd)
    {
        // Set before attaching, since a delivery to an attached state writes to this descriptor.
        mState.simulatorEnd = simulatorEnd;
        mNetwork.attach(mState);
    }

    ~CanSocketFile() override
    {
        // Detached before the close; otherwise a delivery could write to a closed descriptor
        // number, or to one reused for something else.
        mNetwork.detach(mState);
        real::close(mState.simulatorEnd);
    }

    // The flags need no handling here: openSocket() has already applied them to this end.
    int createDescriptor(int /*flags*/) override { return mProgramEnd; }

    Answer ioctl(unsigned long request, void* argument) override
    {
        if (request != SIOCGIFINDEX && request != SIOCGIFNAME)
        {
            return std::nullopt; // FIONREAD and the like are the socket's own
        }
        auto* interface = static_cast<ifreq*>(argument);
        return mNetwork.recorder().configure(path(), request, 0, [&]() -> long {
            if (interface == nullptr)
            {
                return -EFAULT;
            }
            if (request == SIOCGIFINDEX)
            {
                // A name that fills ifr_name has no terminator, so the length is bounded by the
                // field.
                const std::string name(interface->ifr_name, strnlen(interface->ifr_name, IFNAMSIZ));
                std::optional<int> index = mNetwork.indexOf(name);
                if (!index)
                {
                    return -ENODEV;
                }
                interface->ifr_ifindex = *index;
                return 0;
            }
            const std::string name = mNetwork.nameOf(interface->ifr_ifindex);
            if (name.empty())
            {
                return -ENODEV;
            }
            std::snprintf(interface->ifr_name, IFNAMSIZ, "%s", name.c_str());
            return 0;
        });
    }

    Answer bind(const sockaddr* address, socklen_t length) override
    {
        long result = 0;
        int index = 0;
        // Eight bytes reach the end of can_ifindex, the last field read here, so a shorter
        // sockaddr_can is accepted as long as it holds the index.
        if (address == nullptr || length < 8 || address->sa_family != AF_CAN)
        {
            result = -EINVAL;
        }
        else
        {
            index = reinterpret_cast<const sockaddr_can*>(address)->can_ifindex;
            // Index 0 stands for every interface and has no name, so it skips the lookup.
            if (index != 0 && mNetwork.nameOf(index).empty())
            {
                result = -ENODEV;
            }
        }
        if (result == 0)
        {
            // Faults are asked for only once the arguments pass, and before the index is stored,
            // so a failed bind leaves the earlier binding in force.
            if (int error = mNetwork.recorder().faults.takeErrno({path(), ORVELSIM_OP_BIND}))
            {
                result = -error;
            }
        }
        if (result == 0)
        {
            mState.boundIndex = index;
        }
        // Failed binds are logged too; one with an unusable address still has index 0 and appears
        // under "can".
        Transaction t;
        t.op = ORVELSIM_OP_BIND;
        t.device = index == 0 ? kUnboundDevice : mNetwork.nameOf(index);
        t.argument = static_cast<uint64_t>(index);
        t.result = result;
        mNetwork.recorder().log.record(std::move(t));
        return result;
    }

    Answer setOption(int level, int name, const void* value, socklen_t length) override
    {
        if (level != SOL_CAN_RAW)
        {
            return std::nullopt; // SO_RCVTIMEO, SO_TIMESTAMP, ... act on the real socket
        }
        const auto* bytes = static_cast<const uint8_t*>(value);
        Transaction t;
        t.op = ORVELSIM_OP_SOCKOPT;
        t.device = boundDevice();
        t.request = static_cast<unsigned long>(name);
        t.argument = static_cast<uint64_t>(level);
        // A null value is logged as no bytes; whether it is an error is for applyOption() to say.
        if (bytes != nullptr)
        {
            t.out.assign(bytes, bytes + length);
        }
        t.result = applyOption(name, value, length);
        if (t.result == 0)
        {
            if (int error = mNetwork.recorder().faults.takeErrno(
                    {t.device, ORVELSIM_OP_SOCKOPT, static_cast<unsigned long>(name)}))
            {
                t.result = -error;
            }
        }
        const long result = t.result;
        mNetwork.recorder().log.record(std::move(t));
        return result;
    }

    Answer getOption(int level, int name, void* value, socklen_t* length) override
    {
        if (level != SOL_CAN_RAW)
        {
            return std::nullopt;
        }
        if (value == nullptr || length == nullptr)
        {
            return -EFAULT;
        }
        if (name == CAN_RAW_FILTER)
        {
            const socklen_t size =
                static_cast<socklen_t>(mState.filters.size() * sizeof(can_filter));
            // The caller learns the size it needs: three filters take 24 bytes, so a 16-byte
            // buffer gets -ERANGE and a length of 24.
            if (*length < size)
            {
                *length = size;
                return -ERANGE;
            }
            std::memcpy(value, mState.filters.data(), size);
            *length = size;
            return 0;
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
        // A buffer shorter than an int receives only the leading bytes, and the length reports how
        // many were copied.
        const socklen_t size = *length < sizeof number ? *length : sizeof number;
        std::memcpy(value, &number, size);
        *length = size;
        return 0;
    }

    Answer write(const void* buffer, size_t count) override
    {
        // Without an address the frame goes to the bound interface.
        return send(buffer, count, nullptr, 0);
    }

    Answer send(const void* buffer, size_t count, const sockaddr* address,
                socklen_t addressLength) override
    {
        // An unbound socket's negative index is treated as 0. The constructor numbers interfaces
        // from 1, so 0 has no name and ends in -ENXIO below.
        int index = mState.boundIndex < 0 ? 0 : mState.boundIndex;
        if (address != nullptr)
        {
            if (addressLength < 8 || address->sa_family != AF_CAN)
            {
                return -EINVAL;
            }
            // The address picks the interface for this frame alone; the binding stays as it was.
            index = reinterpret_cast<const sockaddr_can*>(address)->can_ifindex;
        }
        const std::string device = mNetwork.nameOf(index);
        if (device.empty())
        {
            return -ENXIO; // no interface to send on: unbound, or bound to all
        }
        Transaction t;
        t.op = ORVELSIM_OP_TRANSFER;
        t.device = device;
        if (buffer != nullptr)
        {
            // The bytes are logged as the program passed them, even when their count or length
            // field gets the frame refused below.
            const auto* bytes = static_cast<const uint8_t*>(buffer);
            t.out.assign(bytes, bytes + count);
        }
        can_frame frame{};
        if (count != kFrameSize || buffer == nullptr)
        {
            // Classic controllers only: an FD frame is refused as the kernel refuses it
            // on a device whose MTU is that of a classic frame.
            t.result = -EINVAL;
        }
        else
        {
            std::memcpy(&frame, buffer, kFrameSize);
            t.result = frame.len > CAN_MAX_DLEN ? -EINVAL : static_cast<long>(kFrameSize);
        }
        // Only a frame that would otherwise go out asks for a fault.
        if (t.result > 0)
        {
            if (int error = mNetwork.recorder().faults.takeErrno({device, ORVELSIM_OP_SEND}))
            {
                t.result = -error;
            }
        }
        const long result = t.result;
        // Logged before transmit(), so the send stands ahead of the deliveries it causes.
        mNetwork.recorder().log.record(std::move(t));
        if (result > 0)
        {
            mNetwork.transmit(frame, index, mState);
        }
        return result;
    }

    Answer read(void* /*buffer*/, size_t /*count*/) override { return receive(); }

    Answer receive() override
    {
        // Only a fault is answered here. Otherwise the real socket serves the read from what
        // deliver() queued; filters were applied at that point, so changing them later does not
        // affect frames already waiting.
        const int error =
            mNetwork.recorder().faults.takeErrno({boundDevice(), ORVELSIM_OP_RECEIVE});
        return error != 0 ? Answer(-error) : std::nullopt;
    }

  private:
    std::string boundDevice() const
    {
        // An unbound socket, or one bound to every interface, has no single name, so log and
        // faults know it as "can".
        const std::string name = mNetwork.nameOf(mState.boundIndex);
        return name.empty() ? kUnboundDevice : name;
    }

    long applyOption(int name, const void* value, socklen_t length)
    {
        if (name == CAN_RAW_FILTER)
        {
            // The list must be whole filters, at most 512 of them or 4096 bytes. Length 0 is valid
            // and empties the list, after which only error frames chosen by the error mask get
            // through.
            if (length % sizeof(can_filter) != 0 || length / sizeof(can_filter) > kMaxFilters)
            {
                return -EINVAL;
            }
            if (length != 0 && value == nullptr)
            {
                return -EFAULT;
            }
            const auto* filters = static_cast<const can_filter*>(value);
            mState.filters.assign(filters, filters + length / sizeof(can_filter));
            return 0;
        }
        // Both accepted types are four bytes long, so the copy into number below fits either.
        if (length != sizeof(int) &&
            !(name == CAN_RAW_ERR_FILTER && length == sizeof(can_err_mask_t)))
        {
            return -EINVAL;
        }
        if (value == nullptr)
        {
            return -EFAULT;
        }
        int number = 0;
        std::memcpy(&number, value, sizeof number);
        switch (name)
        {
        case CAN_RAW_ERR_FILTER:
            // Keeps only the error class bits, so accepts() cannot mistake a frame flag for a
            // class.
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

bool CanSocketState::accepts(const can_frame& frame) const
{
    size_t matches = 0;
    for (const can_filter& filter : filters)
    {
        matches += filterMatches(filter, frame.can_id) ? 1 : 0;
    }
    // The error mask is a second way in, independent of the filters and of joining.
    if ((frame.can_id & CAN_ERR_FLAG) != 0 && (frame.can_id & errorMask) != 0)
    {
        return true;
    }
    // Joined filters must all match. With two inverted filters for 0x100 and 0x200, id 0x100
    // matches one of two: refused when joined, accepted otherwise. The test for 0 keeps an empty
    // joined list from accepting everything, as 0 would equal its size.
    return joinFilters ? matches != 0 && matches == filters.size() : matches != 0;
}

CanNetwork::CanNetwork(const Json& description, std::mutex& lock, Recorder recorder)
    : mLock(lock), mRecorder(recorder)
{
    for (const Json& entry : description)
    {
        Bus bus;
        // The position this bus will take in mBuses when it is pushed at the end of the loop; its
        // interfaces and periodic nodes refer to it by this number.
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
            // The id is cut to its width, not rejected: a standard 0x1234 becomes 0x234.
            periodic.frame.can_id =
                extended ? (id & CAN_EFF_MASK) | CAN_EFF_FLAG : id & CAN_SFF_MASK;
            const Json data = node.value("data", Json::array());
            // Checked before the copy, which would otherwise run past the frame's 8 data bytes. A
            // period of 0 or less would make runPeriodic() send without pause.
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
    // Threads start only after the whole description is read: they then find mBuses complete, and
    // a SimError thrown above leaves no running thread behind. Each thread works on its own copy
    // of the node.
    for (const Periodic& node : mPeriodic)
    {
        mTickers.emplace_back([this, node] { runPeriodic(node); });
    }
}

// Ends the periodic threads and waits for them. The caller must not hold mLock, because a thread
// about to deliver needs it before it can finish. A repeated call finds nothing left to join.
void CanNetwork::stop()
{
    {
        // Setting the flag under the lock keeps a thread from missing the wake-up between testing
        // the flag and going to sleep.
        std::lock_guard<std::mutex> guard(mStopLock);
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

std::string CanNetwork::nameOf(int index) const
{
    auto it = mInterfaces.find(index);
    // An empty name is the sign of an unknown index, 0 and negative ones included; callers test
    // for it.
    return it == mInterfaces.end() ? "" : it->second.name;
}

std::unique_ptr<DeviceFile> CanNetwork::openSocket(int type, int protocol, int& error)
{
    // Linux lets these two flags be combined with the socket type, so they are taken off before
    // the type is compared.
    const int flags = type & (SOCK_NONBLOCK | SOCK_CLOEXEC);
    if ((type & ~flags) != SOCK_RAW || protocol != CAN_RAW)
    {
        error = EPROTONOSUPPORT; // the simulated interfaces offer raw sockets only
        return nullptr;
    }
    int ends[2];
    // Datagrams keep frame boundaries: one send is one read. Both ends start close-on-exec; the
    // simulator's end stays so, and the program's loses it below unless the program asked for it.
    if (socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, ends) != 0)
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
        fcntl(ends[0], F_SETFD, 0);
    }
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    return std::make_unique<CanSocketFile>(*this, ends[0], ends[1]);
}

void CanNetwork::deliver(CanSocketState& socket, const can_frame& frame, int index)
{
    // Bound index 0 takes frames from each interface, while an unbound socket's negative index
    // equals none and receives nothing.
    if ((socket.boundIndex != 0 && socket.boundIndex != index) || !socket.accepts(frame))
    {
        return;
    }
    // A full receive queue drops the frame, as the kernel does.
    const ssize_t sent =
        real::send(socket.simulatorEnd, &frame, kFrameSize, MSG_DONTWAIT | MSG_NOSIGNAL);
    // The log entry marks the moment of queueing, not of the program's read. A dropped frame
    // appears with its error, and one refused by the binding or filters not at all.
    Transaction t;
    t.op = ORVELSIM_OP_TRANSFER;
    t.device = nameOf(index);
    t.read = true;
    t.in = bytesOf(frame);
    t.result = sent < 0 ? -errno : sent;
    mRecorder.log.record(std::move(t));
}

void CanNetwork::transmit(const can_frame& frame, int index, const CanSocketState& sender)
{
    // Loopback serves sockets on the sending interface, the sender itself only with receiveOwn.
    // They get the frame as it was written, while the other interfaces get the copy cut to its
    // length.
    if (sender.loopback)
    {
        for (CanSocketState* socket : mSockets)
        {
            if (socket != &sender || sender.receiveOwn)
            {
                deliver(*socket, frame, index);
            }
        }
    }
    const Bus& bus = mBuses[mInterfaces.at(index).bus];
    const can_frame wire = offTheWire(frame);
    for (int other : bus.interfaces)
    {
        if (other != index)
        {
            // The sender is not left out here: bound to every interface and sending on can0, it
            // also receives the frame through can1 if that shares the bus.
            for (CanSocketState* socket : mSockets)
            {
                deliver(*socket, wire, other);
            }
        }
    }
    if (bus.echo && (frame.can_id & CAN_ERR_FLAG) == 0)
    {
        can_frame answer = wire;
        const canid_t mask = (frame.can_id & CAN_EFF_FLAG) != 0 ? CAN_EFF_MASK : CAN_SFF_MASK;
        // Adds one within the id's width and keeps the flags: 0x123 is answered by 0x124, and a
        // standard 0x7FF wraps to 0x000.
        answer.can_id = (frame.can_id & ~mask) | ((frame.can_id + 1) & mask);
        // The answer counts as another node's frame, so the sender gets it without receiveOwn.
        // receiveOnBus() never echoes, which keeps an answer from being answered.
        receiveOnBus(mInterfaces.at(index).bus, answer);
    }
}

void CanNetwork::receiveOnBus(size_t bus, const can_frame& frame)
{
    // A socket bound to index 0 gets one copy per interface, so two on a bus with can0 and can1.
    // The walk over mSockets takes no lock itself; runPeriodic() holds mLock around it.
    for (int index : mBuses[bus].interfaces)
    {
        for (CanSocketState* socket : mSockets)
        {
            deliver(*socket, frame, index);
        }
    }
}

long CanNetwork::inject(int index, const can_frame& frame)
{
    auto it = mInterfaces.find(index);
    if (it == mInterfaces.end())
    {
        return -EINVAL;
    }
    // The index only selects the bus: each of its interfaces receives the frame, and an echo node
    // does not answer it.
    receiveOnBus(it->second.bus, offTheWire(frame));
    return 0;
}

void CanNetwork::runPeriodic(Periodic node)
{
    InsideScope inside; // this thread's own calls never come back to the simulator
    std::unique_lock<std::mutex> wait(mStopLock);
    // A timeout returns false and sends a frame, so the first one leaves after a full period; a
    // stop returns true and ends the loop.
    while (!mStopped.wait_for(wait, std::chrono::milliseconds(node.periodMs),
                              [this] { return mStopping; }))
    {
        // Released during the delivery so that stop() can set its flag while this thread waits for
        // mLock. The next wait tests the flag first and returns at once if it is set.
        wait.unlock();
        {
            std::lock_guard<std::mutex> guard(mLock);
            receiveOnBus(node.bus, node.frame);
        }
        wait.lock();
    }
}
} // namespace orvelsim
