# The LOOP-OUT8 board: eight current-loop outputs on one DAC80508 converter.

cdef class PyOrvelBoardLoopOut8:
    """Orvel board LOOP-OUT8 object."""

    cdef OrvelBoardLoopOut8* pThis
    cdef uint8_t values8[4]
    cdef int32_t values32[8]
    cdef double_t valuesDbl[8]
    cdef float_t fValue1
    cdef float_t fValue2

    def __cinit__(self, int i2cChannel, int i2cAddress, int spiBus):
        # 1 µs after each SPI transfer, as for every board of the module.
        self.pThis = new OrvelBoardLoopOut8(i2cChannel, i2cAddress, <uint8_t>spiBus, 1)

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

    def Initialise(self, int channel, int speedHz=10000000):
        """Initialise the board's DAC channel."""
        return openChannel(<OrvelBoardAioGeneric*>self.pThis, channel, speedHz)

    def SetCalibration(self, int channel, double zeroValue, double spanValue):
        """Set a calibration."""
        return setCalibration(self.pThis, channel, zeroValue, spanValue)

    def SetCeDecode(self, usedMask, polMask, adrIds):
        """Set the board CE decoding."""
        addressList(adrIds, self.values8)
        cdef int used = usedMask
        cdef int pol = polMask
        return self.pThis.SetCeDecode(<uint8_t>used, <uint8_t>pol, self.values8)

    def SetValue(self, int output, value):
        """Set the DAC value."""
        return setOutput(self.pThis, output, value)

    def SetValues(self, value):
        """Set the DAC values."""
        # Item i is output i; outputs without an item get 0.
        return setOutputs(self.pThis, value, self.values32, self.valuesDbl, 8, 8)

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
