// The gateway on a real mosquitto broker, with Debian's mosquitto_sub and mosquitto_pub as
// its peers and the simulated stack under it: readings arrive with the simulated values,
// set messages move outputs (and a refused value leaves them), the broker restarted is
// reconnected to with the retained state back, TLS with a CA made for the test, and a
// wrong password refused with a clear message.
#include "gateway/GatewayTestSupport.hpp"

using namespace orveltest;

namespace
{
// The boards the tests serve, read every 0.1 s.
std::string boardsConfig()
{
    return R"(
[[board]]
address = "1:0x22"
type = "LOOP-IN16"
poll_interval = 0.1
inputs = [0, 3]

[[board]]
address = "1:0x23"
type = "LOOP-OUT16"
poll_interval = 0.1
writable = [7]

[[board]]
address = "1:0x24"
type = "LOGIC16-24V"
poll_interval = 0.1
writable = [2]
)";
}

std::string mqttConfig(const Broker& broker, const std::string& extra = "")
{
    return "[mqtt]\nhost = \"127.0.0.1\"\nport = " + std::to_string(broker.port()) +
           "\nclient_id = \"orvel-gateway-test\"\n" + extra + boardsConfig();
}

bool near(const nlohmann::json& value, double expected, double tolerance)
{
    return value.is_number() && std::abs(value.get<double>() - expected) <= tolerance;
}

// The state of 1-0x22 with input 3 at `milliamps`.
std::function<bool(const nlohmann::json&)> loopInput3(double milliamps)
{
    return [milliamps](const nlohmann::json& state) {
        return state.value("result", -1) == 0 &&
               near(state["inputs"]["3"]["value"], milliamps, 0.002);
    };
}

class GatewayMqttTest : public OrvelCommandTest
{
  protected:
    void Publish(const std::string& topic, const std::string& payload)
    {
        const Ran ran =
            RunProgram({"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(mBroker.port()),
                        "-q", "1", "-t", topic, "-m", payload},
                       mDir / "pub");
        ASSERT_EQ(0, ran.status) << ran.err;
    }

    TempDir mDir;
    Broker mBroker{mDir};
};

