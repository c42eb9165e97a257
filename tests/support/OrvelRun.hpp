// orvel run in-process, as a person runs it at the Pi: its command line, its exit status
// and what it printed on each stream; and fixtures over the simulated stacks it meets.
#pragma once

#include "SimTest.hpp"

#include "Orvel.hpp"

#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

namespace orveltest
{
struct OrvelOutput
{
    int status;
    std::string out;
    std::string err;
};

// Runs `orvel ARGS...` (ARGS without the program's name).
inline OrvelOutput RunOrvel(std::vector<std::string> arguments, bool terminal = false)
{
    arguments.insert(arguments.begin(), "orvel");
    std::vector<const char*> argv;
    for (const std::string& argument : arguments)
    {
        argv.push_back(argument.c_str());
    }
    std::ostringstream out;
    std::ostringstream err;
    orvel::Console console(out, err, terminal);
    const int status = orvel::runOrvel(static_cast<int>(argv.size()), argv.data(), console);
    return {status, out.str(), err.str()};
}

// Each line of --json output, parsed.
inline std::vector<nlohmann::json> JsonLines(const std::string& out)
{
    std::vector<nlohmann::json> documents;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
    {
        documents.push_back(nlohmann::json::parse(line));
    }
    return documents;
}

// A command line that fails: the exit status, and what standard error says.
struct FailingRun
{
    const char* what;
    std::vector<std::string> arguments;
    int status;
    const char* message;
};

// The default stack of `./run demo`, and orvel run against it.
class OrvelCommandTest : public SimTest
{
  protected:
    void SetUp() override { Start(ORVEL_SOURCE_DIR "/OrvelSim/scenarios/default.json"); }

    // Runs orvel; its exit status, with what it printed in mOut and mErr.
    int Orvel(const std::vector<std::string>& arguments)
    {
        OrvelOutput output = RunOrvel(arguments);
        mOut = output.out;
        mErr = output.err;
        return output.status;
    }

    // The one JSON document that the command printed.
    nlohmann::json Json() const
    {
        std::vector<nlohmann::json> documents = JsonLines(mOut);
        EXPECT_EQ(1u, documents.size()) << mOut;
        return documents.empty() ? nlohmann::json() : documents[0];
    }

    // Each run fails with its status and message, and prints nothing on standard output.
    void ExpectFailures(const std::vector<FailingRun>& runs)
    {
        for (const FailingRun& run : runs)
        {
            SCOPED_TRACE(run.what);
            EXPECT_EQ(run.status, Orvel(run.arguments));
            EXPECT_TRUE(Complained(run.message)) << mErr;
            EXPECT_EQ("", mOut);
        }
    }

    bool Printed(const std::string& text) const { return mOut.find(text) != std::string::npos; }
    bool Complained(const std::string& text) const { return mErr.find(text) != std::string::npos; }

    std::string mOut;
    std::string mErr;
};
} // namespace orveltest
