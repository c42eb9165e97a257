# The steps that the input boards on AD7193 converters (temperature and current-loop
# inputs) share: the board-wide and per-converter settings and readiness, the temperature
# inputs' sensors and degrees, with the width rules of their parameters.

ctypedef fused InputBoard:
    OrvelBoardProbe48
    OrvelBoardLoopIn816


cdef int_t configure(InputBoard* pBoard, int gain, int sigFilter, int average, int chopFlg,
                     int notchFlg, int sinc3Flg):
    """The settings of every ADC of the board; sigFilter keeps 16 bits, the others 8."""
    return pBoard.SetConfiguration(<uint8_t>gain, <uint16_t>sigFilter, <uint8_t>average,
                                   <uint8_t>chopFlg, <uint8_t>notchFlg, <uint8_t>sinc3Flg)


cdef int_t configureAdc(InputBoard* pBoard, int adcId, int gain, int sigFilter, int average,
                        int chopFlg, int notchFlg, int sinc3Flg):
    """The settings of one ADC."""
    if not picksAsGiven(adcId):
        return EINVAL
    return pBoard.SetConfiguration(<uint8_t>adcId, <uint8_t>gain, <uint16_t>sigFilter,
                                   <uint8_t>average, <uint8_t>chopFlg, <uint8_t>notchFlg,
                                   <uint8_t>sinc3Flg)


cdef int_t samplingAdc(InputBoard* pBoard, int adcId, int action):
    """Starts or stops one ADC; the action keeps 8 bits."""
    if not picksAsGiven(adcId):
        return EINVAL
    return pBoard.SetSamplingMode(<uint8_t>adcId, <uint8_t>action)


cdef object readyOf(InputBoard* pBoard, int adcId, uint8_t* pReady):
    """(result, ready) of one ADC; ready repeats the last one after a failure."""
    cdef int_t result = EINVAL
    if picksAsGiven(adcId):
        result = pBoard.IsAdcReady(<uint8_t>adcId, pReady)
    return (result, pReady[0])


cdef int_t inputType(OrvelBoardProbe48* pBoard, int inputId, int sensorType, int tcType,
                     int applyCjFlg):
    """The sensor of one temperature input; the sensor and type codes and the flag keep
    8 bits."""
    if not picksAsGiven(inputId):
        return EINVAL
    return pBoard.SetInputType(<uint8_t>inputId, <uint8_t>sensorType, <uint8_t>tcType,
                               <uint8_t>applyCjFlg)


cdef object degreesOne(OrvelBoardProbe48* pBoard, int inputId, double_t* pDegrees):
    """(0, degrees) of one input, or (code, 0) when the read fails."""
    if not picksAsGiven(inputId):
        return (EINVAL, 0)
    cdef int_t result = pBoard.GetDegValue(pDegrees, <uint8_t>inputId)
    if result != 0:
        return (c_abs(result), 0)
    return (0, pDegrees[0])


cdef object degreesAll(OrvelBoardProbe48* pBoard, double_t* pDegrees, Py_ssize_t count):
    """(0, [degrees]) of the first count inputs, or (code, 0) when the read fails."""
    cdef int_t result = pBoard.GetDegValues(pDegrees)
    if result != 0:
        return (c_abs(result), 0)
    return (0, resultList(pDegrees, count))
