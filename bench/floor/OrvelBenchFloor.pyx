# cython: language_level=3
"""The floor of a job through a Python extension module: an extension type with the
methods of OrvelPy's classes that the benchmark's jobs call, with the same parameters,
that only convert their arguments and hand back the objects OrvelPy's methods return,
built from C arrays as OrvelPy builds them (a write keeps its converted arguments). A job run against it instead of OrvelPy's
object makes the same calls; their time is what no module could save.

twin() runs one job of a raw twin of bench_layers (libOrvelBenchTwins.so) behind one such
call, so that the simulator's share of a job is timed between the interpreter's calls as
OrvelPy's job is."""

from libc.stdint cimport int32_t, uint8_t, uint32_t, uintptr_t

ctypedef int (*TwinRun)(void*)


cdef class Floor:
    cdef int32_t codes[16]
    cdef double values[16]
    cdef uint8_t data[32]
    cdef uint32_t value
    cdef Py_ssize_t count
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

    # -- PyOrvelI2cInterface ---------------------------------------------------------------
    def Open(self, int channel, int address, int tenBitAddr=0):
        return 0

    def ReadReg(self, int devReg, int length):
        return (0, [self.data[i] for i in range(length)])

    def Close(self):
        return 0

    # -- the board classes ------------------------------------------------------------------
    def AdcRead(self):
        return 0

    def IsAdcReady(self):
        return (0, 1)

    def GetValues(self):
        return (0, [self.codes[i] for i in range(self.count)],
                [self.values[i] for i in range(self.count)])

    def GetDegValues(self):
        return (0, [self.values[i] for i in range(self.count)])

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
        return 0

    def SetOutputs(self, int outputs):
        self.value = <uint32_t>outputs
        return 0

    # -- PyOrvelCanInterface ---------------------------------------------------------------
    def Write(self, int timeoutMs, int identifier, data, int length, int xtdFlg, int rtrFlg=0):
        cdef Py_ssize_t i
        for i in range(length):
            self.data[i] = data[i]
        return 0

    def Read(self, int timeoutMs):
        return (0, [self.data[i] for i in range(2)], self.value, 0, 0, 0)

    # -- the raw twin -------------------------------------------------------------------------
    def result(self):
        return 0

    def set_twin(self, uintptr_t run, uintptr_t twin):
        """orvelBenchTwinRun's address and an open twin's, from ctypes."""
        self.twinRun = <TwinRun>run
        self.pTwin = <void*>twin

    def twin(self):
        return self.twinRun(self.pTwin)
