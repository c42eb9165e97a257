// The transaction log and the armed faults, as the device models use them.
#pragma once

#include "FaultTable.hpp"
#include "TransactionLog.hpp"

namespace orvelsim
{
struct Recorder
{
    TransactionLog& log;
    FaultTable& faults;

    // One configuration request of a device: an armed fault fails it; the outcome is
    // logged either way. `apply` gives the request's result (>= 0, or a negated errno).
    template <typename Apply>
    long configure(const std::string& device, unsigned long request, uint64_t argument,
                   Apply&& apply)
    {
        long result;
        if (int error = faults.takeErrno({device, ORVELSIM_OP_IOCTL, request}))
        {
            result = -error;
        }
        else
        {
            result = apply();
        }
        Transaction transaction;
        transaction.op = ORVELSIM_OP_IOCTL;
        transaction.device = device;
        transaction.request = request;
        transaction.argument = argument;
        transaction.result = result;
        log.record(std::move(transaction));
        return result;
    }
};
} // namespace orvelsim
