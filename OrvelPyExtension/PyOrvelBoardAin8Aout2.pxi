# The AIN8-AOUT2 board: eight analogue inputs on one ADC, outputs A and B on one DAC.

cdef class PyOrvelBoardAin8Aout2:
    """Orvel board AIN8-AOUT2 object."""

    cdef OrvelBoardAin8Aout2* pThis
    cdef uint8_t value8
    cdef uint32_t value32
    cdef uint8_t values8[4]
    cdef int_t intValue
    cdef int32_t values32[8]
    cdef double_t valuesDbl[8]
    cdef float_t fValue1
    cdef float_t fValue2

    def __cinit__(self, int i2cChannel, int i2cAddress, int spiBus):
        # The further parameters keep their defaults: 1 µs after each SPI transfer, and no
        # GPIO control, so the board maps the GPIO registers itself for its CONVST and
        # ready lines.
        self.pThis = new OrvelBoardAin8Aout2(i2cChannel, i2cAddress, <uint8_t>spiBus)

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

    def GetAdcConvstSource(self):
        """Get the CONVST source value."""
        cdef int_t result = self.pThis.GetAdcConvstSource(&self.value8)
        return (result, self.value8)

    def GetAdcOsBits(self):
        """Get the ADC oversampling bits."""
        cdef int_t result = self.pThis.GetAdcOsBits(&self.value8)
        return (result, self.value8)

    def GetCalibration(self, int calibNumber):
        """Get the boards calibration."""
        return calibration(self.pThis, calibNumber, &self.fValue1, &self.fValue2)

    def GetCalibrations(self):
        """Get the boards calibrations."""
        return self.pThis.GetCalibrations()

    def GetConstructResult(self):
        """Get the constructor result."""
        return self.pThis.GetConstructResult()

    def GetInputRange(self):
        """Get the ADC 10V range."""
        cdef int_t result = self.pThis.GetInputRange(&self.intValue)
        return (result, self.intValue)

    def GetOutputRange(self):
        """Get the DAC 10V range."""
        cdef int_t result = self.pThis.GetOutputRange(&self.intValue)
        return (result, self.intValue)

    def GetTimedAdc(self):
        """Get the timed repeat sampling ADC timebase settings."""
        cdef int_t result = self.pThis.GetTimedAdc(&self.value32, &self.value8)
        return (result, self.value32, self.value8)

    def GetValue(self, int inputId):
        """Get a single value raw and engineered."""
        return readingsOne(self.pThis, inputId, &self.values32[0], &self.valuesDbl[0])

    def GetValues(self):
        """Get all values, raw and engineered."""
        return readingsAll(self.pThis, self.values32, self.valuesDbl, 8)

    def Initialise(self, int channel0, int channel1, int speedHz=10000000):
        """Initialise the board's ADC & DAC channels."""
        return openChannels(self.pThis, channel0, channel1, speedHz)

    def IsAdcReady(self):
        """Get the ADC ready status."""
        cdef int_t result = self.pThis.IsAdcReady(&self.value8)
        return (result, self.value8)

    def IsAdcReadyGpio(self, int gpio):
        """Get the ADC ready status."""
        # The ready level read from a Pi GPIO line (1 when high); the object layer's
        # second IsAdcReady, under a name of its own so that both can be called.
        cdef int_t result = self.pThis.IsAdcReady(&self.value8, <int_t>gpio)
        return (result, self.value8)

    def SaveSettings(self):
        """Save the current settings to EEprom."""
        return self.pThis.SaveSettings()

    def SetAdcConvstSource(self, int srcValue):
        """Set the CONVST source value."""
        return self.pThis.SetAdcConvstSource(<uint8_t>srcValue)

    def SetAdcOsBits(self, int osValue):
        """Set the ADC oversampling bits."""
        return self.pThis.SetAdcOsBits(<uint8_t>osValue)

    def SetCalibration(self, int channel, double zeroValue, double spanValue):
        """Set a calibration."""
        return setCalibration(self.pThis, channel, zeroValue, spanValue)

    def SetCeDecode(self, usedAdcMask, polAdcMask, usedDacMask, polDacMask, adrIds):
        """Set the board CE decoding."""
        return ceDecode2(self.pThis, usedAdcMask, polAdcMask, usedDacMask, polDacMask, adrIds,
                         self.values8)

    def SetInputRange(self, int value):
        """Set the ADC 10V range."""
        return self.pThis.SetInputRange(value)

    def SetIrq(self, int usedMask, int activeLowFlg, int openDrainFlg):
        """Set the IRQ mapping value."""
        return self.pThis.SetIrq(<uint16_t>usedMask, <bool_t>activeLowFlg,
                                 <bool_t>openDrainFlg)

    def SetOutputRange(self, int value):
        """Set the DAC 10V range."""
        return self.pThis.SetOutputRange(value)

    def SetSamplingMode(self, int action, int gpioPin=0):
        """Start the ADC conversion, also start and stop timed mode."""
        return self.pThis.SetSamplingMode(<int_t>action, <uint8_t>gpioPin)

    def SetTimedAdc(self, int timeBetweenUs, int gpioPin=0):
        """Set the timed repeat ADC timebase settings."""
        return self.pThis.SetTimedAdc(<uint32_t>timeBetweenUs, <uint8_t>gpioPin)

    def SetValue(self, int output, value):
        """Set the DAC 'A' or 'B' value."""
        return setOutput(self.pThis, output, value)

    def SetValues(self, value):
        """Set the DAC 'A' and 'B' values."""
        # value holds the A value, then the B value; a missing B is 0. Up to eight items
        # fit the scratch entries; those after the second are not used.
        return setOutputs(self.pThis, value, self.values32, self.valuesDbl, 2, 8)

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
