// Where a command's output goes: what it is doing (on standard output, hushed by
// --quiet), its failures (on standard error, always), and progress through a long job,
// as a bar redrawn in place on a terminal and as plain lines otherwise.
#pragma once

#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>

namespace orvel
{
class Console
{
  public:
    // `terminal`: the output stream is a terminal, where a progress bar may redraw.
    Console(std::ostream& out, std::ostream& err, bool terminal)
        : mOut(out), mErr(err), mTerminal(terminal)
    {
    }

    // The command that speaks, named in front of every failure.
    void setCommand(const std::string& name) { mCommand = name; }
    void setQuiet(bool quiet) { mQuiet = quiet; }
    bool quiet() const { return mQuiet; }
    bool terminal() const { return mTerminal; }

    // A line about the job; nothing with --quiet.
    void say(const std::string& line);
    // "orvel COMMAND: message" on the error stream; returns `status`.
    int fail(int status, const std::string& message);
    // The same for what goes wrong without stopping the job (not hushed by --quiet).
    void warn(const std::string& message);

    std::ostream& out() { return mOut; }

  private:
    std::ostream& mOut;
    std::ostream& mErr;
    bool mTerminal;
    bool mQuiet = false;
    std::string mCommand;
};

// Progress through a number of equal steps (blocks) that move bytes.
class Progress
{
  public:
    Progress(Console& console, size_t steps, size_t bytes);
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    // Leaves the bar's line behind, whole or not.
    ~Progress();

    // One more step done, which moved `bytes`; `line` says what it was (the plain
    // form's line).
    void advance(size_t bytes, const std::string& line);

  private:
    void draw();

    Console& mConsole;
    size_t mSteps;
    size_t mTotalBytes;
    size_t mDone = 0;
    size_t mBytes = 0;
    bool mDrawn = false;
    std::chrono::steady_clock::time_point mStart;
};
} // namespace orvel
