// The gateway on an MQTT broker (libmosquitto, MQTT 3.1.1, QoS 1):
//   <prefix>/status                   "online" / "offline", retained; the last will says
//                                     "offline" when the gateway vanishes
//   <prefix>/<board>/state            the board's latest reading as JSON, retained
//   <prefix>/<board>/availability     "online" / "offline", retained
//   <prefix>/<board>/<output>/set     a value for a writable output ("2.5", "on")
//   <prefix>/<board>/error            why a value was refused, or a write failed
// and Home Assistant's discovery messages (<discovery prefix>/<component>/<node>/<object>/
// config, retained) for every input read and every writable output. <board> is
// "<adapter>-<address>", "1-0x21". The connection is kept by a thread of the link's own,
// which reconnects with a growing pause (1 s doubling to 30 s) when the broker goes; on
// every connection the status, discovery and every board's latest state are published
// again, so that a broker that lost its retained messages has them back.
#pragma once

#include "gateway/GatewayBoard.hpp"
#include "gateway/GatewayConfig.hpp"
#include "gateway/GatewayLog.hpp"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace orvel::gateway
{
class MqttLink : public BoardListener
{
  public:
    // `boards` are the gateway's, in the configuration's order; `password` the one the
    // configuration points at (never logged).
    MqttLink(const MqttConfig& config, const std::vector<std::unique_ptr<GatewayBoard>>& boards,
             GatewayLog& log, const std::string& password);
    ~MqttLink() override;
    MqttLink(const MqttLink&) = delete;
    MqttLink& operator=(const MqttLink&) = delete;

    // Starts connecting (in the background); throws a usage error for a setting that
    // libmosquitto refuses (a TLS file it cannot load).
    void start();
    // Tells the broker the gateway is going ("offline"), then disconnects.
    void stop();

    void boardChanged(size_t board, const BoardSnapshot& snapshot) override;
    void boardFound(size_t board, const BoardIdentity& identity) override;

  private:
    static void onConnect(mosquitto* client, void* self, int result);
    static void onDisconnect(mosquitto* client, void* self, int result);
    static void onMessage(mosquitto* client, void* self, const mosquitto_message* message);
    static void onPublish(mosquitto* client, void* self, int messageId);

    // The connection's thread: connects, runs libmosquitto's loop, and reconnects with a
    // growing pause when the broker cannot be reached or goes.
    void keepConnected();
    // On the way out: lets the clean disconnect that stop() asked for go out before the
    // connection's thread ends, which is the thread that writes it.
    void finishDisconnect();
    void unreachable(int result, std::chrono::seconds pause);
    void waitBeforeRetry(std::chrono::seconds& pause);
    bool stopping() const;
    bool connectedNow() const;
    void connected();
    void handleSet(const std::string& topic, const std::string& payload);
    void publishError(const GatewayBoard& board, const std::string& output,
                      const std::string& value, const WriteOutcome& outcome);
    void publishDiscovery(size_t board);
    // Publishes at QoS 1; the message id, or -1 when libmosquitto refused it.
    int publish(const std::string& topic, const std::string& payload, bool retain);

    std::string boardTopic(size_t board) const;
    std::string describeBroker() const;

    const MqttConfig& mConfig;
    const std::vector<std::unique_ptr<GatewayBoard>>& mBoards;
    GatewayLog& mLog;
    std::string mPassword;
    std::string mStatusTopic;
    mosquitto* mClient = nullptr;
    bool mStarted = false;

    // Per board: the latest state published and whether it was online, kept so that a
    // new connection republishes them in order with the boards' own updates.
    std::mutex mPublishLock;
    std::vector<std::string> mStates;
    std::vector<int> mAvailable; // -1 unknown, 0 offline, 1 online

    std::thread mThread;
    mutable std::mutex mConnectionLock;
    std::condition_variable mConnectionChanged;
    bool mConnected = false;
    bool mStopping = false;
    bool mAnswered = false;   // the broker answered the latest attempt (CONNACK)
    std::string mLastProblem; // the last refusal or failure logged, until a connection
    int mGoodbyeId = -1;
    bool mGoodbyeSent = false;
    bool mLeavingCleanly = false; // stop() asks for a clean disconnect
};
} // namespace orvel::gateway
