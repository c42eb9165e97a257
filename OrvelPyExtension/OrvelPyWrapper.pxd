# C++ declarations of the object layer that the module OrvelPy binds.

from libc.stdint cimport uint8_t, uint16_t, uint32_t, int32_t

cdef extern from "OrvelDataTypes.h":
    ctypedef int int_t
    ctypedef unsigned int uint_t
    ctypedef unsigned int bool_t
    ctypedef float float_t
    ctypedef double double_t

cdef extern from "OrvelBoardCalib.hpp":
    cdef cppclass OrvelBoardCalib:
        int_t DefaultCalibration(uint8_t calibNumber)
        int_t DefaultCalibrations()
        int_t GetCalibration(uint8_t calibNumber, float_t* pZeroValue, float_t* pSpanValue)
        int_t GetCalibrations()
        int_t SetCalibration(uint8_t calibNumber, float_t zeroValue, float_t spanValue)

cdef extern from "OrvelBoardAioGeneric.hpp":
    # The analogue interface (virtual: each board class answers for itself, 38 for an
    # operation it does not have).
    cdef cppclass OrvelBoardAioGeneric(OrvelBoardCalib):
        int_t AdcRead(int32_t* pValues, double_t* pValuesEng)
        int_t Close()
        int_t GetAdcConvstSource(uint8_t* pSrcValue)
        int_t GetAdcOsBits(uint8_t* pOsValue)
        int_t GetInputRange(int_t* pRange)
        int_t GetOutputRange(int* pRange)
        int_t GetValue(uint8_t input, int32_t* pValue)
        int_t GetValue(uint8_t input, double_t* pValue)
        int_t GetValues(int32_t* pValues)
        int_t GetValues(double_t* pValues)
        int_t Initialise(uint8_t channel0, uint8_t channel1, uint32_t speedHz)
        int_t IsAdcReady(uint8_t* pReady)
        int_t SaveSettings()
        int_t SetAdcConvstSource(uint8_t srcValue)
        int_t SetAdcOsBits(uint8_t osValue)
        int_t SetInputRange(int range)
        int_t SetOutputRange(int range)
        int_t SetValue(uint8_t outputId, int32_t value)
        int_t SetValue(uint8_t outputId, double_t value)
        int_t SetValues(int32_t* pValues)
        int_t SetValues(double_t* pValues)

cdef extern from "OrvelBoardAin8Aout2.hpp":
    cdef cppclass OrvelBoardAin8Aout2(OrvelBoardAioGeneric):
        # The constructor's further parameters (usecsDelay, pGpioCtrl) keep their defaults.
        OrvelBoardAin8Aout2(uint_t i2cChannel, uint_t i2cAddress, uint8_t busId) except +
        int_t GetTimedAdc(uint32_t* pTimeBetweenUs, uint8_t* pGpioPin)
        int_t IsAdcReady(uint8_t* pReady, int_t gpioPin)
        int_t SetCeDecode(uint8_t usedAdcMask, uint8_t polAdcMask, uint8_t usedDacMask,
                          uint8_t polDacMask, uint8_t* pAdrIds)
        int_t SetIrq(uint16_t usedMask, bool_t activeLowFlg, bool_t openDrainFlg)
        int_t SetSamplingMode(int_t action, uint8_t gpioPin)
        int_t SetTimedAdc(uint32_t timeBetweenUs, uint8_t gpioPin)

cdef extern from "OrvelPiInfo.hpp":
    cdef cppclass OrvelPiInfo:
        OrvelPiInfo() except +
        int_t GetConstructResult()
        int_t GetCpuInfoRevision()
        int_t GetProcessor()
        int_t GetRevision()
        int_t GetManufacture()
        int_t GetModel()
        int_t GetMemSize()
        const char* GetModelStr()
        @staticmethod
        const char* GetLibraryVersion()
        @staticmethod
        const char* GetLibraryDate()

cdef extern from "OrvelPiGpio.hpp":
    cdef cppclass OrvelPiGpio:
        OrvelPiGpio() except +
        int_t GetConstructResult()
        uint32_t GetPinsValue()
        int_t GetPinValue(int_t pin)
        int_t SetPinMode(int_t pin, int_t mode)
        int_t SetPinValue(int_t pin, int_t stateFlg)
        int_t SetPinsValue(uint32_t clearBits, uint32_t setBits)

cdef extern from "OrvelI2cInterface.hpp":
    cdef cppclass OrvelI2cInterface:
        OrvelI2cInterface() except +
        int_t GetConstructResult()
        int_t Open(uint8_t channel, uint16_t address, uint8_t tenBitAddr)
        int_t Close()
        int_t SetAddress(uint16_t address)
        int_t ReadReg(uint8_t devReg, uint8_t* pData, uint8_t length)
        int_t WriteReg(uint8_t devReg, uint8_t* pData, uint8_t length)

cdef extern from "OrvelSpiInterface.hpp":
    cdef cppclass OrvelSpiInterface:
        OrvelSpiInterface(uint8_t busId, uint16_t usecsDelay) except +
        int_t GetConstructResult()
        int_t Open(uint8_t channel, uint32_t speedHz, uint8_t mode)
        int_t Close()
        int_t WriteRead(uint8_t* pDataIn, uint8_t* pDataOut, uint8_t length)

cdef extern from "OrvelCanInterface.hpp":
    cdef cppclass OrvelCanInterface:
        OrvelCanInterface() except +
        int_t GetConstructResult()
        int_t Open(int_t interface)
        int_t Close()
        int_t Read(uint32_t timeoutMs, uint32_t* pIdent, uint8_t* pData, uint16_t* pLength,
                   uint8_t* pXtdFlg, uint8_t* pRtrFlg, uint8_t* pErrorFlg)
        int_t Write(uint32_t timeoutMs, uint32_t ident, uint8_t* pData, uint16_t length,
                    uint8_t xtdFlg, uint8_t rtrFlg)

cdef extern from "OrvelSerialInterface.hpp":
    cdef cppclass OrvelSerialInterface:
        OrvelSerialInterface() except +
        int_t GetConstructResult()
        int_t Open(uint_t channel, uint_t baudRate, uint32_t timeout100mS, bool_t rs485ModeFlg)
        int_t Close()
        int_t Flush()
        int_t IsAvailable(uint_t* pCount)
        int_t Read(uint_t length, uint8_t* pData, uint_t* pLength)
        int_t Write(uint_t length, uint8_t* pData, uint_t* pLength)

cdef extern from "OrvelBoardLoopOut8.hpp":
    cdef cppclass OrvelBoardLoopOut8(OrvelBoardAioGeneric):
        OrvelBoardLoopOut8(uint_t i2cChannel, uint_t i2cAddress, uint8_t busId,
                           uint16_t usecsDelay) except +
        int_t Initialise(uint8_t channel, uint32_t speedHz)
        int_t SetCeDecode(uint8_t usedMask, uint8_t polMask, uint8_t* pAdrIds)

cdef extern from "OrvelBoardLoopOut16.hpp":
    cdef cppclass OrvelBoardLoopOut16(OrvelBoardAioGeneric):
        OrvelBoardLoopOut16(uint_t i2cChannel, uint_t i2cAddress, uint8_t busId,
                            uint16_t usecsDelay) except +
        int_t SetCeDecode(uint8_t usedLoMask, uint8_t polLoMask, uint8_t usedHiMask,
                          uint8_t polHiMask, uint8_t* pAdrIds)
