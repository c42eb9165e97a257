#include "Orvel.hpp"

#include "Command.hpp"
#include "CommandList.hpp"

#include "OrvelInfo.h"

#include <CLI/CLI.hpp>

#include <sstream>
#include <vector>

namespace orvel
{
#define ORVEL_DECLARE_COMMAND(NAME) extern const Command NAME;
ORVEL_COMMANDS(ORVEL_DECLARE_COMMAND)
#undef ORVEL_DECLARE_COMMAND

namespace
{
#define ORVEL_LIST_COMMAND(NAME) &NAME,
const Command* const kCommands[] = {ORVEL_COMMANDS(ORVEL_LIST_COMMAND)};
#undef ORVEL_LIST_COMMAND

const char* const kExitStatusText = R"(Exit status:
  0  the job is done
  1  the board failed, refused or could not be reached
  2  the command line, or a file it names, is wrong for the job
  3  what the board holds differs from what it should hold)";
} // namespace

std::vector<Attached> defineOrvel(CLI::App& app, Console& console, bool& quiet)
{
    app.name("orvel");
    app.description("Inspect, set up and update the boards of a Raspberry Pi's stack.");
    app.footer(std::string("Run 'orvel COMMAND --help' for what a command does.\n\n") +
               kExitStatusText);
    app.require_subcommand(1);
    char_t* pVersion = nullptr;
    char_t* pDate = nullptr;
    OrvelInfoGetLibraryInfo(&pVersion, &pDate);
    app.set_version_flag("--version", std::string("orvel ") + pVersion + " (" + pDate + ")");
    app.add_flag("-q,--quiet", quiet, "Print only what was asked for, and errors");

    std::vector<Attached> attached;
    for (const Command* command : kCommands)
    {
        CLI::App* sub = app.add_subcommand(command->name, command->summary);
        sub->footer(kExitStatusText);
        sub->add_flag("-q,--quiet", quiet, "Print only what was asked for, and errors");
        attached.push_back({sub, command->attach(*sub, console)});
    }
    return attached;
}

int runOrvel(int argc, const char* const* argv, Console& console)
{
    CLI::App app;
    bool quiet = false;
    std::vector<Attached> attached = defineOrvel(app, console, quiet);

    try
    {
        app.parse(argc, argv);
    }
    catch (const CLI::ParseError& error)
    {
        std::ostringstream out;
        std::ostringstream err;
        const int status = app.exit(error, out, err);
        std::string help = out.str();
        if (!help.empty() && help.back() != '\n')
        {
            help += '\n';
        }
        console.out() << help;
        if (!err.str().empty())
        {
            for (const Attached& command : attached)
            {
                if (command.app->parsed())
                {
                    console.setCommand(command.app->get_name());
                }
            }
            console.fail(kExitUsage, err.str().substr(0, err.str().find_last_not_of('\n') + 1));
        }
        return status == 0 ? kExitOk : kExitUsage;
    }
    for (Attached& command : attached)
    {
        if (command.app->parsed())
        {
            // With --json the output is the documents alone: no narration between them.
            const CLI::Option* json = command.app->get_option_no_throw("--json");
            console.setQuiet(quiet || (json != nullptr && json->count() != 0));
            console.setCommand(command.app->get_name());
            return command.run();
        }
    }
    return kExitUsage;
}
} // namespace orvel
