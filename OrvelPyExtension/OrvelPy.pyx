# cython: language_level=3, autotestdict=False
# distutils: language = c++

# The module's classes, in the order they are registered on import. Each one owns one
# object of the object layer and hands back plain ints, floats, bytes, tuples and lists;
# device failures come back as result codes, never as exceptions.

from libc.stdint cimport uint8_t, uint16_t, uint32_t, int32_t
from libc.stdlib cimport abs as c_abs
from libc.math cimport isfinite, fabs
from libc.float cimport FLT_MAX

from OrvelPyWrapper cimport *

# The package's version, the project's own: the build defines it.
cdef extern from *:
    const char* ORVEL_VERSION

__version__ = ORVEL_VERSION.decode("ascii")

include "OrvelPyFamilies.pxi"
include "OrvelPyInterfaces.pxi"
include "OrvelPyInputBoards.pxi"

# One file per class, in the order of registration.
include "PyOrvelPiInfo.pxi"
include "PyOrvelPiGpio.pxi"
include "PyOrvelI2cInterface.pxi"
include "PyOrvelSpiInterface.pxi"
include "PyOrvelCanInterface.pxi"
include "PyOrvelSerialInterface.pxi"
include "PyOrvelBoardAin8Aout2.pxi"
include "PyOrvelBoardCanUart.pxi"
include "PyOrvelBoardTwinCan.pxi"
include "PyOrvelBoardLogic16_24V.pxi"
include "PyOrvelBoardLoopIn8.pxi"
include "PyOrvelBoardLoopIn16.pxi"
include "PyOrvelBoardEthPower.pxi"
include "PyOrvelBoardProbe4.pxi"
include "PyOrvelBoardProbe8.pxi"
include "PyOrvelBoardLoopOut8.pxi"
include "PyOrvelBoardLoopOut16.pxi"
