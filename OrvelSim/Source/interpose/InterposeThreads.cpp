// Thread starts of the program, so that a test can make pthread_create() fail
// (ORVELSIM_OP_THREAD faults) as it does when the process runs out of memory or threads.
#include "../RealCalls.hpp"
#include "Interposing.hpp"

#include <pthread.h>

extern "C" {

int pthread_create(pthread_t* pThread, const pthread_attr_t* pAttributes, void* (*start)(void*),
                   void* pArgument) __THROWNL
{
    if (orvelsim::simulating())
    {
        if (const int error = orvelsim::programCalls().threadStartFault())
        {
            return error;
        }
    }
    return orvelsim::real::pthread_create(pThread, pAttributes, start, pArgument);
}

} // extern "C"
