// The raw twins of bench_layers, for a process that loads them (bench/python_bench.py,
// through ctypes, and its floor module, which calls orvelBenchTwinRun): the simulator's
// share of a job, run in the process whose own jobs are timed, on its preloaded
// simulator, between the same calls of the interpreter.
#include "../BenchScenario.hpp"
#include "Operation.hpp"

#include <memory>

namespace
{
struct Twin
{
    orvelbench::DefaultStack stack;
    orvelbench::Job job;
    explicit Twin(const orvelbench::Operation& op, const orvelbench::Variant& variant)
        : stack(op.simulatedClock), job(variant.prepare())
    {
    }
};
} // namespace

extern "C" {
// The job of variant `name` ("ain8_aout2_read/raw") set up on a freshly started default
// stack, run once; null for a name that names no variant or a job that fails.
void* orvelBenchTwinOpen(const char* name)
{
    const std::vector<orvelbench::Operation> operations = orvelbench::allOperations();
    const orvelbench::Operation* op = nullptr;
    const orvelbench::Variant* variant = orvelbench::findVariant(operations, name, &op);
    if (variant == nullptr)
    {
        return nullptr;
    }
    auto twin = std::make_unique<Twin>(*op, *variant);
    return twin->job() == 0 ? twin.release() : nullptr;
}

// One run of the job: 0 when it did its work.
int orvelBenchTwinRun(void* pTwin)
{
    return static_cast<Twin*>(pTwin)->job();
}

// Ends the job and its stack.
void orvelBenchTwinClose(void* pTwin)
{
    delete static_cast<Twin*>(pTwin);
}
} // extern "C"
