# The steps that behave alike in every class of the module: the method families of the
# board classes, typed on the object layer's base classes, and the conversions into an
# instance's fixed scratch fields. A class's methods convert their arguments, call one of
# these or the owned object, and hand back the result; nothing here allocates but the
# results it returns.

from cpython.list cimport PyList_New, PyList_SET_ITEM
from cpython.ref cimport Py_INCREF

DEF EINVAL = 22


# The items of the lists that calls return: raw counts, engineering values, bytes.
ctypedef fused ResultItem:
    int32_t
    double_t
    uint8_t


cdef list resultList(ResultItem* pItems, Py_ssize_t count):
    """A list of the count items, made at its final size and filled in place (a list grown
    item by item costs a third more)."""
    cdef list items = PyList_New(count)
    cdef object item
    cdef Py_ssize_t i
    for i in range(count):
        item = pItems[i]
        Py_INCREF(item)  # the list takes this reference
        PyList_SET_ITEM(items, i, item)
    return items


# The boards whose GetValues pair (raw counts, engineering values) the readings family
# reads: the analogue interface, and any board class with GetValues of its own.
ctypedef fused ReadingsBoard:
    OrvelBoardAioGeneric
    OrvelBoardEthPower

# The boards whose SetCeDecode takes the masks of two chip enables (CE0, then CE1).
ctypedef fused TwoChipEnableBoard:
    OrvelBoardAin8Aout2
    OrvelBoardTwinCan
    OrvelBoardCanUart
    OrvelBoardProbe8
    OrvelBoardLoopIn16


# The interfaces whose one-channel Initialise opens a board's SPI channel: the analogue
# and the digital one.
ctypedef fused OneChannelBoard:
    OrvelBoardAioGeneric
    OrvelBoardDioGeneric


cdef int refusePickling() except -1:
    """Pickling and copying are refused: an instance owns open devices and mappings."""
    raise TypeError("no default __reduce__ due to non-trivial __cinit__")


cdef bint picksAsGiven(int number):
    """Whether a number that picks an input, output, calibration entry, converter or chip
    select reaches the object layer as given. Its parameter there carries 8 bits, so a
    number beyond 0 to 255 would pick another (256 input 0, -255 input 1): such a number
    is refused with 22, as the board refuses one beyond its own, and nothing is touched.
    Every other 8-bit parameter keeps its low 8 bits."""
    return 0 <= number <= 255


cdef object calibration(OrvelBoardCalib* pBoard, int calibNumber, float_t* pZero,
                        float_t* pSpan):
    """(result, zeroValue, spanValue); the values repeat the last ones after a failure."""
    cdef int_t result = EINVAL
    if picksAsGiven(calibNumber):
        result = pBoard.GetCalibration(<uint8_t>calibNumber, pZero, pSpan)
    return (result, pZero[0], pSpan[0])


cdef bint narrowsToFloat(double_t value):
    """Whether a double can be handed on as a single-precision constant: a finite value
    beyond single precision has no float (narrowing it is undefined); NaN and the
    infinities narrow to themselves, which the board object refuses."""
    return not isfinite(value) or fabs(value) <= FLT_MAX


cdef int_t setCalibration(OrvelBoardCalib* pBoard, int calibNumber, double_t zeroValue,
                          double_t spanValue):
    """Sets one calibration entry's zero and span constants on the board; constants beyond
    single precision are refused with 22, as those that are not numbers are."""
    if not picksAsGiven(calibNumber):
        return EINVAL
    if not (narrowsToFloat(zeroValue) and narrowsToFloat(spanValue)):
        return EINVAL
    return pBoard.SetCalibration(<uint8_t>calibNumber, <float_t>zeroValue, <float_t>spanValue)


cdef int_t defaultCalibration(OrvelBoardCalib* pBoard, int calibNumber):
    """Resets one calibration entry of the board to its default."""
    if not picksAsGiven(calibNumber):
        return EINVAL
    return pBoard.DefaultCalibration(<uint8_t>calibNumber)


cdef int_t openChannel(OneChannelBoard* pBoard, int channel, int speedHz):
    """Opens the board's SPI channel on one chip select and sets its chips up."""
    if not picksAsGiven(channel):
        return EINVAL
    return pBoard.Initialise(<uint8_t>channel, <uint32_t>speedHz)


cdef int_t openChannels(OrvelBoardAioGeneric* pBoard, int channel0, int channel1,
                        int speedHz):
    """Opens the board's two SPI channels and sets their chips up; with either chip select
    refused, neither is opened."""
    if not (picksAsGiven(channel0) and picksAsGiven(channel1)):
        return EINVAL
    return pBoard.Initialise(<uint8_t>channel0, <uint8_t>channel1, <uint32_t>speedHz)


