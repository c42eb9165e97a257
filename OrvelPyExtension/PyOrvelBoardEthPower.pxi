# The ETH-POWER board: the Pi's Power-over-Ethernet supply, reached over I2C only. Its own
# methods take unsigned chars (and unsigned ints for the delays), range-checked on the way.

cdef class PyOrvelBoardEthPower:
    """Orvel board ETH-POWER object."""

    cdef OrvelBoardEthPower* pThis
    cdef uint8_t u8Value1
    cdef uint8_t u8Value2
    cdef uint8_t u8Value3
    cdef uint8_t u8Value4
    cdef uint8_t u8Value5
    cdef uint8_t u8Value6
    cdef uint16_t u16Value
    cdef int32_t values32[6]
    cdef double_t valuesDbl[6]
    cdef float_t fValue1
    cdef float_t fValue2

    def __cinit__(self, int i2cChannel, int i2cAddress):
        self.pThis = new OrvelBoardEthPower(i2cChannel, i2cAddress)

    def __dealloc__(self):
        del self.pThis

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

    def GetFanState(self):
        """Get CPU and board fan states."""
        cdef int_t result = self.pThis.GetFanState(&self.u8Value1, &self.u8Value2)
        return (result, self.u8Value1, self.u8Value2)

    def GetGpioPins(self):
        """Get all the GPIO pin mappings."""
        cdef int_t result = self.pThis.GetGpioPins(&self.u8Value1, &self.u8Value2,
                                                   &self.u8Value3, &self.u8Value4,
                                                   &self.u8Value5, &self.u8Value6)
        return (result, self.u8Value1, self.u8Value2, self.u8Value3, self.u8Value4,
                self.u8Value5, self.u8Value6)

    def GetStatus(self):
        """Get all the board status and statictics."""
        cdef int_t result = self.pThis.GetStatus(&self.u8Value1, &self.u8Value2, &self.u8Value3,
                                                 &self.u16Value, &self.u8Value4, &self.u8Value5)
        return (result, self.u8Value1, self.u8Value2, self.u8Value3, self.u16Value,
                self.u8Value4, self.u8Value5)

    def GetValues(self):
        """Read the board values, raw and engineered."""
        # Each of the two reads fetches fresh readings from the board.
        return readingsAll(self.pThis, self.values32, self.valuesDbl, 6)

    def SaveSettings(self):
        """Save the current settings to EEprom."""
        return self.pThis.SaveSettings()

    def SetCalibration(self, int channel, double zeroValue, double spanValue):
        """Set a calibration."""
        return setCalibration(self.pThis, channel, zeroValue, spanValue)

    def SetFanState(self, unsigned char state):
        """Set the CPU cooling fan state."""
        return self.pThis.SetFanState(state)

    def SetGpioPins(self, unsigned char v1Gpio, unsigned char pwrOnOffGpio,
                    unsigned char wdogGpio, unsigned char sigWdogGpio, unsigned char cpuFanGpio,
                    unsigned char pwrOffGpio):
        """Set the GPIO pins mappigs."""
        return self.pThis.SetGpioPins(v1Gpio, pwrOnOffGpio, wdogGpio, sigWdogGpio, cpuFanGpio,
                                      pwrOffGpio)

    def SetGpioPinCpuFan(self, unsigned char gpioPin, unsigned char invertFlg):
        """Set the CPU fan control input GPIO pin."""
        return self.pThis.SetGpioPinCpuFan(gpioPin, invertFlg)

    def SetGpioPinPowerOff(self, unsigned char gpioPin):
        """Set the power off input GPIO pin."""
        return self.pThis.SetGpioPinPowerOff(gpioPin)

    def SetGpioPinPowerOnOff(self, unsigned char gpioPin, unsigned char invertFlg):
        """Set the power on/off input to output GPIO pin."""
        return self.pThis.SetGpioPinPowerOnOff(gpioPin, invertFlg)

    def SetGpioPinV1(self, unsigned char gpioPin, unsigned char invertFlg):
        """Set the V1 present output GPIO pin."""
        return self.pThis.SetGpioPinV1(gpioPin, invertFlg)

    def SetGpioPinWatchdog(self, unsigned char gpioPin, unsigned char invertFlg):
        """Set the watchdog reset input GPIO pin."""
        return self.pThis.SetGpioPinWatchdog(gpioPin, invertFlg)

    def SetGpioPinWatchdogSignal(self, unsigned char gpioPin, unsigned char invertFlg):
        """Set the watchdog signal output GPIO pin."""
        return self.pThis.SetGpioPinWatchdogSignal(gpioPin, invertFlg)

    def SetPowerOnOff(self, unsigned int onDelaySecs, unsigned int offDelaySecs):
        """Set the power on/off delays."""
        return self.pThis.SetPowerOnOff(onDelaySecs, offDelaySecs)

    def SetV2(self, unsigned char v2OnFlg, unsigned char v1GtV2OnFlg):
        """Set the power V2 control."""
        return self.pThis.SetV2(v2OnFlg, v1GtV2OnFlg)

    def SetWatchdog(self, unsigned char timeSec, unsigned char signalSec):
        """Set the watchdog timeout."""
        return self.pThis.SetWatchdog(timeSec, signalSec)

    def WatchdogReset(self):
        """Reset the watchdog timeout."""
        return self.pThis.WatchdogReset()

    def __reduce__(self):
        refusePickling()

    def __setstate__(self, state):
        refusePickling()

    def __enter__(self):
        """Return the object itself, for a with block."""
        return self

    def __exit__(self, exc_type, exc_value, traceback):
        """Leave a with block: the object holds nothing to close; an exception propagates."""
        return False
