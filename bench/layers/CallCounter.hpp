// The system calls that the code linked into the benchmark makes: the product library,
// the object layer and the raw programs. The link wraps each libc entry point that they
// use (--wrap), and the wrapper counts the call before it makes it.
#pragma once

#include <cstdint>

namespace orvelbench
{
uint64_t systemCalls();
} // namespace orvelbench