TEST_F(GatewayMqttTest, PublishesTheSimulatedReadingsWithDiscovery)
{
    Subscriber states(mDir, "states", mBroker.port(), "orvel/#");
    Subscriber discovery(mDir, "discovery", mBroker.port(), "homeassistant/#");
    GatewayRun run(mqttConfig(mBroker));

    const nlohmann::json first = states.waitFor("orvel/1-0x22/state", loopInput3(7.2));
    ASSERT_FALSE(first.is_null()) << run.log();
    EXPECT_EQ("LOOP-IN16", first["type"]);
    EXPECT_TRUE(near(first["inputs"]["0"]["value"], 4.0, 0.002));
    EXPECT_EQ("mA", first["inputs"]["0"]["unit"]);
    EXPECT_TRUE(first["inputs"]["0"]["code"].is_number_integer());
    EXPECT_FALSE(first["inputs"].contains("1")); // not configured
    EXPECT_TRUE(first["time"].is_string());

    // A new loop current reaches the broker in the next readings.
    ASSERT_EQ(0, OrvelSimBoardSetValue(1, 0x22, "input.3.milliamps", 12.5));
    EXPECT_FALSE(states.waitFor("orvel/1-0x22/state", loopInput3(12.5)).is_null());

    EXPECT_EQ((std::vector<std::string>{"online"}), states.messages("orvel/status"));
    EXPECT_EQ((std::vector<std::string>{"online"}), states.messages("orvel/1-0x22/availability"));
    const nlohmann::json logic = states.waitFor(
        "orvel/1-0x24/state", [](const nlohmann::json& s) { return s.value("result", -1) == 0; });
    // 0x3C5A: inputs 1, 3, 4, 6, 10 to 13 high; output 2 off after power-on.
    EXPECT_EQ(1, logic["inputs"]["1"]["value"]);
    EXPECT_EQ(0, logic["inputs"]["2"]["value"]);
    EXPECT_EQ("off", logic["outputs"]["2"]);

    const nlohmann::json sensor = discovery.waitFor(
        "homeassistant/sensor/orvel_1-0x22/input_3/config",
        [](const nlohmann::json& config) { return config.contains("state_topic"); });
    ASSERT_FALSE(sensor.is_null());
    EXPECT_EQ("orvel/1-0x22/state", sensor["state_topic"]);
    EXPECT_EQ("{{ value_json.inputs['3'].value }}", sensor["value_template"]);
    EXPECT_EQ("mA", sensor["unit_of_measurement"]);
    EXPECT_EQ("current", sensor["device_class"]);
    EXPECT_EQ("orvel_1-0x22_input_3", sensor["unique_id"]);
    EXPECT_EQ("orvel/status", sensor["availability"][0]["topic"]);
    EXPECT_EQ("LOOP-IN16", sensor["device"]["model"]);
    const nlohmann::json output = discovery.waitFor(
        "homeassistant/number/orvel_1-0x23/output_7/config",
        [](const nlohmann::json& config) { return config.contains("command_topic"); });
    EXPECT_EQ("orvel/1-0x23/7/set", output["command_topic"]);
    const nlohmann::json logicSwitch = discovery.waitFor(
        "homeassistant/switch/orvel_1-0x24/output_2/config",
        [](const nlohmann::json& config) { return config.contains("command_topic"); });
    EXPECT_EQ("on", logicSwitch["payload_on"]);
    EXPECT_EQ("orvel/1-0x24/2/set", logicSwitch["command_topic"]);
    EXPECT_FALSE(discovery
                     .waitFor("homeassistant/binary_sensor/orvel_1-0x24/input_15/config",
                              [](const nlohmann::json&) { return true; })
                     .is_null());
    // Only what the configuration serves: input 1 of the LOOP-IN16 is not read.
    EXPECT_TRUE(discovery.messages("homeassistant/sensor/orvel_1-0x22/input_1/config").empty());
}

TEST_F(GatewayMqttTest, SetMessagesMoveOutputsAndRefusedValuesLeaveThem)
{
    Subscriber errors(mDir, "errors", mBroker.port(), "orvel/+/error");
    Subscriber states(mDir, "states", mBroker.port(), "orvel/1-0x23/state");
    Subscriber status(mDir, "status", mBroker.port(), "orvel/status");
    GatewayRun run(mqttConfig(mBroker));
    // The gateway subscribes to its set topics before it says it is online, on the same
    // connection: once "online" is out, the broker passes set messages on to it (a set
    // message published before that reaches nobody, as MQTT has it).
    ASSERT_TRUE(Eventually([&] { return status.messages("orvel/status") == std::vector<std::string>{"online"}; }))
        << run.log();

    Publish("orvel/1-0x23/7/set", "12.0");
    EXPECT_TRUE(Eventually([] {
        return std::abs(BoardValue(1, 0x23, "output.7.ma") - 12.0) < 0.01;
    })) << run.log();
    EXPECT_FALSE(states
                     .waitFor("orvel/1-0x23/state",
                              [](const nlohmann::json& state) {
                                  return near(state["outputs"]["7"], 12.0, 1e-9);
                              })
                     .is_null());

    // 30 mA is beyond the converter's codes through the output's calibration.
    Publish("orvel/1-0x23/7/set", "30");
    const nlohmann::json refused = errors.waitFor(
        "orvel/1-0x23/error", [](const nlohmann::json& e) { return e["value"] == "30"; });
    ASSERT_FALSE(refused.is_null()) << run.log();
    EXPECT_EQ(true, refused["refused"]);
    EXPECT_EQ("7", refused["output"]);
    EXPECT_NE(std::string::npos,
              refused["error"].get<std::string>().find("outside the converter's"));
    EXPECT_NEAR(12.0, BoardValue(1, 0x23, "output.7.ma"), 0.01);

    // An output the configuration does not list is never written.
    const double before = BoardValue(1, 0x23, "output.8.code");
    Publish("orvel/1-0x23/8/set", "10");
    EXPECT_FALSE(errors
                     .waitFor("orvel/1-0x23/error",
                              [](const nlohmann::json& e) { return e["output"] == "8"; })
                     .is_null());
    EXPECT_EQ(before, BoardValue(1, 0x23, "output.8.code"));
    EXPECT_TRUE(run.waitForLog("value-refused 1-0x23: output '8' of 1-0x23 is not one the "
                               "configuration lets be written (mqtt)"));

    // A LOGIC16-24V channel, as Home Assistant's switch sends it; the others stay off.
    Publish("orvel/1-0x24/2/set", "ON");
    EXPECT_TRUE(Eventually([] { return BoardValue(1, 0x24, "outputs") == 0x0004; })) << run.log();
}

