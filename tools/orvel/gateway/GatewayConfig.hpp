// The gateway's configuration file (TOML): the boards with the inputs it reads and the
// outputs it lets others write, the MQTT broker and the Modbus TCP server. A file that
// is wrong stops the gateway before it starts, with "FILE:LINE: KEY: what is wrong".
#pragma once

#include "Board.hpp"
#include "gateway/BoardCatalog.hpp"

#include <optional>
#include <string>
#include <vector>

namespace orvel::gateway
{
struct BoardConfig
{
    BoardTarget target;
    const BoardType* type = nullptr;
    std::string name;                  // for people and dashboards: "boiler temperatures"
    double pollSeconds = 1.0;          // a reading every pollSeconds
    std::vector<unsigned> inputs;      // indices into type->inputs, ascending
    std::vector<std::string> sensors;  // PROBE: the sensor of each input of the type
    std::vector<unsigned> writable;    // indices into type->outputs, ascending
    std::optional<unsigned> spiBus;    // where the board's SPI chips are, when not where
    std::vector<unsigned> chipSelects; // the default stack has them (empty: the default)

    // "1-0x21", in topics and names
    std::string id() const;
    // The unit of input `input` (an index into type->inputs).
    std::string inputUnit(unsigned input) const;
    bool reads(unsigned input) const;
    bool writes(unsigned output) const;
};

struct TlsConfig
{
    std::string caFile;
    std::string certFile; // a client certificate and its key, both or neither
    std::string keyFile;
};

struct MqttConfig
{
    std::string host = "127.0.0.1";
    unsigned port = 1883;
    std::string prefix = "orvel";
    std::string clientId; // empty: "orvel-gateway-" and the host name
    std::string username;
    std::optional<std::string> passwordFile;
    std::optional<std::string> passwordEnv; // the name of the environment variable
    std::optional<TlsConfig> tls;
    unsigned keepaliveSeconds = 30;
    bool discovery = true;
    std::string discoveryPrefix = "homeassistant";
};

struct ModbusConfig
{
    std::string listen = "127.0.0.1";
    unsigned port = 502;
    unsigned unitId = 1;
    unsigned maxClients = 16;
};

struct GatewayConfig
{
    std::optional<MqttConfig> mqtt;     // no [mqtt] table: no broker
    std::optional<ModbusConfig> modbus; // no [modbus] table: no Modbus server
    std::vector<BoardConfig> boards;
};

// Reads and checks the configuration `text`, named `source` in messages; throws a
// CommandFailure (a usage error) that names the line and the key of the first fault.
GatewayConfig parseConfig(const std::string& text, const std::string& source);
// The same for the file `path`.
GatewayConfig loadConfig(const std::string& path);

// The MQTT password that the configuration points at (its file or environment
// variable); throws a usage error when it cannot be had. Empty when none is set.
std::string readPassword(const MqttConfig& mqtt);

// "HOST:PORT" of --mqtt and --modbus ("[::1]:1502" for an IPv6 address); throws a usage
// error naming `option`.
struct Endpoint
{
    std::string host;
    unsigned port;
};
Endpoint parseEndpoint(const std::string& option, const std::string& text, unsigned lowestPort);
// An IPv4 or IPv6 address in its usual text form.
bool isIpAddress(const std::string& text);
} // namespace orvel::gateway
