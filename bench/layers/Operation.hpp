// One row of the benchmark table: a job done through the C library and the object layer,
// and the same system calls made by a raw program, whose time is the simulator's share
// and is subtracted from the others. A pure-Python reader of the same job makes calls of
// its own (bench/pure_python/); their raw twin is measured here too.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvelbench
{
// A job ready to run on the started stack: 0 when it did its work.
using Job = std::function<int()>;

struct Variant
{
    // "C", "C++", the raw twins: "raw" (the library's calls), "raw_cpp" or "raw_object" (the
    // object layer's, where they differ), "py_raw" (OrvelPy's, where its sleeps differ),
    // "pure_raw" (the pure-Python reader's), "floor_raw" (the Python floor's, where it
    // makes any)
    std::string layer;
    // Sets the job up on the freshly started stack and hands it back. What it holds goes
    // with the job.
    std::function<Job()> prepare;
    // The raw variant that makes this one's system calls; empty for a raw variant.
    std::string twin;
};

struct Operation
{
    std::string key;   // "ain8_aout2_read": benchmark names and the table's rows
    std::string title; // the row's text
    // The fewest system calls the job's algorithm allows, and why.
    unsigned minimumCalls = 0;
    std::string minimumWhy;
    std::vector<Variant> variants;
    // The simulated clock: the job sleeps while a board converts.
    bool simulatedClock = true;
    // What the object layer's algorithm adds to those calls, and why (0: nothing).
    unsigned objectExtraCalls = 0;
    std::string objectExtraWhy = {};
};

// Every row, in the table's order.
std::vector<Operation> allOperations();
// The variant named "key/layer", and its operation; null when there is none.
const Variant* findVariant(const std::vector<Operation>& operations, const std::string& name,
                           const Operation** ppOperation);

// The rows, each from the file of its boards.
std::vector<Operation> i2cOperations();
std::vector<Operation> ain8Aout2Operations();
std::vector<Operation> probe8Operations();
std::vector<Operation> loopIn16Operations();
std::vector<Operation> logic16_24vOperations();
std::vector<Operation> canOperations();
std::vector<Operation> conversionOperations();

// A variant whose job needs no set-up.
inline Variant plain(std::string layer, int (*run)(), std::string twin = "")
{
    return {std::move(layer), [run] { return Job(run); }, std::move(twin)};
}

// A variant whose job runs on what `make` sets up (a board object, an open descriptor).
template <typename State>
Variant on(std::string layer, std::shared_ptr<State> (*make)(), int (*run)(State&),
           std::string twin = "")
{
    return {std::move(layer),
            [make, run] {
                std::shared_ptr<State> state = make();
                return Job([state, run] { return run(*state); });
            },
            std::move(twin)};
}
// A variant whose job runs on a State made with its default constructor.
template <typename State> Variant on(std::string layer, int (*run)(State&), std::string twin = "")
{
    return on(
        std::move(layer), +[] { return std::make_shared<State>(); }, run, std::move(twin));
}
} // namespace orvelbench
