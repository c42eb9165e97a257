// ioctl(), apart from the other entry points: it is declared variadic, but a function that
// takes its argument with va_arg cannot hand the call on as a tail call, and a call that
// returns through the simulator after its system call costs a mispredicted return on
// CPUs that flush the return predictor in the kernel (about 5 % of a plain ioctl). Defined
// with its one argument as a fixed parameter (and without noexcept, which would keep a
// frame around the call), it reaches the C library's ioctl as a jump.
// This is sound on Linux's calling conventions (x86-64, AArch64, 32-bit ARM), which pass
// the first variadic integer argument in the register of the third fixed one; it is also
// why <sys/ioctl.h>, which declares the variadic form, stays out of this file.
#if !defined(__linux__) || !(defined(__x86_64__) || defined(__aarch64__) || defined(__arm__))
#error "ioctl() takes its argument as a fixed parameter: see the calling conventions above"
#endif

#include "Interposing.hpp"
#include "RealCalls.hpp"

using orvelsim::onDescriptor;
using orvelsim::Simulation;
using orvelsim::Simulator;

extern "C" int ioctl(int fd, unsigned long request, void* argument)
{
    if (std::optional<long> result = onDescriptor(fd, [&](Simulation& simulation, Simulator&) {
            return simulation.ioctl(fd, request, argument);
        }))
    {
        return static_cast<int>(*result);
    }
    return orvelsim::real::ioctl(fd, request, argument);
}
