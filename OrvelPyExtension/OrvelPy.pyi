# Type stubs of the OrvelPy extension module, for type checkers and editors.
#
# Every class owns one object of the C++ object layer. Operations that only act return a
# result code: 0 for success, otherwise a positive Linux errno value (5 EIO: the board did
# not answer or is not constructed; 22 EINVAL: an argument out of range; 16 EBUSY; 19
# ENODEV: a board of another type answers; 38 ENOSYS: the board lacks the operation; 62
# ETIME: a time-out). Getters return a tuple whose first item is that result code; after
# a failed call its other items repeat what the last successful call left (0 at first).
# Readings return (0, raw, engineered) on success and (code, 0) on failure.
#
# Calling forms: a method without parameters refuses any argument, a method with one
# parameter takes it positionally only, a method with more takes them positionally or by
# keyword. Integer parameters are converted to 32 bits and then narrowed to the width the
# board takes (256 for an 8-bit parameter arrives as 0), except the numbers that pick an
# input, output, calibration entry, converter or chip select: one the board lacks is
# refused with 22 whatever its low 8 bits, and nothing is sent. Byte items and the
# ETH-POWER settings are range-checked to 0..255 instead and raise OverflowError outside it.
#
# A board object is made even when no board of its type answers: GetConstructResult()
# tells 0 from 121 (EREMOTEIO: no board at the address) and 19 (ENODEV: a board of another
# type), and later calls answer with codes.

from types import TracebackType
from typing import Any, List, Literal, NoReturn, Optional, Sequence, Tuple, Type, TypeVar, Union

# The package's version.
__version__: str

_Self = TypeVar("_Self")

# Bytes given to a transfer: a list, tuple, bytes or bytearray of values 0..255.
_Bytes = Sequence[int]
# (result, zeroValue, spanValue) of one calibration entry.
_Calibration = Tuple[int, float, float]
# What a failed read gives: (code, 0), or (code, 0, 0, 0, 0, 0) for a CAN frame. It is
# typed as a tuple of any length and items, so that the shape of a successful read
# unpacks (`result, codes, volts = board.GetValues()`) and its items need no narrowing:
# test the result code before using them.
_Failed = Tuple[Any, ...]
# (0, raw count, engineering value) of one input.
_Reading = Union[Tuple[int, int, float], _Failed]
# (0, [raw counts], [engineering values]) of every input.
_Readings = Union[Tuple[int, List[int], List[float]], _Failed]
# (0, [degrees Celsius]) of every temperature input.
_Degrees = Union[Tuple[int, List[float]], _Failed]
# (0, [bytes received]) of a transfer.
_Received = Union[Tuple[int, List[int]], _Failed]
# Output values: floats are engineering units, ints raw DAC codes.
_OutputValue = Union[int, float]
_OutputValues = Union[Sequence[int], Sequence[float]]

