// Every simulated system call and transfer, with the exact bytes that crossed, so that
// tests can assert wire frames.
#pragma once

#include "Common.hpp"
#include "OrvelSim.h"

#include <deque>
#include <string>

namespace orvelsim
{
struct Transaction
{
    int op = ORVELSIM_OP_ANY;
    std::string device;
    unsigned long request = 0;
    uint64_t argument = 0;
    int address = -1;
    int reg = -1;
    bool read = false;
    Bytes out;
    Bytes in;
    uint32_t speedHz = 0;
    uint16_t delayUsecs = 0;
    uint8_t bitsPerWord = 0;
    uint8_t mode = 0;
    long result = 0;
};

class TransactionLog
{
  public:
    void record(Transaction transaction);
    size_t count() const { return mEntries.size(); }
    size_t limit() const { return mLimit; }
    // Drops the oldest entries beyond the new limit.
    void setLimit(size_t limit);
    // Fills the C view of entry `index`; false when out of range.
    bool view(size_t index, OrvelSimLogEntry& entry) const;
    void clear();

  private:
    struct Entry
    {
        uint64_t sequence;
        int64_t timeNs;
        Transaction transaction;
    };
    std::deque<Entry> mEntries; // a deque keeps entries in place as the log grows
    uint64_t mNextSequence = 0;
    size_t mLimit = ORVELSIM_LOG_LIMIT; // a long-running program must not grow without bound
};
} // namespace orvelsim
