// The gateway's log: one line per event worth knowing (connected, a board lost and back,
// a value refused), for people ("2024-05-01T12:00:00.125Z board-lost 1-0x21: ...") or,
// with --json, as one JSON document per line for machines. Lines come from every thread
// of the gateway and are written whole.
#pragma once

#include "Json.hpp"

#include <chrono>
#include <functional>
#include <mutex>
#include <string>

namespace orvel::gateway
{
// "2024-05-01T12:00:00.125Z": the UTC time of `when`, to the millisecond.
std::string utcTimeText(std::chrono::system_clock::time_point when);

class GatewayLog
{
  public:
    // Where each whole line goes (without its line end).
    using Sink = std::function<void(const std::string& line)>;

    GatewayLog(Sink sink, bool json) : mSink(std::move(sink)), mJson(json) {}

    // Event `event` ("board-lost"), said for people in `text`, with `fields` for
    // machines. Never give it a secret.
    void event(const std::string& event, const std::string& text,
               const Json& fields = Json::object());

  private:
    std::mutex mLock;
    Sink mSink;
    bool mJson;
};
} // namespace orvel::gateway
