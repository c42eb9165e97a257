// What a stack of many boards costs, against one of a few: the 48 boards of
// gateway/stack48.json (six adapters of eight: per adapter four LOGIC16-24V, two
// LOOP-IN16 and two ETH-POWER) and its first adapter's eight alone. Each job is done on
// every board of the stack: orvel scan of every adapter, building every board's object,
// and reading every board once (the LOGIC16-24V inputs, one result of each LOOP-IN16
// converter, the ETH-POWER readings record); and one SPI message to the first board,
// against which every other board of the stack is only a bystander. Each reports its
// time per board (per message for the message) as the low end of single runs (low_ns),
// which the table holds against the same on eight boards.
#include "LowTime.hpp"

#include "Console.hpp"
#include "Orvel.hpp"

#include "OrvelBoardEthPower.hpp"
#include "OrvelBoardLogic16_24V.hpp"
#include "OrvelBoardLoopIn16.hpp"
#include "OrvelSim.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <linux/spi/spidev.h>
#include <memory>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace
{
using Json = nlohmann::json;

constexpr uint32_t kSpeedHz = 10000000;

Json stack48()
{
    std::ifstream file(ORVEL_SOURCE_DIR "/bench/gateway/stack48.json");
    return Json::parse(file);
}

// The stack of `boards` boards: all 48, or the first adapter's eight with that adapter
// alone on the Pi.
std::string scenario(int boards)
{
    Json stack = stack48();
    if (boards == 8)
    {
        Json first = Json::array();
        for (const Json& board : stack["boards"])
        {
            if (board["adapter"] == 0)
            {
                first.push_back(board);
            }
        }
        stack["boards"] = first;
        stack["i2c"] = Json::array({Json{{"adapter", 0}}});
    }
    return stack.dump();
}

// The stack running, on the simulated clock (the LOOP-IN16 converters' calibrations and
// conversions take no real time), with the GPIO registers mapped as a board object
// without a GPIO control of its caller's maps them: the simulator's pins then move by
// themselves, its dearest state.
class Stack
{
  public:
    explicit Stack(int boards)
    {
        if (OrvelSimStart(scenario(boards).c_str()) != 0 || OrvelSimClockSimulate(1000, 0) != 0)
        {
            std::fprintf(stderr, "cannot start the stack: %s\n", OrvelSimLastError());
            std::abort();
        }
        mGpio = open("/dev/gpiomem", O_RDWR | O_SYNC);
        mPage = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, mGpio, 0);
        const Json stack = stack48();
        for (const Json& board : stack["boards"])
        {
            if (boards == 48 || board["adapter"] == 0)
            {
                mBoards.push_back(board);
            }
        }
    }
    ~Stack()
    {
        munmap(mPage, 4096);
        close(mGpio);
        OrvelSimStop();
    }
    Stack(const Stack&) = delete;
    Stack& operator=(const Stack&) = delete;

    const std::vector<Json>& boards() const { return mBoards; }

  private:
    int mGpio;
    void* mPage;
    std::vector<Json> mBoards;
};

unsigned addressOf(const Json& board)
{
    return static_cast<unsigned>(std::stoul(board["address"].get<std::string>(), nullptr, 16));
}

// One board's object, set up for its read.
class BoardObject
{
  public:
    virtual ~BoardObject() = default;
    virtual int read() = 0;
};

class Logic16 : public BoardObject
{
  public:
    explicit Logic16(const Json& board)
        : mBoard(board["adapter"].get<unsigned>(), addressOf(board), 0)
    {
        mBoard.Initialise(board["chips"]["expanders"]["cs"].get<uint8_t>(), kSpeedHz);
    }
    int read() override
    {
        uint16_t inputs = 0;
        return mBoard.GetInputs(&inputs);
    }

  private:
    OrvelBoardLogic16_24V mBoard;
};

class LoopIn16 : public BoardObject
{
  public:
    explicit LoopIn16(const Json& board)
        : mBoard(board["adapter"].get<unsigned>(), addressOf(board), 1)
    {
        mBoard.Initialise(board["chips"]["adc_lo"]["cs"].get<uint8_t>(),
                          board["chips"]["adc_hi"]["cs"].get<uint8_t>(), kSpeedHz);
        mBoard.SelectInputs(0xFFFF);
        mBoard.SetSamplingMode(OVAD_ADC_CONTINUOUS);
    }
    int read() override
    {
        const int_t result = mBoard.AdcRead(nullptr, nullptr);
        return result != 0 ? result : mBoard.GetValues(mMilliamps);
    }

