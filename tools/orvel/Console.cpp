#include "Console.hpp"

#include <cstdio>

namespace orvel
{
namespace
{
constexpr size_t kBarWidth = 30;

// "1:05" for 65 seconds.
std::string minutesAndSeconds(double seconds)
{
    // Rounded to the nearest second before the split, so 59.6 gives 1:00 and not 0:60. Hours stay
    // in minutes: 3700 gives 61:40.
    const long whole = static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

// "2.5 KiB/s", "980 B/s".
std::string rate(double bytesPerSecond)
{
    char text[32];
    if (bytesPerSecond >= 1024)
    {
        std::snprintf(text, sizeof text, "%.1f KiB/s", bytesPerSecond / 1024);
    }
    else
    {
        std::snprintf(text, sizeof text, "%.0f B/s", bytesPerSecond);
    }
    return text;
}
} // namespace

void Console::say(const std::string& line)
{
    if (!mQuiet)
    {
        mOut << line << '\n' << std::flush;
    }
}

int Console::fail(int status, const std::string& message)
{
    warn(message);
    return status;
}

void Console::warn(const std::string& message)
{
    mErr << "orvel" << (mCommand.empty() ? "" : " " + mCommand) << ": " << message << '\n'
         << std::flush;
}

Progress::Progress(Console& console, size_t steps, size_t bytes)
    : mConsole(console), mSteps(steps), mTotalBytes(bytes), mStart(std::chrono::steady_clock::now())
{
}

Progress::~Progress()
{
    if (mDrawn)
    {
        mConsole.out() << '\n' << std::flush;
    }
}

void Progress::advance(size_t bytes, const std::string& line)
{
    ++mDone;
    mBytes += bytes;
    if (mConsole.quiet())
    {
        return;
    }
    if (mConsole.terminal())
    {
        draw();
    }
    else
    {
        mConsole.say(line);
    }
}

void Progress::draw()
{
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - mStart).count();
    const double bytesPerSecond = seconds > 0 ? static_cast<double>(mBytes) / seconds : 0;
    // 8 of 20 steps fill 30 * 8 / 20 = 12 places. The steps done must not exceed mSteps, or the
    // unsigned kBarWidth - filled wraps around.
    const size_t filled = mSteps == 0 ? kBarWidth : kBarWidth * mDone / mSteps;
    std::string text = "\r[" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') +
                       "] " + std::to_string(mDone) + "/" + std::to_string(mSteps) + " blocks";
    if (bytesPerSecond > 0)
    {
        const double left = static_cast<double>(mTotalBytes - mBytes) / bytesPerSecond;
        text += "  " + rate(bytesPerSecond) + "  " + minutesAndSeconds(left) + " left";
    }
    // Pad over what a longer line drew before.
    mConsole.out() << text << "   " << std::flush;
    mDrawn = true;
}
} // namespace orvel
