// The gateway's configuration file: what a good file gives, every kind of bad file
// refused with the line and the key it names, and the Modbus register map of a file as
// `orvel gateway --map` prints it.
#include "OrvelRun.hpp"

#include "Command.hpp"
#include "Failure.hpp"
#include "gateway/GatewayConfig.hpp"
#include "gateway/RegisterMap.hpp"

#include <cstdio>
#include <fstream>

using namespace orveltest;
using namespace orvel::gateway;

namespace
{
// Checks the gateway's configuration from text to register map. parseConfig() and loadConfig()
// turn TOML into a GatewayConfig, RegisterMap lays its boards out as Modbus registers, and the
// last tests repeat parts of this through the `orvel gateway` command. The example file named here
// serves several tests, so an edit to its boards, inputs or writable outputs changes the values
// expected in them. Bad files are written inline, since the line numbers in their messages are
// part of what is checked.
const char* const kExample = ORVEL_SOURCE_DIR "/examples/gateway/default-stack.toml";

// The message of the usage error that parsing `text` gives; empty when it parses.
std::string Refusal(const std::string& text)
{
    try
    {
        // The second argument is the name that messages start with, as in "gw.toml:4: "; the
        // configuration itself comes from `text`.
        parseConfig(text, "gw.toml");
    }
    catch (const orvel::CommandFailure& failure)
    {
        // This is an EXPECT because a fatal assertion can't be used in a function that returns a
        // value.
        EXPECT_EQ(orvel::kExitUsage, failure.status);
        return failure.message;
    }
    // An accepted file gives no message, so a bad file that parses fails the search in the test
    // that called this.
    return "";
}

TEST(GatewayConfigTest, TheExampleGivesTheDefaultStack)
{
    const GatewayConfig config = loadConfig(kExample);
    ASSERT_EQ(6u, config.boards.size());
    // Boards keep the order of the file and count from 0 here, whereas messages count from 1: this
    // one would be board[2] in an error text.
    const BoardConfig& probe = config.boards[1];
    EXPECT_EQ("1-0x21", probe.id());
    EXPECT_EQ("PROBE8", probe.type->name);
    EXPECT_EQ(2.0, probe.pollSeconds);
    // One sensor for each input, by position. The units below follow from it: input 0 is a type K
    // thermocouple and reads in °C, input 7 is "raw" and reads in mV.
    EXPECT_EQ((std::vector<std::string>{"K", "J", "rtd", "T", "K", "rtd", "N", "raw"}),
              probe.sensors);
    EXPECT_EQ("°C", probe.inputUnit(0));
    EXPECT_EQ("mV", probe.inputUnit(7));
    EXPECT_TRUE(probe.writable.empty());
    // ETH-POWER: the inputs named, in the type's order; the fan writable.
    const BoardConfig& power = config.boards[5];
    // Inputs 6, 7 and 8 are left out of the file, and the map test relies on that gap.
    EXPECT_EQ((std::vector<unsigned>{0, 1, 2, 3, 4, 5, 9}), power.inputs);
    EXPECT_EQ((std::vector<unsigned>{1}), power.writable);
    // Both sections are optional, so the test must stop here if one is absent; the next lines
    // dereference them.
    ASSERT_TRUE(config.mqtt && config.modbus);
    EXPECT_EQ("orvel", config.mqtt->prefix);
    EXPECT_EQ("127.0.0.1", config.modbus->listen);
    EXPECT_EQ(1502u, config.modbus->port);
}

TEST(GatewayConfigTest, LeavesOutWhatTheFileLeavesOut)
{
    // The type is written in lower case and the address has no adapter in front: the name is
    // matched regardless of case, and the bus comes out as 1.
    const GatewayConfig config =
        parseConfig("[[board]]\naddress = \"0x22\"\ntype = \"loop-in16\"\n", "gw.toml");
    EXPECT_FALSE(config.mqtt);
    EXPECT_FALSE(config.modbus);
    ASSERT_EQ(1u, config.boards.size());
    EXPECT_EQ(1u, config.boards[0].target.bus);
    EXPECT_EQ(16u, config.boards[0].inputs.size()); // every input by default
    EXPECT_TRUE(config.boards[0].writable.empty()); // nothing writable by default
    EXPECT_EQ(1.0, config.boards[0].pollSeconds);
    // Modbus listens on the loopback address unless the file says otherwise.
    EXPECT_EQ("127.0.0.1", parseConfig("[modbus]\n[[board]]\naddress = \"0x22\"\ntype = "
                                       "\"LOOP-IN16\"\n",
                                       "gw.toml")
                               .modbus->listen);
}

TEST(GatewayConfigTest, RefusesBadFilesNamingTheLineAndTheKey)
{
    const std::string board = "[[board]]\naddress = \"1:0x20\"\ntype = \"AIN8-AOUT2\"\n";
    struct Case
    {
        const char* what;
        std::string text;
        // A part of the expected message, searched for anywhere in it, so a case may leave out the
        // line number or the end of the text.
        const char* message;
    };
    const Case cases[] = {
        {"not TOML", "[mqtt\nhost = 1\n", "gw.toml:1: "},
        {"no boards", "[mqtt]\n", "gw.toml:1: board: missing"},
        {"unknown top-level key", board + "[gateway]\n", "gw.toml:4: gateway: unknown key"},
        {"misspelt key", board + "pol_interval = 2\n",
         "gw.toml:4: board[1].pol_interval: unknown key (this table takes address, type"},
        {"no address", "[[board]]\ntype = \"PROBE8\"\n", "gw.toml:1: board[1].address: missing"},
        {"bad address", "[[board]]\naddress = \"1:0x90\"\ntype = \"PROBE8\"\n",
         "gw.toml:2: board[1].address: '1:0x90' is not a board address"},
        {"bad adapter", "[[board]]\naddress = \"9:0x20\"\ntype = \"PROBE8\"\n",
         "gw.toml:2: board[1].address: '9:0x20': the adapter is 0 to 5"},
        {"address twice", board + board,
         "gw.toml:5: board[2].address: 1-0x20 is board[1]'s already"},
        {"unknown type", "[[board]]\naddress = \"0x26\"\ntype = \"TWIN-CAN-ISO\"\n",
         "gw.toml:3: board[1].type: 'TWIN-CAN-ISO' is no board type the gateway serves"},
        {"poll interval too short", board + "poll_interval = 0.001\n",
         "gw.toml:4: board[1].poll_interval: 0.001 is not a time of 0.01 to 86400 seconds"},
        {"poll interval not a number", board + "poll_interval = \"fast\"\n",
         "gw.toml:4: board[1].poll_interval: is not a number"},
        {"unknown input", board + "inputs = [0, 8]\n",
         "gw.toml:4: board[1].inputs: an AIN8-AOUT2 has no input '8' (its inputs: 0 to 7)"},
        {"input twice", board + "inputs = [1, 1]\n", "board[1].inputs: input '1' is listed twice"},
        {"unknown output", board + "writable = [\"c\"]\n",
         "gw.toml:4: board[1].writable: an AIN8-AOUT2 has no output 'c' (its outputs: a, b)"},
        {"nothing to serve", "[[board]]\naddress = \"0x23\"\ntype = \"LOOP-OUT16\"\n",
         "gw.toml:1: board[1]: reads no input and writes no output"},
        {"sensors on a board without", board + "sensors = { 0 = \"K\" }\n",
         "gw.toml:4: board[1].sensors: an AIN8-AOUT2 has no sensor settings"},
        {"unknown sensor",
         "[[board]]\naddress = \"0x21\"\ntype = \"PROBE8\"\nsensors = { 2 = \"Q\" }\n",
         "gw.toml:4: board[1].sensors.2: the sensor is \"raw\", \"rtd\" or a thermocouple type"},
        {"sensor of no input",
         "[[board]]\naddress = \"0x21\"\ntype = \"PROBE4\"\nsensors = { 4 = \"K\" }\n",
         "board[1].sensors.4: a PROBE4 has no input '4'"},
        {"chip selects of the wrong count", board + "chip_selects = [3]\n",
         "gw.toml:4: board[1].chip_selects: an AIN8-AOUT2 takes 2 chip selects"},
        {"SPI on a board without",
         "[[board]]\naddress = \"0x25\"\ntype = \"ETH-POWER\"\nspi_bus = 1\n",
         "gw.toml:4: board[1].spi_bus: an ETH-POWER has no SPI chips"},
        {"port out of range", "[mqtt]\nport = 70000\n" + board,
         "gw.toml:2: mqtt.port: 70000 is out of range (1 to 65535)"},
        {"port as text", "[modbus]\nport = \"502\"\n" + board,
         "gw.toml:2: modbus.port: is not a whole number"},
        {"password in the file", "[mqtt]\nusername = \"u\"\npassword = \"secret\"\n" + board,
         "gw.toml:3: mqtt.password: the password goes in a file of its own (password_file) or "
         "an environment variable (password_env)"},
        {"two password sources",
         "[mqtt]\nusername = \"u\"\npassword_env = \"A\"\npassword_file = \"/etc/hostname\"\n" +
             board,
         "gw.toml:3: mqtt.password_env: the password comes from password_file or password_env, "
         "not both"},
        {"password without a user", "[mqtt]\npassword_env = \"A\"\n" + board,
         "gw.toml:1: mqtt.username: missing: a password goes with a user name"},
        {"unreadable password file",
         "[mqtt]\nusername = \"u\"\npassword_file = \"/nonexistent/pw\"\n" + board,
         "gw.toml:3: mqtt.password_file: cannot read /nonexistent/pw"},
        {"TLS without a CA", "[mqtt.tls]\ncert_file = \"/etc/hostname\"\n" + board,
         "mqtt.tls.ca_file: missing"},
        {"client certificate without its key",
         "[mqtt.tls]\nca_file = \"/etc/hostname\"\ncert_file = \"/etc/hostname\"\n" + board,
         "gw.toml:1: mqtt.tls.key_file: missing: a client certificate goes with its key"},
        {"bad topic prefix", "[mqtt]\nprefix = \"orvel/#\"\n" + board,
         "gw.toml:2: mqtt.prefix: 'orvel/#' is no topic prefix"},
        {"listen address not an IP address", "[modbus]\nlisten = \"anywhere\"\n" + board,
         "gw.toml:2: modbus.listen: 'anywhere' is not an IP address"},
        {"unit id out of range", "[modbus]\nunit_id = 0\n" + board,
         "gw.toml:2: modbus.unit_id: 0 is out of range (1 to 247)"},
        {"discovery not a flag", "[mqtt]\ndiscovery = \"yes\"\n" + board,
         "gw.toml:2: mqtt.discovery: is not true or false"},
    };
    for (const Case& bad : cases)
    {
        SCOPED_TRACE(bad.what);
        const std::string message = Refusal(bad.text);
        EXPECT_NE(std::string::npos, message.find(bad.message)) << message;
    }
}

TEST(GatewayConfigTest, ReadsThePasswordFromItsFileOrTheEnvironment)
{
    // This has to be a writable array, not a pointer to a literal: mkstemp replaces the six X's
    // with the name it chose.
    char path[] = "/tmp/orvel-gateway-passwordXXXXXX";
    const int descriptor = mkstemp(path);
    ASSERT_GE(descriptor, 0);
    // Eight bytes are the seven characters of the password and the newline that readPassword() is
    // expected to drop.
    ASSERT_EQ(8, write(descriptor, "s3cret!\n", 8));
    close(descriptor);
    MqttConfig mqtt;
    mqtt.passwordFile = path;
    EXPECT_EQ("s3cret!", readPassword(mqtt)); // without its line end
    std::remove(path);

    // The file is already deleted, so its name must be cleared before the variable can be tried as
    // the only source.
    mqtt.passwordFile.reset();
    mqtt.passwordEnv = "ORVEL_GATEWAY_TEST_PASSWORD";
    setenv("ORVEL_GATEWAY_TEST_PASSWORD", "from the environment", 1);
    EXPECT_EQ("from the environment", readPassword(mqtt));
    // Removing the variable sets up the failure below and keeps it from reaching later tests in
    // the same process.
    unsetenv("ORVEL_GATEWAY_TEST_PASSWORD");
    try
    {
        readPassword(mqtt);
        // Without this line a call that returned normally would let the test pass.
        ADD_FAILURE() << "a missing variable was taken";
    }
    catch (const orvel::CommandFailure& failure)
    {
        EXPECT_EQ("mqtt.password_env: the environment has no variable ORVEL_GATEWAY_TEST_PASSWORD",
                  failure.message);
    }
}

TEST(GatewayConfigTest, TheMapPlacesEachBoardByItsAddress)
{
    // The configuration is kept beside the map because a register names its board only by an index
    // into config.boards.
    const GatewayConfig config = loadConfig(kExample);
    const RegisterMap map(config);
    struct Expected
    {
        DataTable table;
        uint16_t address;
        const char* board;
        Field field;
        unsigned channel;
        // Which 16-bit half of a two-register value the address falls on: 13202 is word 0 and
        // 13203 word 1 of the same input value.
        unsigned word;
    };
    // Boards with neighbouring addresses lie 100 registers apart: 0x20 starts at 13200, 0x21 at
    // 13300. After the status and sample count, each input takes four registers, two for the value
    // and two for the code, so input 7 of 0x21 is at 13300 + 2 + 7 × 4 = 13330. Holding registers
    // take two per output, so output 7 of 0x23 is at 13500 + 14 = 13514. Coils and discrete inputs
    // take one per channel.
    const Expected expected[] = {
        {DataTable::InputRegisters, 13200, "1-0x20", Field::Status, 0, 0},
        {DataTable::InputRegisters, 13201, "1-0x20", Field::Samples, 0, 0},
        {DataTable::InputRegisters, 13202, "1-0x20", Field::InputValue, 0, 0},
        {DataTable::InputRegisters, 13203, "1-0x20", Field::InputValue, 0, 1},
        {DataTable::InputRegisters, 13204, "1-0x20", Field::InputCode, 0, 0},
        {DataTable::InputRegisters, 13330, "1-0x21", Field::InputValue, 7, 0},
        {DataTable::InputRegisters, 13464, "1-0x22", Field::InputCode, 15, 0},
        {DataTable::HoldingRegisters, 13202, "1-0x20", Field::OutputValue, 1, 0},
        {DataTable::HoldingRegisters, 13514, "1-0x23", Field::OutputValue, 7, 0},
        {DataTable::DiscreteInputs, 13615, "1-0x24", Field::InputLevel, 15, 0},
        {DataTable::Coils, 13603, "1-0x24", Field::OutputLevel, 3, 0},
        // ETH-POWER's power-cycles count is its tenth input.
        {DataTable::InputRegisters, 13738, "1-0x25", Field::InputValue, 9, 0},
        {DataTable::HoldingRegisters, 13702, "1-0x25", Field::OutputValue, 1, 0},
    };
    for (const Expected& entry : expected)
    {
        SCOPED_TRACE(entry.address);
        const std::optional<RegisterHit> hit = map.find(entry.table, entry.address);
        // A missing hit must end the test, since the lines below dereference it.
        ASSERT_TRUE(hit);
        EXPECT_EQ(entry.board, config.boards[hit->reg->board].id());
        EXPECT_EQ(entry.field, hit->reg->field);
        EXPECT_EQ(entry.channel, hit->reg->channel);
        EXPECT_EQ(entry.word, hit->word);
    }
    // Nothing where the file reads or writes nothing.
    EXPECT_FALSE(map.find(DataTable::HoldingRegisters, 13300)); // PROBE8: no outputs
    EXPECT_FALSE(map.find(DataTable::Coils, 13604));            // LOGIC16-24V 4: not writable
    EXPECT_FALSE(map.find(DataTable::HoldingRegisters, 13516)); // LOOP-OUT16 8: not writable
    // An input that isn't read leaves a hole and doesn't shift the ones after it: input 6 would be
    // at 13702 + 6 × 4 = 13726, and input 9 keeps its place at 13738.
    EXPECT_FALSE(map.find(DataTable::InputRegisters, 13726));   // ETH-POWER input 6: not read
    // Four registers per input would put an input 16 here, 13202 + 16 × 4.
    EXPECT_FALSE(map.find(DataTable::InputRegisters, 13266));   // past the last input
}

// A fixture of its own is required: GoogleTest doesn't allow TEST and TEST_F under one suite name,
// and GatewayConfigTest already uses TEST.
class GatewayCommandTest : public OrvelCommandTest
{
};

TEST_F(GatewayCommandTest, ChecksAFileAndPrintsItsMap)
{
    ASSERT_EQ(0, Orvel({"gateway", "--check", kExample})) << mErr;
    EXPECT_TRUE(Printed("6 boards, MQTT broker 127.0.0.1:1883 under orvel/, Modbus TCP on "
                        "127.0.0.1:1502 unit 1"))
        << mOut;

    // The count of 2 in these lines is the size of a float32 in 16-bit registers.
    ASSERT_EQ(0, Orvel({"gateway", "--map", kExample})) << mErr;
    EXPECT_TRUE(Printed("input register      13202      2  1-0x20  float32  input 0 (V)")) << mOut;
    EXPECT_TRUE(
        Printed("holding register    13702      2  1-0x25  float32  output fan (0 off, 1 on)"))
        << mOut;

    ASSERT_EQ(0, Orvel({"gateway", "--map", "--json", kExample})) << mErr;
    const nlohmann::json map = Json();
    EXPECT_EQ(1, map["unit_id"]);
    EXPECT_EQ("high word first", map["word_order"]);
    // A map built directly from the same file gives the number of entries to expect, so the count
    // isn't written out here.
    const RegisterMap expected(loadConfig(kExample));
    ASSERT_EQ(expected.registers().size(), map["registers"].size());
    // This stays null if no entry matches, and the comparison at the end then fails.
    nlohmann::json probeInput7;
    for (const nlohmann::json& entry : map["registers"])
    {
        // The address alone isn't enough, because tables overlap: 13202 is both an input register
        // and a holding register.
        if (entry["table"] == "input register" && entry["address"] == 13330)
        {
            probeInput7 = entry;
        }
    }
    // The full object is compared, so the keys are fixed too. The input is the string "7", and
    // "output" is present as null, not left out.
    EXPECT_EQ((nlohmann::json{{"table", "input register"},
                              {"address", 13330},
                              {"count", 2},
                              {"type", "float32"},
                              {"board", "1-0x21"},
                              {"board_type", "PROBE8"},
                              {"field", "value"},
                              {"input", "7"},
                              {"output", nullptr},
                              {"unit", "mV"},
                              {"holds", "input 7 (mV)"}}),
              probeInput7);
}

TEST_F(GatewayCommandTest, RefusesWrongFilesAndEndpoints)
{
    // The endpoint options are checked even with --check and a good file, so a mistake in them is
    // reported without the gateway having to serve. All of these count as usage errors and exit
    // with 2, the unreadable file included.
    ExpectFailures({
        {"no such file",
         {"gateway", "--check", "/nonexistent.toml"},
         2,
         "orvel gateway: cannot read /nonexistent.toml: No such file or directory"},
        {"bad --mqtt",
         {"gateway", "--check", kExample, "--mqtt", "localhost"},
         2,
         "orvel gateway: --mqtt: 'localhost' is not HOST:PORT"},
        {"bad --modbus port",
         {"gateway", "--check", kExample, "--modbus", "127.0.0.1:99999"},
         2,
         "orvel gateway: --modbus: '99999' is not a port (0 to 65535)"},
        {"--modbus not at an IP address",
         {"gateway", "--check", kExample, "--modbus", "pi:1502"},
         2,
         "orvel gateway: --modbus: 'pi' is not an IP address"},
        {"no file", {"gateway"}, 2, "orvel gateway: FILE is required"},
    });
}
} // namespace
