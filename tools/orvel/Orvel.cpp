/*
 * Builds orvel's command line from the command list and runs the command it names. defineOrvel
 * makes a subcommand of each entry of kCommands and keeps the function that runs it; runOrvel
 * parses, then either answers the parse error or calls that function. Options write through
 * references into variables such as `quiet`, so the order is define, parse, run, with the
 * variables alive throughout. A --json given before the command is handed to the command's own
 * flag between parsing and running.
 */
#include "Orvel.hpp"

#include "Command.hpp"
#include "CommandList.hpp"
#include "Output.hpp"

#include "OrvelInfo.h"

#include <CLI/CLI.hpp>

#include <sstream>
#include <vector>

namespace orvel
{
// ORVEL_COMMANDS applies the macro it is given to the names in its list: here to declare the
// commands, below to collect their addresses, so both follow one list. Without extern a const at
// namespace scope would be a new object local to this file.
#define ORVEL_DECLARE_COMMAND(NAME) extern const Command NAME;
ORVEL_COMMANDS(ORVEL_DECLARE_COMMAND)
#undef ORVEL_DECLARE_COMMAND

namespace
{
#define ORVEL_LIST_COMMAND(NAME) &NAME,
// The order of the list is the order in which defineOrvel adds the subcommands.
const Command* const kCommands[] = {ORVEL_COMMANDS(ORVEL_LIST_COMMAND)};
#undef ORVEL_LIST_COMMAND

const char* const kExitStatusText = R"(Exit status:
  0  the job is done
  1  the board failed, refused or could not be reached
  2  the command line, or a file it names, is wrong for the job
  3  what the board holds differs from what it should hold)";

const char* const kQuietText = "Print only what was asked for, and errors";

// The command line's commands as given, deepest last: "settings", "ce0".
std::vector<const CLI::App*> parsedCommands(const CLI::App& app)
{
    // The program itself is not in the chain, so an empty chain means that no command was
    // recognised.
    std::vector<const CLI::App*> chain;
    const CLI::App* level = &app;
    while (true)
    {
        const std::vector<const CLI::App*> parsed =
            level->get_subcommands([](const CLI::App* sub) { return sub->parsed(); });
        if (parsed.empty())
        {
            return chain;
        }
        level = parsed.front();
        chain.push_back(level);
    }
}

// What a parse error tells the person: a word where a command was due is named as such;
// a command line without its command says so; the rest is CLI11's message.
std::string usageMessage(const CLI::App& level, const CLI::ParseError& error)
{
    // CLI11 hides a subcommand whose group is empty, so hidden ones do not count.
    // nameCommandGroups gives the others their group.
    const bool commandDue =
        !level.get_subcommands([](const CLI::App* sub) { return !sub->get_group().empty(); })
             .empty();
    if (commandDue)
    {
        // Looked at before the missing command: a mistyped word leaves the required command
        // missing too, and "no command given" would mislead. "orvel scna" gives "unknown command
        // 'scna'". An empty word is fine here, since [0] of an empty string is the null character.
        const std::vector<std::string> extra = level.remaining();
        if (!extra.empty())
        {
            return (extra.front()[0] == '-' ? "unknown option '" : "unknown command '") +
                   extra.front() + "'";
        }
        // CLI11 throws RequiredError for a missing option or argument as well, so the level must
        // also be one that requires a command.
        if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr &&
            level.get_require_subcommand_min() > 0)
        {
            return "no command given";
        }
    }
    // Strips trailing newlines. If nothing else is there, npos + 1 is 0 and the message is empty.
    const std::string message = error.what();
    return message.substr(0, message.find_last_not_of('\n') + 1);
}