TEST_F(GatewayMqttTest, ReconnectsToARestartedBrokerAndRetainsTheStateAgain)
{
    GatewayRun run(mqttConfig(mBroker));
    {
        Subscriber states(mDir, "states", mBroker.port(), "orvel/1-0x22/state");
        ASSERT_FALSE(states.waitFor("orvel/1-0x22/state", loopInput3(7.2)).is_null()) << run.log();
    }
    mBroker.stop();
    ASSERT_TRUE(run.waitForLog("mqtt-disconnected")) << run.log();
    // The broker comes back on its port, empty: no retained message survived it.
    mBroker.start();
    ASSERT_TRUE(run.waitForLog("mqtt-connected", 2)) << run.log();
    {
        // Once the gateway has published its state again, the broker holds it retained.
        Subscriber states(mDir, "states-again", mBroker.port(), "orvel/1-0x22/state");
        ASSERT_FALSE(states.waitFor("orvel/1-0x22/state", loopInput3(7.2)).is_null())
            << run.log();
    }

    const Ran retained =
        RunProgram({"mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(mBroker.port()), "-t",
                    "orvel/1-0x22/state", "-t", "orvel/status", "--retained-only", "-v", "-C", "2",
                    "-W", "20"},
                   mDir / "retained");
    ASSERT_EQ(0, retained.status) << retained.err;
    EXPECT_NE(std::string::npos, retained.out.find("orvel/status online")) << retained.out;
    EXPECT_NE(std::string::npos, retained.out.find("orvel/1-0x22/state {")) << retained.out;
}

TEST_F(GatewayMqttTest, ConnectsToABrokerThatComesUpAfterIt)
{
    mBroker.stop();
    GatewayRun run(mqttConfig(mBroker));
    ASSERT_TRUE(run.waitForLog("mqtt-unreachable cannot reach the broker at " + mBroker.endpoint() +
                               ": Connection refused; trying again in 1 s"))
        << run.log();
    mBroker.start();
    EXPECT_TRUE(run.waitForLog("mqtt-connected")) << run.log();
    // Tried again and again meanwhile, the same failure is told once.
    EXPECT_EQ(1u, run.count("mqtt-unreachable")) << run.log();
    Subscriber states(mDir, "states", mBroker.port(), "orvel/1-0x22/state");
    EXPECT_FALSE(states.waitFor("orvel/1-0x22/state", loopInput3(7.2)).is_null()) << run.log();
}

TEST_F(GatewayMqttTest, TellsTheBrokerItIsGoneWhenItStops)
{
    Subscriber status(mDir, "status", mBroker.port(), "orvel/status");
    GatewayRun run(mqttConfig(mBroker));
    ASSERT_TRUE(Eventually([&] { return status.messages("orvel/status").size() == 1; }));
    run.stop();
    EXPECT_TRUE(Eventually([&] {
        return status.messages("orvel/status") == std::vector<std::string>{"online", "offline"};
    })) << run.log();
    EXPECT_NE(std::string::npos, run.log().find("mqtt-closed")) << run.log();
}

