# The LOOP-IN16 board: sixteen current-loop inputs on two ADCs.

cdef class PyOrvelBoardLoopIn16:
    """Orvel board LOOP-IN16 object."""

    cdef OrvelBoardLoopIn16* pThis
    cdef uint8_t value8
    cdef uint8_t values8[4]
    cdef int32_t values32[16]
    cdef double_t valuesDbl[16]
    cdef float_t fValue1
    cdef float_t fValue2

    def __cinit__(self, int i2cChannel, int i2cAddress, int spiBus):
        # 1 µs after each SPI transfer.
        self.pThis = new OrvelBoardLoopIn16(i2cChannel, i2cAddress, <uint8_t>spiBus, 1)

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
        return readingsAll(self.pThis, self.values32, self.valuesDbl, 16)

    def Initialise(self, int channel0, int channel1, int speedHz=10000000):
        """Initialise the board's ADC SPI channels."""
        return openChannels(self.pThis, channel0, channel1, speedHz)

    def IsAdcReady(self):
        """Get the ADC ready status for board."""
        cdef int_t result = (<OrvelBoardAioGeneric*>self.pThis).IsAdcReady(&self.value8)
        return (result, self.value8)

    def IsAdcReadyAdc(self, int adcId):
        """Get the ADC ready status."""
        # The ready flag of one ADC: the object layer's per-ADC IsAdcReady, under a name of
        # its own so that both forms can be called.
        return readyOf(<OrvelBoardLoopIn816*>self.pThis, adcId, &self.value8)

    def SelectInputs(self, int channelMask):
        """Set the inputs to scan mask."""
        return self.pThis.SelectInputs(<uint32_t>channelMask)

    def SetCalibration(self, int channel, double zeroValue, double spanValue):
        """Set a calibration."""
        return setCalibration(self.pThis, channel, zeroValue, spanValue)

    def SetCeDecode(self, usedLoMask, polLoMask, usedHiMask, polHiMask, adrIds):
        """Set the board CE decoding."""
        return ceDecode2(self.pThis, usedLoMask, polLoMask, usedHiMask, polHiMask, adrIds,
                         self.values8)

    def SetConfiguration(self, int gain, int sigFilter, int average, int chopFlg, int notchFlg,
                         int sinc3Flg):
        """Set the ADC configuration for board."""
        return configure(<OrvelBoardLoopIn816*>self.pThis, gain, sigFilter, average, chopFlg, notchFlg,
                         sinc3Flg)

    def SetConfigurationAdc(self, int adcId, int gain, int sigFilter, int average, int chopFlg,
                            int notchFlg, int sinc3Flg):
        """Set the ADC configuration."""
        # One ADC's settings: the object layer's per-ADC SetConfiguration.
        return configureAdc(<OrvelBoardLoopIn816*>self.pThis, adcId, gain, sigFilter, average, chopFlg,
                            notchFlg, sinc3Flg)

    def SetIrq(self, int usedLoMask, int activeLowLoFlg, int openDrainLoFlg, int usedHiMask,
               int activeLowHiFlg, int openDrainHiFlg):
        """Set the IRQ mapping value."""
        return self.pThis.SetIrq(<uint16_t>usedLoMask, <bool_t>activeLowLoFlg,
                                 <bool_t>openDrainLoFlg, <uint16_t>usedHiMask,
                                 <bool_t>activeLowHiFlg, <bool_t>openDrainHiFlg)

    def SetSamplingMode(self, int action):
        """Start, stop the ADC conversion mode for board."""
        return (<OrvelBoardLoopIn816*>self.pThis).SetSamplingMode(<uint8_t>action)

    def SetSamplingModeAdc(self, int adcId, int action):
        """Start, stop the ADC conversion mode."""
        # One ADC's sampling: the object layer's per-ADC SetSamplingMode.
        return samplingAdc(<OrvelBoardLoopIn816*>self.pThis, adcId, action)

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
