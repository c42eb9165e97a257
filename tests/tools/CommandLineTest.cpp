// What every command of orvel shares: its place in `orvel --help`, a help text with
// examples and the exit statuses that says what each value is in words, -V, usage errors
// as the Linux tools give them, and -q and --json before the command or after it.
#include "OrvelRun.hpp"

#include "OrvelInfo.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <functional>

using namespace orveltest;

namespace
{
// Checks the behaviour that orvel's commands have in common, mostly by running them and looking at
// the exit status and the two output streams. The help texts are also checked from inside:
// defineOrvel() fills a CLI::App, ForEachCommand() walks its tree, and ShowsTypeStrings() searches
// each help for CLI11's built-in wording. Help and usage errors must also leave the device log
// empty, which shows that they are settled before a board is addressed.
class CommandLineTest : public OrvelCommandTest
{
};

// Every command of orvel's command line, commands of commands too.
void ForEachCommand(const CLI::App& app, const std::function<void(const CLI::App&)>& visit)
{
    // The parent is visited before its children, so the top-level app gets the same checks as its
    // commands.
    visit(app);
    // The filter that accepts everything is needed: without one, CLI11 returns only the
    // subcommands that were parsed, and nothing is parsed here.
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; }))
    {
        ForEachCommand(*command, visit);
    }
}

// Whether a help shows one of CLI11's own names of types and checks: "TEXT",
// "UINT:UINT in [0 - 5]", "TEXT:{auto,hex,bin}", "REQUIRED".
bool ShowsTypeStrings(const std::string& help)
{
    // These two marks are punctuation, which the word search below throws away, so they are looked
    // for in the raw text.
    if (help.find("in [") != std::string::npos || help.find(":{") != std::string::npos)
    {
        return true;
    }
    std::string word;
    // The added space ends the last word; without it a help that finishes in "TEXT" would go
    // unnoticed.
    for (const char c : help + " ")
    {
        // The cast matters for UTF-8 text: a negative char passed to isalnum is undefined
        // behaviour.
        if (std::isalnum(static_cast<unsigned char>(c)) != 0)
        {
            word += c;
            continue;
        }
        // Only whole words count, so "INTERVAL" passes, while "UINT:UINT" splits at the colon and
        // is caught. An underscore splits too: a value named "MAX_INT" would be reported.
        if (word == "TEXT" || word == "INT" || word == "UINT" || word == "FLOAT" ||
            word == "REQUIRED")
        {
            return true;
        }
        word.clear();
    }
    return false;
}

TEST_F(CommandLineTest, EveryCommandIsListedAndExplainsItself)
{
    ASSERT_EQ(0, Orvel({"--help"}));
    const char* const commands[] = {"scan",        "info",     "read", "write",
                                    "calibration", "settings", "save", "program"};
    size_t at = 0;
    for (const char* command : commands)
    {
        // Each search starts where the previous command was found, which is what enforces the
        // order. Once a command is missing, `at` is npos and the later ones fail too.
        at = mOut.find(std::string("\n  ") + command + " ", at);
        EXPECT_NE(std::string::npos, at) << command << " in order\n" << mOut;
        // This result is kept apart from mOut, which must still hold the top-level help on the
        // next pass.
        OrvelOutput help = RunOrvel({command, "--help"});
        EXPECT_EQ(0, help.status) << command;
        EXPECT_EQ("", help.err) << command;
        EXPECT_NE(std::string::npos, help.out.find("Examples:\n  orvel " + std::string(command)))
            << help.out;
        EXPECT_NE(std::string::npos, help.out.find("Exit status:")) << command;
    }
    EXPECT_TRUE(Log().empty()) << "help touches no device";
}

TEST_F(CommandLineTest, HelpSaysWhatEachValueIsInWords)
{
    std::ostringstream unused;
    orvel::Console console(unused, unused, false);
    CLI::App app;
    bool quiet = false;
    orvel::defineOrvel(app, console, quiet);
    ForEachCommand(app, [&](const CLI::App& command) {
        const std::string help = command.help();
        EXPECT_FALSE(ShowsTypeStrings(help)) << help;
        for (const CLI::Option* option : command.get_options())
        {
            // Flags take no items and so have no value to name; positional arguments are left out
            // as well.
            if (option->nonpositional() && option->get_items_expected_max() > 0)
            {
                EXPECT_NE("", option->get_option_text())
                    << command.get_name() << " " << option->get_name() << " names its value";
            }
        }
    });
    ASSERT_EQ(0, Orvel({"program", "--help"}));
    EXPECT_TRUE(Printed("  -a,--address ADDRESS        The board's I2C address, an address from "
                        "0x03 to 0x77 (ADDR is preferred)\n"))
        << mOut;
    ASSERT_EQ(0, Orvel({"settings", "0x20", "irq", "--help"}));
    EXPECT_TRUE(Printed("Usage: orvel settings ADDR irq [OPTIONS]\n")) << mOut;
    EXPECT_TRUE(Printed("  --irq0 MASK                 Sources routed to IRQ0, a mask from 0x0000 "
                        "to 0xffff\n"))
        << mOut;
}

