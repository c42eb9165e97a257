#include "TransactionLog.hpp"

#include "platform/SimClock.hpp"

namespace orvelsim
{
void TransactionLog::record(Transaction transaction)
{
    if (mEntries.size() == ORVELSIM_LOG_LIMIT)
    {
        mEntries.pop_front(); // a long-running program must not grow without bound
    }
    mEntries.push_back(Entry{mNextSequence++, simclock::programNowNs(), std::move(transaction)});
}

bool TransactionLog::view(size_t index, OrvelSimLogEntry& entry) const
{
    if (index >= mEntries.size())
    {
        return false;
    }
    const Entry& held = mEntries[index];
    const Transaction& t = held.transaction;
    entry = OrvelSimLogEntry{};
    entry.sequence = held.sequence;
    entry.op = t.op;
    entry.device = t.device.c_str();
    entry.request = t.request;
    entry.argument = t.argument;
    entry.address = t.address;
    entry.reg = t.reg;
    entry.readFlg = t.read ? 1 : 0;
    entry.out = t.out.data();
    entry.outLen = t.out.size();
    entry.in = t.in.data();
    entry.inLen = t.in.size();
    entry.speedHz = t.speedHz;
    entry.delayUsecs = t.delayUsecs;
    entry.bitsPerWord = t.bitsPerWord;
    entry.mode = t.mode;
    entry.result = t.result;
    entry.timeNs = held.timeNs;
    return true;
}

void TransactionLog::clear()
{
    mEntries.clear();
}
} // namespace orvelsim
