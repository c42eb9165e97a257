# The PROBE4 board: four thermocouple or RTD inputs on one ADC.

cdef class PyOrvelBoardProbe4:
    """Orvel board PROBE4 object."""

    cdef OrvelBoardProbe4* pThis
    cdef uint8_t value8
    cdef uint8_t values8[4]
    cdef int32_t values32[4]
    cdef double_t valuesDbl[4]
    cdef float_t fValue1
    cdef float_t fValue2

    def __cinit__(self, int i2cChannel, int i2cAddress, int spiBus):
        # 1 µs after each SPI transfer.
        self.pThis = new OrvelBoardProbe4(i2cChannel, i2cAddress, <uint8_t>spiBus, 1)

    def __dealloc__(self):
        del self.pThis

    def AdcRead(self):
        """Read the values from the ADC."""
        return self.pThis.AdcRead(NULL, NULL)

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

    def GetValue(self, int inputId):
        """Get a single value raw and engineered."""
        return readingsOne(self.pThis, inputId, &self.values32[0], &self.valuesDbl[0])

    def GetValues(self):
        """Get all values, raw and engineered."""
        return readingsAll(self.pThis, self.values32, self.valuesDbl, 4)

    def Initialise(self, int channel, int speedHz=10000000):
        """Initialise the board's ADC SPI channel."""
        return openChannel(<OrvelBoardAioGeneric*>self.pThis, channel, speedHz)

    def IsAdcReady(self):
        """Get the ADC ready status."""
        cdef int_t result = (<OrvelBoardAioGeneric*>self.pThis).IsAdcReady(&self.value8)
        return (result, self.value8)

    def SelectInputs(self, int channelMask):
        """Set the inputs to scan mask."""
        return self.pThis.SelectInputs(<uint32_t>channelMask)

    def SetCalibration(self, int channel, double zeroValue, double spanValue):
        """Set a calibration."""
        return setCalibration(self.pThis, channel, zeroValue, spanValue)

    def SetCeDecode(self, usedMask, polMask, adrIds):
        """Set the board CE decoding."""
        addressList(adrIds, self.values8)
        cdef int used = usedMask
        cdef int pol = polMask
        return self.pThis.SetCeDecode(<uint8_t>used, <uint8_t>pol, self.values8)

    def SetConfiguration(self, int gain, int sigFilter, int average, int chopFlg, int notchFlg,
                         int sinc3Flg):
        """Set the ADC configuration of board."""
        return configure(<OrvelBoardProbe48*>self.pThis, gain, sigFilter, average, chopFlg, notchFlg,
                         sinc3Flg)

    def SetIrq(self, int usedMask, int activeLowFlg, int openDrainFlg):
        """Set the IRQ mapping value."""
        return self.pThis.SetIrq(<uint16_t>usedMask, <bool_t>activeLowFlg, <bool_t>openDrainFlg)

    def SetSamplingMode(self, int action):
        """Start, stop the ADC conversion mode."""
        return (<OrvelBoardProbe48*>self.pThis).SetSamplingMode(<uint8_t>action)

    def SetInputType(self, int inputId, int sensorType, int tcType, int applyCjFlg):
        """Set the input type."""
        return inputType(self.pThis, inputId, sensorType, tcType, applyCjFlg)

    def SetInputTypeHw(self, int inputToChange, int typeToSet):
        """Set the input type."""
        return self.pThis.SetInputTypeHw(<uint8_t>inputToChange, <uint8_t>typeToSet)

    def GetDegValue(self, int inputId):
        """Get a single value in degrees Celsius."""
        # The temperature of one input as the last AdcRead converted it.
        return degreesOne(self.pThis, inputId, &self.valuesDbl[0])

    def GetDegValues(self):
        """Get all values in degrees Celsius."""
        return degreesAll(self.pThis, self.valuesDbl, 4)

    def GetCjTemperature(self):
        """Get the cold junction temperature."""
        cdef int_t result = self.pThis.GetCjTemperature(&self.valuesDbl[0])
        return (result, self.valuesDbl[0])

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
