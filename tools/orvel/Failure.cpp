#include "Failure.hpp"

#include "Board.hpp"
#include "Command.hpp"

#include <CLI/CLI.hpp>

#include <cerrno>

namespace orvel
{
void failUsage(const std::string& message)
{
    throw CommandFailure{kExitUsage, message};
}

void checkResult(int result, const std::string& what)
{
    if (result != 0)
    {
        throw CommandFailure{kExitBoard, what + " failed: result " + resultText(result), result};
    }
}

void checkTransfer(int result, int expected, const std::string& what)
{
    // With 4 bytes expected, -121 fails as 121, 3 fails as EIO and 4 passes as 0.
    checkResult(result < 0 ? -result : (result == expected ? 0 : EIO), what);
}

int reportingFailures(Console& console, const std::function<int()>& job, const std::string& subject)
{
    try
    {
        return job();
    }
    catch (const CommandFailure& failure)
    {
        return console.fail(failure.status, subject + failure.message);
    }
    catch (const CLI::ValidationError& error)
    {
        // An argument that can be checked only against the board it names.
        return console.fail(kExitUsage, subject + error.what());
    }
}
} // namespace orvel
