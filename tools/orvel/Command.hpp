// One command of orvel ("orvel program ..."): its name and one-line summary, both shown
// by `orvel --help`, and how it joins the program. A command lives in a source file of
// its own, <Name>Command.cpp, which defines its `const Command k<Name>Command`, and has
// one line in CommandList.hpp.
#pragma once

#include "Console.hpp"

#include "CliForward.hpp"

#include <functional>

namespace orvel
{
// The exit statuses that every command keeps to (`orvel --help` lists them).
enum ExitStatus : int
{
    kExitOk = 0,
    kExitBoard = 1,   // the board failed, refused or could not be reached
    kExitUsage = 2,   // the command line, or a file it names, is wrong for the job
    kExitMismatch = 3 // what the board holds differs from what it should hold
};

// What runs a command once its command line is parsed: its exit status.
using CommandRun = std::function<int()>;

struct Command
{
    const char* name;
    const char* summary;
    // Adds the command's options and arguments to `app` (named and described already)
    // and returns what runs the command with them. It writes to `console`.
    CommandRun (*attach)(CLI::App& app, Console& console);
};
} // namespace orvel
