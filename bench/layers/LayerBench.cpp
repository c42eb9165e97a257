// The C library and the object layer on the simulated Pi, one benchmark per operation and
// layer, each against a raw program that makes the same system calls. Before any timing,
// every job runs once with the transaction log cleared: what it logged must match its
// raw twin's (else the program ends with status 1, after the timings), and the log gives
// each benchmark its counters: the system calls counted at the link, the logged calls and
// their hash, and what the transfers keep the buses busy for. Besides the average, each
// reports the low end of single runs (low_ns), which the table uses.
#include "../BenchScenario.hpp"
#include "../LowTime.hpp"
#include "CallCounter.hpp"
#include "Operation.hpp"
#include "WireLog.hpp"

#include "OrvelSim.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace orvelbench
{
namespace
{
struct Check
{
    int result = 0;
    uint64_t calls = 0;
    WireRecord wire;
};

// One run of the variant's job on a fresh stack, after one that warms it up (a first run
// may open or look up what later ones find ready).
Check runOnce(const Operation& op, const Variant& variant)
{
    DefaultStack stack(op.simulatedClock);
    Job job = variant.prepare();
    Check check;
    check.result = job();
    OrvelSimLogClear();
    const uint64_t before = systemCalls();
    check.result = check.result != 0 ? check.result : job();
    check.calls = systemCalls() - before;
    check.wire = readWireLog();
    return check;
}

// The first line of `calls` that `other` does not have in the same place.
std::string firstDifference(const std::string& calls, const std::string& other)
{
    size_t at = 0;
    while (at < calls.size())
    {
        const size_t end = calls.find('\n', at);
        const std::string line = calls.substr(at, end - at);
        if (other.compare(at, line.size() + 1, line + "\n") != 0)
        {
            return line;
        }
        at = end + 1;
    }
    return "(nothing more)";
}

// Whether every job did its work and made its twin's calls; says what differs.
bool checkAll(const std::vector<Operation>& operations, std::map<std::string, Check>& checks)
{
    bool agree = true;
    for (const Operation& op : operations)
    {
        for (const Variant& variant : op.variants)
        {
            checks[op.key + "/" + variant.layer] = runOnce(op, variant);
        }
        for (const Variant& variant : op.variants)
        {
            const Check& mine = checks[op.key + "/" + variant.layer];
            if (mine.result != 0)
            {
                std::fprintf(stderr, "%s/%s: the job failed (%d)\n", op.key.c_str(),
                             variant.layer.c_str(), mine.result);
                agree = false;
            }
            if (variant.twin.empty())
            {
                continue;
            }
            const Check& twin = checks[op.key + "/" + variant.twin];
            if (mine.calls != twin.calls || mine.wire.calls != twin.wire.calls)
            {
                std::fprintf(stderr,
                             "%s/%s makes other calls than %s: %llu against %llu; the first "
                             "logged call that differs:\n  %s\n  %s\n",
                             op.key.c_str(), variant.layer.c_str(), variant.twin.c_str(),
                             static_cast<unsigned long long>(mine.calls),
                             static_cast<unsigned long long>(twin.calls),
                             firstDifference(mine.wire.calls, twin.wire.calls).c_str(),
                             firstDifference(twin.wire.calls, mine.wire.calls).c_str());
                agree = false;
            }
        }
    }
    return agree;
}

void registerAll(const std::vector<Operation>& operations,
                 const std::map<std::string, Check>& checks)
{
    double row = 0;
    for (const Operation& op : operations)
    {
        ++row;
        for (const Variant& variant : op.variants)
        {
            const std::string name = op.key + "/" + variant.layer;
            const Check check = checks.at(name);
            benchmark::RegisterBenchmark(
                name.c_str(), [op, variant, check, row](benchmark::State& state) {
                    DefaultStack stack(op.simulatedClock);
                    Job job = variant.prepare();
                    for (auto _ : state)
                    {
                        benchmark::DoNotOptimize(job());
                    }
                    state.counters["low_ns"] = lowNs(job);
                    const bool object = variant.layer == "C++";
                    state.SetLabel(op.title + "|" + op.minimumWhy +
                                   (object ? "|" + op.objectExtraWhy : ""));
                    state.counters["row"] = row; // the table's order
                    state.counters["calls"] = static_cast<double>(check.calls);
                    state.counters["minimum_calls"] =
                        op.minimumCalls + (object ? op.objectExtraCalls : 0);
                    state.counters["logged"] = static_cast<double>(check.wire.logged);
                    state.counters["calls_hash"] = check.wire.callsHash;
                    state.counters["i2c_clocks"] = check.wire.i2cClocks;
                    state.counters["spi_us"] = check.wire.spiSeconds * 1e6;
                    state.counters["can_bits"] = check.wire.canBits;
                });
        }
    }
}
} // namespace
} // namespace orvelbench

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
    {
        return 2;
    }
    const std::vector<orvelbench::Operation> operations = orvelbench::allOperations();
    std::map<std::string, orvelbench::Check> checks;
    const bool agree = orvelbench::checkAll(operations, checks);
    orvelbench::registerAll(operations, checks);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return agree ? 0 : 1;
}
