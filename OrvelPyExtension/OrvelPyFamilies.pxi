# The method families that behave alike in every board class: they work on the board's
# object-layer interfaces and the instance's scratch fields.

cdef object readingsOne(OrvelBoardAioGeneric* pBoard, int inputId, int32_t* pRaw,
                        double_t* pEng):
    """(0, raw, engineered) of one input, or (code, 0) when a read fails."""
    cdef int_t result = pBoard.GetValue(<uint8_t>inputId, pRaw)
    if result != 0:
        return (c_abs(result), 0)
    result = pBoard.GetValue(<uint8_t>inputId, pEng)
    if result != 0:
        return (c_abs(result), 0)
    return (0, pRaw[0], pEng[0])


cdef object readingsAll(OrvelBoardAioGeneric* pBoard, int32_t* pRaw, double_t* pEng,
                        int count):
    """(0, [raw], [engineered]) of all inputs, or (code, 0) when a read fails."""
    cdef int_t result = pBoard.GetValues(pRaw)
    if result != 0:
        return (c_abs(result), 0)
    raw = [pRaw[i] for i in range(count)]
    result = pBoard.GetValues(pEng)
    if result != 0:
        return (c_abs(result), 0)
    return (0, raw, [pEng[i] for i in range(count)])


cdef object calibration(OrvelBoardCalib* pBoard, int calibNumber, float_t* pZero,
                        float_t* pSpan):
    """(result, zeroValue, spanValue); the values repeat the last ones after a failure."""
    cdef int_t result = pBoard.GetCalibration(<uint8_t>calibNumber, pZero, pSpan)
    return (result, pZero[0], pSpan[0])


cdef int addressList(object adrIds, uint8_t* pValues8) except -1:
    """The chip-select address list into the four scratch entries, unused ones 0."""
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
