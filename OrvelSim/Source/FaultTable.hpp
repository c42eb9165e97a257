// Faults armed by tests: the next matching calls fail, NACK or report another count.
#pragma once

#include "OrvelSim.h"

#include <optional>
#include <string>
#include <vector>

namespace orvelsim
{
struct Fault
{
    std::string device; // empty: any device
    int op = ORVELSIM_OP_ANY;
    unsigned long request = 0;
    int address = -1;
    int reg = -1;
    int kind = ORVELSIM_FAULT_ERRNO;
    long value = 0;
    int times = 1; // -1: unlimited
    int skip = 0;  // matching calls that pass before the fault applies

    // The errno the call fails with: `value`, EREMOTEIO for a NACK, 0 for the kinds that
    // let the call succeed in another way.
    int failure() const;
};

// What one call is, for matching against the armed faults.
struct CallSite
{
    const std::string& device;
    int op;
    unsigned long request = 0;
    int address = -1;
    int reg = -1;
};

class FaultTable
{
  public:
    // Throws SimError for a fault that cannot be armed.
    static void check(const Fault& fault);
    void add(const Fault& fault);
    void clear() { mFaults.clear(); }
    const std::vector<Fault>& armed() const { return mFaults; }
    // The first armed fault that matches a transfer, used up by one; none when the
    // transfer is to behave normally. Count and drop faults apply to transfers only.
    std::optional<Fault> takeForTransfer(const CallSite& call);
    // The errno that an armed ERRNO or NACK fault gives any other call, 0 when none.
    int takeErrno(const CallSite& call);

  private:
    std::optional<Fault> take(const CallSite& call, bool countApplies);
    std::vector<Fault> mFaults;
};
} // namespace orvelsim
