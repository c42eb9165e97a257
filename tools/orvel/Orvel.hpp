// The program orvel: its command line, the commands of CommandList.hpp, and the exit
// status. main() runs it on the process's streams; the tests run it in-process.
#pragma once

#include "Command.hpp"
#include "Console.hpp"

#include "CliForward.hpp"

#include <vector>

namespace orvel
{
// A command's subcommand of the command line, and what runs the command.
struct Attached
{
    CLI::App* app;
    CommandRun run;
};

// Makes `app` orvel's command line: its name, description, options and help, and one
// subcommand per command of CommandList.hpp with the command's options. -q sets `quiet`.
// The manual page and the shell completion are generated from it as well.
std::vector<Attached> defineOrvel(CLI::App& app, Console& console, bool& quiet);

// Parses argv (argv[0] is the program's name) and runs the command it names.
int runOrvel(int argc, const char* const* argv, Console& console);
} // namespace orvel
