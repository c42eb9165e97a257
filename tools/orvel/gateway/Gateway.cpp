/*
 * Builds the boards and the optional MQTT and Modbus sides from a configuration, and runs one
 * polling thread per board. Readings go from those threads through Listeners to the broker link
 * and the observer. The constructor only sets things up, start() launches them, and stop() takes
 * them down in an order that keeps late changes from reaching a closed link.
 */
#include "gateway/Gateway.hpp"

#include "gateway/ModbusServer.hpp"
#include "gateway/MqttLink.hpp"

namespace orvel::gateway
{
// The observer hears of a reading before it goes to the broker, so that it can time the
// way there.
void Gateway::Listeners::boardChanged(size_t board, const BoardSnapshot& snapshot)
{
    if (observer != nullptr)
    {
        observer->boardChanged(board, snapshot);
    }
    if (mqtt != nullptr)
    {
        mqtt->boardChanged(board, snapshot);
    }
}

void Gateway::Listeners::boardFound(size_t board, const BoardIdentity& identity)
{
    if (mqtt != nullptr)
    {
        mqtt->boardFound(board, identity);
    }
    if (observer != nullptr)
    {
        observer->boardFound(board, identity);
    }
}

Gateway::Gateway(const GatewayConfig& config, GatewayLog& log, BoardListener* observer)
    : mLog(log), mMap(config)
{
    mListeners.observer = observer;
    for (size_t board = 0; board < config.boards.size(); ++board)
    {
        mBoards.push_back(
            std::make_unique<GatewayBoard>(board, config.boards[board], log, mListeners));
    }
    if (config.modbus)
    {
        mModbus = std::make_unique<ModbusServer>(*config.modbus, mMap, mBoards, log, mStop);
    }
    if (config.mqtt)
    {
        mMqtt = std::make_unique<MqttLink>(*config.mqtt, mBoards, log, readPassword(*config.mqtt));
        // Set before start() creates the polling threads, which then read the pointer without a
        // lock.
        mListeners.mqtt = mMqtt.get();
    }
}

// A std::thread destroyed while joinable ends the program, so the pollers must be joined first.
Gateway::~Gateway()
{
    stop();
}

void Gateway::start()
{
    std::string serving =
        std::to_string(mBoards.size()) + " board" + (mBoards.size() == 1 ? "" : "s");
    mLog.event("gateway-started", "serving " + serving, {{"boards", mBoards.size()}});
    mRunning = true;
    if (mMqtt)
    {
        mMqtt->start();
    }
    if (mModbus)
    {
        mModbus->start();
    }
    for (const std::unique_ptr<GatewayBoard>& board : mBoards)
    {
        // Captures a reference to the element in mBoards, so that vector must not change while the
        // thread runs.
        mPollers.emplace_back([this, &board] { board->run(mStop); });
    }
}

// Does nothing when not running, so the destructor may call it again. The signal is raised before
// the joins, which would otherwise wait for endless loops.
void Gateway::stop()
{
    if (!mRunning)
    {
        return;
    }
    mRunning = false;
    mStop.raise();
    for (std::thread& poller : mPollers)
    {
        poller.join();
    }
    mPollers.clear();
    // Nothing reaches the broker link once it says goodbye: the Modbus clients, whose
    // writes publish the boards' new state, go first.
    mModbus.reset();
    if (mMqtt)
    {
        mMqtt->stop();
    }
    mLog.event("gateway-stopped", "stopped; the outputs keep what they hold");
}

// Also nullopt after stop(), which destroys the server.
std::optional<unsigned> Gateway::modbusPort() const
{
    return mModbus ? std::optional<unsigned>(mModbus->port()) : std::nullopt;
}
} // namespace orvel::gateway
