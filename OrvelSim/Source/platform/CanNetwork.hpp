// The Pi's SocketCAN interfaces canN, on simulated CAN buses.
//
// A raw CAN socket of the program is one end of a real socket pair: blocking reads,
// SO_RCVTIMEO and poll are the kernel's. The simulator keeps the other end and writes
// into it every frame that the socket receives. A frame the program sends is routed at
// once, as SocketCAN does it:
//
// - on its own interface, to the other raw sockets (and to the sender itself only with
//   CAN_RAW_RECV_OWN_MSGS), when the sender's CAN_RAW_LOOPBACK is on (the default);
// - on every other interface of the same bus, to their sockets, as a frame off the wire
//   (data bytes beyond the length are 0, as a controller receives them);
// - to the bus's nodes: an echo node answers identifier N with N + 1 on the bus.
//
// Each interface's controller hands the frames it takes off the bus to its sockets; a
// fault can give one another length byte (beyond 8, as no classic controller does), or
// lose it and report an error frame (CAN_ERR_FLAG) instead.
//
// Each socket takes a frame when its CAN_RAW_FILTER list accepts it: (id & mask) ==
// (filter id & mask), inverted by CAN_INV_FILTER, error frames only through the
// CAN_RAW_ERR_FILTER mask, once per socket however many filters match.
//
// Scenario: "can": [{"interfaces": [0, 1]},
//                   {"interfaces": [2], "nodes": [{"kind": "echo"},
//                     {"kind": "periodic", "id": "0x100", "data": [1, 2], "period_ms": 100,
//                      "extended": false}]}]
#pragma once

#include "../DeviceFile.hpp"
#include "../Json.hpp"
#include "../Recorder.hpp"

#include <condition_variable>
#include <linux/can.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace orvelsim
{
// One raw socket's receive side: what it is bound to and which frames it takes.
struct CanSocketState
{
    int simulatorEnd = -1;
    int boundIndex = -1; // -1 unbound, 0 every interface, else one interface
    std::vector<can_filter> filters{can_filter{0, 0}}; // the kernel's default: everything
    can_err_mask_t errorMask = 0;
    bool loopback = true;
    bool receiveOwn = false;
    bool fdFrames = false;
    bool joinFilters = false;

    bool accepts(const can_frame& frame) const;
};

class CanNetwork
{
  public:
    CanNetwork(const Json& description, std::mutex& lock, Recorder recorder);
    ~CanNetwork() { stop(); }
    CanNetwork(const CanNetwork&) = delete;
    CanNetwork& operator=(const CanNetwork&) = delete;

    // Stops the periodic nodes (waiting for them).
    void stop();
    // In a forked child: the periodic nodes send again.
    void restartAfterFork();

    // Interface index of "canN" (the first is 1; 0 stands for every interface).
    std::optional<int> indexOf(const std::string& name) const;
    std::string nameOf(int index) const; // "" for an index that does not exist
    // Every interface: (index, name), by index.
    std::vector<std::pair<int, std::string>> interfaces() const;

    // A raw socket for the program; null with `error` set for another kind of socket.
    std::unique_ptr<DeviceFile> openSocket(int type, int protocol, int& error);

    // A frame sent by socket `sender` on interface `index`, routed to every receiver.
    void transmit(const can_frame& frame, int index, const CanSocketState& sender);
    // A frame that a node on the bus of interface `index` sends: every interface of the
    // bus receives it. EINVAL (negated) for an interface that does not exist.
    long inject(int index, const can_frame& frame);

    void attach(CanSocketState& socket) { mSockets.insert(&socket); }
    void detach(CanSocketState& socket) { mSockets.erase(&socket); }
    Recorder recorder() const { return mRecorder; }

  private:
    struct Interface
    {
        std::string name;
        size_t bus;
    };
    struct Bus
    {
        std::vector<int> interfaces;
        bool echo = false;
    };
    struct Periodic
    {
        size_t bus;
        can_frame frame;
        int periodMs;
    };

    void receiveOnBus(size_t bus, const can_frame& frame);
    // A frame that interface `index` takes off its bus, handed to its sockets as its
    // controller gives it: an armed fault may change its length byte, or lose it and
    // report an error frame in its place.
    void receive(int index, const can_frame& frame);
    // `messageFlags`: what the socket's recvmsg() reports of the frame (CanDatagram).
    void deliver(CanSocketState& socket, const can_frame& frame, int index, uint32_t messageFlags);
    void runPeriodic(Periodic node);

    std::mutex& mLock;
    Recorder mRecorder;
    std::map<int, Interface> mInterfaces; // by interface index
    std::vector<Bus> mBuses;
    std::set<CanSocketState*> mSockets;
    std::vector<Periodic> mPeriodic;
    std::vector<std::thread> mTickers;
    std::mutex mStopLock;
    std::condition_variable mStopped;
    bool mStopping = false;
};
} // namespace orvelsim
