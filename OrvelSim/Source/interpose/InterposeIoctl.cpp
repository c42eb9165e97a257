// ioctl(), apart from the other entry points: it is declared variadic, but a function that
// takes its argument with va_arg cannot hand the call on as a tail call, and a call that
// returns through the simulator after its system call costs a mispredicted return on
// CPUs that flush the return predictor in the kernel (about 5 % of a plain ioctl). Defined
// with its one argument as a fixed parameter (and without noexcept, which would keep a
// frame around the call), it reaches the C library's ioctl as a jump.
// This is sound on Linux's calling conventions (x86-64, AArch64, 32-bit ARM), which pass
// the first variadic integer argument in the register of the third fixed one; it is also
// why <sys/ioctl.h>, which declares the variadic form, stays out of this file.
//
// SIOCGIFINDEX and SIOCGIFNAME on a socket that is not the simulated Pi's (glibc's
// if_nametoindex asks on a socket of its own) answer for the simulated CAN interfaces too,
// as the kernel answers them on any socket.
#if !defined(__linux__) || !(defined(__x86_64__) || defined(__aarch64__) || defined(__arm__))
#error "ioctl() takes its argument as a fixed parameter: see the calling conventions above"
#endif

#include "../RealCalls.hpp"
#include "Interfaces.hpp"
#include "Interposing.hpp"

#include <linux/sockios.h>

using orvelsim::finished;
using orvelsim::programCalls;
using orvelsim::simulating;
using orvelsim::simulatingOn;

extern "C" int ioctl(int fd, unsigned long request, void* argument)
{
    if (simulatingOn(fd))
    {
        if (const std::optional<long> result =
                finished(programCalls().ioctl(fd, request, argument)))
        {
            return static_cast<int>(*result);
        }
    }
    else if ((request == SIOCGIFINDEX || request == SIOCGIFNAME) && simulating())
    {
        if (const std::optional<long> result =
                finished(orvelsim::interfaceRequest(request, argument)))
        {
            return static_cast<int>(*result);
        }
    }
    return orvelsim::real::ioctl(fd, request, argument);
}
