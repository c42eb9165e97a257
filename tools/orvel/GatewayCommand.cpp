// orvel gateway FILE: the boards of a configuration on an MQTT broker and as a Modbus TCP
// server, in the foreground until SIGTERM or SIGINT; --check checks the file, --map
// prints the Modbus register map it gives.
#include "Command.hpp"
#include "Failure.hpp"
#include "Output.hpp"
#include "gateway/Gateway.hpp"
#include "gateway/GatewayConfig.hpp"
#include "gateway/RegisterMap.hpp"
#include "gateway/StopSignal.hpp"

#include <CLI/CLI.hpp>

#include <csignal>

#include <chrono>
#include <memory>

namespace orvel
{
namespace
{
using namespace gateway;

// What the command line gave. An endpoint that stays unset leaves the file's in force; `json`
// chooses the form of both the map and the log.
struct Options
{
    std::string file;
    bool check = false;
    bool map = false;
    bool json = false;
    std::optional<std::string> mqtt;
    std::optional<std::string> modbus;
};

// SIGTERM and SIGINT write to a pipe of their own, which lives as long as the process: a
// handler that runs while a gateway is going never writes to a descriptor closed under it.
const StopSignal& signalled()
{
    static const StopSignal* const signal = new StopSignal;
    return *signal;
}

// Runs in signal context, where allocating, locking or logging is not allowed, so it does nothing
// but raise the stop signal.
void stopOnSignal(int /*signal*/)
{
    signalled().raise();
}

// SIGTERM and SIGINT stop the gateway while it runs; SIGPIPE is ignored (a client that
// went away is the connection's failure, not the program's).
class StopSignals
{
  public:
    StopSignals()
    {
        // This comes before the handlers are set, so the signal object is built here and not for
        // the first time inside a handler.
        signalled().clear();
        // The empty initialiser zeroes sa_flags. Without SA_RESTART, a blocking system call that
        // one of these signals interrupts can return EINTR.
        struct sigaction action
        {
        };
        action.sa_handler = stopOnSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGTERM, &action, &mTerm);
        sigaction(SIGINT, &action, &mInt);
        struct sigaction ignore
        {
        };
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGPIPE, &ignore, &mPipe);
    }
    // Puts back the actions that the constructor saved, so that the process handles these signals
    // as it did before the gateway ran.
    ~StopSignals()
    {
        sigaction(SIGTERM, &mTerm, nullptr);
        sigaction(SIGINT, &mInt, nullptr);
        sigaction(SIGPIPE, &mPipe, nullptr);
    }
    // A copy would restore the saved actions a second time, perhaps over handlers set in between.
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

  private:
    struct sigaction mTerm
    {
    };
    struct sigaction mInt
    {
    };
    struct sigaction mPipe
    {
    };
};

// The configuration with --mqtt and --modbus in place of its endpoints.
GatewayConfig configuration(const Options& options)
{
    // The file is loaded first even when both endpoints are given on the command line, because the
    // boards come from it.
    GatewayConfig config = loadConfig(options.file);
    if (options.mqtt)
    {
        const Endpoint endpoint = parseEndpoint("--mqtt", *options.mqtt, 1);
        // A file without MQTT gets a section of defaults. One that has it keeps its TLS setting,
        // prefix and the rest, since host and port alone are replaced.
        if (!config.mqtt)
        {
            config.mqtt = MqttConfig{};
        }
        config.mqtt->host = endpoint.host;
        config.mqtt->port = endpoint.port;
    }
    if (options.modbus)
    {
        // The last argument is 0 here and 1 for the broker: a listener may ask for port 0, meaning
        // any, but a broker must be named by a real port.
        const Endpoint endpoint = parseEndpoint("--modbus", *options.modbus, 0);
        // The listener binds to an address, so a host name is refused here, as a usage error with
        // exit status 2.
        if (!isIpAddress(endpoint.host))
        {
            failUsage("--modbus: '" + endpoint.host + "' is not an IP address");
        }
        if (!config.modbus)
        {
            config.modbus = ModbusConfig{};
        }
        config.modbus->listen = endpoint.host;
        config.modbus->port = endpoint.port;
    }
    return config;
}

