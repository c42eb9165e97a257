cdef class PyOrvelCanInterface:
    """Orvel CAN bus interface object."""

    cdef OrvelCanInterface* pThis
    cdef uint8_t* pBufferIn
    cdef uint8_t* pBufferOut
    cdef int32_t bufferSizeIn
    cdef int32_t bufferSizeOut
    cdef Py_ssize_t capacityIn
    cdef Py_ssize_t capacityOut
    cdef uint32_t identifier
    cdef uint16_t lengthXfer
    cdef uint8_t xtdFlg
    cdef uint8_t rtrFlg
    cdef uint8_t errorFlg

    def __cinit__(self):
        self.pThis = new OrvelCanInterface()
        growBuffer(&self.pBufferIn, &self.capacityIn, CAN_DATA_MAX)
        growBuffer(&self.pBufferOut, &self.capacityOut, CAN_DATA_MAX)
        self.bufferSizeIn = CAN_DATA_MAX
        self.bufferSizeOut = CAN_DATA_MAX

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
        """Close the CAN socket."""
        return self.pThis.Close()

    def GetConstructResult(self):
        """Get the constructor result."""
        return self.pThis.GetConstructResult()

    def Open(self, int interface):
        """Open the CAN socket."""
        return self.pThis.Open(interface)

    def Read(self, int timeoutMs):
        """Read a CAN message."""
        # The object layer writes at most the 8 data bytes of a frame into the buffer.
        cdef int_t result = self.pThis.Read(<uint32_t>timeoutMs, &self.identifier,
                                            self.pBufferIn, &self.lengthXfer, &self.xtdFlg,
                                            &self.rtrFlg, &self.errorFlg)
        if result != 0:
            # A record that is not open answers -22: result codes are positive.
            return (c_abs(result), 0, 0, 0, 0, 0)
        cdef Py_ssize_t count = self.lengthXfer if self.lengthXfer < CAN_DATA_MAX else CAN_DATA_MAX
        return (0, resultList(self.pBufferIn, count), self.identifier, self.xtdFlg, self.rtrFlg,
                self.errorFlg)

    def Write(self, int timeoutMs, int identifier, data, int length, int xtdFlg, int rtrFlg=0):
        """Write a CAN message."""
        if length < 0 or length > CAN_DATA_MAX:
            raise ValueError("a CAN frame carries 0 to %d data bytes (%d given)"
                             % (CAN_DATA_MAX, length))
        growBuffer(&self.pBufferOut, &self.capacityOut, length)
        self.bufferSizeOut = length
        fillBytes(data, self.pBufferOut, length)
        return c_abs(self.pThis.Write(<uint32_t>timeoutMs, <uint32_t>identifier,
                                      self.pBufferOut, <uint16_t>length, <uint8_t>xtdFlg,
                                      <uint8_t>rtrFlg))
