// The program orvel: its command line, the commands of CommandList.hpp, and the exit
// status. main() runs it on the process's streams; the tests run it in-process.
#pragma once

#include "Console.hpp"

namespace orvel
{
// Parses argv (argv[0] is the program's name) and runs the command it names.
int runOrvel(int argc, const char* const* argv, Console& console);
} // namespace orvel
