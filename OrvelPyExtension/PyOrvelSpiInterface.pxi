cdef class PyOrvelSpiInterface:
    """Orvel SPI interface object."""

    cdef OrvelSpiInterface* pThis
    cdef uint8_t* pBufferIn
    cdef uint8_t* pBufferOut
    cdef int32_t bufferSize
    cdef Py_ssize_t capacityIn
    cdef Py_ssize_t capacityOut

    def __cinit__(self, int spiBus):
        # 1 µs after each transfer, as the board classes use the bus.
        self.pThis = new OrvelSpiInterface(<uint8_t>spiBus, 1)
        growBuffer(&self.pBufferIn, &self.capacityIn, 32)
        growBuffer(&self.pBufferOut, &self.capacityOut, 32)
        self.bufferSize = 32

    def __dealloc__(self):
        del self.pThis
        free(self.pBufferIn)
        free(self.pBufferOut)

    def __reduce__(self):
        refusePickling()

    def __setstate__(self, state):
        refusePickling()

    def __enter__(self):
        """Return the object itself, for a with block."""
        return self

    def __exit__(self, exc_type, exc_value, traceback):
        """Close the object on leaving a with block; an exception propagates."""
        self.Close()
        return False

    def Close(self):
        """Close the SPI Interface channel."""
        return self.pThis.Close()

    def GetConstructResult(self):
        """Get the constructor result."""
        return self.pThis.GetConstructResult()

    def Open(self, int channel, int speedHz, int mode):
        """Open the SPI Interface channel."""
        if not picksAsGiven(channel):
            return EINVAL
        return self.pThis.Open(<uint8_t>channel, <uint32_t>speedHz, <uint8_t>mode)

    def WriteRead(self, dataOut):
        """Write/read bytes of data over the SPI interface."""
        cdef Py_ssize_t length = len(dataOut)
        checkByteCount("WriteRead", length, BYTE_COUNT_MAX)
        growBuffer(&self.pBufferIn, &self.capacityIn, length)
        growBuffer(&self.pBufferOut, &self.capacityOut, length)
        self.bufferSize = <int32_t>length
        fillBytes(dataOut, self.pBufferOut, length)
        cdef int result = countResult(
            self.pThis.WriteRead(self.pBufferIn, self.pBufferOut, <uint8_t>length), length)
        if result != 0:
            return (result, 0)
        return (0, resultList(self.pBufferIn, length))
