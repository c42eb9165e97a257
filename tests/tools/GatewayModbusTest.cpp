// The gateway as a Modbus TCP server over the default simulated stack, with pymodbus as its
// client: every register of the map reads what the boards hold, writes move outputs, bad
// addresses and refused values get their exceptions, ten clients at once, a garbled
// frame closes its connection only, and a board that stops answering is reported while
// the others are served.
#include "gateway/GatewayTestSupport.hpp"

#include "gateway/RegisterMap.hpp"

#include <cmath>
#include <cstring>

using namespace orveltest;
using namespace orvel::gateway;

namespace
{
const char* const kExample = ORVEL_SOURCE_DIR "/examples/gateway/default-stack.toml";
const char* const kClient = ORVEL_SOURCE_DIR "/tests/tools/gateway/modbus_client.py";

constexpr int kIllegalDataAddress = 2;
constexpr int kIllegalDataValue = 3;
constexpr int kGatewayPathUnavailable = 10;

// The example's boards, read often, on a port of the system's choice, without MQTT.
GatewayConfig exampleOnAnyPort()
{
    GatewayConfig config = loadConfig(kExample);
    config.mqtt.reset();
    config.modbus->port = 0;
    for (BoardConfig& board : config.boards)
    {
        board.pollSeconds = std::min(board.pollSeconds, 0.2);
    }
    return config;
}

float asFloat32(double value)
{
    return static_cast<float>(value);
}

class GatewayModbusTest : public OrvelCommandTest
{
  protected:
    void SetUp() override
    {
        OrvelCommandTest::SetUp();
        mRun = std::make_unique<GatewayRun>(exampleOnAnyPort());
        mPort = *mRun->gateway().modbusPort();
        // Every board read once.
        ASSERT_TRUE(Eventually([this] {
            for (const auto& board : mRun->gateway().boards())
            {
                if (board->snapshot().result != 0)
                {
                    return false;
                }
            }
            return true;
        })) << mRun->log();
        EXPECT_EQ(1u, mRun->count("board-found 1-0x21: PROBE8 rev 2, serial PRB8-2309-001136, "
                                  "firmware 0x0203 (Sep 05 2023)"))
            << mRun->log();
    }

    void TearDown() override
    {
        mRun.reset();
        OrvelCommandTest::TearDown();
    }

    // The answers of pymodbus to `requests`, in order.
    nlohmann::json Ask(const nlohmann::json& requests)
    {
        const Ran ran = RunProgram(
            {"/usr/bin/python3", kClient, std::to_string(mPort), requests.dump()}, mDir / "client");
        EXPECT_EQ(0, ran.status) << ran.err << mRun->log();
        const nlohmann::json answers = nlohmann::json::parse(ran.out, nullptr, false);
        EXPECT_TRUE(answers.is_array()) << ran.out << ran.err;
        return answers.is_array() ? answers : nlohmann::json::array();
    }

    nlohmann::json AskOne(const nlohmann::json& request)
    {
        return Ask(nlohmann::json::array({request}))[0];
    }

    const GatewayBoard& Board(size_t index) { return *mRun->gateway().boards()[index]; }

