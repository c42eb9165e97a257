# The LOOP-OUT16 board: sixteen current-loop outputs on two DAC80508 converters.

cdef class PyOrvelBoardLoopOut16:
    """Orvel board LOOP-OUT16 object."""

    cdef OrvelBoardLoopOut16* pThis
    cdef uint8_t values8[4]
    cdef int32_t values32[16]
    cdef double_t valuesDbl[16]
    cdef float_t fValue1
    cdef float_t fValue2

    def __cinit__(self, int i2cChannel, int i2cAddress, int spiBus):
        # 1 µs after each SPI transfer, as for every board of the module.
        self.pThis = new OrvelBoardLoopOut16(i2cChannel, i2cAddress, <uint8_t>spiBus, 1)

    def __dealloc__(self):
        del self.pThis

    def Close(self):
        """Close the the board's SPI channels."""
        return self.pThis.Close()

    def DefaultCalibration(self, int calibNumber):
        """Default a calibration."""
        return defaultCalibration(self.pThis, calibNumber)

    def DefaultCalibrations(self):
        """Default a calibrations."""
        return self.pThis.DefaultCalibrations()

    def GetCalibration(self, int calibNumber):
        """Get the boards calibration."""
        return calibration(self.pThis, calibNumber, &self.fValue1, &self.fValue2)

    def GetCalibrations(self):
        """Get the boards calibrations."""
        return self.pThis.GetCalibrations()

    def GetConstructResult(self):
        """Get the constructor result."""
        return self.pThis.GetConstructResult()

    def Initialise(self, int channel0, int channel1, int speedHz=10000000):
        """Initialise the board's DAC channels."""
        # channel0 is the Lo converter's chip select (outputs 0 to 7), channel1 the Hi one's.
        return openChannels(self.pThis, channel0, channel1, speedHz)

    def SetCalibration(self, int channel, double zeroValue, double spanValue):
        """Set a calibration."""
        return setCalibration(self.pThis, channel, zeroValue, spanValue)

    def SetCeDecode(self, usedLoMask, polLoMask, usedHiMask, polHiMask, adrIds):
        """Set the board CE decoding."""
        addressList(adrIds, self.values8)
        cdef int usedLo = usedLoMask
        cdef int polLo = polLoMask
        cdef int usedHi = usedHiMask
        cdef int polHi = polHiMask
        return self.pThis.SetCeDecode(<uint8_t>usedLo, <uint8_t>polLo, <uint8_t>usedHi,
                                      <uint8_t>polHi, self.values8)

    def SetValue(self, int output, value):
        """Set the DAC value."""
        return setOutput(self.pThis, output, value)

    def SetValues(self, value):
        """Set the DAC values."""
        # Item i is output i; outputs without an item get 0.
        return setOutputs(self.pThis, value, self.values32, self.valuesDbl, 16, 16)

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
