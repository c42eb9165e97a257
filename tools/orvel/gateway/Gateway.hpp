// The gateway: the boards of a configuration read at their rates, on an MQTT broker and
// as a Modbus TCP server, until it is stopped. The command runs it until SIGTERM; tests
// run it in-process, beside the simulated boards they drive.
#pragma once

#include "gateway/GatewayBoard.hpp"
#include "gateway/GatewayConfig.hpp"
#include "gateway/GatewayLog.hpp"
#include "gateway/RegisterMap.hpp"
#include "gateway/StopSignal.hpp"

#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace orvel::gateway
{
class MqttLink;
class ModbusServer;

class Gateway
{
  public:
    // Sets up everything that can fail on a wrong configuration before anything runs:
    // the MQTT password is read, the Modbus port is bound. Throws a CommandFailure.
    // `observer`, when given, is told of every board change beside MQTT.
    Gateway(const GatewayConfig& config, GatewayLog& log, BoardListener* observer = nullptr);
    // Stops it, if it still runs.
    ~Gateway();
    Gateway(const Gateway&) = delete;
    Gateway& operator=(const Gateway&) = delete;

    // Starts the boards' polling, the broker connection and the Modbus server.
    void start();
    // Stops the polling (the outputs keep what they hold), tells the broker that the
    // gateway is gone, closes the Modbus connections.
    void stop();

    // The Modbus server's port (the system's choice for port 0); nullopt without one.
    std::optional<unsigned> modbusPort() const;
    const std::vector<std::unique_ptr<GatewayBoard>>& boards() const { return mBoards; }

  private:
    // Every board change goes to MQTT and to the observer.
    class Listeners : public BoardListener
    {
      public:
        void boardChanged(size_t board, const BoardSnapshot& snapshot) override;
        void boardFound(size_t board, const BoardIdentity& identity) override;

        BoardListener* mqtt = nullptr;
        BoardListener* observer = nullptr;
    };

    GatewayLog& mLog;
    StopSignal mStop;
    RegisterMap mMap;
    Listeners mListeners;
    std::vector<std::unique_ptr<GatewayBoard>> mBoards;
    std::unique_ptr<MqttLink> mMqtt;
    std::unique_ptr<ModbusServer> mModbus;
    std::vector<std::thread> mPollers;
    bool mRunning = false;
};
} // namespace orvel::gateway
