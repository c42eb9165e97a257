// One board of the gateway: its readings at its own rate, on a thread of its own (so that
// a slow or silent board holds up no other), what it last read, and the writes of its
// outputs that MQTT and Modbus clients ask for. The board's traffic goes through orvel's
// BoardAccess of its type, one exchange at a time.
#pragma once

#include "BoardAccess.hpp"
#include "gateway/GatewayConfig.hpp"
#include "gateway/GatewayLog.hpp"
#include "gateway/StopSignal.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvel::gateway
{
// The result of a board before its first reading.
constexpr int kNoResultYet = -1;

struct InputReading
{
    double value;
    int64_t code; // the converter's code; for a level or a count, its whole value
};

// What the gateway knows of a board: its latest reading (or why it failed) and its
// outputs' states.
struct BoardSnapshot
{
    uint64_t samples = 0;          // good readings taken
    int result = kNoResultYet;     // of the latest attempt: 0, or the board's result code
    std::string error;             // what failed, when result is not 0
    std::string time;              // when the latest attempt ended (UTC)
    std::vector<Setting> settings; // of the latest good reading
    std::vector<std::optional<InputReading>> inputs; // by the type's input index
    // By the type's output index: a level 0 or 1, a choice's number, an analogue value;
    // nullopt while unknown (a DAC output not written since the gateway started).
    std::vector<std::optional<double>> outputs;
    // The CPU time that the board's traffic has taken on its thread (readings and
    // presence checks), so that the gateway's own share of its cost can be told apart.
    double boardCpuSeconds = 0;
};

// Told of every change of a board, on the thread that made it.
class BoardListener
{
  public:
    virtual ~BoardListener() = default;
    // After every reading or failed attempt, and after every write.
    virtual void boardChanged(size_t board, const BoardSnapshot& snapshot) = 0;
    // The board answered, for the first time or after it was lost.
    virtual void boardFound(size_t board, const BoardIdentity& identity) = 0;
};

enum class WriteStatus
{
    Done,
    Refused,    // the value is not one the output takes; the output was left as it was
    BoardFailed // the board did not answer or failed
};

struct WriteOutcome
{
    WriteStatus status;
    std::string message; // what was set ("12.000 mA (code 32768)"), or why not
    int result = 0;      // the board's result code when it failed
};

class GatewayBoard
{
  public:
    GatewayBoard(size_t index, const BoardConfig& config, GatewayLog& log, BoardListener& listener);
    GatewayBoard(const GatewayBoard&) = delete;
    GatewayBoard& operator=(const GatewayBoard&) = delete;

    // Reads the board every poll interval until `stop` (retrying it when it fails).
    void run(const StopSignal& stop);
    // Sets output `output` (an index into the type's outputs) to `value` (as a person
    // types it: "2.5", "on", "auto"); `source` says who asked, for the log.
    WriteOutcome write(unsigned output, const std::string& value, const std::string& source);

    BoardSnapshot snapshot() const;
    // Its latest attempt failed.
    bool failing() const;
    std::optional<BoardIdentity> identity() const;
    const BoardConfig& config() const { return mConfig; }

  private:
    // One reading, or a presence check for a board without inputs to read.
    void poll();
    // Identifies the board and makes its access of the configured type; throws a
    // CommandFailure.
    std::unique_ptr<BoardAccess> openAccess(BoardIdentity& identity) const;
    IoOptions ioOptions() const;
    void recordReading(const Reading& reading);
    void recordFailure(int result, const std::string& message);
    void tell();

    size_t mIndex;
    const BoardConfig& mConfig;
    GatewayLog& mLog;
    BoardListener& mListener;

    std::mutex mIoLock; // the board's traffic: its actions take several transfers each
    std::unique_ptr<BoardAccess> mReader;

    mutable std::mutex mStateLock;
    BoardSnapshot mSnapshot;
    std::optional<BoardIdentity> mIdentity;
    bool mOnline = false;
};
} // namespace orvel::gateway
