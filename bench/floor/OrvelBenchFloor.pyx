# cython: language_level=3
"""The floor of a job through a Python extension module: an extension type with the
methods of OrvelPy's classes that the benchmark's jobs call, with the same parameters,
that only convert their arguments and hand back the objects OrvelPy's methods return,
built from C arrays as OrvelPy builds them: lists made at their final size and filled in
place (a write keeps its converted arguments). A job run against it instead of OrvelPy's
object makes the same calls; their time is what no module could save.

twin() runs one job of a raw twin of bench_layers (libOrvelBenchTwins.so) behind one such
call, so that the calls of a job are timed between the interpreter's calls as OrvelPy's
job is."""

from cpython.list cimport PyList_New, PyList_SET_ITEM
from cpython.ref cimport Py_INCREF
from libc.stdint cimport int32_t, uint8_t, uint32_t, uintptr_t

ctypedef int (*TwinRun)(void*)

ctypedef fused Item:
    int32_t
    double
    uint8_t


cdef list made(Item* pItems, Py_ssize_t count):
    """A list of the count items, made at its size and filled in place, as OrvelPy's."""
    cdef list items = PyList_New(count)
    cdef object item
    cdef Py_ssize_t i
    for i in range(count):
        item = pItems[i]
        Py_INCREF(item)
        PyList_SET_ITEM(items, i, item)
    return items


cdef class Floor:
    cdef int32_t codes[16]
    cdef double values[16]
    cdef uint8_t data[32]
    cdef uint32_t value
    cdef Py_ssize_t count
    # The result codes handed back, converted from C as OrvelPy converts its own.
    cdef int ok
    cdef uint8_t ready
    cdef TwinRun twinRun
    cdef void* pTwin

    def __init__(self, codes=(), values=(), data=(), value=0):
        """What the objects carry: the values of the real read, so that the same numbers
        (small ones are shared objects in Python, others are not) are built."""
        cdef Py_ssize_t i
        for i in range(len(codes)):
            self.codes[i] = codes[i]
        for i in range(len(values)):
            self.values[i] = values[i]
        for i in range(len(data)):
            self.data[i] = data[i]
        self.count = max(len(codes), len(values))
        self.value = value
        self.ok = 0
        self.ready = 1

    # -- PyOrvelI2cInterface ---------------------------------------------------------------
    def Open(self, int channel, int address, int tenBitAddr=0):
        return self.ok

    def ReadReg(self, int devReg, int length):
        return (0, made(self.data, length))

    def Close(self):
        return self.ok

    # -- the board classes ------------------------------------------------------------------
    def AdcRead(self):
        return self.ok

    def IsAdcReady(self):
        return (self.ok, self.ready)

    def GetValues(self):
        return (0, made(self.codes, self.count), made(self.values, self.count))

    def GetDegValues(self):
        return (0, made(self.values, self.count))

    def GetInputs(self):
        return (0, self.value)

    def SetValue(self, int output, value):
        # A float is a value in engineering units, anything else a code, as OrvelPy has it.
        cdef double volts
        cdef int code
        if isinstance(value, float):
            volts = value
            self.values[output & 15] = volts
        else:
            code = value
            self.codes[output & 15] = code
        return self.ok

    def SetOutputs(self, int outputs):
        self.value = <uint32_t>outputs
        return self.ok

    # -- PyOrvelCanInterface ---------------------------------------------------------------
    def Write(self, int timeoutMs, int identifier, data, int length, int xtdFlg, int rtrFlg=0):
        cdef Py_ssize_t i
        for i in range(length):
            self.data[i] = data[i]
        return self.ok

    def Read(self, int timeoutMs):
        return (0, made(self.data, 2), self.value, 0, 0, 0)

    # -- the raw twin -------------------------------------------------------------------------
    def result(self):
        return self.ok

    def set_twin(self, uintptr_t run, uintptr_t twin):
        """orvelBenchTwinRun's address and an open twin's, from ctypes."""
        self.twinRun = <TwinRun>run
        self.pTwin = <void*>twin

    def twin(self):
        return self.twinRun(self.pTwin)