    TempDir mDir;
    std::unique_ptr<GatewayRun> mRun;
    unsigned mPort = 0;
};

TEST_F(GatewayModbusTest, EveryRegisterReadsWhatTheBoardsHold)
{
    // Every register of the map, each in a request of its own, against what its board
    // read (a board's readings do not change while its inputs do not).
    const RegisterMap map(mRun->config());
    nlohmann::json requests = nlohmann::json::array();
    for (const Register& reg : map.registers())
    {
        const char* table = reg.table == DataTable::InputRegisters     ? "input"
                            : reg.table == DataTable::HoldingRegisters ? "holding"
                            : reg.table == DataTable::Coils            ? "coil"
                                                                       : "discrete";
        if (reg.field == Field::InputValue || reg.field == Field::OutputValue)
        {
            requests.push_back(
                {{"op", "read_floats"}, {"table", table}, {"address", reg.address}, {"count", 1}});
        }
        else if (reg.field == Field::InputCode)
        {
            requests.push_back({{"op", "read_int32"}, {"address", reg.address}});
        }
        else
        {
            requests.push_back(
                {{"op", "read"}, {"table", table}, {"address", reg.address}, {"count", 1}});
        }
    }
    const nlohmann::json answers = Ask(requests);
    ASSERT_EQ(map.registers().size(), answers.size());
    for (size_t i = 0; i < answers.size(); ++i)
    {
        const Register& reg = map.registers()[i];
        const BoardSnapshot board = Board(reg.board).snapshot();
        SCOPED_TRACE(mRun->config().boards[reg.board].id() + " at " + std::to_string(reg.address));
        const nlohmann::json& got = answers[i];
        switch (reg.field)
        {
        case Field::Status:
            EXPECT_EQ(0, got["values"][0]);
            break;
        case Field::Samples:
            EXPECT_GE(got["values"][0].get<int>(), 1);
            break;
        case Field::InputValue:
            EXPECT_EQ(asFloat32(board.inputs[reg.channel]->value), got["values"][0].get<float>());
            break;
        case Field::InputCode:
            EXPECT_EQ(static_cast<int32_t>(board.inputs[reg.channel]->code), got["value"]);
            break;
        case Field::OutputValue:
            // Nothing written yet: a DAC output is not known, the fan is.
            if (board.outputs[reg.channel])
            {
                EXPECT_EQ(asFloat32(*board.outputs[reg.channel]), got["values"][0].get<float>());
            }
            else
            {
                EXPECT_EQ("nan", got["values"][0]);
            }
            break;
        case Field::InputLevel:
            EXPECT_EQ(board.inputs[reg.channel]->code != 0, got["values"][0].get<bool>());
            break;
        case Field::OutputLevel:
            EXPECT_FALSE(got["values"][0].get<bool>());
            break;
        }
    }

    // And those readings are the simulated boards' own quantities.
    struct Quantity
    {
        uint16_t address;
        double expected;
        double tolerance;
    };
    const Quantity quantities[] = {
        {13202, -4.5, 0.001},      // AIN8-AOUT2 input 0, volts
        {13230, 4.9, 0.001},       // its input 7
        {13202 + 100, 100.0, 0.1}, // PROBE8 input 0: type K at 100 degC
        {13310, 21.3, 0.1},        // its input 2: the RTD
        {13330, 12.5, 0.01},       // its input 7: raw, millivolts
        {13414, 7.2, 0.002},       // LOOP-IN16 input 3, milliamps
        {13462, 20.0, 0.002},      // its input 15
        {13702, 48.2, 0.1},        // ETH-POWER v1
        {13718, 1.35, 0.01},       // its 5 V rail current
        {13722, 38.5, 0.5},        // its temperature
    };
    nlohmann::json reads = nlohmann::json::array();
    for (const Quantity& quantity : quantities)
    {
        reads.push_back({{"op", "read_floats"},
                         {"table", "input"},
                         {"address", quantity.address},
                         {"count", 1}});
    }
    const nlohmann::json values = Ask(reads);
    for (size_t i = 0; i < std::size(quantities); ++i)
    {
        SCOPED_TRACE(quantities[i].address);
        EXPECT_NEAR(quantities[i].expected, values[i]["values"][0].get<double>(),
                    quantities[i].tolerance);
    }
    // LOGIC16-24V's inputs 0x3C5A, as discrete inputs.
    const nlohmann::json levels =
        AskOne({{"op", "read"}, {"table", "discrete"}, {"address", 13600}, {"count", 16}});
    unsigned word = 0;
    for (size_t bit = 0; bit < 16; ++bit)
    {
        word |= levels["values"][bit].get<bool>() ? 1u << bit : 0u;
    }
    EXPECT_EQ(0x3C5Au, word);
}

TEST_F(GatewayModbusTest, MbpollReadsAFloatAsTheReadmeShows)
{
    const Ran ran = RunProgram({"mbpoll", "-m", "tcp", "-p", std::to_string(mPort), "-a", "1", "-0",
                                "-t", "3:float", "-B", "-r", "13202", "-c", "1", "-1", "127.0.0.1"},
                               mDir / "mbpoll");
    EXPECT_EQ(0, ran.status) << ran.err;
    EXPECT_NE(std::string::npos, ran.out.find("[13202]: \t-4.49997")) << ran.out;
}

TEST_F(GatewayModbusTest, WritesMoveOutputsAndRefusalsGetTheirExceptions)
{
    const nlohmann::json answers = Ask(nlohmann::json::array({
        {{"op", "write_float"}, {"address", 13514}, {"value", 12.0}}, // LOOP-OUT16 output 7
        {{"op", "write_float"}, {"address", 13200}, {"value", 2.5}},  // AIN8-AOUT2 output a
        {{"op", "write_coil"}, {"address", 13601}, {"value", true}},  // LOGIC16-24V output 1
        {{"op", "write_float"}, {"address", 13514}, {"value", 30.0}}, // beyond the DAC
        {{"op", "write_float"}, {"address", 13516}, {"value", 4.0}},  // output 8: not writable
        {{"op", "write_register"}, {"address", 13515}, {"value", 1}}, // half a float
        {{"op", "write_coil"}, {"address", 13604}, {"value", true}},  // output 4: not writable
        {{"op", "read_floats"}, {"table", "holding"}, {"address", 13514}, {"count", 1}},
        {{"op", "read"}, {"table", "input"}, {"address", 13266}, {"count", 1}},   // past the inputs
        {{"op", "read"}, {"table", "input"}, {"address", 13260}, {"count", 8}},   // runs past them
        {{"op", "read"}, {"table", "holding"}, {"address", 13300}, {"count", 2}}, // PROBE8: none
        {{"op", "read"}, {"table", "input"}, {"address", 13200}, {"count", 2}, {"unit", 2}},
        {{"op", "read"}, {"table", "input"}, {"address", 13200}, {"count", 2}, {"unit", 255}},
    }));
    ASSERT_EQ(13u, answers.size());
    EXPECT_EQ(true, answers[0]["ok"]);
    EXPECT_EQ(true, answers[1]["ok"]);
    EXPECT_EQ(true, answers[2]["ok"]);
    EXPECT_EQ(kIllegalDataValue, answers[3]["exception"]);
    EXPECT_EQ(kIllegalDataAddress, answers[4]["exception"]);
    EXPECT_EQ(kIllegalDataAddress, answers[5]["exception"]);
    EXPECT_EQ(kIllegalDataAddress, answers[6]["exception"]);
    EXPECT_EQ(12.0, answers[7]["values"][0]);
    EXPECT_EQ(kIllegalDataAddress, answers[8]["exception"]);
    EXPECT_EQ(kIllegalDataAddress, answers[9]["exception"]);
    EXPECT_EQ(kIllegalDataAddress, answers[10]["exception"]);
    EXPECT_EQ(kGatewayPathUnavailable, answers[11]["exception"]);
    EXPECT_EQ(0, answers[12]["values"][0]); // unit 255: the server itself

    // The written outputs moved; the refused value left output 7 at 12 mA, and nothing
    // else was touched.
    EXPECT_NEAR(12.0, BoardValue(1, 0x23, "output.7.ma"), 0.01);
    EXPECT_EQ(0, BoardValue(1, 0x23, "output.8.code"));
    EXPECT_EQ(32767, BoardValue(1, 0x20, "output.a.code"));
    EXPECT_EQ(0x0002, BoardValue(1, 0x24, "outputs"));
    EXPECT_TRUE(mRun->waitForLog("value-refused 1-0x23: output 7 refused '30': VALUE: 30.0000 mA"))
        << mRun->log();
}

TEST_F(GatewayModbusTest, ServesTenClientsAtOnceAndDropsOnlyAGarbledConnection)
{
    // AIN8-AOUT2's inputs 0 to 3 with their codes: the same for every client.
    const nlohmann::json answers = Ask(nlohmann::json::array({
        {{"op", "clients"}, {"count", 10}, {"rounds", 20}, {"address", 13202}, {"words", 16}},
        {{"op", "garbage"}, {"bytes", "68656c6c6f2c206e6f74206d6f64627573210d0a"}},
        {{"op", "read_floats"}, {"table", "input"}, {"address", 13202}, {"count", 1}},
    }));
    ASSERT_EQ(3u, answers.size());
    ASSERT_EQ(1u, answers[0]["answers"].size()) << answers[0];
    EXPECT_EQ(16u, answers[0]["answers"][0].size()) << answers[0];
    EXPECT_EQ(true, answers[1]["closed"]);
    // The connection opened before the garbage is still served.
    EXPECT_NEAR(-4.5, answers[2]["values"][0].get<double>(), 0.001);
    EXPECT_EQ(1u, mRun->count("it sent no Modbus TCP frame")) << mRun->log();
    EXPECT_EQ(12u, mRun->count("modbus-client ")) << mRun->log();
}

TEST_F(GatewayModbusTest, ABoardThatStopsAnsweringIsReportedWhileTheOthersAreServed)
{
    const auto status = [this](uint16_t address) {
        return AskOne({{"op", "read"}, {"table", "input"}, {"address", address}, {"count", 2}});
    };
    ASSERT_EQ(0, OrvelSimBoardRemove(1, 0x22));
    ASSERT_TRUE(mRun->waitForLog("board-lost 1-0x22")) << mRun->log();
    ASSERT_TRUE(Eventually([&] { return status(13400)["values"][0] != 0; }));
    // The AIN8-AOUT2 keeps being read meanwhile.
    const int before = status(13200)["values"][1];
    EXPECT_TRUE(Eventually([&] { return status(13200)["values"][1] != before; }));
    EXPECT_EQ(0, status(13200)["values"][0]);

    // It comes back as it left the factory, and is set up and read again.
    const nlohmann::json scenario =
        nlohmann::json::parse(ReadFile(ORVEL_SOURCE_DIR "/OrvelSim/scenarios/default.json"));
    ASSERT_EQ(0, OrvelSimBoardAdd(scenario["boards"][2].dump().c_str())) << OrvelSimLastError();
    EXPECT_TRUE(mRun->waitForLog("board-back 1-0x22")) << mRun->log();
    EXPECT_TRUE(Eventually([&] { return status(13400)["values"][0] == 0; }));
}
} // namespace
