// Thread starts of the program, so that a test can make pthread_create() fail
// (ORVELSIM_OP_THREAD faults) as it does when the process runs out of memory or threads.
#include "Interposing.hpp"
#include "RealCalls.hpp"

#include <pthread.h>

extern "C" {

int pthread_create(pthread_t* pThread, const pthread_attr_t* pAttributes, void* (*start)(void*),
                   void* pArgument) __THROWNL
{
    if (orvelsim::simulating())
    {
        static const std::string device = "thread"; // made on first use, whenever that is
        orvelsim::Simulator::Call call;
        if (int error = call.simulator().faults().takeErrno({device, ORVELSIM_OP_THREAD}))
        {
            return error;
        }
    }
    return orvelsim::real::pthread_create(pThread, pAttributes, start, pArgument);
}

} // extern "C"
