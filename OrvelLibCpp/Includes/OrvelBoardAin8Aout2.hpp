/*
 * OrvelBoardAin8Aout2: the AIN8-AOUT2 board, eight bipolar analogue inputs on one ADC and
 * two analogue outputs (0 = A, 1 = B) on one DAC, each converter on its own chip select
 * of one SPI bus, with the converters' settings and the calibration entries held by the
 * board's management microcontroller on I2C.
 *
 * Calibration numbers 0 to 7 are the inputs, 8 and 9 the outputs A and B. Every bus
 * access is a call of the board driver (OrvelAin8Aout2.h); the object owns the driver
 * record, the two SPI channels and, when it is given no GPIO control, a GPIO object of
 * its own. The readings returned by GetValue and GetValues are those of the last
 * AdcRead (zeros before the first).
 */
#ifndef ORVEL_BOARD_AIN8_AOUT2_HPP
#define ORVEL_BOARD_AIN8_AOUT2_HPP

#include "OrvelAin8Aout2.h"
#include "OrvelAnalogueIo.h"
#include "OrvelBoardAioGeneric.hpp"
#include "OrvelBoardCommon.h"
#include "OrvelDataTypes.h"
#include "OrvelEnumCode.hpp"
#include "OrvelGpio.h"
#include "OrvelPiGpio.hpp"
#include "OrvelSpi.h"
#include "OrvelSpiInterface.hpp"

#include <cerrno>
#include <new>

class OrvelBoardAin8Aout2 : public OrvelBoardAioGeneric
{
  public:
    /* Checks the board at i2cAddress on I2C channel i2cChannel and reads its calibration
     * entries; both converters share SPI bus busId, each transfer followed by usecsDelay.
     * Without pGpioCtrl (which stays the caller's) the object maps the GPIO registers
     * itself. The first failure is kept as the construct result. */
    OrvelBoardAin8Aout2(uint_t i2cChannel, uint_t i2cAddress, uint8_t busId,
                        uint16_t usecsDelay = 1, OrvelGpioCtrl_t* pGpioCtrl = nullptr)
        : OrvelBoardAioGeneric(), mpGpioCtrl(pGpioCtrl), mpPiGpio(nullptr),
          mAdcSpiControl(busId, usecsDelay), mDacSpiControl(busId, usecsDelay), mBoardControl{}
    {
        SetMaxCalibs(kCalibCount);
        SetCalibrationsPtr(&mBoardControl.calibrations);
        if (mpGpioCtrl == nullptr)
        {
            /* No exception leaves a constructor of this layer: without memory the object
             * simply has no GPIO control (IsAdcReady with a pin then answers 6). */
            mpPiGpio = new (std::nothrow) OrvelPiGpio;
            if (mpPiGpio != nullptr)
            {
                mpGpioCtrl = mpPiGpio->GetControl();
            }
        }
        mConstructResult =
            OrvelAin8Aout2Construct(&mBoardControl, i2cChannel, static_cast<uint16_t>(i2cAddress));
        (void)OrvelAin8Aout2Initialise(&mBoardControl, mAdcSpiControl.GetControl(),
                                       mDacSpiControl.GetControl());
        int_t result = GetCalibrations();
        if (mConstructResult == 0)
        {
            mConstructResult = result;
        }
    }

    /* Closes both channels and releases the GPIO object this object created; the SPI
     * channels are released after it, the DAC's first. */
    virtual ~OrvelBoardAin8Aout2()
    {
        Close();
        if (mpPiGpio != nullptr)
        {
            OrvelGpioDestroy(mpPiGpio->GetControl());
            delete mpPiGpio;
        }
        OrvelAin8Aout2Destroy(&mBoardControl);
    }

    /* The object owns descriptors and a mapping: it is not copied. */
    OrvelBoardAin8Aout2(const OrvelBoardAin8Aout2&) = delete;
    OrvelBoardAin8Aout2& operator=(const OrvelBoardAin8Aout2&) = delete;

    /* The interface's other forms of these operations stay visible (and answer 38). */
    using OrvelBoardAioGeneric::AdcRead;
    using OrvelBoardAioGeneric::GetTimedAdc;
    using OrvelBoardAioGeneric::Initialise;
    using OrvelBoardAioGeneric::IsAdcReady;
    using OrvelBoardAioGeneric::SetSamplingMode;
    using OrvelBoardAioGeneric::SetTimedAdc;

