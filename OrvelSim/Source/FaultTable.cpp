/*
 * Holds the armed faults in the order they were added and gives a call the first one that matches
 * it. add() lets only checked faults in, which the counting in take() relies on. Both public
 * lookups go through take(), so skips and uses are counted in one place, and a fault that is used
 * up is removed there.
 */
#include "FaultTable.hpp"

#include "Common.hpp"

#include <cerrno>

namespace orvelsim
{
namespace
{
bool matches(const Fault& fault, const CallSite& call)
{
    // Thread starts fail only for faults that name them: "any operation" is about devices.
    const bool anyOperation = fault.op == ORVELSIM_OP_ANY && call.op != ORVELSIM_OP_THREAD;
    // A field left at its wildcard (empty, 0 or negative) accepts every call: address 0x48 with
    // reg -1 matches all registers at 0x48.
    return (fault.device.empty() || fault.device == call.device) &&
           (anyOperation || fault.op == call.op) &&
           (fault.request == 0 || fault.request == call.request) &&
           (fault.address < 0 || fault.address == call.address) &&
           (fault.reg < 0 || fault.reg == call.reg);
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
    if (fault.kind < ORVELSIM_FAULT_ERRNO || fault.kind > ORVELSIM_FAULT_DROP)
    {
        throw SimError("unknown fault kind " + std::to_string(fault.kind));
    }
    if (fault.kind == ORVELSIM_FAULT_ERRNO && fault.value <= 0)
    {
        throw SimError("an errno fault needs a positive errno value");
    }
    // take() counts down only positive values, so a zero would never be used up.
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

std::optional<Fault> FaultTable::take(const CallSite& call, bool countApplies)
{
    for (auto it = mFaults.begin(); it != mFaults.end(); ++it)
    {
        const bool transferOnly =
            it->kind == ORVELSIM_FAULT_COUNT || it->kind == ORVELSIM_FAULT_DROP;
        if (!matches(*it, call) || (transferOnly && !countApplies))
        {
            continue;
        }
        // A skipped call ends the search, so later faults do not see it. With skip 2 and times 1,
        // the first two matching calls pass and the third gets the fault.
        if (it->skip > 0)
        {
            --it->skip;
            return std::nullopt; // this call passes; the fault waits for a later one
        }
        // Copied first, because erase() destroys the element.
        Fault taken = *it;
        if (it->times > 0 && --it->times == 0)
        {
            mFaults.erase(it);
        }
        return taken;
    }
    return std::nullopt;
}

std::optional<Fault> FaultTable::takeForTransfer(const CallSite& call)
{
    return take(call, true);
}

int FaultTable::takeErrno(const CallSite& call)
{
    std::optional<Fault> fault = take(call, false);
    return fault ? fault->failure() : 0;
}
} // namespace orvelsim
