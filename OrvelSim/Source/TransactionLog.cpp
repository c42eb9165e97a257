/*
 * Holds the newest transactions up to a limit, dropping the oldest to make room, and lends them
 * out as C views. Sequence numbers run on through drops and clears, so a gap shows that entries
 * are gone.
 */
#include "TransactionLog.hpp"

#include "platform/SimClock.hpp"

namespace orvelsim
{
void TransactionLog::record(Transaction transaction)
{
    const uint64_t sequence = mNextSequence++; // counts what is not held, too
    if (mLimit == 0)
    {
        return;
    }
    // With a limit of 3 and three entries held, the oldest goes first and the size stays 3.
    if (mEntries.size() >= mLimit)
    {
        mEntries.pop_front();
    }
    mEntries.push_back(Entry{sequence, simclock::programNowNs(), std::move(transaction)});
}

void TransactionLog::setLimit(size_t limit)
{
    mLimit = limit;
    while (mEntries.size() > mLimit)
    {
        mEntries.pop_front();
    }
    if (mEntries.empty())
    {
        std::deque<Entry>().swap(mEntries); // and gives their memory back
    }
}

// The view copies no bytes: its device, out and in pointers lead into the held entry and are good
// only until that entry is dropped or cleared.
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
