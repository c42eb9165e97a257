# C++ declarations of the object layer that the module OrvelPy binds.

from libc.stdint cimport uint8_t, uint16_t, uint32_t, int32_t

cdef extern from "OrvelDataTypes.h":
    ctypedef int int_t
    ctypedef unsigned int uint_t
    ctypedef unsigned int bool_t
    ctypedef float float_t
    ctypedef double double_t

cdef extern from "OrvelBoard.hpp":
    # What every board object has: the result of its construction (0, or the first error
    # its constructor met, such as 121 when no board answers or 19 for another type).
    cdef cppclass OrvelBoard:
        int_t GetConstructResult()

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
    cdef cppclass OrvelBoardAioGeneric(OrvelBoard, OrvelBoardCalib):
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
        int_t Initialise(uint8_t channel, uint32_t speedHz)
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

cdef extern from "OrvelBoardProbe48.hpp":
    # What the input boards on AD7193 converters share is declared with each family;
    # converter, action, sensor and type codes travel as numbers.
    cdef cppclass OrvelBoardProbe48(OrvelBoardAioGeneric):
        int_t IsAdcReady(uint8_t adcId, uint8_t* pReady)
        int_t SelectInputs(uint32_t channelMask)
        int_t SetConfiguration(uint8_t gain, uint16_t filter, uint8_t average, uint8_t chopFlg,
                               uint8_t notchFlg, uint8_t sinc3Flg)
        int_t SetConfiguration(uint8_t adcId, uint8_t gain, uint16_t filter, uint8_t average,
                               uint8_t chopFlg, uint8_t notchFlg, uint8_t sinc3Flg)
        int_t SetSamplingMode(uint8_t action)
        int_t SetSamplingMode(uint8_t adcId, uint8_t action)
        int_t SetInputType(uint8_t inputId, uint8_t sensorType, uint8_t tcType,
                           uint8_t applyCjFlg)
        int_t SetInputTypeHw(uint8_t inputToChange, uint8_t typeToSet)
        int_t GetDegValue(double_t* pValue, uint8_t input)
        int_t GetDegValues(double_t* pValues)
        int_t GetCjTemperature(double_t* pValue)

cdef extern from "OrvelBoardProbe4.hpp":
    cdef cppclass OrvelBoardProbe4(OrvelBoardProbe48):
        OrvelBoardProbe4(uint_t i2cChannel, uint_t i2cAddress, uint8_t busId,
                         uint16_t usecsDelay) except +
        int_t SetCeDecode(uint8_t usedMask, uint8_t polMask, uint8_t* pAdrIds)
        int_t SetIrq(uint16_t usedMask, bool_t activeLowFlg, bool_t openDrainFlg)

cdef extern from "OrvelBoardProbe8.hpp":
    cdef cppclass OrvelBoardProbe8(OrvelBoardProbe48):
        OrvelBoardProbe8(uint_t i2cChannel, uint_t i2cAddress, uint8_t busId,
                         uint16_t usecsDelay) except +
        int_t SetCeDecode(uint8_t usedLoMask, uint8_t polLoMask, uint8_t usedHiMask,
                          uint8_t polHiMask, uint8_t* pAdrIds)
        int_t SetIrq(uint16_t usedLoMask, bool_t activeLowLoFlg, bool_t openDrainLoFlg,
                     uint16_t usedHiMask, bool_t activeLowHiFlg, bool_t openDrainHiFlg)

cdef extern from "OrvelBoardLoopIn816.hpp":
    cdef cppclass OrvelBoardLoopIn816(OrvelBoardAioGeneric):
        int_t IsAdcReady(uint8_t adcId, uint8_t* pReady)
        int_t SelectInputs(uint32_t channelMask)
        int_t SetConfiguration(uint8_t gain, uint16_t filter, uint8_t average, uint8_t chopFlg,
                               uint8_t notchFlg, uint8_t sinc3Flg)
        int_t SetConfiguration(uint8_t adcId, uint8_t gain, uint16_t filter, uint8_t average,
                               uint8_t chopFlg, uint8_t notchFlg, uint8_t sinc3Flg)
        int_t SetSamplingMode(uint8_t action)
        int_t SetSamplingMode(uint8_t adcId, uint8_t action)

cdef extern from "OrvelBoardLoopIn8.hpp":
    cdef cppclass OrvelBoardLoopIn8(OrvelBoardLoopIn816):
        OrvelBoardLoopIn8(uint_t i2cChannel, uint_t i2cAddress, uint8_t busId,
                          uint16_t usecsDelay) except +
        int_t SetCeDecode(uint8_t usedMask, uint8_t polMask, uint8_t* pAdrIds)
        int_t SetIrq(uint16_t usedMask, bool_t activeLowFlg, bool_t openDrainFlg)

cdef extern from "OrvelBoardLoopIn16.hpp":
    cdef cppclass OrvelBoardLoopIn16(OrvelBoardLoopIn816):
        OrvelBoardLoopIn16(uint_t i2cChannel, uint_t i2cAddress, uint8_t busId,
                           uint16_t usecsDelay) except +
        int_t SetCeDecode(uint8_t usedLoMask, uint8_t polLoMask, uint8_t usedHiMask,
                          uint8_t polHiMask, uint8_t* pAdrIds)
        int_t SetIrq(uint16_t usedLoMask, bool_t activeLowLoFlg, bool_t openDrainLoFlg,
                     uint16_t usedHiMask, bool_t activeLowHiFlg, bool_t openDrainHiFlg)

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
        int_t SetCeDecode(uint8_t usedMask, uint8_t polMask, uint8_t* pAdrIds)

