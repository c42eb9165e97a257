/*
 * Holds the armed faults in arming order and decides which of them, if any, a simulated call
 * meets. A fault is validated before it is stored, so the lookup can rely on its kind and
 * counters. Each lookup takes the first fault whose kind the caller accepts and whose filters fit
 * the call, then updates that fault's counters in place.
 */
#include "FaultTable.hpp"

#include "Common.hpp"

#include <cerrno>
#include <linux/can.h>
#include <linux/can/error.h>

namespace orvelsim
{
namespace
{
// Each filter has its own wildcard: address and register use a negative number, so 0 there is a
// real value to match, while request and level use 0.
bool matches(const Fault& fault, const CallSite& call)
{
    // Thread starts fail only for faults that name them: "any operation" is about devices.
    const bool anyOperation = fault.op == ORVELSIM_OP_ANY && call.op != ORVELSIM_OP_THREAD;
    return (fault.device.empty() || fault.device == call.device) &&
           (anyOperation || fault.op == call.op) &&
           (fault.request == 0 || fault.request == call.request) &&
           (fault.address < 0 || fault.address == call.address) &&
           (fault.reg < 0 || fault.reg == call.reg) &&
           (fault.level == 0 || fault.level == call.level);
}

// Why a fault's value or data does not fit its kind, or "" when they do.
std::string valueProblem(const Fault& fault)
{
    const bool carriesData = fault.kind == ORVELSIM_FAULT_ERROR_FRAME;
    if (!carriesData && !fault.data.empty())
    {
        return "only an error-frame fault carries data bytes";
    }
    switch (fault.kind)
    {
    case ORVELSIM_FAULT_ERRNO:
        return fault.value > 0 ? "" : "an errno fault needs a positive errno value";
    case ORVELSIM_FAULT_SHORT:
    case ORVELSIM_FAULT_PARTIAL:
        return fault.value >= 0 ? "" : "a short write moves 0 or more bytes";
    case ORVELSIM_FAULT_LENGTH:
        return fault.value >= 0 && fault.value <= 0xFF ? "" : "a CAN length byte is 0 to 255";
    case ORVELSIM_FAULT_ERROR_FRAME:
        // The cast widens the mask before it is inverted; where long is 64 bits, inverting it as
        // unsigned would let bits above 31 through.
        if (fault.value <= 0 || (fault.value & ~static_cast<long>(CAN_ERR_MASK)) != 0)
        {
            return "an error frame has one or more CAN_ERR_* class bits (within CAN_ERR_MASK)";
        }
        return fault.data.size() <= CAN_ERR_DLC ? ""
                                                : "an error frame carries at most 8 data bytes";
    default:
        return "";
    }
}
} // namespace

int Fault::failure() const
{
    switch (kind)
    {
    case ORVELSIM_FAULT_ERRNO:
        return static_cast<int>(value);
    case ORVELSIM_FAULT_NACK:
        return EREMOTEIO;
    default:
        return 0;
    }
}

void FaultTable::check(const Fault& fault)
{
    // The kind later becomes a shift count in faultKind(), so it must be in range before it is
    // stored.
    if (fault.kind < ORVELSIM_FAULT_ERRNO || fault.kind > ORVELSIM_FAULT_ERROR_FRAME)
    {
        throw SimError("unknown fault kind " + std::to_string(fault.kind));
    }
    if (const std::string problem = valueProblem(fault); !problem.empty())
    {
        throw SimError(problem);
    }
    if (fault.level != 0 && fault.op != ORVELSIM_OP_ANY && fault.op != ORVELSIM_OP_SOCKOPT)
    {
        throw SimError("a level names socket options: it needs op ORVELSIM_OP_SOCKOPT");
    }
    // A stored 0 would never expire, because take() counts down only positive values.
    if (fault.times == 0 || fault.times < -1)
    {
        throw SimError("a fault applies to a positive number of calls, or -1 for all");
    }
    if (fault.skip < 0)
    {
        throw SimError("a fault cannot skip a negative number of calls");
    }
}

void FaultTable::add(const Fault& fault)
{
    check(fault);
    mFaults.push_back(fault);
}

std::optional<Fault> FaultTable::take(const CallSite& call, FaultKinds kinds)
{
    for (auto it = mFaults.begin(); it != mFaults.end(); ++it)
    {
        if ((kinds & faultKind(it->kind)) == 0 || !matches(*it, call))
        {
            continue;
        }
        // A skipped call ends the search, so later faults do not see it either. With skip 2 and
        // times 1, two matching calls pass, the third gets the fault and the entry is erased.
        if (it->skip > 0)
        {
            --it->skip;
            return std::nullopt; // this call passes; the fault waits for a later one
        }
        // Copied first, since erasing invalidates the iterator.
        Fault taken = *it;
        if (it->times > 0 && --it->times == 0)
        {
            mFaults.erase(it);
        }
        return taken;
    }
    return std::nullopt;
}

int FaultTable::takeErrno(const CallSite& call)
{
    // Faults of other kinds stay armed with their counters untouched.
    std::optional<Fault> fault = take(call, faultkinds::kFailure);
    return fault ? fault->failure() : 0;
}
} // namespace orvelsim
