// How a command stops short: the exit status and what to tell the person at the Pi.
// Commands throw a CommandFailure where the job cannot go on; the command's run turns it
// into "orvel COMMAND: message" on standard error and its status.
#pragma once

#include "Console.hpp"

#include <functional>
#include <string>

namespace orvel
{
struct CommandFailure
{
    int status;
    std::string message;
    int result = 0; // the library's result code behind a board failure, when there is one
};

// The command line asks for something that cannot be: exit status 2.
[[noreturn]] void failUsage(const std::string& message);
// A library step that gave a non-zero result: exit status 1, "WHAT failed: result 121
// (EREMOTEIO, Remote I/O error)". Returns when `result` is 0.
void checkResult(int result, const std::string& what);
// The same for a byte-moving call: a negated errno fails with that errno, a count other
// than `expected` with 5 (EIO).
void checkTransfer(int result, int expected, const std::string& what);

// Runs `job`; a CommandFailure becomes its message on the error stream, after `subject`
// ("board 0x20 on /dev/i2c-1: ") when one is given, and its status.
int reportingFailures(Console& console, const std::function<int()>& job,
                      const std::string& subject = "");
} // namespace orvel
