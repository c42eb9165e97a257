cdef class PyOrvelSerialInterface:
    """Orvel Serial UART interface object."""

    cdef OrvelSerialInterface* pThis
    cdef uint8_t* pBufferIn
    cdef uint8_t* pBufferOut
    cdef int32_t bufferSizeIn
    cdef int32_t bufferSizeOut
    cdef Py_ssize_t capacityIn
    cdef Py_ssize_t capacityOut
    cdef uint32_t lengthXfer

    def __cinit__(self):
        self.pThis = new OrvelSerialInterface()
        growBuffer(&self.pBufferIn, &self.capacityIn, 256)
        growBuffer(&self.pBufferOut, &self.capacityOut, 256)
        self.bufferSizeIn = 256
        self.bufferSizeOut = 256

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
        """Close the UART."""
        return self.pThis.Close()

    def Flush(self):
        """Flush the UART."""
        return self.pThis.Flush()

    def GetConstructResult(self):
        """Get the constructor result."""
        return self.pThis.GetConstructResult()

    def IsAvailable(self):
        """Get the number of bytes available in the RX buffer."""
        cdef int_t result = self.pThis.IsAvailable(&self.lengthXfer)
        return (result, self.lengthXfer)

    def Open(self, int channel, int baudRate=9600, int timeout100mS=0, int rs485ModeFlg=0):
        """Open the UART."""
        return self.pThis.Open(<uint_t>channel, <uint_t>baudRate, <uint32_t>timeout100mS,
                               <bool_t>rs485ModeFlg)

    def Read(self, int length):
        """Read 'length' bytes of data from the UART."""
        if length < 0:
            raise ValueError("Read() length must not be negative (%d given)" % length)
        growBuffer(&self.pBufferIn, &self.capacityIn, length)
        self.bufferSizeIn = length
        self.lengthXfer = 0
        cdef int_t result = self.pThis.Read(<uint_t>length, self.pBufferIn, &self.lengthXfer)
        if result != 0:
            return (result, 0)
        return (0, resultList(self.pBufferIn, self.lengthXfer))

    def Write(self, data):
        """Write bytes of data to the UART."""
        cdef Py_ssize_t length = len(data)
        growBuffer(&self.pBufferOut, &self.capacityOut, length)
        self.bufferSizeOut = <int32_t>length
        fillBytes(data, self.pBufferOut, length)
        self.lengthXfer = 0
        cdef int_t result = self.pThis.Write(<uint_t>length, self.pBufferOut, &self.lengthXfer)
        return (result, self.lengthXfer)
