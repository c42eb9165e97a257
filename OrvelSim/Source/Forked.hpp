// A child made by fork() has only the thread that forked. The copies of what the other
// threads were using (their std::thread handles, the condition variables they waited on,
// the locks they may have held) are made anew instead of being joined, notified or
// destroyed, which would wait for or free what those threads held in the parent.
#pragma once

#include <new>

namespace orvelsim
{
template <typename T> void renewAfterFork(T& object)
{
    new (&object) T();
}
} // namespace orvelsim