  private:
    OrvelBoardLoopIn16 mBoard;
    double_t mMilliamps[16] = {};
};

class EthPower : public BoardObject
{
  public:
    explicit EthPower(const Json& board)
        : mBoard(board["adapter"].get<unsigned>(), addressOf(board))
    {
    }
    int read() override { return mBoard.GetValues(mValues); }

  private:
    OrvelBoardEthPower mBoard;
    double_t mValues[6] = {};
};

std::unique_ptr<BoardObject> makeObject(const Json& board)
{
    const std::string type = board["type"];
    if (type == "LOGIC16-24V")
    {
        return std::make_unique<Logic16>(board);
    }
    if (type == "LOOP-IN16")
    {
        return std::make_unique<LoopIn16>(board);
    }
    return std::make_unique<EthPower>(board);
}

// Times `job` (one run does it for every board), per board.
template <typename Job> void measure(benchmark::State& state, size_t boards, Job job)
{
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(job());
    }
    state.counters["low_ns"] = orvelbench::lowNs(job, 2e8) / static_cast<double>(boards);
    state.counters["boards"] = static_cast<double>(boards);
}

void BM_StackScan(benchmark::State& state)
{
    Stack stack(static_cast<int>(state.range(0)));
    measure(state, stack.boards().size(), [] {
        std::ostringstream out;
        std::ostringstream err;
        orvel::Console console(out, err, false);
        const char* argv[] = {"orvel", "scan"};
        return orvel::runOrvel(2, argv, console);
    });
}

void BM_StackConstruct(benchmark::State& state)
{
    Stack stack(static_cast<int>(state.range(0)));
    measure(state, stack.boards().size(), [&stack] {
        int failed = 0;
        for (const Json& board : stack.boards())
        {
            const std::string type = board["type"];
            const unsigned adapter = board["adapter"].get<unsigned>();
            if (type == "LOGIC16-24V")
            {
                failed += OrvelBoardLogic16_24V(adapter, addressOf(board), 0).GetConstructResult();
            }
            else if (type == "LOOP-IN16")
            {
                failed += OrvelBoardLoopIn16(adapter, addressOf(board), 1).GetConstructResult();
            }
            else
            {
                failed += OrvelBoardEthPower(adapter, addressOf(board)).GetConstructResult();
            }
        }
        return failed;
    });
}

void BM_StackRead(benchmark::State& state)
{
    Stack stack(static_cast<int>(state.range(0)));
    std::vector<std::unique_ptr<BoardObject>> objects;
    for (const Json& board : stack.boards())
    {
        objects.push_back(makeObject(board));
    }
    usleep(2000); // a first result of every converter
    measure(state, objects.size(), [&objects] {
        int failed = 0;
        for (const auto& object : objects)
        {
            failed += object->read() != 0;
        }
        return failed;
    });
}

// One 3-byte register read of the first LOGIC16-24V's expander.
void BM_StackSpiMessage(benchmark::State& state)
{
    Stack stack(static_cast<int>(state.range(0)));
    const int fd = open("/dev/spidev0.0", O_RDWR);
    uint8_t frame[3] = {0x41, 0x12, 0};
    spi_ioc_transfer transfer{};
    transfer.tx_buf = reinterpret_cast<uintptr_t>(frame);
    transfer.rx_buf = reinterpret_cast<uintptr_t>(frame);
    transfer.len = sizeof frame;
    transfer.speed_hz = kSpeedHz;
    measure(state, 1, [&] { return ioctl(fd, SPI_IOC_MESSAGE(1), &transfer); });
    close(fd);
}
} // namespace

BENCHMARK(BM_StackSpiMessage)->ArgName("boards")->Arg(8)->Arg(48);
BENCHMARK(BM_StackScan)->ArgName("boards")->Arg(8)->Arg(48)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StackConstruct)->ArgName("boards")->Arg(8)->Arg(48)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StackRead)->ArgName("boards")->Arg(8)->Arg(48)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
