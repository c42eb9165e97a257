// tcgetattr(), tcsetattr() and tcflush(): the C library makes their terminal requests
// (TCGETS, TCSETS/TCSETSW/TCSETSF, TCFLSH) with ioctl calls of its own, which the
// interposed ioctl() never sees. On a simulated node each call is first put to the
// simulator as the request the C library makes, so that an armed fault refuses it as the
// kernel's refusal would reach the program (and a node that is no terminal answers it as
// its driver does); otherwise the real function runs on the node's real descriptor.
#include "../RealCalls.hpp"
#include "Interposing.hpp"

#include <sys/ioctl.h>
#include <termios.h>

namespace
{
// The simulator's answer to terminal request `request` on `fd`; nothing when the call
// is to go on to the real function.
std::optional<long> answered(int fd, unsigned long request, void* argument)
{
    if (!orvelsim::simulatingOn(fd))
    {
        return std::nullopt;
    }
    return orvelsim::finished(orvelsim::programCalls().ioctl(fd, request, argument));
}

// The request the C library makes for tcsetattr()'s `action`; 0 for an action it refuses
// itself, without a request.
unsigned long setRequest(int action)
{
    switch (action)
    {
    case TCSANOW:
        return TCSETS;
    case TCSADRAIN:
        return TCSETSW;
    case TCSAFLUSH:
        return TCSETSF;
    default:
        return 0;
    }
}
} // namespace

extern "C" {
int tcgetattr(int fd, struct termios* pSettings) noexcept
{
    if (const std::optional<long> answer = answered(fd, TCGETS, pSettings))
    {
        return static_cast<int>(*answer);
    }
    return orvelsim::real::tcgetattr(fd, pSettings);
}

int tcsetattr(int fd, int action, const struct termios* pSettings) noexcept
{
    const unsigned long request = setRequest(action);
    if (request != 0)
    {
        if (const std::optional<long> answer =
                answered(fd, request, const_cast<struct termios*>(pSettings)))
        {
            return static_cast<int>(*answer);
        }
    }
    return orvelsim::real::tcsetattr(fd, action, pSettings);
}

int tcflush(int fd, int queue) noexcept
{
    const auto selector = reinterpret_cast<void*>(static_cast<intptr_t>(queue));
    if (const std::optional<long> answer = answered(fd, TCFLSH, selector))
    {
        return static_cast<int>(*answer);
    }
    return orvelsim::real::tcflush(fd, queue);
}
} // extern "C"
