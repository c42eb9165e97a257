/*
 * Turns the gateway's TOML text into a checked GatewayConfig, or stops at the first fault with a
 * usage failure that names the source, the key and, where known, the line. loadConfig and
 * parseConfig both go through parseIn, which parses the text and hands its tables, each wrapped in
 * a Section, to the readers for MQTT, Modbus and the boards. Section's getters give nullopt or
 * null for an absent key and fail on one of the wrong kind, so a reader can fall back on the
 * defaults of the config structs. The MQTT password is not part of the result: readPassword
 * fetches it separately, from the file or environment variable that the configuration names.
 */
#include "gateway/GatewayConfig.hpp"

#include "Command.hpp"
#include "Failure.hpp"
#include "Numbers.hpp"
#include "Text.hpp"

#include "OrvelI2c.h"
#include "OrvelSpi.h"

#include <toml++/toml.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace orvel::gateway
{
namespace
{
// readBoard's message spells these two limits out as "0.01 to 86400 seconds", so a change here
// needs the same change there.
constexpr double kShortestPollSeconds = 0.01;
constexpr double kLongestPollSeconds = 86400;
constexpr unsigned kMostModbusClients = 256;
constexpr unsigned kMostModbusUnit = 247; // 248 to 255 are reserved
// The keep-alive field of MQTT's CONNECT packet is 16 bits wide, in seconds.
constexpr unsigned kMostKeepaliveSeconds = 65535;
// The registered port for MQTT over TLS; readMqtt takes it when there is a tls table but no port
// key.
constexpr unsigned kTlsPort = 8883;

// One table of the file, with the key path that names it in messages ("mqtt.tls",
// "board[2]"), checking its keys as they are taken.
class Section
{
  public:
    // Keeps references to the table, source and directory, so the parsed root and parseIn's
    // arguments must outlive every Section made from them. The path is held by value, because
    // callers build it on the spot.
    Section(const toml::table& table, std::string path, const std::string& source,
            const std::string& directory)
        : mTable(table), mPath(std::move(path)), mSource(source), mDirectory(directory)
    {
    }

    // A fault of the key `key` of this table (or of the table itself when empty), at the
    // line of `node` (the table's when null).
    [[noreturn]] void fail(const std::string& key, const std::string& what,
                           const toml::node* node = nullptr) const
    {
        // A missing key has no node of its own, so its message points at the table that lacks it.
        const toml::node& at = node != nullptr ? *node : static_cast<const toml::node&>(mTable);
        const auto line = at.source().begin.line;
        failUsage(mSource + (line != 0 ? ":" + std::to_string(line) : "") + ": " + keyPath(key) +
                  ": " + what);
    }

    // Key "tls" in table "mqtt" gives "mqtt.tls". The top table's path is empty, so its keys stand
    // alone ("board"), and an empty key names the table itself ("board[2]").
    std::string keyPath(const std::string& key) const
    {
        if (key.empty())
        {
            return mPath;
        }
        return mPath.empty() ? key : mPath + "." + key;
    }

    // Refuses a key that is none of `known`: a misspelt key would otherwise be a
    // setting silently left at its default.
    void onlyKeys(std::initializer_list<const char*> known) const
    {
        for (const auto& [key, node] : mTable)
        {
            const std::string name(key.str());
            // Compares as std::string, since comparing two const char* would compare addresses and
            // not the letters.
            if (std::none_of(known.begin(), known.end(),
                             [&name](const char* k) { return name == k; }))
            {
                std::string list;
                for (const char* k : known)
                {
                    list += (list.empty() ? "" : ", ") + std::string(k);
                }
                fail(name, "unknown key (this table takes " + list + ")", &node);
            }
        }
    }

    // The pointer leads into the parsed table and is null for an absent key; callers also pass it
    // to fail() to give a message its line.
    const toml::node* node(const char* key) const { return mTable.get(key); }
    bool has(const char* key) const { return node(key) != nullptr; }

    // An absent key gives nullopt, while an empty text is returned as it is; use word() where
    // empty must be refused.
    std::optional<std::string> text(const char* key) const
    {
        const toml::node* n = node(key);
        if (n == nullptr)
        {
            return std::nullopt;
        }
        if (!n->is_string())
        {
            fail(key, "is not a text (put it in double quotes)", n);
        }
        return n->as_string()->get();
    }

    // A text that must not be empty.
    std::optional<std::string> word(const char* key) const
    {
        std::optional<std::string> value = text(key);
        if (value && value->empty())
        {
            fail(key, "is empty", node(key));
        }
        return value;
    }

    // A path; a relative one is taken from the configuration file's directory.
    std::optional<std::string> path(const char* key) const
    {
        std::optional<std::string> value = word(key);
        // front() needs a text that is not empty, which word() has made sure of. With directory
        // "/etc/orvel", "certs/ca.pem" becomes "/etc/orvel/certs/ca.pem". An empty directory, as
        // parseConfig passes, leaves the path relative to the process's working directory.
        if (value && value->front() != '/' && !mDirectory.empty())
        {
            *value = mDirectory + "/" + *value;
        }
        return value;
    }

    // A path to a file that this process can read.
    std::optional<std::string> readableFile(const char* key) const
    {
        std::optional<std::string> value = path(key);
        // Checked while the configuration is read, so that a wrong path is reported with its line
        // and not when the file is first used. The file can still change or vanish afterwards, so
        // whoever opens it has to handle failure too.
        if (value && access(value->c_str(), R_OK) != 0)
        {
            fail(key, "cannot read " + *value + ": " + std::strerror(errno), node(key));
        }
        return value;
    }

    // Both limits are inclusive. Callers cast the result to unsigned without a further check, so
    // the range they pass has to fit that type and start at 0 or above. A value written as 5.0 is
    // a float in TOML and is refused.
    std::optional<int64_t> whole(const char* key, int64_t min, int64_t max) const
    {
        const toml::node* n = node(key);
        if (n == nullptr)
        {
            return std::nullopt;
        }
        if (!n->is_integer())
        {
            fail(key, "is not a whole number", n);
        }
        const int64_t value = n->as_integer()->get();
        if (value < min || value > max)
        {
            fail(key,
                 std::to_string(value) + " is out of range (" + std::to_string(min) + " to " +
                     std::to_string(max) + ")",
                 n);
        }
        return value;
    }

    // Takes whole numbers too, so that "poll_interval = 2" works as well as 2.0. TOML also has nan
    // and inf as floats, and these pass through here: the caller's range check has to deal with
    // them.
    std::optional<double> real(const char* key) const
    {
        const toml::node* n = node(key);
        if (n == nullptr)
        {
            return std::nullopt;
        }
        if (n->is_integer())
        {
            return static_cast<double>(n->as_integer()->get());
        }
        if (!n->is_floating_point())
        {
            fail(key, "is not a number", n);
        }
        return n->as_floating_point()->get();
    }

    std::optional<bool> flag(const char* key) const
    {
        const toml::node* n = node(key);
        if (n == nullptr)
        {
            return std::nullopt;
        }
        if (!n->is_boolean())
        {
            fail(key, "is not true or false", n);
        }
        return n->as_boolean()->get();
    }

    // Null means that the key is absent; an empty list gives a pointer to an empty array.
    // readBoard depends on the difference: no "inputs" key means all inputs, "inputs = []" means
    // none.
    const toml::array* array(const char* key) const
    {
        const toml::node* n = node(key);
        if (n != nullptr && !n->is_array())
        {
            fail(key, "is not a list ([...])", n);
        }
        return n != nullptr ? n->as_array() : nullptr;
    }

    // The new Section carries the longer key path, so faults inside the table are reported as
    // "mqtt.tls.ca_file" without the reader having to build the name.
    std::optional<Section> table(const char* key) const
    {
        const toml::node* n = node(key);
        if (n == nullptr)
        {
            return std::nullopt;
        }
        if (!n->is_table())
        {
            fail(key, "is not a table", n);
        }
        return Section(*n->as_table(), keyPath(key), mSource, mDirectory);
    }

    const std::string& source() const { return mSource; }
    const std::string& directory() const { return mDirectory; }

  private:
    const toml::table& mTable;
    std::string mPath;
    const std::string& mSource;
    const std::string& mDirectory;
};

// An input or output named in a list: a whole number ("3") or a name ("v1", "a").
std::string channelName(const Section& section, const char* key, const toml::node& element)
{
    // A number becomes its decimal text, so 3 and "3" look up the same channel and one find
    // function serves both spellings.
    if (element.is_integer())
    {
        return std::to_string(element.as_integer()->get());
    }
    if (element.is_string())
    {
        return element.as_string()->get();
    }
    section.fail(key, "lists inputs and outputs by number or name", &element);
}

// "an AIN8-AOUT2", "a PROBE8"
std::string withArticle(const std::string& typeName)
{
    // Looks at the first letter only, and only at capitals; the name must not be empty.
    return (std::string("AEIOU").find(typeName.front()) != std::string::npos ? "an " : "a ") +
           typeName;
}

// "0 to 15", "v2, fan"
std::string channelList(const std::vector<std::string>& names)
{
    // Shortens only a list of more than four names that starts at "0", and takes the names between
    // to be consecutive numbers: sixteen names from "0" to "15" give "0 to 15", while four names
    // are written out in full.
    if (names.size() > 4 && names.front() == "0")
    {
        return "0 to " + names.back();
    }
    std::string list;
    for (const std::string& name : names)
    {
        list += (list.empty() ? "" : ", ") + name;
    }
    return list.empty() ? "none" : list;
}

// A template because the types' inputs and outputs need share no base class; anything with a
// `name` will do.
template <typename Channel>
std::vector<std::string> channelNames(const std::vector<Channel>& described)
{
    std::vector<std::string> names;
    for (const Channel& channel : described)
    {
        names.push_back(channel.name);
    }
    return names;
}

// The indices of the channels that list `key` names, ascending, each once.
template <typename Find>
std::vector<unsigned> channels(const Section& section, const char* key, const toml::array& list,
                               const std::string& what, const std::vector<std::string>& all,
                               const std::string& typeName, Find find)
{
    // The set does two jobs: its insert shows a channel listed twice, even as 3 and "3", and its
    // order makes the result ascending, which the binary searches in BoardConfig::reads and writes
    // need.
    std::set<unsigned> indices;
    for (const toml::node& element : list)
    {
        const std::string name = channelName(section, key, element);
        const std::optional<unsigned> index = find(name);
        if (!index)
        {
            section.fail(key,
                         withArticle(typeName) + " has no " + what + " '" + name + "' (its " +
                             what + "s: " + channelList(all) + ")",
                         &element);
        }
        if (!indices.insert(*index).second)
        {
            section.fail(key, what + " '" + name + "' is listed twice", &element);
        }
    }
    return {indices.begin(), indices.end()};
}

// "1:0x20" (adapter 1), or "0x20" on adapter 1.
BoardTarget boardAddress(const Section& board)
{
    const std::optional<std::string> text = board.word("address");
    if (!text)
    {
        board.fail("address", "missing: every [[board]] names its address, such as \"1:0x20\"");
    }
    const toml::node* node = board.node("address");
    const size_t colon = text->find(':');
    BoardTarget target;
    // Without a colon, target.bus keeps the default that BoardTarget gives it.
    if (colon != std::string::npos)
    {
        const std::optional<uint64_t> adapter = parseWhole(text->substr(0, colon));
        if (!adapter || *adapter >= ORVEL_I2C_CHAN_MAX)
        {
            board.fail("address",
                       "'" + *text + "': the adapter is 0 to " +
                           std::to_string(ORVEL_I2C_CHAN_MAX - 1),
                       node);
        }
        target.bus = static_cast<unsigned>(*adapter);
    }
    const std::optional<uint64_t> address =
        parseWhole(colon == std::string::npos ? *text : text->substr(colon + 1));
    // The range is checked on the full 64-bit number, before the cast to 16 bits: 0x10020 is
    // refused here, where a cast first would have turned it into 0x20.
    if (!address || *address < 0x03 || *address > 0x77)
    {
        board.fail("address",
                   "'" + *text +
                       "' is not a board address: ADAPTER:ADDRESS (\"1:0x20\") or "
                       "ADDRESS, with the address 0x03 to 0x77",
                   node);
    }
    target.address = static_cast<uint16_t>(*address);
    return target;
}

// Does not return null: a missing or unknown type ends in fail(), so callers may dereference the
// result.
const BoardType* boardType(const Section& board)
{
    const std::optional<std::string> name = board.word("type");
    if (!name)
    {
        board.fail("type", "missing: the board's type, such as \"PROBE8\" (the gateway serves " +
                               boardTypeList() + ")");
    }
    const BoardType* type = boardTypeNamed(*name);
    if (type == nullptr)
    {
        board.fail("type",
                   "'" + *name + "' is no board type the gateway serves (" + boardTypeList() + ")",
                   board.node("type"));
    }
    return type;
}

// Needs config.type to be set already. For a type with sensors it leaves exactly one entry per
// input, whether or not the file has a sensors table, and inputUnit indexes that list without a
// check.
void readSensors(const Section& board, BoardConfig& config)
{
    const BoardType& type = *config.type;
    const std::optional<Section> sensors = board.table("sensors");
    if (type.sensors)
    {
        // Filled before the early return below, so that inputs the file says nothing about are
        // "raw".
        config.sensors.assign(type.inputs.size(), "raw");
    }
    if (!sensors)
    {
        return;
    }
    if (!type.sensors)
    {
        board.fail("sensors",
                   withArticle(type.name) + " has no sensor settings (PROBE4 and PROBE8 do)",
                   board.node("sensors"));
    }
    // The node is there and is a table: board.table("sensors") has checked both, or `sensors`
    // would be empty and the function would have returned.
    for (const auto& [key, node] : *board.node("sensors")->as_table())
    {
        const std::string inputName(key.str());
        const std::optional<unsigned> input = inputIndex(type, inputName);
        if (!input)
        {
            sensors->fail(inputName,
                          withArticle(type.name) + " has no input '" + inputName +
                              "' (its inputs: " + channelList(channelNames(type.inputs)) + ")",
                          &node);
        }
        // A value that is not a text takes the same path as an unknown sensor name, so both get
        // the message that lists the choices.
        const std::optional<std::string> sensor =
            node.is_string() ? sensorNamed(node.as_string()->get()) : std::nullopt;
        if (!sensor)
        {
            sensors->fail(inputName,
                          "the sensor is \"raw\", \"rtd\" or a thermocouple type (\"B\", \"E\", "
                          "\"J\", \"K\", \"N\", \"R\", \"S\", \"T\")",
                          &node);
        }
        config.sensors[*input] = *sensor;
    }
}

void readSpiPlace(const Section& board, BoardConfig& config)
{
    const BoardType& type = *config.type;
    // Refused rather than ignored, since the settings would have no effect on such a board. When
    // both keys are there, the message names spi_bus.
    if (type.spiChips == 0 && (board.has("spi_bus") || board.has("chip_selects")))
    {
        const char* key = board.has("spi_bus") ? "spi_bus" : "chip_selects";
        board.fail(key, withArticle(type.name) + " has no SPI chips", board.node(key));
    }
    if (const std::optional<int64_t> bus = board.whole("spi_bus", 0, 1))
    {
        config.spiBus = static_cast<unsigned>(*bus);
    }
    if (const toml::array* list = board.array("chip_selects"))
    {
        // The list has to cover the type's chips exactly: for a type with two chips, [0] and [0,
        // 1, 2] are both refused. Without the key nothing is added to config.chipSelects.
        if (list->size() != type.spiChips)
        {
            board.fail("chip_selects",
                       withArticle(type.name) + " takes " + std::to_string(type.spiChips) +
                           " chip select" + (type.spiChips == 1 ? "" : "s"),
                       board.node("chip_selects"));
        }
        for (const toml::node& element : *list)
        {
            // is_integer() has to come first: as_integer() gives null for any other kind of node,
            // and the later tests dereference it.
            if (!element.is_integer() || element.as_integer()->get() < 0 ||
                element.as_integer()->get() >= ORVEL_SPI_CHAN_MAX)
            {
                board.fail("chip_selects",
                           "a chip select is a whole number, 0 to " +
                               std::to_string(ORVEL_SPI_CHAN_MAX - 1),
                           &element);
            }
            config.chipSelects.push_back(static_cast<unsigned>(element.as_integer()->get()));
        }
    }
}

BoardConfig readBoard(const Section& board)
{
    // Covers the keys that readSensors and readSpiPlace take as well. A new key has to be added
    // here too, or every file that uses it is refused.
    board.onlyKeys({"address", "type", "name", "poll_interval", "inputs", "sensors", "writable",
                    "spi_bus", "chip_selects"});
    BoardConfig config;
    // Address and type come first: the default name is made of both, and the channel lists,
    // sensors and SPI settings are checked against the type.
    config.target = boardAddress(board);
    config.type = boardType(board);
    const BoardType& type = *config.type;
    config.name = board.text("name").value_or(type.name + " " + config.id());
    if (const std::optional<double> seconds = board.real("poll_interval"))
    {
        // Written as "not within" so that nan fails: each comparison with nan is false, so a test
        // for "below or above" would let it through.
        if (!(*seconds >= kShortestPollSeconds && *seconds <= kLongestPollSeconds))
        {
            board.fail("poll_interval",
                       fixedText(*seconds, 3) + " is not a time of 0.01 to 86400 seconds",
                       board.node("poll_interval"));
        }
        config.pollSeconds = *seconds;
    }
    const auto findInput = [&type](const std::string& name) {
        return inputIndex(type, name);
    };
    const auto findOutput = [&type](const std::string& name) {
        return outputIndex(type, name);
    };
    if (const toml::array* inputs = board.array("inputs"))
    {
        config.inputs = channels(board, "inputs", *inputs, "input", channelNames(type.inputs),
                                 type.name, findInput);
    }
    else
    {
        // No list means every input of the type. The indices are added in ascending order, as
        // BoardConfig::reads requires.
        for (unsigned input = 0; input < type.inputs.size(); ++input)
        {
            config.inputs.push_back(input);
        }
    }
    // Outputs are opt-in, unlike inputs: without this key none is added to config.writable.
    if (const toml::array* writable = board.array("writable"))
    {
        config.writable = channels(board, "writable", *writable, "output",
                                   channelNames(type.outputs), type.name, findOutput);
    }
    // Tested after the defaults are filled in, so a type without inputs gets here with both lists
    // empty unless the file makes an output writable. The empty key makes the message name the
    // board's table itself.
    if (config.inputs.empty() && config.writable.empty())
    {
        board.fail("", "reads no input and writes no output: give it inputs or writable outputs");
    }
    readSensors(board, config);
    readSpiPlace(board, config);
    return config;
}

std::vector<BoardConfig> readBoards(const toml::table& root, const Section& top)
{
    const toml::node* node = root.get("board");
    if (node == nullptr)
    {
        top.fail("board", "missing: the file names its boards in [[board]] tables");
    }
    // This check is what allows the loop below to dereference as_table() for each element.
    if (!node->is_array_of_tables())
    {
        top.fail("board", "is not a list of [[board]] tables", node);
    }
    std::vector<BoardConfig> boards;
    // From adapter and address to the number of the board that took them first. The same address
    // on two different adapters is no clash.
    std::map<std::pair<unsigned, uint16_t>, size_t> seen;
    size_t number = 0;
    for (const toml::node& element : *node->as_array())
    {
        // Counts from 1, so the first [[board]] of the file is "board[1]" in messages.
        ++number;
        const Section board(*element.as_table(), "board[" + std::to_string(number) + "]",
                            top.source(), top.directory());
        BoardConfig config = readBoard(board);
        // emplace leaves an existing entry alone, so `at` then points to the earlier board. The
        // key is the parsed target and not the text: "1:0x20" and a plain "0x20", which means
        // adapter 1, are found to be the same place.
        const auto [at, fresh] =
            seen.emplace(std::make_pair(config.target.bus, config.target.address), number);
        if (!fresh)
        {
            board.fail("address",
                       config.id() + " is board[" + std::to_string(at->second) + "]'s already",
                       board.node("address"));
        }
        boards.push_back(std::move(config));
    }
    return boards;
}

MqttConfig readMqtt(const Section& mqtt)
{
    // "password" is in the list only so that it gets past this check and meets the message below,
    // which says where a password belongs instead of calling the key unknown.
    mqtt.onlyKeys({"host", "port", "prefix", "client_id", "username", "password", "password_file",
                   "password_env", "keepalive", "discovery", "discovery_prefix", "tls"});
    if (mqtt.has("password"))
    {
        mqtt.fail("password",
                  "the password goes in a file of its own (password_file) or an environment "
                  "variable (password_env), not in the configuration",
                  mqtt.node("password"));
    }
    MqttConfig config;
    config.host = mqtt.word("host").value_or(config.host);
    // The table's presence alone turns TLS on, and it then has to name a CA file.
    if (const std::optional<Section> tls = mqtt.table("tls"))
    {
        tls->onlyKeys({"ca_file", "cert_file", "key_file"});
        TlsConfig files;
        const std::optional<std::string> ca = tls->readableFile("ca_file");
        if (!ca)
        {
            tls->fail("ca_file", "missing: the CA certificate that the broker's certificate "
                                 "is checked against");
        }
        files.caFile = *ca;
        // Both or neither: a client certificate cannot be used without its private key. When both
        // are absent, the two paths stay empty.
        if (tls->has("cert_file") != tls->has("key_file"))
        {
            const char* missing = tls->has("cert_file") ? "key_file" : "cert_file";
            tls->fail(missing, "missing: a client certificate goes with its key");
        }
        files.certFile = tls->readableFile("cert_file").value_or("");
        files.keyFile = tls->readableFile("key_file").value_or("");
        config.tls = files;
        // Set before the port key is read, so that an explicit port wins: a tls table alone gives
        // 8883, and with "port = 9000" the result is 9000. Moving this below the next statement
        // would override the file.
        config.port = kTlsPort;
    }
    config.port = static_cast<unsigned>(mqtt.whole("port", 1, 65535).value_or(config.port));
    if (const std::optional<std::string> prefix = mqtt.word("prefix"))
    {
        // + and # are MQTT's wildcards and may not stand in a topic that is published to. A slash
        // at either end would add an empty level once further levels are joined on.
        if (prefix->find_first_of("+#") != std::string::npos || prefix->front() == '/' ||
            prefix->back() == '/')
        {
            mqtt.fail("prefix",
                      "'" + *prefix + "' is no topic prefix: no + or #, no / at either end",
                      mqtt.node("prefix"));
        }
        config.prefix = *prefix;
    }
    config.clientId = mqtt.word("client_id").value_or("");
    config.username = mqtt.word("username").value_or("");
    if (mqtt.has("password_file") && mqtt.has("password_env"))
    {
        mqtt.fail("password_env",
                  "the password comes from password_file or password_env, "
                  "not both",
                  mqtt.node("password_env"));
    }
    config.passwordFile = mqtt.readableFile("password_file");
    config.passwordEnv = mqtt.word("password_env");
    // word() refuses an empty user name, so an empty one here means that the key is absent. MQTT
    // 3.1.1 does not allow a password without a user name.
    if ((config.passwordFile || config.passwordEnv) && config.username.empty())
    {
        mqtt.fail("username", "missing: a password goes with a user name");
    }
    config.keepaliveSeconds = static_cast<unsigned>(
        mqtt.whole("keepalive", 5, kMostKeepaliveSeconds).value_or(config.keepaliveSeconds));
    config.discovery = mqtt.flag("discovery").value_or(config.discovery);
    config.discoveryPrefix = mqtt.word("discovery_prefix").value_or(config.discoveryPrefix);
    return config;
}

ModbusConfig readModbus(const Section& modbus)
{
    modbus.onlyKeys({"listen", "port", "unit_id", "max_clients"});
    ModbusConfig config;
    if (const std::optional<std::string> listen = modbus.word("listen"))
    {
        // Takes addresses only and looks up no names, so "localhost" is refused.
        if (!isIpAddress(*listen))
        {
            modbus.fail("listen",
                        "'" + *listen +
                            "' is not an IP address (\"127.0.0.1\", \"0.0.0.0\", "
                            "\"::1\")",
                        modbus.node("listen"));
        }
        config.listen = *listen;
    }
    // 0 is accepted here, unlike for the broker's port: for a listening socket it asks the system
    // for any free port.
    config.port = static_cast<unsigned>(modbus.whole("port", 0, 65535).value_or(config.port));
    config.unitId =
        static_cast<unsigned>(modbus.whole("unit_id", 1, kMostModbusUnit).value_or(config.unitId));
    config.maxClients = static_cast<unsigned>(
        modbus.whole("max_clients", 1, kMostModbusClients).value_or(config.maxClients));
    return config;
}

// `directory` is what relative paths in the file are joined to; empty leaves them as they are.
GatewayConfig parseIn(const std::string& text, const std::string& source,
                      const std::string& directory)
{
    // Declared outside the try block because `top` and the Sections made from it refer to it until
    // the end of the function.
    toml::table root;
    try
    {
        root = toml::parse(text, source);
    }
    catch (const toml::parse_error& error)
    {
        // Turns toml++'s exception into the same kind of failure, in the same "source:line:" form,
        // as the faults that Section reports.
        failUsage(source + ":" + std::to_string(error.source().begin.line) + ": " +
                  std::string(error.description()));
    }
    const Section top(root, "", source, directory);
    top.onlyKeys({"mqtt", "modbus", "board"});
    GatewayConfig config;
    // The mqtt and modbus tables are optional, and without one its part of the config is left
    // untouched. Boards are not: readBoards fails when there are none in the file.
    if (const std::optional<Section> mqtt = top.table("mqtt"))
    {
        config.mqtt = readMqtt(*mqtt);
    }
    if (const std::optional<Section> modbus = top.table("modbus"))
    {
        config.modbus = readModbus(*modbus);
    }
    config.boards = readBoards(root, top);
    return config;
}
} // namespace

// Adapter in decimal, address in hexadecimal. It tells the boards of one configuration apart,
// since readBoards refuses two with the same adapter and address.
std::string BoardConfig::id() const
{
    return std::to_string(target.bus) + "-" + hexText(target.address, 2);
}

// On a type with sensors the unit follows from the sensor chosen for that input; on others the
// type fixes it. `input` is not checked and must be a valid index of the type's inputs.
std::string BoardConfig::inputUnit(unsigned input) const
{
    return type->sensors ? sensorUnit(sensors[input]) : type->inputs[input].unit;
}

// The binary search relies on `inputs` being ascending, as readBoard leaves it; code that fills
// the list in another way has to sort it.
bool BoardConfig::reads(unsigned input) const
{
    return std::binary_search(inputs.begin(), inputs.end(), input);
}

// Needs `writable` in ascending order, which channels() provides.
bool BoardConfig::writes(unsigned output) const
{
    return std::binary_search(writable.begin(), writable.end(), output);
}

// For text that does not come from a file: `source` serves only to name it in messages.
GatewayConfig parseConfig(const std::string& text, const std::string& source)
{
    return parseIn(text, source, "");
}

GatewayConfig loadConfig(const std::string& path)
{
    std::ifstream file(path);
    if (!file)
    {
        failUsage("cannot read " + path + ": " + std::strerror(errno));
    }
    std::ostringstream text;
    text << file.rdbuf();
    const size_t slash = path.rfind('/');
    // "/etc/orvel/gateway.toml" gives "/etc/orvel"; a bare "gateway.toml" gives ".", the working
    // directory.
    return parseIn(text.str(), path, slash == std::string::npos ? "." : path.substr(0, slash));
}

// Gives an empty string when the configuration names neither source. readMqtt refuses a file with
// both, so the order of the two branches decides nothing for a config that it has made.
std::string readPassword(const MqttConfig& mqtt)
{
    std::string password;
    if (mqtt.passwordFile)
    {
        std::ifstream file(*mqtt.passwordFile);
        if (!file)
        {
            failUsage("mqtt.password_file: cannot read " + *mqtt.passwordFile + ": " +
                      std::strerror(errno));
        }
        // Takes the first line without its newline, so the line end that editors add does not
        // become part of the password; further lines are ignored.
        std::getline(file, password);
    }
    else if (mqtt.passwordEnv)
    {
        const char* value = std::getenv(mqtt.passwordEnv->c_str());
        if (value == nullptr)
        {
            failUsage("mqtt.password_env: the environment has no variable " + *mqtt.passwordEnv);
        }
        password = value;
    }
    // A file with Windows line ends leaves a carriage return behind: from "abc\r\n" getline keeps
    // "abc\r", and this makes it "abc". It applies to a value from the environment as well.
    if (!password.empty() && password.back() == '\r')
    {
        password.pop_back();
    }
    return password;
}

bool isIpAddress(const std::string& text)
{
    // 16 bytes hold an IPv6 address, the larger of the two; the bytes themselves are not used,
    // only whether inet_pton could parse the text.
    unsigned char address[16];
    return inet_pton(AF_INET, text.c_str(), address) == 1 ||
           inet_pton(AF_INET6, text.c_str(), address) == 1;
}

// `option` only names the setting in messages. `lowestPort` lets the caller decide whether port 0
// is acceptable.
Endpoint parseEndpoint(const std::string& option, const std::string& text, unsigned lowestPort)
{
    // Splits at the last colon, because an IPv6 host has colons of its own: "[::1]:1502" splits
    // into "[::1]" and "1502", and the brackets are then taken off to leave "::1".
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0)
    {
        failUsage(option + ": '" + text + "' is not HOST:PORT");
    }
    std::string host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    {
        host = host.substr(1, host.size() - 2);
    }
    const std::optional<uint64_t> port = parseWhole(text.substr(colon + 1));
    // The upper limit is tested before the cast below, so a number too large for a port cannot
    // wrap into a valid one.
    if (!port || *port < lowestPort || *port > 65535)
    {
        failUsage(option + ": '" + text.substr(colon + 1) + "' is not a port (" +
                  std::to_string(lowestPort) + " to 65535)");
    }
    return {host, static_cast<unsigned>(*port)};
}
} // namespace orvel::gateway