cdef object readingsOne(OrvelBoardAioGeneric* pBoard, int inputId, int32_t* pRaw,
                        double_t* pEng):
    """(0, raw, engineered) of one input, or (code, 0) when a read fails."""
    if not picksAsGiven(inputId):
        return (EINVAL, 0)
    cdef int_t result = pBoard.GetValue(<uint8_t>inputId, pRaw)
    if result != 0:
        return (c_abs(result), 0)
    result = pBoard.GetValue(<uint8_t>inputId, pEng)
    if result != 0:
        return (c_abs(result), 0)
    return (0, pRaw[0], pEng[0])


cdef object readingsAll(ReadingsBoard* pBoard, int32_t* pRaw, double_t* pEng,
                        Py_ssize_t count):
    """(0, [raw], [engineered]) of the first count readings, or (code, 0) when a read
    fails; the engineering read is not made when the raw one failed."""
    cdef int_t result = pBoard.GetValues(pRaw)
    if result != 0:
        return (c_abs(result), 0)
    raw = resultList(pRaw, count)
    result = pBoard.GetValues(pEng)
    if result != 0:
        return (c_abs(result), 0)
    return (0, raw, resultList(pEng, count))


cdef int addressList(object adrIds, uint8_t* pValues8) except -1:
    """The chip-select address list into the four scratch entries, unused ones 0. Each
    item is an unsigned char; a list longer than four is refused before anything is
    written."""
    cdef Py_ssize_t count = len(adrIds)
    cdef unsigned char adrId
    cdef Py_ssize_t i
    if count > 4:
        raise ValueError("adrIds holds at most 4 sub-addresses (%d given)" % count)
    for i in range(4):
        pValues8[i] = 0
    for i in range(count):
        adrId = adrIds[i]
        pValues8[i] = adrId
    return 0


cdef int_t ceDecode2(TwoChipEnableBoard* pBoard, object used0Mask, object pol0Mask,
                     object used1Mask, object pol1Mask, object adrIds,
                     uint8_t* pValues8) except? -1:
    """The chip-select decoding of a board with two chip enables: the address list into the
    scratch entries first, then the four masks, each an int handed on as its low 8 bits."""
    addressList(adrIds, pValues8)
    cdef int used0 = used0Mask
    cdef int pol0 = pol0Mask
    cdef int used1 = used1Mask
    cdef int pol1 = pol1Mask
    return pBoard.SetCeDecode(<uint8_t>used0, <uint8_t>pol0, <uint8_t>used1, <uint8_t>pol1,
                              pValues8)


cdef int_t setOutput(OrvelBoardAioGeneric* pBoard, int output, object value) except? -1:
    """Sets one output: a float (or float subclass) is a value in engineering units,
    anything else a raw DAC code. The value is converted before the output number is
    checked, so that its conversion errors come first as the arguments' order has it."""
    cdef bint engineering = isinstance(value, float)
    cdef double_t engValue = 0.0
    cdef int rawValue = 0
    if engineering:
        engValue = value
    else:
        rawValue = value
    if not picksAsGiven(output):
        return EINVAL
    if engineering:
        return pBoard.SetValue(<uint8_t>output, engValue)
    return pBoard.SetValue(<uint8_t>output, <int32_t>rawValue)


cdef bint holdsAFloat(object value, Py_ssize_t count) except -1:
    """Whether one of the first count items is a float (or of a float subclass)."""
    cdef Py_ssize_t i
    for i in range(count):
        if isinstance(value[i], float):
            return True
    return False


cdef int_t setOutputs(OrvelBoardAioGeneric* pBoard, object value, int32_t* pCodes,
                      double_t* pEng, Py_ssize_t outputs, Py_ssize_t capacity) except? -1:
    """Sets every output together from the sequence value, item i for output i. A float
    among the items makes them all values in engineering units, else they are raw DAC
    codes; the outputs without an item get 0. The items are converted straight into the
    scratch entries (capacity of them, at least outputs), so a sequence longer than the
    scratch is refused, and the first item that fails to convert raises before anything
    is loaded."""
    cdef Py_ssize_t count = len(value)
    cdef Py_ssize_t i
    cdef int rawValue
    if count > capacity:
        raise ValueError("value holds at most %d items (%d given)" % (capacity, count))
    if holdsAFloat(value, count):
        for i in range(outputs):
            pEng[i] = 0.0
        for i in range(count):
            pEng[i] = value[i]
        return pBoard.SetValues(pEng)
    for i in range(outputs):
        pCodes[i] = 0
    for i in range(count):
        rawValue = value[i]
        pCodes[i] = rawValue
    return pBoard.SetValues(pCodes)