class PyOrvelPiInfo:
    """Orvel Pi information object."""

    # Reads the Pi's identification from /proc/cpuinfo once; arguments are ignored.
    def __init__(self) -> None: ...
    def GetConstructResult(self) -> int:
        """Get the constructor result."""
    def GetCpuInfoRevision(self) -> int:
        """Get the CPU revision."""
    def GetLibraryDate(self) -> bytes:
        """Get the Orvel support libraries date."""
    def GetLibraryVersion(self) -> bytes:
        """Get the Orvel support libraries version."""
    def GetManufacture(self) -> int:
        """Get the Pi manufacture."""
    def GetMemSize(self) -> int:
        """Get the memory size in MBytes."""
    def GetModel(self) -> int:
        """Get the Pi model."""
    def GetModelString(self) -> bytes:
        """Get the Pi model string."""
    def GetProcessor(self) -> int:
        """Get the Pi processor."""
    def GetRevision(self) -> int:
        """Get the Pi revision."""
    def __reduce__(self) -> NoReturn: ...
    def __setstate__(self, state: object, /) -> NoReturn: ...
    def __enter__(self: _Self) -> _Self:
        """Return the object itself, for a with block."""
    def __exit__(self, exc_type: Optional[Type[BaseException]],
                 exc_value: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> Literal[False]:
        """Leave a with block: the object holds nothing to close; an exception propagates."""

class PyOrvelPiGpio:
    """Orvel Pi GPIO object."""

    # Identifies the Pi and maps its GPIO registers; arguments are ignored.
    def __init__(self) -> None: ...
    def GetConstructResult(self) -> int:
        """Get the constructor result."""
    # The levels of pins 0 to 31, one bit each, as a signed 32-bit value.
    def GetPinsValue(self) -> int:
        """Get the value of multiple pins."""
    # The pin's level, 1 high or 0 low (0 also for a pin above 27 or without a mapping).
    def GetPinValue(self, pin: int, /) -> int:
        """Get the value of a single pin."""
    def SetPinMode(self, pin: int, mode: int) -> int:
        """Configure the mode of a pin."""
    def SetPinsValue(self, clearBits: int, setBits: int) -> int:
        """Set the value of multiple pins."""
    def SetPinValue(self, pin: int, stateFlg: int) -> int:
        """Set the value of a single pin."""
    def __reduce__(self) -> NoReturn: ...
    def __setstate__(self, state: object, /) -> NoReturn: ...
    def __enter__(self: _Self) -> _Self:
        """Return the object itself, for a with block."""
    def __exit__(self, exc_type: Optional[Type[BaseException]],
                 exc_value: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> Literal[False]:
        """Leave a with block: the object holds nothing to close; an exception propagates."""

class PyOrvelI2cInterface:
    """Orvel I2C interface object."""

    # Arguments are ignored.
    def __init__(self) -> None: ...
    def Close(self) -> int:
        """Close the I2C Interface channel."""
    def GetConstructResult(self) -> int:
        """Get the constructor result."""
    # Adapter /dev/i2c-<channel>, the device's address, tenBitAddr 1 for 10-bit addressing.
    def Open(self, channel: int, address: int, tenBitAddr: int = 0) -> int:
        """Open the I2C Interface channel."""
    # One block transfer: at most 32 bytes move (5 when more are asked for); ValueError for a
    # length outside 0..255.
    def ReadReg(self, devReg: int, length: int) -> _Received:
        """Read 'length' bytes of data from register over the I2C interface."""
    def SetAddress(self, address: int, /) -> int:
        """Change the device address."""
    # (result, 0); at most 32 bytes move (ValueError for more than 255).
    def WriteReg(self, devReg: int, data: _Bytes) -> Tuple[int, int]:
        """Write bytes of data to register over the I2C interface."""
    def __reduce__(self) -> NoReturn: ...
    def __setstate__(self, state: object, /) -> NoReturn: ...
    def __enter__(self: _Self) -> _Self:
        """Return the object itself, for a with block."""
    def __exit__(self, exc_type: Optional[Type[BaseException]],
                 exc_value: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> Literal[False]:
        """Close the object on leaving a with block; an exception propagates."""

class PyOrvelSpiInterface:
    """Orvel SPI interface object."""

    def __init__(self, spiBus: int) -> None: ...
    def Close(self) -> int:
        """Close the SPI Interface channel."""
    def GetConstructResult(self) -> int:
        """Get the constructor result."""
    # Chip-select channel, clock rate in Hz, SPI mode 0..3.
    def Open(self, channel: int, speedHz: int, mode: int) -> int:
        """Open the SPI Interface channel."""
    # Clocks dataOut out (at most 255 bytes) and returns as many bytes received.
    def WriteRead(self, dataOut: _Bytes, /) -> _Received:
        """Write/read bytes of data over the SPI interface."""
    def __reduce__(self) -> NoReturn: ...
    def __setstate__(self, state: object, /) -> NoReturn: ...
    def __enter__(self: _Self) -> _Self:
        """Return the object itself, for a with block."""
    def __exit__(self, exc_type: Optional[Type[BaseException]],
                 exc_value: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> Literal[False]:
        """Close the object on leaving a with block; an exception propagates."""

class PyOrvelCanInterface:
    """Orvel CAN bus interface object."""

    # Arguments are ignored.
    def __init__(self) -> None: ...
    def Close(self) -> int:
        """Close the CAN socket."""
    def GetConstructResult(self) -> int:
        """Get the constructor result."""
    # The CAN network interface can<interface>.
    def Open(self, interface: int, /) -> int:
        """Open the CAN socket."""
    # (0, data, identifier, xtdFlg, rtrFlg, errorFlg) of one frame, or
    # (code, 0, 0, 0, 0, 0): 11 when no frame came within timeoutMs.
    def Read(self, timeoutMs: int, /) -> Union[Tuple[int, List[int], int, int, int, int],
                                               _Failed]:
        """Read a CAN message."""
    # One frame of the first `length` items of data (0..8; ValueError outside).
    def Write(self, timeoutMs: int, identifier: int, data: _Bytes, length: int, xtdFlg: int,
              rtrFlg: int = 0) -> int:
        """Write a CAN message."""
    def __reduce__(self) -> NoReturn: ...
    def __setstate__(self, state: object, /) -> NoReturn: ...
    def __enter__(self: _Self) -> _Self:
        """Return the object itself, for a with block."""
    def __exit__(self, exc_type: Optional[Type[BaseException]],
                 exc_value: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> Literal[False]:
        """Close the object on leaving a with block; an exception propagates."""

class PyOrvelSerialInterface:
    """Orvel Serial UART interface object."""

    # Arguments are ignored.
    def __init__(self) -> None: ...
    def Close(self) -> int:
        """Close the UART."""
    def Flush(self) -> int:
        """Flush the UART."""
    def GetConstructResult(self) -> int:
        """Get the constructor result."""
    # (result, count of bytes waiting).
    def IsAvailable(self) -> Tuple[int, int]:
        """Get the number of bytes available in the RX buffer."""
    # /dev/ttySC<channel>; the read time-out is in tenths of a second.
    def Open(self, channel: int, baudRate: int = 9600, timeout100mS: int = 0,
             rs485ModeFlg: int = 0) -> int:
        """Open the UART."""
    # At most `length` bytes; (0, []) when the time-out passed with nothing received.
    def Read(self, length: int, /) -> _Received:
        """Read 'length' bytes of data from the UART."""
    # (result, bytes written).
    def Write(self, data: _Bytes, /) -> Tuple[int, int]:
        """Write bytes of data to the UART."""
    def __reduce__(self) -> NoReturn: ...
    def __setstate__(self, state: object, /) -> NoReturn: ...
    def __enter__(self: _Self) -> _Self:
        """Return the object itself, for a with block."""
    def __exit__(self, exc_type: Optional[Type[BaseException]],
                 exc_value: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> Literal[False]:
        """Close the object on leaving a with block; an exception propagates."""

class PyOrvelBoardAin8Aout2:
    """Orvel board AIN8-AOUT2 object."""

    # Reads the board's identity and calibration table over I2C; GetConstructResult()
    # gives the outcome.
    def __init__(self, i2cChannel: int, i2cAddress: int, spiBus: int) -> None: ...
    def AdcRead(self) -> int:
        """Read the values from the ADC."""
    def Close(self) -> int:
        """Close the the board's SPI channels."""
    def DefaultCalibration(self, calibNumber: int, /) -> int:
        """Default a calibration."""
    def DefaultCalibrations(self) -> int:
        """Default a calibrations."""
    def GetAdcConvstSource(self) -> Tuple[int, int]:
        """Get the CONVST source value."""
    def GetAdcOsBits(self) -> Tuple[int, int]:
        """Get the ADC oversampling bits."""
    def GetCalibration(self, calibNumber: int, /) -> _Calibration:
        """Get the boards calibration."""
    def GetCalibrations(self) -> int:
        """Get the boards calibrations."""
    def GetConstructResult(self) -> int:
        """Get the constructor result."""
    # (result, range): 0 for the 5 V range, 1 for 10 V.
    def GetInputRange(self) -> Tuple[int, int]:
        """Get the ADC 10V range."""
    def GetOutputRange(self) -> Tuple[int, int]:
        """Get the DAC 10V range."""
    # (result, timeBetweenUs, gpioPin).
    def GetTimedAdc(self) -> Tuple[int, int, int]:
        """Get the timed repeat sampling ADC timebase settings."""
    # Inputs 0 to 7, in volts, as the last AdcRead stored them.
    def GetValue(self, inputId: int, /) -> _Reading:
        """Get a single value raw and engineered."""
    def GetValues(self) -> _Readings:
        """Get all values, raw and engineered."""
    # channel0 is the ADC's chip select, channel1 the DAC's.
    def Initialise(self, channel0: int, channel1: int, speedHz: int = 10000000) -> int:
        """Initialise the board's ADC & DAC channels."""
    def IsAdcReady(self) -> Tuple[int, int]:
        """Get the ADC ready status."""
    # The ready level read from Pi GPIO line `gpio`.
    def IsAdcReadyGpio(self, gpio: int, /) -> Tuple[int, int]:
        """Get the ADC ready status."""
    def SaveSettings(self) -> int:
        """Save the current settings to EEprom."""
    def SetAdcConvstSource(self, srcValue: int, /) -> int:
        """Set the CONVST source value."""
    def SetAdcOsBits(self, osValue: int, /) -> int:
        """Set the ADC oversampling bits."""
    def SetCalibration(self, channel: int, zeroValue: float, spanValue: float) -> int:
        """Set a calibration."""
    # adrIds: up to four sub-addresses (ValueError for more).
    def SetCeDecode(self, usedAdcMask: int, polAdcMask: int, usedDacMask: int, polDacMask: int,
                    adrIds: _Bytes) -> int:
        """Set the board CE decoding."""
    def SetInputRange(self, value: int, /) -> int:
        """Set the ADC 10V range."""
    def SetIrq(self, usedMask: int, activeLowFlg: int, openDrainFlg: int) -> int:
        """Set the IRQ mapping value."""
    def SetOutputRange(self, value: int, /) -> int:
        """Set the DAC 10V range."""
    def SetSamplingMode(self, action: int, gpioPin: int = 0) -> int:
        """Start the ADC conversion, also start and stop timed mode."""
    def SetTimedAdc(self, timeBetweenUs: int, gpioPin: int = 0) -> int:
        """Set the timed repeat ADC timebase settings."""
    # Output 0 is A, 1 is B; a float is in volts, an int a raw DAC code.
    def SetValue(self, output: int, value: _OutputValue) -> int:
        """Set the DAC 'A' or 'B' value."""
    # [A, B]; a missing B is 0. Floats (any float among the items) are volts.
    def SetValues(self, value: _OutputValues, /) -> int:
        """Set the DAC 'A' and 'B' values."""
    def __reduce__(self) -> NoReturn: ...
    def __setstate__(self, state: object, /) -> NoReturn: ...
    def __enter__(self: _Self) -> _Self:
        """Return the object itself, for a with block."""
    def __exit__(self, exc_type: Optional[Type[BaseException]],
                 exc_value: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> Literal[False]:
        """Close the object on leaving a with block; an exception propagates."""

class PyOrvelBoardCanUart:
    """Orvel board CAN-UART-ISO object."""

    def __init__(self, i2cChannel: int, i2cAddress: int) -> None: ...
    def GetConstructResult(self) -> int:
        """Get the constructor result."""
    # (result, fhFlg).
    def GetFullHalfDuplex(self) -> Tuple[int, int]:
        """Get the /F-H signal state."""
    def SaveSettings(self) -> int:
        """Save the current settings to EEprom."""
    def SetCeDecode(self, usedUartMask: int, polUartMask: int, usedCanMask: int,
                    polCanMask: int, adrIds: _Bytes) -> int:
        """Set the board CE decoding."""
    def SetFullHalfDuplex(self, fhFlg: int, /) -> int:
        """Set the /F-H signal state."""
    def SetIrq(self, usedUartMask: int, activeLowUartFlg: int, openDrainUartFlg: int,
               usedCanMask: int, activeLowCanFlg: int, openDrainCanFlg: int) -> int:
        """Set the IRQ mapping value."""
    def __reduce__(self) -> NoReturn: ...
    def __setstate__(self, state: object, /) -> NoReturn: ...
    def __enter__(self: _Self) -> _Self:
        """Return the object itself, for a with block."""
    def __exit__(self, exc_type: Optional[Type[BaseException]],
                 exc_value: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> Literal[False]:
        """Leave a with block: the object holds nothing to close; an exception propagates."""

class PyOrvelBoardTwinCan:
    """Orvel board TWIN-CAN-ISO object."""

    def __init__(self, i2cChannel: int, i2cAddress: int) -> None: ...
    def GetConstructResult(self) -> int:
        """Get the constructor result."""
    # The masks of the first CAN channel's chip enable, then the second's.
    def SetCeDecode(self, usedUartMask: int, polUartMask: int, usedCanMask: int,
                    polCanMask: int, adrIds: _Bytes) -> int:
        """Set the board CE decoding."""
    def SetIrq(self, usedCan1Mask: int, activeLowCan1Flg: int, openDrainCan1Flg: int,
               usedCan2Mask: int, activeLowCan2Flg: int, openDrainCan2Flg: int) -> int:
        """Set the IRQ mapping value."""
    def __reduce__(self) -> NoReturn: ...
    def __setstate__(self, state: object, /) -> NoReturn: ...
    def __enter__(self: _Self) -> _Self:
        """Return the object itself, for a with block."""
    def __exit__(self, exc_type: Optional[Type[BaseException]],
                 exc_value: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> Literal[False]:
        """Leave a with block: the object holds nothing to close; an exception propagates."""

class PyOrvelBoardLogic16_24V:
    """Orvel board LOGIC16-24V object."""

    def __init__(self, i2cChannel: int, i2cAddress: int, spiBus: int) -> None: ...
    def Close(self) -> int:
        """Close the the board's SPI channel."""
    def GetConstructResult(self) -> int:
        """Get the constructor result."""
    # Every word is one bit per channel, channel n in bit n.
    def GetInputPolarity(self) -> Tuple[int, int]:
        """Get input polarity."""
    def GetInputs(self) -> Tuple[int, int]:
        """Get inputs."""
    # (result, control, defValue).
    def GetIntOnChange(self) -> Tuple[int, int, int]:
        """Get interrupt on change values."""
    def GetInterruptEnable(self) -> Tuple[int, int]:
        """Get interrupt enables."""
    def GetInterruptFlags(self) -> Tuple[int, int]:
        """Get the interrupt flags."""
    def GetOutputs(self) -> Tuple[int, int]:
        """Get outputs."""
    def Initialise(self, channel: int, speedHz: int = 10000000) -> int:
        """Initialise the board."""
    def SetCeDecode(self, usedMask: int, polMask: int, adrIds: _Bytes) -> int:
        """Set the board CE decoding."""
    def SetInputPolarity(self, polarity: int, /) -> int:
        """Set input polarity."""
    def SetIntOnChange(self, control: int, defValue: int) -> int:
        """Set interrupts on change values."""
    def SetInterruptEnable(self, enables: int, /) -> int:
        """Set input interrupt enable mask."""
    def SetIrq(self, used0Mask: int, activeLow0Flg: int, openDrain0Flg: int, used1Mask: int,
               activeLow1Flg: int, openDrain1Flg: int) -> int:
        """Set the IRQ mapping value."""
    def SetOutputs(self, outputs: int, /) -> int:
        """Set the outputs."""
    def __reduce__(self) -> NoReturn: ...
    def __setstate__(self, state: object, /) -> NoReturn: ...
    def __enter__(self: _Self) -> _Self:
        """Return the object itself, for a with block."""
    def __exit__(self, exc_type: Optional[Type[BaseException]],
                 exc_value: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> Literal[False]:
        """Close the object on leaving a with block; an exception propagates."""

class PyOrvelBoardLoopIn8:
    """Orvel board LOOP-IN8 object."""

    def __init__(self, i2cChannel: int, i2cAddress: int, spiBus: int) -> None: ...
    def AdcRead(self) -> int:
        """Read the values from the ADC."""
    def Close(self) -> int:
        """Close the the board's SPI channels."""
    def DefaultCalibration(self, calibNumber: int, /) -> int:
        """Default a calibration."""
    def DefaultCalibrations(self) -> int:
        """Default a calibrations."""
    def GetCalibration(self, calibNumber: int, /) -> _Calibration:
        """Get the boards calibration."""
    def GetCalibrations(self) -> int:
        """Get the boards calibrations."""
    def GetConstructResult(self) -> int:
        """Get the constructor result."""
    # Inputs 0 to 7, in milliamps, as the last AdcRead stored them.
    def GetValue(self, inputId: int, /) -> _Reading:
        """Get a single value raw and engineered."""
    def GetValues(self) -> _Readings:
        """Get all values, raw and engineered."""
    def Initialise(self, channel: int, speedHz: int = 10000000) -> int:
        """Initialise the board's ADC SPI channel."""
    def IsAdcReady(self) -> Tuple[int, int]:
        """Get the ADC ready status."""
    def SelectInputs(self, channelMask: int, /) -> int:
        """Set the inputs to scan mask."""
    def SetCalibration(self, channel: int, zeroValue: float, spanValue: float) -> int:
        """Set a calibration."""
    def SetCeDecode(self, usedMask: int, polMask: int, adrIds: _Bytes) -> int:
        """Set the board CE decoding."""
    def SetConfiguration(self, gain: int, sigFilter: int, average: int, chopFlg: int,
                         notchFlg: int, sinc3Flg: int) -> int:
        """Set the ADC configuration of board."""
    def SetIrq(self, usedMask: int, activeLowFlg: int, openDrainFlg: int) -> int:
        """Set the IRQ mapping value."""
    def SetSamplingMode(self, action: int, /) -> int:
        """Start, stop the ADC conversion mode."""
    def __reduce__(self) -> NoReturn: ...
    def __setstate__(self, state: object, /) -> NoReturn: ...
    def __enter__(self: _Self) -> _Self:
        """Return the object itself, for a with block."""
    def __exit__(self, exc_type: Optional[Type[BaseException]],
                 exc_value: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> Literal[False]:
        """Close the object on leaving a with block; an exception propagates."""

class PyOrvelBoardLoopIn16:
    """Orvel board LOOP-IN16 object."""

    def __init__(self, i2cChannel: int, i2cAddress: int, spiBus: int) -> None: ...
    def AdcRead(self) -> int:
        """Read the values from the ADC."""
    def Close(self) -> int:
        """Close the the board's SPI channels."""
    def DefaultCalibration(self, calibNumber: int, /) -> int:
        """Default a calibration."""
    def DefaultCalibrations(self) -> int:
        """Default a calibrations."""
    def GetCalibration(self, calibNumber: int, /) -> _Calibration:
        """Get the boards calibration."""
    def GetCalibrations(self) -> int:
        """Get the boards calibrations."""
    def GetConstructResult(self) -> int:
        """Get the constructor result."""
    # Inputs 0 to 15, in milliamps, as the last AdcRead stored them.
    def GetValue(self, inputId: int, /) -> _Reading:
        """Get a single value raw and engineered."""
    def GetValues(self) -> _Readings:
        """Get all values, raw and engineered."""
    # channel0 is the first ADC's chip select (inputs 0 to 7), channel1 the second's.
    def Initialise(self, channel0: int, channel1: int, speedHz: int = 10000000) -> int:
        """Initialise the board's ADC SPI channels."""
    # Ready when either ADC has a result.
    def IsAdcReady(self) -> Tuple[int, int]:
        """Get the ADC ready status for board."""
    # One ADC: 0 for the first, 1 for the second.
    def IsAdcReadyAdc(self, adcId: int, /) -> Tuple[int, int]:
        """Get the ADC ready status."""
    def SelectInputs(self, channelMask: int, /) -> int:
        """Set the inputs to scan mask."""
    def SetCalibration(self, channel: int, zeroValue: float, spanValue: float) -> int:
        """Set a calibration."""
    def SetCeDecode(self, usedLoMask: int, polLoMask: int, usedHiMask: int, polHiMask: int,
                    adrIds: _Bytes) -> int:
        """Set the board CE decoding."""
    def SetConfiguration(self, gain: int, sigFilter: int, average: int, chopFlg: int,
                         notchFlg: int, sinc3Flg: int) -> int:
        """Set the ADC configuration for board."""
    def SetConfigurationAdc(self, adcId: int, gain: int, sigFilter: int, average: int,
                            chopFlg: int, notchFlg: int, sinc3Flg: int) -> int:
        """Set the ADC configuration."""
    def SetIrq(self, usedLoMask: int, activeLowLoFlg: int, openDrainLoFlg: int,
               usedHiMask: int, activeLowHiFlg: int, openDrainHiFlg: int) -> int:
        """Set the IRQ mapping value."""
    def SetSamplingMode(self, action: int, /) -> int:
        """Start, stop the ADC conversion mode for board."""
    def SetSamplingModeAdc(self, adcId: int, action: int) -> int:
        """Start, stop the ADC conversion mode."""
    def __reduce__(self) -> NoReturn: ...
    def __setstate__(self, state: object, /) -> NoReturn: ...
    def __enter__(self: _Self) -> _Self:
        """Return the object itself, for a with block."""
    def __exit__(self, exc_type: Optional[Type[BaseException]],
                 exc_value: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> Literal[False]:
        """Close the object on leaving a with block; an exception propagates."""

class PyOrvelBoardEthPower:
    """Orvel board ETH-POWER object."""

    # Also reads the board's GPIO pin mapping.
    def __init__(self, i2cChannel: int, i2cAddress: int) -> None: ...
    def DefaultCalibration(self, calibNumber: int, /) -> int:
        """Default a calibration."""
    def DefaultCalibrations(self) -> int:
        """Default a calibrations."""
    def GetCalibration(self, calibNumber: int, /) -> _Calibration:
        """Get the boards calibration."""
    def GetCalibrations(self) -> int:
        """Get the boards calibrations."""
    def GetConstructResult(self) -> int:
        """Get the constructor result."""
    # (result, cpuStateFlg, boardStateFlg).
    def GetFanState(self) -> Tuple[int, int, int]:
        """Get CPU and board fan states."""
    # (result, v1Gpio, pwrOnOffGpio, wdogGpio, sigWdogGpio, cpuFanGpio, pwrOffGpio).
    def GetGpioPins(self) -> Tuple[int, int, int, int, int, int, int]:
        """Get all the GPIO pin mappings."""
    # (result, pwrOnOffSig, t2Sig, wdogSig, powerCycles, wdogCycles, overTempCycles).
    def GetStatus(self) -> Tuple[int, int, int, int, int, int, int]:
        """Get all the board status and statictics."""
    # Six readings; each of the two lists comes from a fresh read of the board.
    def GetValues(self) -> _Readings:
        """Read the board values, raw and engineered."""
    def SaveSettings(self) -> int:
        """Save the current settings to EEprom."""
    def SetCalibration(self, channel: int, zeroValue: float, spanValue: float) -> int:
        """Set a calibration."""
    def SetFanState(self, state: int, /) -> int:
        """Set the CPU cooling fan state."""
    def SetGpioPinCpuFan(self, gpioPin: int, invertFlg: int) -> int:
        """Set the CPU fan control input GPIO pin."""
    def SetGpioPinPowerOff(self, gpioPin: int, /) -> int:
        """Set the power off input GPIO pin."""
    def SetGpioPinPowerOnOff(self, gpioPin: int, invertFlg: int) -> int:
        """Set the power on/off input to output GPIO pin."""
    def SetGpioPinV1(self, gpioPin: int, invertFlg: int) -> int:
        """Set the V1 present output GPIO pin."""
    def SetGpioPinWatchdog(self, gpioPin: int, invertFlg: int) -> int:
        """Set the watchdog reset input GPIO pin."""
    def SetGpioPinWatchdogSignal(self, gpioPin: int, invertFlg: int) -> int:
        """Set the watchdog signal output GPIO pin."""
    def SetGpioPins(self, v1Gpio: int, pwrOnOffGpio: int, wdogGpio: int, sigWdogGpio: int,
                    cpuFanGpio: int, pwrOffGpio: int) -> int:
        """Set the GPIO pins mappigs."""
    # Delays in seconds, 0..4294967295.
    def SetPowerOnOff(self, onDelaySecs: int, offDelaySecs: int) -> int:
        """Set the power on/off delays."""
    def SetV2(self, v2OnFlg: int, v1GtV2OnFlg: int) -> int:
        """Set the power V2 control."""
    def SetWatchdog(self, timeSec: int, signalSec: int) -> int:
        """Set the watchdog timeout."""
    def WatchdogReset(self) -> int:
        """Reset the watchdog timeout."""
    def __reduce__(self) -> NoReturn: ...
    def __setstate__(self, state: object, /) -> NoReturn: ...
    def __enter__(self: _Self) -> _Self:
        """Return the object itself, for a with block."""
    def __exit__(self, exc_type: Optional[Type[BaseException]],
                 exc_value: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> Literal[False]:
        """Leave a with block: the object holds nothing to close; an exception propagates."""

class PyOrvelBoardProbe4:
    """Orvel board PROBE4 object."""

    def __init__(self, i2cChannel: int, i2cAddress: int, spiBus: int) -> None: ...
    def AdcRead(self) -> int:
        """Read the values from the ADC."""
    def Close(self) -> int:
        """Close the the board's SPI channels."""
    def DefaultCalibration(self, calibNumber: int, /) -> int:
        """Default a calibration."""
    def DefaultCalibrations(self) -> int:
        """Default a calibrations."""
    def GetCalibration(self, calibNumber: int, /) -> _Calibration:
        """Get the boards calibration."""
    def GetCalibrations(self) -> int:
        """Get the boards calibrations."""
    # (result, degrees Celsius) of the cold junction.
    def GetCjTemperature(self) -> Tuple[int, float]:
        """Get the cold junction temperature."""
    def GetConstructResult(self) -> int:
        """Get the constructor result."""
    # (0, degrees Celsius) of inputs 0 to 3 as the last AdcRead converted them, or (code, 0).
    def GetDegValue(self, inputId: int, /) -> Tuple[int, float]:
        """Get a single value in degrees Celsius."""
    def GetDegValues(self) -> _Degrees:
        """Get all values in degrees Celsius."""
    # The scaled input values (not the temperatures) of inputs 0 to 3.
    def GetValue(self, inputId: int, /) -> _Reading:
        """Get a single value raw and engineered."""
    def GetValues(self) -> _Readings:
        """Get all values, raw and engineered."""
    def Initialise(self, channel: int, speedHz: int = 10000000) -> int:
        """Initialise the board's ADC SPI channel."""
    def IsAdcReady(self) -> Tuple[int, int]:
        """Get the ADC ready status."""
    def SelectInputs(self, channelMask: int, /) -> int:
        """Set the inputs to scan mask."""
    def SetCalibration(self, channel: int, zeroValue: float, spanValue: float) -> int:
        """Set a calibration."""
    def SetCeDecode(self, usedMask: int, polMask: int, adrIds: _Bytes) -> int:
        """Set the board CE decoding."""
    def SetConfiguration(self, gain: int, sigFilter: int, average: int, chopFlg: int,
                         notchFlg: int, sinc3Flg: int) -> int:
        """Set the ADC configuration of board."""
    # sensorType and tcType are the sensor and thermocouple type codes; applyCjFlg 1 adds
    # the cold junction.
    def SetInputType(self, inputId: int, sensorType: int, tcType: int, applyCjFlg: int) -> int:
        """Set the input type."""
    def SetInputTypeHw(self, inputToChange: int, typeToSet: int) -> int:
        """Set the input type."""
    def SetIrq(self, usedMask: int, activeLowFlg: int, openDrainFlg: int) -> int:
        """Set the IRQ mapping value."""
    def SetSamplingMode(self, action: int, /) -> int:
        """Start, stop the ADC conversion mode."""
    def __reduce__(self) -> NoReturn: ...
    def __setstate__(self, state: object, /) -> NoReturn: ...
    def __enter__(self: _Self) -> _Self:
        """Return the object itself, for a with block."""
    def __exit__(self, exc_type: Optional[Type[BaseException]],
                 exc_value: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> Literal[False]:
        """Close the object on leaving a with block; an exception propagates."""

class PyOrvelBoardProbe8:
    """Orvel board PROBE8 object."""

    def __init__(self, i2cChannel: int, i2cAddress: int, spiBus: int) -> None: ...
    def AdcRead(self) -> int:
        """Read the values from the ADC."""
    def Close(self) -> int:
        """Close the the board's SPI channels."""
    def DefaultCalibration(self, calibNumber: int, /) -> int:
        """Default a calibration."""
    def DefaultCalibrations(self) -> int:
        """Default a calibrations."""
    def GetCalibration(self, calibNumber: int, /) -> _Calibration:
        """Get the boards calibration."""
    def GetCalibrations(self) -> int:
        """Get the boards calibrations."""
    # (result, degrees Celsius) of the cold junction.
    def GetCjTemperature(self) -> Tuple[int, float]:
        """Get the cold junction temperature."""
    def GetConstructResult(self) -> int:
        """Get the constructor result."""
    # (0, degrees Celsius) of inputs 0 to 7 as the last AdcRead converted them, or (code, 0).
    def GetDegValue(self, inputId: int, /) -> Tuple[int, float]:
        """Get a single value in degrees Celsius."""
    def GetDegValues(self) -> _Degrees:
        """Get all values in degrees Celsius."""
    # The scaled input values (not the temperatures) of inputs 0 to 7.
    def GetValue(self, inputId: int, /) -> _Reading:
        """Get a single value raw and engineered."""
    def GetValues(self) -> _Readings:
        """Get all values, raw and engineered."""
    # channel0 is the first ADC's chip select (inputs 0 to 3), channel1 the second's.
    def Initialise(self, channel0: int, channel1: int, speedHz: int = 10000000) -> int:
        """Initialise the board's ADC SPI channels."""
    # Ready when either ADC has a result.
    def IsAdcReady(self) -> Tuple[int, int]:
        """Get the ADC ready status for board."""
    # One ADC: 0 for the first, 1 for the second.
    def IsAdcReadyAdc(self, adcId: int, /) -> Tuple[int, int]:
        """Get the ADC ready status."""
    def SelectInputs(self, channelMask: int, /) -> int:
        """Set the inputs to scan mask."""
    def SetCalibration(self, channel: int, zeroValue: float, spanValue: float) -> int:
        """Set a calibration."""
    def SetCeDecode(self, usedLoMask: int, polLoMask: int, usedHiMask: int, polHiMask: int,
                    adrIds: _Bytes) -> int:
        """Set the board CE decoding."""
    def SetConfiguration(self, gain: int, sigFilter: int, average: int, chopFlg: int,
                         notchFlg: int, sinc3Flg: int) -> int:
        """Set the ADC configuration for board."""
    def SetConfigurationAdc(self, adcId: int, gain: int, sigFilter: int, average: int,
                            chopFlg: int, notchFlg: int, sinc3Flg: int) -> int:
        """Set the ADC configuration."""
    # sensorType and tcType are the sensor and thermocouple type codes; applyCjFlg 1 adds
    # the cold junction.
    def SetInputType(self, inputId: int, sensorType: int, tcType: int, applyCjFlg: int) -> int:
        """Set the input type."""
    def SetInputTypeHw(self, inputToChange: int, typeToSet: int) -> int:
        """Set the input type."""
    def SetIrq(self, usedLoMask: int, activeLowLoFlg: int, openDrainLoFlg: int,
               usedHiMask: int, activeLowHiFlg: int, openDrainHiFlg: int) -> int:
        """Set the IRQ mapping value."""
    def SetSamplingMode(self, action: int, /) -> int:
        """Start, stop the ADC conversion mode for board."""
    def SetSamplingModeAdc(self, adcId: int, action: int) -> int:
        """Start, stop the ADC conversion mode."""
    def __reduce__(self) -> NoReturn: ...
    def __setstate__(self, state: object, /) -> NoReturn: ...
    def __enter__(self: _Self) -> _Self:
        """Return the object itself, for a with block."""
    def __exit__(self, exc_type: Optional[Type[BaseException]],
                 exc_value: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> Literal[False]:
        """Close the object on leaving a with block; an exception propagates."""

class PyOrvelBoardLoopOut8:
    """Orvel board LOOP-OUT8 object."""

    def __init__(self, i2cChannel: int, i2cAddress: int, spiBus: int) -> None: ...
    def Close(self) -> int:
        """Close the the board's SPI channels."""
    def DefaultCalibration(self, calibNumber: int, /) -> int:
        """Default a calibration."""
    def DefaultCalibrations(self) -> int:
        """Default a calibrations."""
    def GetCalibration(self, calibNumber: int, /) -> _Calibration:
        """Get the boards calibration."""
    def GetCalibrations(self) -> int:
        """Get the boards calibrations."""
    def GetConstructResult(self) -> int:
        """Get the constructor result."""
    def Initialise(self, channel: int, speedHz: int = 10000000) -> int:
        """Initialise the board's DAC channel."""
    def SetCeDecode(self, usedMask: int, polMask: int, adrIds: _Bytes) -> int:
        """Set the board CE decoding."""
    def SetCalibration(self, channel: int, zeroValue: float, spanValue: float) -> int:
        """Set a calibration."""
    # Outputs 0 to 7; a float is in engineering units (milliamps with the factory
    # calibration), an int a raw DAC code.
    def SetValue(self, output: int, value: _OutputValue) -> int:
        """Set the DAC value."""
    # Item i for output i, at most 8; outputs without an item get 0.
    def SetValues(self, value: _OutputValues, /) -> int:
        """Set the DAC values."""
    def __reduce__(self) -> NoReturn: ...
    def __setstate__(self, state: object, /) -> NoReturn: ...
    def __enter__(self: _Self) -> _Self:
        """Return the object itself, for a with block."""
    def __exit__(self, exc_type: Optional[Type[BaseException]],
                 exc_value: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> Literal[False]:
        """Close the object on leaving a with block; an exception propagates."""

class PyOrvelBoardLoopOut16:
    """Orvel board LOOP-OUT16 object."""

    def __init__(self, i2cChannel: int, i2cAddress: int, spiBus: int) -> None: ...
    def Close(self) -> int:
        """Close the the board's SPI channels."""
    def DefaultCalibration(self, calibNumber: int, /) -> int:
        """Default a calibration."""
    def DefaultCalibrations(self) -> int:
        """Default a calibrations."""
    def GetCalibration(self, calibNumber: int, /) -> _Calibration:
        """Get the boards calibration."""
    def GetCalibrations(self) -> int:
        """Get the boards calibrations."""
    def GetConstructResult(self) -> int:
        """Get the constructor result."""
    # channel0 is the first DAC's chip select (outputs 0 to 7), channel1 the second's.
    def Initialise(self, channel0: int, channel1: int, speedHz: int = 10000000) -> int:
        """Initialise the board's DAC channels."""
    def SetCalibration(self, channel: int, zeroValue: float, spanValue: float) -> int:
        """Set a calibration."""
    def SetCeDecode(self, usedLoMask: int, polLoMask: int, usedHiMask: int, polHiMask: int,
                    adrIds: _Bytes) -> int:
        """Set the board CE decoding."""
    # Outputs 0 to 15; a float is in engineering units (milliamps with the factory
    # calibration), an int a raw DAC code.
    def SetValue(self, output: int, value: _OutputValue) -> int:
        """Set the DAC value."""
    # Item i for output i, at most 16; outputs without an item get 0.
    def SetValues(self, value: _OutputValues, /) -> int:
        """Set the DAC values."""
    def __reduce__(self) -> NoReturn: ...
    def __setstate__(self, state: object, /) -> NoReturn: ...
    def __enter__(self: _Self) -> _Self:
        """Return the object itself, for a with block."""
    def __exit__(self, exc_type: Optional[Type[BaseException]],
                 exc_value: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> Literal[False]:
        """Close the object on leaving a with block; an exception propagates."""