    /* Reads all eight inputs in one SPI frame and scales them with the calibration table;
     * copies the raw counts to pValues and the volts to pValuesEng where given (8 each).
     * Nothing is copied when the read fails. */
    int_t AdcRead(int32_t* pValues, double_t* pValuesEng) override
    {
        int_t result = OrvelAin8Aout2AdcRead(&mBoardControl);
        if (result != 0)
        {
            return result;
        }
        /* Without a loaded table the volts keep their previous values. */
        (void)OrvelAin8Aout2AdcToEng(&mBoardControl);
        for (uint8_t input = 0; input < kInputCount; ++input)
        {
            if (pValues != nullptr)
            {
                pValues[input] = mBoardControl.readings.rawReading[input];
            }
            if (pValuesEng != nullptr)
            {
                pValuesEng[input] = mBoardControl.readings.engReading[input];
            }
        }
        return 0;
    }

    /* Closes the ADC channel, then the DAC channel (both always): the ADC's error if it
     * had one, else the DAC's result. */
    int_t Close() override
    {
        int_t adcResult = mAdcSpiControl.Close();
        int_t dacResult = mDacSpiControl.Close();
        return (adcResult != 0) ? adcResult : dacResult;
    }

    int_t GetAdcConvstSource(uint8_t* pSrcValue) override
    {
        return OrvelAin8Aout2GetAdcConvstSource(&mBoardControl, pSrcValue);
    }

    int_t GetAdcOsBits(uint8_t* pOsValue) override
    {
        return OrvelAin8Aout2GetAdcOsBits(&mBoardControl, pOsValue);
    }

    int_t GetExtPort(uint8_t* pExtPort) override
    {
        return OrvelAin8Aout2GetExtPort(&mBoardControl, pExtPort);
    }

    /* The input range as its code number (0 = 5 V, 1 = 10 V). */
    int_t GetInputRange(int_t* pRange) override
    {
        static_assert(sizeof(OrvelBcRange_t) == sizeof(int_t), "a range code fills an int_t");
        return GetInputRange(reinterpret_cast<OrvelBcRange_t*>(pRange));
    }

    int_t GetInputRange(OrvelBcRange_t* pRange) override
    {
        return OrvelAin8Aout2GetAdcRange(&mBoardControl, pRange);
    }

    /* The output range as its code number (0 = 5 V, 1 = 10 V). */
    int_t GetOutputRange(int* pRange) override
    {
        static_assert(sizeof(OrvelBcRange_t) == sizeof(int), "a range code fills an int");
        return GetOutputRange(reinterpret_cast<OrvelBcRange_t*>(pRange));
    }

    int_t GetOutputRange(OrvelBcRange_t* pRange) override
    {
        return OrvelAin8Aout2GetDacRange(&mBoardControl, pRange);
    }

    /* Raw count of input 0 to 7 from the last AdcRead; 22 for any other input. */
    int_t GetValue(uint8_t input, int32_t* pValue) override
    {
        if (input >= kInputCount)
        {
            return EINVAL;
        }
        *pValue = mBoardControl.readings.rawReading[input];
        return 0;
    }

    /* Volts of input 0 to 7 from the last AdcRead; 22 for any other input. */
    int_t GetValue(uint8_t input, double_t* pValue) override
    {
        if (input >= kInputCount)
        {
            return EINVAL;
        }
        *pValue = mBoardControl.readings.engReading[input];
        return 0;
    }

    /* The eight raw counts of the last AdcRead. */
    int_t GetValues(int32_t* pValues) override
    {
        for (uint8_t input = 0; input < kInputCount; ++input)
        {
            pValues[input] = mBoardControl.readings.rawReading[input];
        }
        return 0;
    }

    /* The eight volts of the last AdcRead. */
    int_t GetValues(double_t* pValues) override
    {
        for (uint8_t input = 0; input < kInputCount; ++input)
        {
            pValues[input] = mBoardControl.readings.engReading[input];
        }
        return 0;
    }

    /* Opens the ADC on chip select channel0 and the DAC on channel1 (255: not used) at
     * speedHz, SPI mode 0, and hands the opened ones to the driver. A failed open is
     * returned at once; a channel already opened stays open. */
    int_t Initialise(uint8_t channel0, uint8_t channel1, uint32_t speedHz) override
    {
        const bool adcUsed = (channel0 != ORVEL_SPI_CHAN_NONE);
        const bool dacUsed = (channel1 != ORVEL_SPI_CHAN_NONE);
        int_t result = 0;
        if (adcUsed)
        {
            result = mAdcSpiControl.Open(channel0, speedHz, kSpiMode);
            if (result != 0)
            {
                return result;
            }
        }
        if (dacUsed)
        {
            result = mDacSpiControl.Open(channel1, speedHz, kSpiMode);
            if (result != 0)
            {
                return result;
            }
        }
        if (!adcUsed && !dacUsed)
        {
            return 0;
        }
        return OrvelAin8Aout2Initialise(&mBoardControl,
                                        adcUsed ? mAdcSpiControl.GetControl() : nullptr,
                                        dacUsed ? mDacSpiControl.GetControl() : nullptr);
    }

