// The gateway as a Modbus TCP server (libmodbus), over the register map of its
// configuration: each client on a thread of its own, so that a slow or broken client
// holds up no other; a frame that is not Modbus TCP closes its connection and nothing
// else. Unknown addresses are answered with ILLEGAL DATA ADDRESS, a value an output
// refuses with ILLEGAL DATA VALUE, a board that fails with SERVER DEVICE FAILURE, a
// request for a unit other than the configured one (or 255, the server itself) with
// GATEWAY PATH UNAVAILABLE.
#pragma once

#include "gateway/GatewayBoard.hpp"
#include "gateway/GatewayConfig.hpp"
#include "gateway/GatewayLog.hpp"
#include "gateway/RegisterMap.hpp"
#include "gateway/StopSignal.hpp"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef struct _modbus modbus_t;

namespace orvel::gateway
{
class ModbusServer
{
  public:
    // Listens on the configured address and port; throws a CommandFailure when it
    // cannot (the port is taken).
    ModbusServer(const ModbusConfig& config, const RegisterMap& map,
                 const std::vector<std::unique_ptr<GatewayBoard>>& boards, GatewayLog& log,
                 const StopSignal& stop);
    // Closes every connection and the listening socket.
    ~ModbusServer();
    ModbusServer(const ModbusServer&) = delete;
    ModbusServer& operator=(const ModbusServer&) = delete;

    // The port it listens on (the one the system chose for port 0).
    unsigned port() const { return mPort; }
    // Accepts clients until the stop signal.
    void start();

  private:
    struct Connection
    {
        int socket;
        std::string peer;
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void acceptClients();
    void serve(Connection& connection);
    // Answers one request; false when the frame was no Modbus TCP frame.
    bool answer(modbus_t* context, const uint8_t* request, int length, const std::string& peer);
    void reapFinished();

    const ModbusConfig& mConfig;
    const RegisterMap& mMap;
    const std::vector<std::unique_ptr<GatewayBoard>>& mBoards;
    GatewayLog& mLog;
    const StopSignal& mStop;
    modbus_t* mListener = nullptr;
    int mSocket = -1;
    unsigned mPort = 0;
    std::thread mAcceptor;
    std::mutex mConnectionsLock;
    std::list<Connection> mConnections;
};
} // namespace orvel::gateway
