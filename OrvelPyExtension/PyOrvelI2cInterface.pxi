cdef class PyOrvelI2cInterface:
    """Orvel I2C interface object."""

    cdef OrvelI2cInterface* pThis
    cdef uint8_t* pBuffer
    cdef int32_t bufferSize
    cdef Py_ssize_t bufferCapacity

    def __cinit__(self):
        self.pThis = new OrvelI2cInterface()
        growBuffer(&self.pBuffer, &self.bufferCapacity, 32)
        self.bufferSize = 32

    def __dealloc__(self):
        del self.pThis
        free(self.pBuffer)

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
        """Close the I2C Interface channel."""
        return self.pThis.Close()

    def GetConstructResult(self):
        """Get the constructor result."""
        return self.pThis.GetConstructResult()

    def Open(self, int channel, int address, int tenBitAddr=0):
        """Open the I2C Interface channel."""
        if not picksAsGiven(channel):
            return EINVAL
        return self.pThis.Open(<uint8_t>channel, <uint16_t>address, <uint8_t>tenBitAddr)

    def ReadReg(self, int devReg, int length):
        """Read 'length' bytes of data from register over the I2C interface."""
        checkByteCount("ReadReg", length, BYTE_COUNT_MAX)
        growBuffer(&self.pBuffer, &self.bufferCapacity, length)
        self.bufferSize = length
        cdef int result = countResult(
            self.pThis.ReadReg(<uint8_t>devReg, self.pBuffer, <uint8_t>length), length)
        if result != 0:
            return (result, 0)
        return (0, resultList(self.pBuffer, length))

    def SetAddress(self, int address):
        """Change the device address."""
        return self.pThis.SetAddress(<uint16_t>address)

    def WriteReg(self, int devReg, data):
        """Write bytes of data to register over the I2C interface."""
        cdef Py_ssize_t length = len(data)
        checkByteCount("WriteReg", length, BYTE_COUNT_MAX)
        growBuffer(&self.pBuffer, &self.bufferCapacity, length)
        self.bufferSize = <int32_t>length
        fillBytes(data, self.pBuffer, length)
        cdef int result = countResult(
            self.pThis.WriteReg(<uint8_t>devReg, self.pBuffer, <uint8_t>length), length)
        return (result, 0)