// One line for --check, for example "1 board, MQTT broker broker.local:1883 (TLS) under home/, no
// Modbus".
std::string summary(const GatewayConfig& config)
{
    std::string text =
        std::to_string(config.boards.size()) + " board" + (config.boards.size() == 1 ? "" : "s");
    text += config.mqtt
                ? ", MQTT broker " + config.mqtt->host + ":" + std::to_string(config.mqtt->port) +
                      (config.mqtt->tls ? " (TLS)" : "") + " under " + config.mqtt->prefix + "/"
                : ", no MQTT";
    text += config.modbus ? ", Modbus TCP on " + config.modbus->listen + ":" +
                                std::to_string(config.modbus->port) + " unit " +
                                std::to_string(config.modbus->unitId)
                          : ", no Modbus";
    return text;
}

// Tests --check before --map, so the check wins when both are given; neither goes on to start a
// gateway. Errors leave as exceptions, for the wrapper in attachGateway to report.
int runGateway(Console& console, const Options& options)
{
    const GatewayConfig config = configuration(options);
    if (options.check)
    {
        if (config.mqtt)
        {
            readPassword(*config.mqtt);
        }
        console.out() << options.file << ": " << summary(config) << '\n';
        return kExitOk;
    }
    if (options.map)
    {
        // The map is made from the configuration after the command line's changes, the same one
        // that a gateway would run with.
        const RegisterMap map(config);
        if (options.json)
        {
            printJson(console.out(), mapJson(config, map));
        }
        else
        {
            printMap(console.out(), config, map);
        }
        return kExitOk;
    }
    // Each line is flushed, because output to a pipe or file is otherwise held back in a buffer
    // and events would show up late.
    GatewayLog log(
        [&console](const std::string& line) { console.out() << line << '\n'
                                                            << std::flush; },
        options.json);
    // Declared before the gateway and therefore destroyed after it: the handlers stay in place
    // until the gateway is gone. A signal that comes during start() is caught as well and ends the
    // first wait.
    const StopSignals signals;
    Gateway gateway(config, log);
    gateway.start();
    // The 24 hours are just the length of one wait. A wait that ends without a signal begins
    // another, so the gateway has no time limit.
    while (!signalled().waitFor(std::chrono::hours(24)))
    {
    }
    gateway.stop();
    return kExitOk;
}

// CLI11 keeps references to the option fields and fills them when it parses, after this function
// has returned. The shared pointer in the returned closure keeps them alive until the command
// runs; the console must outlive it too.
CommandRun attachGateway(CLI::App& app, Console& console)
{
    auto options = std::make_shared<Options>();
    app.add_option("FILE", options->file, "The gateway's configuration, a TOML file")->required();
    app.add_flag("--check", options->check, "Check the configuration, then stop");
    app.add_flag("--map", options->map, "Print the Modbus register map of the configuration");
    app.add_option("--mqtt", options->mqtt,
                   "The MQTT broker, a host name or IP address and a port, in place of the "
                   "file's")
        ->option_text("HOST:PORT");
    app.add_option("--modbus", options->modbus,
                   "Where the Modbus TCP server listens, an IP address and a port (0: any), in "
                   "place of the file's")
        ->option_text("ADDR:PORT");
    addJsonFlag(app, options->json);
    addHelpText(app,
                R"(The gateway reads the boards that FILE names, each at its own poll interval, and
serves them until SIGTERM or SIGINT: on an MQTT broker (<prefix>/<adapter>-<address>/state,
retained, with Home Assistant discovery; writable outputs from .../<output>/set) and as a
Modbus TCP server with the register map that --map prints. It logs one line per event
(connected, a board lost and back, a value refused); --json makes them JSON documents,
and the map one. Outputs keep what they hold when it stops. See docs/gateway.md.

Examples:
  orvel gateway --check examples/gateway/default-stack.toml
  orvel gateway --check examples/gateway/default-stack.toml --mqtt broker.local:1883
  orvel gateway --map examples/gateway/default-stack.toml
  orvel gateway examples/gateway/default-stack.toml --json
)");
    return [&console, options] {
        return reportingFailures(console, [&] { return runGateway(console, *options); });
    };
}
} // namespace

// A const at namespace scope is private to its file by default; this declaration gives the
// definition below external linkage, so that other files can refer to it.
extern const Command kGatewayCommand;
const Command kGatewayCommand{"gateway", "Serve the boards on an MQTT broker and over Modbus TCP",
                              attachGateway};
} // namespace orvel
