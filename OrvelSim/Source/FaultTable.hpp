// Faults armed by tests: the next matching calls fail, NACK, report another count, stop
// short, or bend the frames they carry.
#pragma once

#include "Common.hpp"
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
    int level = 0; // socket option level; 0: any
    Bytes data;    // the error frame's data bytes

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
    int level = 0;
};

// The kinds of fault that a call can meet, one bit per OrvelSimFaultKind.
using FaultKinds = unsigned;
constexpr FaultKinds faultKind(int kind)
{
    return 1u << kind;
}
namespace faultkinds
{
// Any call can fail.
constexpr FaultKinds kFailure = faultKind(ORVELSIM_FAULT_ERRNO) | faultKind(ORVELSIM_FAULT_NACK);
// A transfer can also report another count or be lost inside the board.
constexpr FaultKinds kTransfer =
    kFailure | faultKind(ORVELSIM_FAULT_COUNT) | faultKind(ORVELSIM_FAULT_DROP);
// A write can stop short, reported as an error or as the messages done.
constexpr FaultKinds kShortWrite =
    faultKind(ORVELSIM_FAULT_SHORT) | faultKind(ORVELSIM_FAULT_PARTIAL);
// A frame that a CAN interface receives can come with another length, or as an error.
constexpr FaultKinds kReception =
    faultKind(ORVELSIM_FAULT_LENGTH) | faultKind(ORVELSIM_FAULT_ERROR_FRAME);
} // namespace faultkinds

class FaultTable
{
  public:
    // Throws SimError for a fault that cannot be armed.
    static void check(const Fault& fault);
    void add(const Fault& fault);
    void clear() { mFaults.clear(); }
    const std::vector<Fault>& armed() const { return mFaults; }
    // The first armed fault of one of `kinds` that matches the call, used up by one; none
    // when the call is to behave normally.
    std::optional<Fault> take(const CallSite& call, FaultKinds kinds);
    std::optional<Fault> takeForTransfer(const CallSite& call)
    {
        return take(call, faultkinds::kTransfer);
    }
    // The errno that an armed ERRNO or NACK fault gives any other call, 0 when none.
    int takeErrno(const CallSite& call);

  private:
    std::vector<Fault> mFaults;
};
} // namespace orvelsim
