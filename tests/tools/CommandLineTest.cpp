// What every command of orvel shares: its place in `orvel --help`, a help text with
// examples and the exit statuses, and -q for nothing but errors and what was asked for.
#include "OrvelRun.hpp"

using namespace orveltest;

namespace
{
class CommandLineTest : public OrvelCommandTest
{
};

TEST_F(CommandLineTest, EveryCommandIsListedAndExplainsItself)
{
    ASSERT_EQ(0, Orvel({"--help"}));
    const char* const commands[] = {"scan",        "info",     "read", "write",
                                    "calibration", "settings", "save", "program"};
    size_t at = 0;
    for (const char* command : commands)
    {
        at = mOut.find(std::string("\n  ") + command + " ", at);
        EXPECT_NE(std::string::npos, at) << command << " in order\n" << mOut;
        OrvelOutput help = RunOrvel({command, "--help"});
        EXPECT_EQ(0, help.status) << command;
        EXPECT_EQ("", help.err) << command;
        EXPECT_NE(std::string::npos, help.out.find("Examples:\n  orvel " + std::string(command)))
            << help.out;
        EXPECT_NE(std::string::npos, help.out.find("Exit status:")) << command;
    }
    EXPECT_TRUE(Log().empty()) << "help touches no device";
}

TEST_F(CommandLineTest, QuietKeepsWhatWasAskedForAndErrors)
{
    ASSERT_EQ(0, Orvel({"-q", "write", "0x20", "a", "1"}));
    EXPECT_EQ("", mOut);
    ASSERT_EQ(0, Orvel({"read", "0x24", "-q"}));
    EXPECT_TRUE(Printed("  input  value\n  0          0\n")) << mOut;
    EXPECT_EQ(2, Orvel({"-q", "read", "0x23"}));
    EXPECT_TRUE(Complained("has no inputs")) << mErr;
}
} // namespace