// The program's options that a command takes as well, given before it ("orvel --json
// scan" is "orvel scan --json"): the command's own option gets the count.
void passGlobalOption(const CLI::App& app, CLI::App& command, const std::string& name)
{
    const CLI::Option* global = app.get_option_no_throw(name);
    CLI::Option* own = command.get_option_no_throw(name);
    // Does nothing if the command has no such option, or was given it itself.
    if (global != nullptr && global->count() != 0 && own != nullptr && own->count() == 0)
    {
        // The parse is over by now, so adding the result would not reach the bound variable;
        // run_callback stores it there.
        own->add_result(std::string("true"));
        own->run_callback();
    }
}
} // namespace

std::vector<Attached> defineOrvel(CLI::App& app, Console& console, bool& quiet)
{
    app.name("orvel");
    app.description("Inspect, set up and update the boards of a Raspberry Pi's stack.");
    app.footer(std::string("Run 'orvel COMMAND --help' for what a command does. -q and --json "
                           "go before the command or after it.\n\n") +
               kExitStatusText);
    // Subcommands copy the formatter when they are created, so it has to be set before they are
    // added.
    app.formatter(makeHelpFormatter());
    // Exactly one command: this is both the minimum and the maximum.
    app.require_subcommand(1);
    char_t* pVersion = nullptr;
    char_t* pDate = nullptr;
    OrvelInfoGetLibraryInfo(&pVersion, &pDate);
    app.set_version_flag("-V,--version", std::string("orvel ") + pVersion + " (" + pDate + ")",
                         "Print the version and exit");
    app.add_flag("-q,--quiet", quiet, kQuietText);
    // Bound to no variable; passGlobalOption reads its count.
    app.add_flag("--json", "Print JSON, one document per line, for programs (the command's "
                           "--json)");

    std::vector<Attached> attached;
    for (const Command* command : kCommands)
    {
        CLI::App* sub = app.add_subcommand(command->name, command->summary);
        // Replaces the program's footer, which the subcommand inherits. It comes before attach
        // because addHelpText puts its text ahead of the footer already there.
        sub->footer(kExitStatusText);
        // Shares `quiet` with the program's flag, so -q works in either place; a flag that is not
        // given leaves the variable alone.
        sub->add_flag("-q,--quiet", quiet, kQuietText);
        attached.push_back({sub, command->attach(*sub, console)});
    }
    nameCommandGroups(app);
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
        if (error.get_exit_code() == 0)
        {
            // --help and --version: what they print goes to standard output.
            std::ostringstream out;
            std::ostringstream err;
            app.exit(error, out, err);
            std::string text = out.str();
            if (!text.empty() && text.back() != '\n')
            {
                text += '\n';
            }
            console.out() << text << std::flush;
            return kExitOk;
        }
        const std::vector<const CLI::App*> commands = parsedCommands(app);
        std::string path;
        for (const CLI::App* command : commands)
        {
            path += (path.empty() ? "" : " ") + command->get_name();
        }
        // The message and the help hint go by the deepest command reached: an error in "settings
        // ce0" points to "orvel settings ce0 --help", one before any command to "orvel --help".
        // The console is told the outermost command.
        const CLI::App& level = commands.empty() ? app : *commands.back();
        console.setCommand(commands.empty() ? "" : commands.front()->get_name());
        const std::string help = "orvel " + (path.empty() ? "" : path + " ") + "--help";
        return console.fail(kExitUsage, usageMessage(level, error) + "\nTry '" + help +
                                            "' for more information.");
    }
    for (Attached& command : attached)
    {
        if (command.app->parsed())
        {
            // Has to come before the count is read below, or "orvel --json scan" would still
            // narrate, and before the run, which needs the flag's variable set.
            passGlobalOption(app, *command.app, "--json");
            // With --json the output is the documents alone: no narration between them.
            const CLI::Option* json = command.app->get_option_no_throw("--json");
            console.setQuiet(quiet || (json != nullptr && json->count() != 0));
            console.setCommand(command.app->get_name());
            return command.run();
        }
    }
    // A parse that succeeds has a command, by require_subcommand(1), so the loop returns first.
    return kExitUsage;
}
} // namespace orvel
