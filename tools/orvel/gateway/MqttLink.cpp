/*
 * Holds a session with an MQTT broker on one thread, publishes what the boards report and turns
 * messages on the set topics into board writes. start() launches keepConnected(), which connects
 * and turns libmosquitto's loop; the callbacks run inside that loop, so connected() and
 * handleSet() run on the connection's thread. boardChanged() stores what it publishes under
 * mPublishLock, and connected() replays that store on every new connection. mConnectionLock guards
 * the session flags, through which stop(), the callbacks and the thread agree on how to leave.
 * start() comes before stop(), and the destructor calls stop() itself.
 */
#include "gateway/MqttLink.hpp"

#include "Command.hpp"
#include "Failure.hpp"
#include "Text.hpp"

#include <mosquitto.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

namespace orvel::gateway
{
namespace
{
constexpr int kQos = 1;
constexpr std::chrono::seconds kFirstRetry{1};
constexpr std::chrono::seconds kLongestRetry{30};
// How long the connection's thread waits in one turn of libmosquitto's loop: a stop is
// seen within it. A publish from another thread wakes the loop at once.
constexpr int kLoopTimeoutMs = 100;
// Spent up to twice on the way out: once in stop() waiting for the goodbye's acknowledgement, once
// in finishDisconnect() getting the disconnect sent.
constexpr std::chrono::seconds kGoodbyeWait{2};
const char* const kOnline = "online";
const char* const kOffline = "offline";

// libmosquitto wants its global initialisation before any other call. The once_flag lets several
// links, even on different threads, share a single one.
void startLibrary()
{
    static std::once_flag started;
    std::call_once(started, [] { mosquitto_lib_init(); });
}

std::string hostName()
{
    // Zeroed, and offered to gethostname() one byte short, so that the name ends in a null byte
    // even if a long one is cut off.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
    {
        return "pi";
    }
    return name;
}

// Topic levels and discovery ids take letters, digits, _ and - only.
std::string idText(const std::string& text)
{
    std::string id;
    for (char c : text)
    {
        // The cast matters: std::isalnum() is undefined for a negative char, which a byte of UTF-8
        // text can be. An underscore takes the else branch and stays itself.
        id += std::isalnum(static_cast<unsigned char>(c)) || c == '-' ? c : '_';
    }
    return id;
}

// A level or a choice by its name, a value as a number; null while unknown.
Json outputJson(const OutputChannel& channel, const std::optional<double>& value)
{
    if (!value)
    {
        return nullptr;
    }
    if (channel.kind == OutputKind::Analogue)
    {
        return *value;
    }
    // The value is an index into the choices: with off, on, auto a 2 gives "auto", while a 3 is
    // past the end and gives null.
    const auto index = static_cast<size_t>(*value);
    return index < channel.choices.size() ? Json(channel.choices[index]) : Json(nullptr);
}

// The document has two shapes. A failed reading carries "error" and neither inputs nor settings; a
// good one carries both if the board has inputs configured. Writable outputs are listed in either
// case.
Json stateJson(const BoardConfig& board, const BoardSnapshot& snapshot)
{
    Json state = {{"board", board.id()},       {"type", board.type->name},
                  {"name", board.name},        {"time", snapshot.time},
                  {"result", snapshot.result}, {"sample", snapshot.samples}};
    if (snapshot.result != 0)
    {
        state["error"] = snapshot.error;
    }
    else if (!board.inputs.empty())
    {
        Json inputs = Json::object();
        for (unsigned input : board.inputs)
        {
            const std::optional<InputReading>& reading = snapshot.inputs[input];
            const InputChannel& channel = board.type->inputs[input];
            // An input without a reading is left out of the object, unlike an output of unknown
            // value, which is listed as null.
            if (!reading)
            {
                continue;
            }
            Json entry = {{"value", channel.kind == InputKind::Analogue
                                        ? Json(reading->value)
                                        : Json(static_cast<int64_t>(reading->code))}};
            if (channel.kind == InputKind::Analogue)
            {
                entry["unit"] = board.inputUnit(input);
                entry["code"] = reading->code;
            }
            // Keyed by the channel's raw name, because the templates in publishDiscovery() look it
            // up as value_json.inputs['name'].value. The two must change together.
            inputs[channel.name] = entry;
        }
        state["inputs"] = inputs;
        Json settings = Json::object();
        for (const Setting& setting : snapshot.settings)
        {
            settings[setting.name] = setting.value;
        }
        state["settings"] = settings;
    }
    if (!board.writable.empty())
    {
        Json outputs = Json::object();
        for (unsigned output : board.writable)
        {
            const OutputChannel& channel = board.type->outputs[output];
            outputs[channel.name] = outputJson(channel, snapshot.outputs[output]);
        }
        state["outputs"] = outputs;
    }
    return state;
}

// Home Assistant's device class of a quantity in `unit`.
Json deviceClass(const std::string& unit)
{
    if (unit == "°C")
    {
        return "temperature";
    }
    if (unit == "V" || unit == "mV")
    {
        return "voltage";
    }
    if (unit == "mA" || unit == "A")
    {
        return "current";
    }
    return nullptr;
}

// Serialises on one line. The replace handler puts a substitution character in place of invalid
// UTF-8, where the default handler would throw, for instance over a payload echoed by
// publishError().
std::string dump(const Json& json)
{
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}
} // namespace

// Config, boards and log are held by reference and must outlive the link; the password is copied.
// Availability starts at -1, which equals neither 0 nor 1, so each board's first boardChanged()
// publishes it.
MqttLink::MqttLink(const MqttConfig& config,
                   const std::vector<std::unique_ptr<GatewayBoard>>& boards, GatewayLog& log,
                   const std::string& password)
    : mConfig(config), mBoards(boards), mLog(log), mPassword(password),
      mStatusTopic(config.prefix + "/status"), mStates(boards.size()), mAvailable(boards.size(), -1)
{
    startLibrary();
    const std::string clientId =
        config.clientId.empty() ? "orvel-gateway-" + hostName() : config.clientId;
    // The true asks for a clean session: the broker keeps no subscriptions between connections,
    // which is why connected() subscribes each time. The last argument comes back to the callbacks
    // as self.
    mClient = mosquitto_new(clientId.c_str(), true, this);
    if (mClient == nullptr)
    {
        throw CommandFailure{kExitBoard,
                             "mqtt: cannot make a client: " + std::string(std::strerror(errno))};
    }
    mosquitto_int_option(mClient, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(mClient, onConnect);
    mosquitto_disconnect_callback_set(mClient, onDisconnect);
    mosquitto_message_callback_set(mClient, onMessage);
    mosquitto_publish_callback_set(mClient, onPublish);
    // The connection's thread is this link's own (keepConnected), not libmosquitto's:
    // libmosquitto's gives up when the first connection cannot be made.
    mosquitto_threaded_set(mClient, true);
    // The will travels in the connect packet, so it has to be set before the first connection. It
    // is retained so that clients subscribing after a loss also see "offline".
    mosquitto_will_set(mClient, mStatusTopic.c_str(), static_cast<int>(std::strlen(kOffline)),
                       kOffline, kQos, true);
    if (!config.username.empty())
    {
        // With neither a password file nor a variable configured the password is a null pointer,
        // which sends a user name alone rather than an empty password.
        mosquitto_username_pw_set(mClient, config.username.c_str(),
                                  config.passwordFile || config.passwordEnv ? mPassword.c_str()
                                                                            : nullptr);
    }
}

// stop() joins the thread before the client is destroyed, as the thread's loop uses it. After a
// stop without a farewell the client is already gone and mClient is null.
MqttLink::~MqttLink()
{
    stop();
    if (mClient != nullptr)
    {
        mosquitto_destroy(mClient);
    }
}

// TLS is set up before the thread exists, since it must be in place when the connection is made.
// If it fails, the exception leaves mStarted false, so a later stop() has no thread to join.
void MqttLink::start()
{
    if (mConfig.tls)
    {
        const TlsConfig& tls = *mConfig.tls;
        // Null means no client certificate to libmosquitto, which wants the certificate and the
        // key either both given or both absent.
        const int result =
            mosquitto_tls_set(mClient, tls.caFile.c_str(), nullptr,
                              tls.certFile.empty() ? nullptr : tls.certFile.c_str(),
                              tls.keyFile.empty() ? nullptr : tls.keyFile.c_str(), nullptr);
        if (result != MOSQ_ERR_SUCCESS)
        {
            failUsage("mqtt.tls: libmosquitto refused the TLS files: " +
                      std::string(mosquitto_strerror(result)));
        }
    }
    mStarted = true;
    mThread = std::thread([this] { keepConnected(); });
}

void MqttLink::keepConnected()
{
    std::chrono::seconds pause = kFirstRetry;
    bool session = false; // a connection made or under way
    while (!stopping())
    {
        if (!session)
        {
            {
                const std::lock_guard<std::mutex> hold(mConnectionLock);
                // Cleared before each attempt, so that after a failure it tells whether this
                // attempt, not an earlier one, was answered.
                mAnswered = false;
            }
            // Success only means that an attempt is under way. The broker's answer arrives later,
            // through onConnect() during mosquitto_loop().
            const int result = mosquitto_connect_async(mClient, mConfig.host.c_str(),
                                                       static_cast<int>(mConfig.port),
                                                       static_cast<int>(mConfig.keepaliveSeconds));
            session = result == MOSQ_ERR_SUCCESS;
            if (!session)
            {
                // Logged before waitBeforeRetry() doubles the pause, so the message names the wait
                // that really follows.
                unreachable(result, pause);
                waitBeforeRetry(pause);
                continue;
            }
        }
        const int result = mosquitto_loop(mClient, kLoopTimeoutMs, 1);
        if (result == MOSQ_ERR_SUCCESS)
        {
            // A successful loop turn does not prove a session, as it also happens during the
            // handshake. The pause therefore resets only once the broker has accepted; a broker
            // that keeps refusing is asked ever less often.
            if (connectedNow())
            {
                pause = kFirstRetry;
            }
            continue;
        }
        // The connection failed or ended; when the broker had answered, the callbacks
        // said why.
        session = false;
        if (stopping())
        {
            break;
        }
        bool answered = false;
        {
            const std::lock_guard<std::mutex> hold(mConnectionLock);
            answered = mAnswered;
        }
        // An answered attempt has been reported by onConnect() or onDisconnect(); logging here as
        // well would give a second reason for the same event.
        if (!answered)
        {
            unreachable(result, pause);
        }
        waitBeforeRetry(pause);
    }
    finishDisconnect();
}

// Logs a reason once and stays quiet while it repeats, although the attempts go on. connected()
// clears mLastProblem, so the same failure is reported again after a working connection.
void MqttLink::unreachable(int result, std::chrono::seconds pause)
{
    // MOSQ_ERR_ERRNO means the cause is in errno, which is read here before the lock and the log
    // call below can change it.
    const std::string reason =
        result == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(result);
    {
        const std::lock_guard<std::mutex> hold(mConnectionLock);
        if (reason == mLastProblem)
        {
            return;
        }
        mLastProblem = reason;
    }
    mLog.event("mqtt-unreachable",
               "cannot reach the broker at " + describeBroker() + ": " + reason +
                   "; trying again in " + std::to_string(pause.count()) + " s, then less often",
               {{"broker", describeBroker()}});
}

// Successive failures wait 1, 2, 4, 8, 16 and then 30 s, as 32 is cut to the limit. The predicate
// lets only a stop end the wait early; other notifications on the same condition variable do not.
void MqttLink::waitBeforeRetry(std::chrono::seconds& pause)
{
    std::unique_lock<std::mutex> hold(mConnectionLock);
    mConnectionChanged.wait_for(hold, pause, [this] { return mStopping; });
    pause = std::min(pause * 2, kLongestRetry);
}

bool MqttLink::stopping() const
{
    const std::lock_guard<std::mutex> hold(mConnectionLock);
    return mStopping;
}

bool MqttLink::connectedNow() const
{
    const std::lock_guard<std::mutex> hold(mConnectionLock);
    return mConnected;
}

void MqttLink::stop()
{
    // A second call, such as the destructor's after an explicit stop(), ends here. mStarted has no
    // lock, so start() and stop() must not run at the same time.
    if (!mStarted)
    {
        return;
    }
    mStarted = false;
    bool farewell = false;
    {
        // The broker acknowledges the goodbye before the connection closes: a
        // disconnect at once could drop it.
        std::unique_lock<std::mutex> hold(mConnectionLock);
        if (mConnected)
        {
            // Published with mConnectionLock held: onPublish() needs that lock to compare ids, so
            // it cannot handle the acknowledgement before mGoodbyeId is stored. The wait below
            // releases the lock.
            mGoodbyeId = publish(mStatusTopic, kOffline, true);
            // The wait ends on the acknowledgement, on a lost connection or after two seconds.
            // Only the first, with the connection still up, counts as a farewell.
            farewell = mConnectionChanged.wait_for(hold, kGoodbyeWait, [this] {
                return mGoodbyeSent || !mConnected;
            }) && mConnected;
        }
        // Set under the same lock as mStopping, so a thread that sees the stop also sees the final
        // choice of how to leave.
        mLeavingCleanly = farewell;
        mStopping = true;
    }
    mConnectionChanged.notify_all();
    // A clean disconnect cancels the last will, so it is sent only after the broker has
    // acknowledged the goodbye; otherwise the connection is dropped without one and the
    // broker's last will says "offline" (the goodbye, should it arrive late, says it too).
    if (farewell)
    {
        // This only asks for the disconnect; the connection's thread writes it while
        // finishDisconnect() turns the loop, so the join has to come afterwards.
        mosquitto_disconnect(mClient);
    }
    mThread.join();
    if (!farewell)
    {
        mosquitto_destroy(mClient); // closes the socket, sending nothing
        // Keeps the destructor from destroying the client a second time.
        mClient = nullptr;
    }
    mLog.event("mqtt-closed", "left the broker at " + describeBroker(),
               {{"broker", describeBroker()}});
}

void MqttLink::finishDisconnect()
{
    {
        const std::lock_guard<std::mutex> hold(mConnectionLock);
        if (!mLeavingCleanly)
        {
            return;
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + kGoodbyeWait;
    // Turns the loop until onDisconnect() clears mConnected, the loop fails or the time is up. One
    // turn might not do: stop() sets its flags before it calls mosquitto_disconnect(), so this can
    // start before there is anything to send.
    while (connectedNow() && std::chrono::steady_clock::now() < deadline &&
           mosquitto_loop(mClient, kLoopTimeoutMs, 1) == MOSQ_ERR_SUCCESS)
    {
    }
}

void MqttLink::onConnect(mosquitto* /*client*/, void* self, int result)
{
    auto& link = *static_cast<MqttLink*>(self);
    if (result != 0)
    {
        // In MQTT 3.1.1 code 4 is a bad user name or password and code 5 is not authorised, the
        // two refusals that different credentials can cure.
        const bool credentials = result == 4 || result == 5;
        std::string text = "the broker at " + link.describeBroker() +
                           " refused the connection: " + mosquitto_connack_string(result);
        if (credentials)
        {
            text += " (check mqtt.username and the password)";
        }
        {
            const std::lock_guard<std::mutex> hold(link.mConnectionLock);
            // Set before the check for a repeated text: even a refusal that is not logged again
            // must keep keepConnected() from reporting the broker as unreachable.
            link.mAnswered = true;
            if (text == link.mLastProblem)
            {
                return;
            }
            link.mLastProblem = text;
        }
        link.mLog.event("mqtt-refused", text + "; trying again",
                        {{"broker", link.describeBroker()}, {"reason", result}});
        return;
    }
    link.connected();
}

// Runs on the connection's thread after each accepted connection. mConnectionLock is released
// before anything is published; the boards' stored messages go out under mPublishLock instead.
void MqttLink::connected()
{
    {
        const std::lock_guard<std::mutex> hold(mConnectionLock);
        mConnected = true;
        mAnswered = true;
        mLastProblem.clear();
    }
    mConnectionChanged.notify_all();
    mLog.event("mqtt-connected", "connected to the broker at " + describeBroker(),
               {{"broker", describeBroker()}});
    const std::string setTopic = mConfig.prefix + "/+/+/set";
    // Each + matches exactly one level, here the board and the output, so <prefix>/1-0x21/v2/set
    // matches and a topic with more levels does not.
    mosquitto_subscribe(mClient, nullptr, setTopic.c_str(), kQos);
    publish(mStatusTopic, kOnline, true);
    for (size_t board = 0; board < mBoards.size(); ++board)
    {
        if (mConfig.discovery)
        {
            publishDiscovery(board);
        }
        // Held from reading the stored values until they are published. Otherwise boardChanged()
        // could publish a newer state in between, and the older one would follow it and stay
        // retained.
        const std::lock_guard<std::mutex> hold(mPublishLock);
        if (mAvailable[board] != -1)
        {
            publish(boardTopic(board) + "/availability", mAvailable[board] ? kOnline : kOffline,
                    true);
        }
        // Empty until the board's first report. Publishing it would do harm, as an empty retained
        // payload deletes the retained message of its topic.
        if (!mStates[board].empty())
        {
            publish(boardTopic(board) + "/state", mStates[board], true);
        }
    }
}

void MqttLink::onDisconnect(mosquitto* /*client*/, void* self, int result)
{
    auto& link = *static_cast<MqttLink*>(self);
    bool was = false;
    {
        const std::lock_guard<std::mutex> hold(link.mConnectionLock);
        // The old value separates a lost session from an attempt that never became one; the latter
        // is reported by onConnect() or unreachable(). A result of 0 is a disconnect this side
        // asked for and is not logged as a loss.
        was = link.mConnected;
        link.mConnected = false;
    }
    // Wakes stop() if it is waiting for an acknowledgement that can no longer come.
    link.mConnectionChanged.notify_all();
    if (was && result != 0)
    {
        link.mLog.event("mqtt-disconnected",
                        "lost the broker at " + link.describeBroker() + " (" +
                            mosquitto_strerror(result) + "); reconnecting",
                        {{"broker", link.describeBroker()}});
    }
}

// At QoS 1 libmosquitto calls this when the broker has acknowledged a message. It happens for
// states and discovery too, so every id but the goodbye's is ignored.
void MqttLink::onPublish(mosquitto* /*client*/, void* self, int messageId)
{
    auto& link = *static_cast<MqttLink*>(self);
    {
        const std::lock_guard<std::mutex> hold(link.mConnectionLock);
        if (messageId != link.mGoodbyeId)
        {
            return;
        }
        link.mGoodbyeSent = true;
    }
    link.mConnectionChanged.notify_all();
}

void MqttLink::onMessage(mosquitto* /*client*/, void* self, const mosquitto_message* message)
{
    auto& link = *static_cast<MqttLink*>(self);
    // The payload is bytes with a length, not a C string, so the length decides where it ends.
    const std::string payload(static_cast<const char*>(message->payload),
                              static_cast<size_t>(message->payloadlen));
    link.handleSet(message->topic, payload);
}

// Called from within mosquitto_loop(), so the connection's thread turns the loop again only after
// the board's write has returned. A board id that matches no board ends the search without an
// answer.
void MqttLink::handleSet(const std::string& topic, const std::string& payload)
{
    // <prefix>/<board>/<output>/set
    const std::string rest = topic.substr(mConfig.prefix.size() + 1);
    // For "1-0x21/v2/set" slash is 6 and second is 9, which gives the board "1-0x21" and the
    // output "v2". Without any slash, slash + 1 wraps to 0 and the second search finds nothing
    // either.
    const size_t slash = rest.find('/');
    const size_t second = rest.find('/', slash + 1);
    if (slash == std::string::npos || second == std::string::npos)
    {
        return;
    }
    const std::string boardId = rest.substr(0, slash);
    const std::string outputName = rest.substr(slash + 1, second - slash - 1);
    for (const std::unique_ptr<GatewayBoard>& board : mBoards)
    {
        const BoardConfig& config = board->config();
        if (config.id() != boardId)
        {
            continue;
        }
        const std::optional<unsigned> output = outputIndex(*config.type, outputName);
        // An unknown output and one not configured as writable are refused alike, before the board
        // is touched.
        if (!output || !config.writes(*output))
        {
            const WriteOutcome refused{WriteStatus::Refused,
                                       "output '" + outputName + "' of " + config.id() +
                                           " is not one the configuration lets be written",
                                       0};
            mLog.event("value-refused", config.id() + ": " + refused.message + " (mqtt)",
                       {{"board", config.id()}, {"output", outputName}, {"source", "mqtt"}});
            publishError(*board, outputName, payload, refused);
            return;
        }
        // A JSON document {"value": ...} or the value alone.
        std::string value = payload;
        // With exceptions off, text that is not JSON gives a discarded value, which is no object,
        // so a plain on is used as it stands. {"value": 2.5} becomes "2.5", and {"value": "on"}
        // becomes on without its quotes.
        const Json document = Json::parse(payload, nullptr, false);
        if (document.is_object() && document.contains("value"))
        {
            const Json& given = document["value"];
            value = given.is_string() ? given.get<std::string>() : given.dump();
        }
        const WriteOutcome outcome = board->write(*output, value, "mqtt");
        if (outcome.status != WriteStatus::Done)
        {
            publishError(*board, outputName, value, outcome);
        }
        return;
    }
}

void MqttLink::publishError(const GatewayBoard& board, const std::string& output,
                            const std::string& value, const WriteOutcome& outcome)
{
    Json error = {{"board", board.config().id()},
                  {"output", output},
                  {"value", value},
                  {"time", utcTimeText(std::chrono::system_clock::now())},
                  {"refused", outcome.status == WriteStatus::Refused},
                  {"result", outcome.result},
                  {"error", outcome.message}};
    // Not retained: the error belongs to one request, and a client subscribing later should not
    // take it for a current one.
    publish(mConfig.prefix + "/" + board.config().id() + "/error", dump(error), false);
}

// A result other than 0 makes the board offline, yet its state is still published, with the error
// in it. The JSON is built before the lock is taken, which keeps the locked part short.
void MqttLink::boardChanged(size_t board, const BoardSnapshot& snapshot)
{
    const std::string state = dump(stateJson(mBoards[board]->config(), snapshot));
    const int online = snapshot.result == 0 ? 1 : 0;
    const std::lock_guard<std::mutex> hold(mPublishLock);
    // Availability goes out only when it changes, and ahead of the state that goes with it.
    if (online != mAvailable[board])
    {
        mAvailable[board] = online;
        publish(boardTopic(board) + "/availability", online ? kOnline : kOffline, true);
    }
    // Stored whatever publish() returns, so that connected() can send the latest state once a
    // broker is there.
    mStates[board] = state;
    publish(boardTopic(board) + "/state", state, true);
}

// Publishes discovery again now that versions can be filled in. The argument is not needed,
// because publishDiscovery() asks the board for its identity.
void MqttLink::boardFound(size_t board, const BoardIdentity& /*identity*/)
{
    if (mConfig.discovery)
    {
        publishDiscovery(board);
    }
}

// May run repeatedly, from connected() and from boardFound(): the topics depend only on the
// configuration, so each retained message replaces its predecessor.
void MqttLink::publishDiscovery(size_t index)
{
    const GatewayBoard& board = *mBoards[index];
    const BoardConfig& config = board.config();
    const std::string topic = boardTopic(index);
    const std::string node = idText(mConfig.prefix + "_" + config.id());
    Json device = {{"identifiers", {node}},
                   {"name", config.name},
                   {"model", config.type->name},
                   {"manufacturer", "Orvel Pi"}};
    // Until the board has been identified the versions are simply left out.
    if (const std::optional<BoardIdentity> identity = board.identity())
    {
        device["sw_version"] = firmwareText(identity->info, identity->bootloader);
        device["hw_version"] = std::to_string(identity->info.boardRevision);
    }
    // Together with the mode "all" below, an entity is available only while both the gateway and
    // its board say "online", which is Home Assistant's default payload for it.
    const Json availability =
        Json::array({{{"topic", mStatusTopic}}, {{"topic", topic + "/availability"}}});
    // Home Assistant recognises an entity by its unique_id, so changing how node or object is
    // formed makes it appear as a new one.
    const auto entity = [&](const std::string& object, const std::string& name) {
        return Json{{"name", name},
                    {"unique_id", node + "_" + object},
                    {"object_id", node + "_" + object},
                    {"state_topic", topic + "/state"},
                    {"availability", availability},
                    {"availability_mode", "all"},
                    {"device", device}};
    };
    const auto send = [&](const char* component, const std::string& object, const Json& config) {
        publish(mConfig.discoveryPrefix + "/" + component + "/" + node + "/" + object + "/config",
                dump(config), true);
    };
    for (unsigned input : config.inputs)
    {
        const InputChannel& channel = config.type->inputs[input];
        const std::string object = "input_" + idText(channel.name);
        Json message = entity(object, "Input " + channel.name);
        const std::string value = "value_json.inputs['" + channel.name + "'].value";
        if (channel.kind == InputKind::Level)
        {
            // stateJson() gives a level as its whole-number code, so 0 becomes OFF and anything
            // else ON, the two states a binary_sensor expects by default.
            message["value_template"] = "{{ 'ON' if " + value + " else 'OFF' }}";
            send("binary_sensor", object, message);
            continue;
        }
        message["value_template"] = "{{ " + value + " }}";
        message["state_class"] = "measurement";
        const std::string unit = config.inputUnit(input);
        if (!unit.empty())
        {
            message["unit_of_measurement"] = unit;
            const Json kind = deviceClass(unit);
            // A null class means the unit has no match in deviceClass(); the key is then omitted
            // instead of being sent as null.
            if (!kind.is_null())
            {
                message["device_class"] = kind;
            }
        }
        send("sensor", object, message);
    }
    for (unsigned output : config.writable)
    {
        const OutputChannel& channel = config.type->outputs[output];
        const std::string object = "output_" + idText(channel.name);
        Json message = entity(object, "Output " + channel.name);
        // Uses the raw channel name, not idText(), because handleSet() looks the output up by the
        // text in the topic.
        message["command_topic"] = topic + "/" + channel.name + "/set";
        message["value_template"] = "{{ value_json.outputs['" + channel.name + "'] }}";
        if (channel.kind == OutputKind::Analogue)
        {
            message["min"] = channel.low;
            message["max"] = channel.high;
            message["step"] = 0.001;
            message["mode"] = "box";
            message["unit_of_measurement"] = channel.unit;
            send("number", object, message);
        }
        else if (channel.choices.size() == 2)
        {
            // These texts are compared with what outputJson() publishes and sent back to
            // handleSet(), so an output with two choices has to call them "on" and "off". A third
            // choice makes it a select.
            message["payload_on"] = "on";
            message["payload_off"] = "off";
            message["state_on"] = "on";
            message["state_off"] = "off";
            send("switch", object, message);
        }
        else
        {
            message["options"] = channel.choices;
            send("select", object, message);
        }
    }
}

// No message has the id -1, so if the goodbye is refused stop() cannot mistake another
// acknowledgement for it.
int MqttLink::publish(const std::string& topic, const std::string& payload, bool retain)
{
    int messageId = -1;
    const int result =
        mosquitto_publish(mClient, &messageId, topic.c_str(), static_cast<int>(payload.size()),
                          payload.data(), kQos, retain);
    return result == MOSQ_ERR_SUCCESS ? messageId : -1;
}

std::string MqttLink::boardTopic(size_t board) const
{
    return mConfig.prefix + "/" + mBoards[board]->config().id();
}

std::string MqttLink::describeBroker() const
{
    return mConfig.host + ":" + std::to_string(mConfig.port) + (mConfig.tls ? " (TLS)" : "");
}
} // namespace orvel::gateway
