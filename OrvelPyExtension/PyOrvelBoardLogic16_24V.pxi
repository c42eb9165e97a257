# The LOGIC16-24V board: 16 inputs and 16 outputs at 24 V, each word one bit per channel.

cdef class PyOrvelBoardLogic16_24V:
    """Orvel board LOGIC16-24V object."""

    cdef OrvelBoardLogic16_24V* pThis
    cdef uint16_t value
    cdef uint16_t value1
    cdef uint8_t values8[4]

    def __cinit__(self, int i2cChannel, int i2cAddress, int spiBus):
        # The further parameter keeps its default: 1 µs after each SPI transfer.
        self.pThis = new OrvelBoardLogic16_24V(i2cChannel, i2cAddress, <uint8_t>spiBus)

    def __dealloc__(self):
        del self.pThis

    def Close(self):
        """Close the the board's SPI channel."""
        return self.pThis.Close()

    def GetConstructResult(self):
        """Get the constructor result."""
        return self.pThis.GetConstructResult()

    def GetInputPolarity(self):
        """Get input polarity."""
        cdef int_t result = self.pThis.GetInputPolarity(&self.value)
        return (result, self.value)

    def GetInputs(self):
        """Get inputs."""
        cdef int_t result = self.pThis.GetInputs(&self.value)
        return (result, self.value)

    def GetInterruptEnable(self):
        """Get interrupt enables."""
        cdef int_t result = self.pThis.GetInterruptEnable(&self.value)
        return (result, self.value)

    def GetInterruptFlags(self):
        """Get the interrupt flags."""
        cdef int_t result = self.pThis.GetInterruptFlags(&self.value)
        return (result, self.value)

    def GetIntOnChange(self):
        """Get interrupt on change values."""
        cdef int_t result = self.pThis.GetIntOnChange(&self.value, &self.value1)
        return (result, self.value, self.value1)

    def GetOutputs(self):
        """Get outputs."""
        cdef int_t result = self.pThis.GetOutputs(&self.value)
        return (result, self.value)

    def Initialise(self, int channel, int speedHz=10000000):
        """Initialise the board."""
        return openChannel(<OrvelBoardDioGeneric*>self.pThis, channel, speedHz)

    def SetCeDecode(self, usedMask, polMask, adrIds):
        """Set the board CE decoding."""
        addressList(adrIds, self.values8)
        cdef int used = usedMask
        cdef int polarity = polMask
        return self.pThis.SetCeDecode(<uint8_t>used, <uint8_t>polarity, self.values8)

    def SetInputPolarity(self, int polarity):
        """Set input polarity."""
        return self.pThis.SetInputPolarity(<uint16_t>polarity)

    def SetInterruptEnable(self, int enables):
        """Set input interrupt enable mask."""
        return self.pThis.SetInterruptEnable(<uint16_t>enables)

    def SetIntOnChange(self, int control, int defValue):
        """Set interrupts on change values."""
        return self.pThis.SetIntOnChange(<uint16_t>control, <uint16_t>defValue)

    def SetIrq(self, int used0Mask, int activeLow0Flg, int openDrain0Flg, int used1Mask,
               int activeLow1Flg, int openDrain1Flg):
        """Set the IRQ mapping value."""
        return self.pThis.SetIrq(<uint16_t>used0Mask, <bool_t>activeLow0Flg,
                                 <bool_t>openDrain0Flg, <uint16_t>used1Mask,
                                 <bool_t>activeLow1Flg, <bool_t>openDrain1Flg)

    def SetOutputs(self, int outputs):
        """Set the outputs."""
        return self.pThis.SetOutputs(<uint16_t>outputs)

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
