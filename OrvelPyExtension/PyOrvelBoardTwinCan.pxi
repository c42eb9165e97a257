# The TWIN-CAN-ISO board: the set-up of its two isolated CAN controllers (their traffic goes
# through PyOrvelCanInterface).

cdef class PyOrvelBoardTwinCan:
    """Orvel board TWIN-CAN-ISO object."""

    cdef OrvelBoardTwinCan* pThis
    cdef uint8_t values8[4]

    def __cinit__(self, int i2cChannel, int i2cAddress):
        self.pThis = new OrvelBoardTwinCan(i2cChannel, <uint16_t>i2cAddress)

    def __dealloc__(self):
        del self.pThis

    def GetConstructResult(self):
        """Get the constructor result."""
        return self.pThis.GetConstructResult()

    def SetCeDecode(self, usedUartMask, polUartMask, usedCanMask, polCanMask, adrIds):
        """Set the board CE decoding."""
        # The keywords are those of PyOrvelBoardCanUart.SetCeDecode, which callers of
        # either board use: here the first pair is CAN 1's (CE0), the second CAN 2's (CE1).
        return ceDecode2(self.pThis, usedUartMask, polUartMask, usedCanMask, polCanMask, adrIds,
                         self.values8)

    def SetIrq(self, int usedCan1Mask, int activeLowCan1Flg, int openDrainCan1Flg,
               int usedCan2Mask, int activeLowCan2Flg, int openDrainCan2Flg):
        """Set the IRQ mapping value."""
        return self.pThis.SetIrq(<uint16_t>usedCan1Mask, <bool_t>activeLowCan1Flg,
                                 <bool_t>openDrainCan1Flg, <uint16_t>usedCan2Mask,
                                 <bool_t>activeLowCan2Flg, <bool_t>openDrainCan2Flg)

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
