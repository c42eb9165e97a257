cdef class PyOrvelPiInfo:
    """Orvel Pi information object."""

    cdef OrvelPiInfo* pThis

    def __cinit__(self):
        self.pThis = new OrvelPiInfo()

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

    def GetCpuInfoRevision(self):
        """Get the CPU revision."""
        return self.pThis.GetCpuInfoRevision()

    def GetLibraryDate(self):
        """Get the Orvel support libraries date."""
        return <bytes>OrvelPiInfo.GetLibraryDate()

    def GetLibraryVersion(self):
        """Get the Orvel support libraries version."""
        return <bytes>OrvelPiInfo.GetLibraryVersion()

    def GetManufacture(self):
        """Get the Pi manufacture."""
        return self.pThis.GetManufacture()

    def GetMemSize(self):
        """Get the memory size in MBytes."""
        return self.pThis.GetMemSize()

    def GetModel(self):
        """Get the Pi model."""
        return self.pThis.GetModel()

    def GetModelString(self):
        """Get the Pi model string."""
        return <bytes>self.pThis.GetModelStr()

    def GetProcessor(self):
        """Get the Pi processor."""
        return self.pThis.GetProcessor()

    def GetRevision(self):
        """Get the Pi revision."""
        return self.pThis.GetRevision()
