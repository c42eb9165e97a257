/*
 * Private to the library: the descriptor steps of the modules that keep a device open
 * from Open to Close (I2C adapters, SPI nodes, serial ports, CAN sockets).
 */
#ifndef ORVEL_DESCRIPTOR_H
#define ORVEL_DESCRIPTOR_H

#include "OrvelDataTypes.h"

#include <errno.h>
#include <unistd.h>

/* Gives up *pHandle: 0, the errno of close, or 0 when none was open. The handle is -1
 * afterwards whatever close said, as the kernel frees the descriptor in any case. */
static inline int_t orvelCloseDescriptor(int_t* pHandle)
{
    int_t result = 0;
    if (*pHandle != -1)
    {
        if (close(*pHandle) != 0)
        {
            result = errno;
        }
        *pHandle = -1;
    }
    return result;
}

/* After a failed step of an Open: closes the descriptor and passes the step's error on. */
static inline int_t orvelAbandonOpen(int_t* pHandle, int_t error)
{
    (void)orvelCloseDescriptor(pHandle);
    return error;
}

#endif /* ORVEL_DESCRIPTOR_H */
