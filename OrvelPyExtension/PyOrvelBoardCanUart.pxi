# The CAN-UART-ISO board: the set-up of its isolated UART and CAN controller (their traffic
# goes through PyOrvelSerialInterface and PyOrvelCanInterface).

cdef class PyOrvelBoardCanUart:
    """Orvel board CAN-UART-ISO object."""

    cdef OrvelBoardCanUart* pThis
    cdef uint8_t value8
    cdef uint8_t values8[4]

    def __cinit__(self, int i2cChannel, int i2cAddress):
        self.pThis = new OrvelBoardCanUart(i2cChannel, <uint16_t>i2cAddress)

    def __dealloc__(self):
        del self.pThis

    def GetConstructResult(self):
        """Get the constructor result."""
        return self.pThis.GetConstructResult()

    def GetFullHalfDuplex(self):
        """Get the /F-H signal state."""
        cdef int_t result = self.pThis.GetFullHalfDuplex(&self.value8)
        return (result, self.value8)

    def SaveSettings(self):
        """Save the current settings to EEprom."""
        return self.pThis.SaveSettings()

    def SetCeDecode(self, usedUartMask, polUartMask, usedCanMask, polCanMask, adrIds):
        """Set the board CE decoding."""
        return ceDecode2(self.pThis, usedUartMask, polUartMask, usedCanMask, polCanMask, adrIds,
                         self.values8)

    def SetFullHalfDuplex(self, int fhFlg):
        """Set the /F-H signal state."""
        return self.pThis.SetFullHalfDuplex(<uint8_t>fhFlg)

    def SetIrq(self, int usedUartMask, int activeLowUartFlg, int openDrainUartFlg,
               int usedCanMask, int activeLowCanFlg, int openDrainCanFlg):
        """Set the IRQ mapping value."""
        return self.pThis.SetIrq(<uint16_t>usedUartMask, <bool_t>activeLowUartFlg,
                                 <bool_t>openDrainUartFlg, <uint16_t>usedCanMask,
                                 <bool_t>activeLowCanFlg, <bool_t>openDrainCanFlg)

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