    /* The ADC's ready signal on a Pi GPIO line (1 when high), the pin set to input first.
     * *pReady is 0 on every failure; 6 (ENXIO) when the object has no GPIO control. */
    int_t IsAdcReady(uint8_t* pReady, OrvelGpioPin_t gpioPin) override
    {
        *pReady = 0;
        if (mpGpioCtrl == nullptr)
        {
            return ENXIO;
        }
        int_t result = OrvelGpioSetPinMode(mpGpioCtrl, gpioPin, ORVEL_GPIO_MODE_INPUT);
        if (result != 0)
        {
            return result;
        }
        *pReady = static_cast<uint8_t>(OrvelGpioGetPinValue(mpGpioCtrl, gpioPin));
        return 0;
    }

    /* Whether a result is ready, as the management microcontroller reports it. */
    int_t IsAdcReady(uint8_t* pReady) override
    {
        return OrvelAin8Aout2GetAdcReady(&mBoardControl, pReady);
    }

    /* Stores the current settings in the board's EEPROM. */
    int_t SaveSettings() override { return OrvelAin8Aout2SaveSettings(&mBoardControl); }

    int_t SetAdcConvstSource(uint8_t srcValue) override
    {
        return OrvelAin8Aout2SetAdcConvstSource(&mBoardControl, srcValue);
    }

    /* Oversampling 0 to 6; 22 above. */
    int_t SetAdcOsBits(uint8_t osValue) override
    {
        return OrvelAin8Aout2SetAdcOsBits(&mBoardControl, osValue);
    }

    int_t SetExtPort(uint8_t extPort) override
    {
        return OrvelAin8Aout2SetExtPort(&mBoardControl, extPort);
    }

    /* 1 selects the 10 V input range, any other number the 5 V range. */
    int_t SetInputRange(int range) override
    {
        return SetInputRange(static_cast<OrvelBcRange_t>(range));
    }

    int_t SetInputRange(OrvelBcRange_t range) override
    {
        return OrvelAin8Aout2SetAdcRange(&mBoardControl, range);
    }

    /* 1 selects the 10 V output range, any other number the 5 V range. */
    int_t SetOutputRange(int range) override
    {
        return SetOutputRange(static_cast<OrvelBcRange_t>(range));
    }

    int_t SetOutputRange(OrvelBcRange_t range) override
    {
        return OrvelAin8Aout2SetDacRange(&mBoardControl, range);
    }

    /* Loads a DAC code into output 0 (A) or 1 (B); 22 for any other output. */
    int_t SetValue(uint8_t outputId, int32_t value) override
    {
        switch (outputId)
        {
        case 0:
            return OrvelAin8Aout2SetDacLoadA(&mBoardControl, static_cast<uint32_t>(value));
        case 1:
            return OrvelAin8Aout2SetDacLoadB(&mBoardControl, static_cast<uint32_t>(value));
        default:
            return EINVAL;
        }
    }

    /* Sets output 0 (A) or 1 (B) to a value in volts through its calibration entry. A
     * conversion fails only for a bad output or record, which the load then reports. */
    int_t SetValue(uint8_t outputId, double_t value) override
    {
        return SetValue(outputId, static_cast<int32_t>(EngToDac(outputId, value)));
    }

    /* Loads the codes of outputs A and B (pValues[0], pValues[1]); both change together. */
    int_t SetValues(int32_t* pValues) override
    {
        return OrvelAin8Aout2SetDacLoadAB(&mBoardControl, static_cast<uint32_t>(pValues[0]),
                                          static_cast<uint32_t>(pValues[1]));
    }

    /* Sets outputs A and B to pValues[0] and pValues[1] volts together. */
    int_t SetValues(double_t* pValues) override
    {
        int32_t codes[kOutputCount] = {static_cast<int32_t>(EngToDac(0, pValues[0])),
                                       static_cast<int32_t>(EngToDac(1, pValues[1]))};
        return SetValues(codes);
    }

    /* Starts conversions (by command, or by a pulse on gpioPin, which must already be an
     * output) or stops them. */
    int_t SetSamplingMode(OrvelAdcStartAction_t action, OrvelGpioPin_t gpioPin) override
    {
        return OrvelAin8Aout2SetSamplingMode(&mBoardControl, action, mpGpioCtrl, gpioPin);
    }

    /* The forms of GetValue and SetValue by type. */
    int_t GetValueInt(uint8_t input, int32_t* pValue) { return GetValue(input, pValue); }
    int_t GetValueDbl(uint8_t input, double_t* pValue) { return GetValue(input, pValue); }
    int_t SetValueInt(uint8_t outputId, int32_t value) { return SetValue(outputId, value); }
    int_t SetValueDbl(uint8_t outputId, double_t value) { return SetValue(outputId, value); }

