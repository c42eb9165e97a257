cdef class PyOrvelPiGpio:
    """Orvel Pi GPIO object."""

    cdef OrvelPiGpio* pThis

    def __cinit__(self):
        self.pThis = new OrvelPiGpio()

    def __dealloc__(self):
        del self.pThis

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

    def GetConstructResult(self):
        """Get the constructor result."""
        return self.pThis.GetConstructResult()

    def GetPinsValue(self):
        """Get the value of multiple pins."""
        return <int32_t>self.pThis.GetPinsValue()

    def GetPinValue(self, int pin):
        """Get the value of a single pin."""
        return self.pThis.GetPinValue(pin)

    def SetPinMode(self, int pin, int mode):
        """Configure the mode of a pin."""
        return self.pThis.SetPinMode(pin, mode)

    def SetPinsValue(self, int clearBits, int setBits):
        """Set the value of multiple pins."""
        return self.pThis.SetPinsValue(<uint32_t>clearBits, <uint32_t>setBits)

    def SetPinValue(self, int pin, int stateFlg):
        """Set the value of a single pin."""
        return self.pThis.SetPinValue(pin, stateFlg)
