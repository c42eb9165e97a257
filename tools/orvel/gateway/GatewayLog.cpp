/*
 * Turns an event into one line of text or one JSON document, stamped with the current UTC time,
 * and hands it to the sink. The line is built from the caller's data alone; just the sink call is
 * under the lock.
 */
#include "gateway/GatewayLog.hpp"

#include <cstdio>
#include <ctime>

namespace orvel::gateway
{
std::string utcTimeText(std::chrono::system_clock::time_point when)
{
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(milliseconds / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(milliseconds % 1000));
    return text;
}

void GatewayLog::event(const std::string& event, const std::string& text, const Json& fields)
{
    const std::string time = utcTimeText(std::chrono::system_clock::now());
    std::string line;
    if (mJson)
    {
        Json document = {{"time", time}, {"event", event}, {"message", text}};
        for (const auto& [key, value] : fields.items())
        {
            document[key] = value;
        }
        // Indent -1 keeps the document on one line, and the replace handler puts a substitute for
        // bytes that are not UTF-8, where dump would otherwise throw.
        line = document.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    else
    {
        // One event, one line: what clients sent may hold line ends.
        line = time + " " + event + " " + text;
        for (char& c : line)
        {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            {
                c = '?';
            }
        }
    }
    // Held while the sink runs, so a sink must not log through this object itself.
    const std::lock_guard<std::mutex> hold(mLock);
    mSink(line);
}
} // namespace orvel::gateway