    /* The readings record of the last AdcRead. */
    OrvelAin8Aout2Readings_t* GetValuesPtr() { return &mBoardControl.readings; }

    /* The ready signal on the GPIO line numbered gpioPin. */
    int_t IsAdcReady(uint8_t* pReady, int_t gpioPin)
    {
        return IsAdcReady(pReady, static_cast<OrvelGpioPin_t>(gpioPin));
    }

    /* SetSamplingMode with the action's code number and the pin's number. */
    int_t SetSamplingMode(int_t action, uint8_t gpioPin)
    {
        return SetSamplingMode(static_cast<OrvelAdcStartAction_t>(action),
                               static_cast<OrvelGpioPin_t>(gpioPin));
    }

    /* The timed-sampling interval and the number of the GPIO line it signals on (one
     * byte, as the board holds it, also one that names no pin); either pointer may be
     * null. */
    int_t GetTimedAdc(uint32_t* pTimeBetweenUs, uint8_t* pGpioPin)
    {
        OrvelGpioPin_t gpioPin = ORVEL_GPIO_PIN_NONE;
        int_t result = OrvelAin8Aout2GetTimedAdc(&mBoardControl, pTimeBetweenUs, &gpioPin);
        if (result == 0 && pGpioPin != nullptr)
        {
            *pGpioPin = static_cast<uint8_t>(orvelEnumCode(gpioPin));
        }
        return result;
    }

    /* Timed sampling every timeBetweenUs (16 to 1048576 µs), signalled on GPIO gpioPin
     * (0 for none, or 5, 6, 12, 13, 19, 20, 21, 25). */
    int_t SetTimedAdc(uint32_t timeBetweenUs, uint8_t gpioPin)
    {
        return OrvelAin8Aout2SetTimedAdc(&mBoardControl, timeBetweenUs,
                                         static_cast<OrvelGpioPin_t>(gpioPin));
    }

    /* Chip-select decoding of the ADC (CE0) and the DAC (CE1); pAdrIds: 4 identifiers. */
    int_t SetCeDecode(uint8_t usedAdcMask, uint8_t polAdcMask, uint8_t usedDacMask,
                      uint8_t polDacMask, uint8_t* pAdrIds)
    {
        return OrvelAin8Aout2SetCeDecode(&mBoardControl, usedAdcMask, polAdcMask, usedDacMask,
                                         polDacMask, pAdrIds);
    }

    /* Interrupt routing of the board. */
    int_t SetIrq(uint16_t usedMask, bool_t activeLowFlg, bool_t openDrainFlg)
    {
        return OrvelAin8Aout2SetIrq(&mBoardControl, usedMask, activeLowFlg, openDrainFlg);
    }

    /* The DAC code of engValue volts on output 0 (A) or 1 (B); 0 when it cannot be
     * converted (another output, or a board that was not constructed). */
    uint32_t EngToDac(uint8_t outputId, double_t engValue)
    {
        uint32_t code = 0;
        if (OrvelAin8Aout2EngToDac(&mBoardControl, outputId, engValue, &code) != 0)
        {
            return 0;
        }
        return code;
    }

  protected:
    int_t defaultCalibration(uint8_t calibNumber) override
    {
        return OrvelAin8Aout2DefaultCalibration(&mBoardControl, calibNumber);
    }

    int_t defaultCalibrations() override
    {
        return OrvelAin8Aout2DefaultCalibrations(&mBoardControl);
    }

    int_t getCalibrations() override { return OrvelAin8Aout2GetCalibrations(&mBoardControl); }

    int_t setCalibration(uint8_t calibNumber, float_t zeroValue, float_t spanValue) override
    {
        return OrvelAin8Aout2SetCalibration(&mBoardControl, calibNumber, zeroValue, spanValue);
    }

  private:
    static constexpr uint_t kCalibCount = 10u; /* 8 inputs, then outputs A and B */
    static constexpr uint8_t kInputCount = 8u;
    static constexpr uint8_t kOutputCount = 2u;
    static constexpr uint8_t kSpiMode = 0u; /* both converters clock in SPI mode 0 */

    OrvelGpioCtrl_t* mpGpioCtrl;
    OrvelPiGpio* mpPiGpio;
    OrvelSpiInterface mAdcSpiControl;
    OrvelSpiInterface mDacSpiControl;
    OrvelAin8Aout2Ctrl_t mBoardControl;
};

#endif /* ORVEL_BOARD_AIN8_AOUT2_HPP */