TEST_F(GatewayMqttTest, RefusesAWrongPasswordClearlyAndNeverLogsIt)
{
    const Ran made = RunProgram({"mosquitto_passwd", "-b", "-c", (mDir / "passwords").string(),
                                 "gateway", "right-password"},
                                mDir / "passwd");
    ASSERT_EQ(0, made.status) << made.err;
    Broker guarded(mDir,
                   "allow_anonymous false\npassword_file " + (mDir / "passwords").string() + "\n");
    const std::string settings =
        "username = \"gateway\"\npassword_env = \"ORVEL_TEST_MQTT_PASSWORD\"\n";

    setenv("ORVEL_TEST_MQTT_PASSWORD", "wrong-password", 1);
    {
        GatewayRun run(mqttConfig(guarded, settings));
        ASSERT_TRUE(run.waitForLog("mqtt-refused")) << run.log();
        EXPECT_TRUE(run.waitForLog("refused the connection: Connection Refused: not authorised. "
                                   "(check mqtt.username and the password); trying again"))
            << run.log();
        EXPECT_EQ(0u, run.count("mqtt-connected"));
        EXPECT_EQ(std::string::npos, run.log().find("wrong-password"));
    }
    setenv("ORVEL_TEST_MQTT_PASSWORD", "right-password", 1);
    {
        GatewayRun run(mqttConfig(guarded, settings));
        EXPECT_TRUE(run.waitForLog("mqtt-connected")) << run.log();
        EXPECT_EQ(std::string::npos, run.log().find("right-password"));
    }
    unsetenv("ORVEL_TEST_MQTT_PASSWORD");
}

TEST_F(GatewayMqttTest, ConnectsOverTlsWithAClientCertificate)
{
    // A CA of the test's own, the broker's certificate for localhost and 127.0.0.1, and
    // the gateway's client certificate.
    WriteFile(mDir / "names.ext", "subjectAltName=DNS:localhost,IP:127.0.0.1\n");
    const std::string d = mDir.path().string();
    const Ran made = RunProgram(
        {"sh", "-c",
         "set -e; cd " + d +
             "; openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=orvel-test-ca "
             "-keyout ca.key -out ca.crt; "
             "for who in broker gateway; do openssl req -newkey rsa:2048 -nodes -subj "
             "/CN=localhost -keyout $who.key -out $who.csr; openssl x509 -req -days 2 -in $who.csr "
             "-CA ca.crt -CAkey ca.key -CAcreateserial -extfile names.ext -out $who.crt; done"},
        mDir / "openssl");
    ASSERT_EQ(0, made.status) << made.err;
    Broker secure(mDir, "cafile " + d + "/ca.crt\ncertfile " + d + "/broker.crt\nkeyfile " + d +
                            "/broker.key\nrequire_certificate true\nallow_anonymous true\n");
    Subscriber states(mDir, "tls-states", secure.port(), "orvel/1-0x22/state",
                      {"-h", "localhost", "--cafile", d + "/ca.crt", "--cert", d + "/gateway.crt",
                       "--key", d + "/gateway.key"});
    GatewayRun run("[mqtt]\nhost = \"localhost\"\nport = " + std::to_string(secure.port()) +
                   "\n[mqtt.tls]\nca_file = \"" + d + "/ca.crt\"\ncert_file = \"" + d +
                   "/gateway.crt\"\nkey_file = \"" + d + "/gateway.key\"\n" + boardsConfig());
    EXPECT_TRUE(run.waitForLog("mqtt-connected connected to the broker at localhost:" +
                               std::to_string(secure.port()) + " (TLS)"))
        << run.log();
    EXPECT_FALSE(states.waitFor("orvel/1-0x22/state", loopInput3(7.2)).is_null()) << run.log();
}
} // namespace