cdef extern from "OrvelBoardLoopOut16.hpp":
    cdef cppclass OrvelBoardLoopOut16(OrvelBoardAioGeneric):
        OrvelBoardLoopOut16(uint_t i2cChannel, uint_t i2cAddress, uint8_t busId,
                            uint16_t usecsDelay) except +
        int_t SetCeDecode(uint8_t usedLoMask, uint8_t polLoMask, uint8_t usedHiMask,
                          uint8_t polHiMask, uint8_t* pAdrIds)

cdef extern from "OrvelBoardDioGeneric.hpp":
    # The digital interface (virtual).
    cdef cppclass OrvelBoardDioGeneric(OrvelBoard):
        int_t Close()
        int_t GetInputPolarity(uint16_t* pPolarity)
        int_t GetInputs(uint16_t* pInputs)
        int_t GetInterruptEnable(uint16_t* pEnables)
        int_t GetInterruptFlags(uint16_t* pFlags)
        int_t GetIntOnChange(uint16_t* pControl, uint16_t* pDefValue)
        int_t GetOutputs(uint16_t* pOutputs)
        int_t Initialise(uint8_t channel, uint32_t speedHz)
        int_t SetInputPolarity(uint16_t polarity)
        int_t SetInterruptEnable(uint16_t enables)
        int_t SetIntOnChange(uint16_t control, uint16_t defValue)
        int_t SetOutputs(uint16_t outputs)

cdef extern from "OrvelBoardLogic16_24V.hpp":
    cdef cppclass OrvelBoardLogic16_24V(OrvelBoardDioGeneric):
        # The constructor's usecsDelay keeps its default.
        OrvelBoardLogic16_24V(uint_t i2cChannel, uint_t i2cAddress, uint8_t busId) except +
        int_t SetCeDecode(uint8_t usedMask, uint8_t polMask, uint8_t* pAdrIds)
        int_t SetIrq(uint16_t used0Mask, bool_t activeLow0Flg, bool_t openDrain0Flg,
                     uint16_t used1Mask, bool_t activeLow1Flg, bool_t openDrain1Flg)

cdef extern from "OrvelBoardEthPower.hpp":
    cdef cppclass OrvelBoardEthPower(OrvelBoard, OrvelBoardCalib):
        OrvelBoardEthPower(uint_t i2cChannel, uint_t i2cAddress) except +
        int_t GetValues(int32_t* pValues)
        int_t GetValues(double_t* pValues)
        int_t GetStatus(uint8_t* pPwrOnOffSig, uint8_t* pT2Sig, uint8_t* pWdogSig,
                        uint16_t* pPowerCycles, uint8_t* pWdogCycles, uint8_t* pOverTempCycles)
        int_t GetFanState(uint8_t* pCpuStateFlg, uint8_t* pBoardStateFlg)
        int_t SetFanState(uint8_t cpuStateFlg)
        int_t SetPowerOnOff(uint32_t onDelaySecs, uint32_t offDelaySecs)
        int_t SetV2(uint8_t v2OnFlg, uint8_t v1GtV2OnFlg)
        int_t SetWatchdog(uint8_t time, uint8_t signalTime)
        int_t WatchdogReset()
        int_t SaveSettings()
        int_t GetGpioPins(uint8_t* pV1Gpio, uint8_t* pPwrOnOffGpio, uint8_t* pWdogGpio,
                          uint8_t* pSigWdogGpio, uint8_t* pCpuFanGpio, uint8_t* pPwrOffGpio)
        int_t SetGpioPins(uint8_t v1Gpio, uint8_t pwrOnOffGpio, uint8_t wdogGpio,
                          uint8_t sigWdogGpio, uint8_t cpuFanGpio, uint8_t pwrOffGpio)
        int_t SetGpioPinV1(uint8_t gpioPin, uint8_t invertFlg)
        int_t SetGpioPinPowerOnOff(uint8_t gpioPin, uint8_t invertFlg)
        int_t SetGpioPinWatchdog(uint8_t gpioPin, uint8_t invertFlg)
        int_t SetGpioPinWatchdogSignal(uint8_t gpioPin, uint8_t invertFlg)
        int_t SetGpioPinCpuFan(uint8_t gpioPin, uint8_t invertFlg)
        int_t SetGpioPinPowerOff(uint8_t gpioPin)

cdef extern from "OrvelBoardTwinCan.hpp":
    cdef cppclass OrvelBoardTwinCan(OrvelBoard):
        OrvelBoardTwinCan(uint_t i2cChannel, uint16_t i2cAddress) except +
        int_t SetCeDecode(uint8_t usedCan1Mask, uint8_t polCan1Mask, uint8_t usedCan2Mask,
                          uint8_t polCan2Mask, uint8_t* pAdrIds)
        int_t SetIrq(uint16_t usedCan1Mask, bool_t activeLowCan1Flg, bool_t openDrainCan1Flg,
                     uint16_t usedCan2Mask, bool_t activeLowCan2Flg, bool_t openDrainCan2Flg)

cdef extern from "OrvelBoardCanUart.hpp":
    cdef cppclass OrvelBoardCanUart(OrvelBoard):
        OrvelBoardCanUart(uint_t i2cChannel, uint16_t i2cAddress) except +
        int_t SetCeDecode(uint8_t usedUartMask, uint8_t polUartMask, uint8_t usedCanMask,
                          uint8_t polCanMask, uint8_t* pAdrIds)
        int_t SetIrq(uint16_t usedUartMask, bool_t activeLowUartFlg, bool_t openDrainUartFlg,
                     uint16_t usedCanMask, bool_t activeLowCanFlg, bool_t openDrainCanFlg)
        int_t SetFullHalfDuplex(uint8_t fhFlg)
        int_t GetFullHalfDuplex(uint8_t* pFhFlg)
        int_t SaveSettings()