TEST_F(CommandLineTest, VersionWithEitherOption)
{
    char_t* pVersion = nullptr;
    char_t* pDate = nullptr;
    OrvelInfoGetLibraryInfo(&pVersion, &pDate);
    // The expected line is built from the library's own version and date, so a new release needs
    // no change here.
    const std::string version = std::string("orvel ") + pVersion + " (" + pDate + ")\n";
    for (const char* option : {"-V", "--version"})
    {
        SCOPED_TRACE(option);
        ASSERT_EQ(0, Orvel({option}));
        EXPECT_EQ(version, mOut);
        EXPECT_EQ("", mErr);
    }
    ASSERT_EQ(0, Orvel({"--help"}));
    EXPECT_TRUE(Printed("  -V,--version                Print the version and exit\n")) << mOut;
}

TEST_F(CommandLineTest, UsageErrorsSayWhatIsWrongAndWhereHelpIs)
{
    const struct
    {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"bogus"}, "orvel: unknown command 'bogus'\nTry 'orvel --help' for more information.\n"},
        {{"-q", "bogus", "0x20"}, "orvel: unknown command 'bogus'\n"},
        {{"--bogus"}, "orvel: unknown option '--bogus'\n"},
        {{}, "orvel: no command given\nTry 'orvel --help' for more information.\n"},
        {{"scan", "0x20"},
         "orvel scan: The following argument was not expected: 0x20\nTry 'orvel scan --help' for "
         "more information.\n"},
        {{"settings", "0x20", "ce0", "--used", "256"},
         "orvel settings: --used: 256 is out of range (0 to 255)\nTry 'orvel settings ce0 --help'"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(2, Orvel(c.arguments));
        // Position 0 means that the error text starts with the message. More may follow, which is
        // why some cases give only the first line.
        EXPECT_EQ(0u, mErr.find(c.message)) << mErr;
        EXPECT_EQ("", mOut);
    }
    EXPECT_TRUE(Log().empty()) << "no device is touched";
}

TEST_F(CommandLineTest, QuietKeepsWhatWasAskedForAndErrors)
{
    ASSERT_EQ(0, Orvel({"-q", "write", "0x20", "a", "1"}));
    EXPECT_EQ("", mOut);
    // Here -q follows the command, and the table is still printed because it is what was asked
    // for.
    ASSERT_EQ(0, Orvel({"read", "0x24", "-q"}));
    EXPECT_TRUE(Printed("  input  value\n  0          0\n")) << mOut;
    EXPECT_EQ(2, Orvel({"-q", "read", "0x23"}));
    EXPECT_TRUE(Complained("has no inputs")) << mErr;
}

TEST_F(CommandLineTest, JsonGoesBeforeTheCommandOrAfterIt)
{
    const std::vector<std::vector<std::string>> commands = {
        {"scan"}, {"settings", "0x24", "irq"}, {"calibration", "0x20", "show"}, {"info", "1:0x26"}};
    for (const std::vector<std::string>& command : commands)
    {
        SCOPED_TRACE(command[0]);
        std::vector<std::string> after = command;
        after.push_back("--json");
        ASSERT_EQ(0, Orvel(after)) << mErr;
        const std::string expected = mOut;
        // Without this, two empty outputs would count as equal below.
        ASSERT_FALSE(JsonLines(expected).empty());
        std::vector<std::string> before = command;
        before.insert(before.begin(), "--json");
        ASSERT_EQ(0, Orvel(before)) << mErr;
        EXPECT_EQ(expected, mOut);
    }
    // --json hushes the narration wherever it is given.
    ASSERT_EQ(0, Orvel({"--json", "write", "0x24", "3", "on"})) << mErr;
    // The output is a string in the JSON, not a number; comparing with 3 would fail.
    EXPECT_EQ("3", Json()["output"]);
}
} // namespace
