/**
 * @file OrvelBoardAin8Aout2.hpp
 * OrvelBoardAin8Aout2: the AIN8-AOUT2 board, eight bipolar analogue inputs on one ADC and
 * two analogue outputs (0 = A, 1 = B) on one DAC, each converter on its own chip select
 * of one SPI bus, with the converters' settings and the calibration entries held by the
 * board's management microcontroller on I2C.
 *
 * Calibration numbers 0 to 7 are the inputs, 8 and 9 the outputs A and B. Every bus
 * access is a call of the board driver (OrvelAin8Aout2.h); the object owns the driver
 * record, the two SPI channels and, when it is given no GPIO control, a GPIO object of
 * its own. The readings returned by GetValue and GetValues are those of the last
 * AdcRead (zeros before the first); an object whose board never answered (or another
 * type did) has none, and answers with its construct result. The outputs take DAC codes
 * of 0 to 65535 only (OrvelDacCodes.hpp).
 */
#ifndef ORVEL_BOARD_AIN8_AOUT2_HPP
#define ORVEL_BOARD_AIN8_AOUT2_HPP

#include "OrvelAin8Aout2.h"
#include "OrvelAnalogueIo.h"
#include "OrvelBoardAioGeneric.hpp"
#include "OrvelBoardCommon.h"
#include "OrvelDacCodes.hpp"
#include "OrvelDataTypes.h"
#include "OrvelEnumCode.hpp"
#include "OrvelGpio.h"
#include "OrvelPiGpio.hpp"
#include "OrvelSpi.h"
#include "OrvelSpiInterface.hpp"

#include <cerrno>
#include <new>

/** The AIN8-AOUT2 board: eight analogue inputs (volts with the factory calibration) and
 * outputs A and B. */
class OrvelBoardAin8Aout2 : public OrvelBoardAioGeneric
{
  public:
    /** Checks the board and reads its calibration entries. The first failure is kept as the
     * construct result (GetConstructResult()): 19 (ENODEV) for a board of another type, or the
     * error of the I2C read.
     * @param i2cChannel the board's I2C adapter, 0 to 5
     * @param i2cAddress the board's address
     * @param busId the SPI bus both converters share
     * @param usecsDelay the delay after each SPI transfer, in microseconds
     * @param pGpioCtrl a mapped GPIO record for the conversion-start and ready lines, which stays
     * the caller's; without one the object maps the GPIO registers itself */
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

    /** Closes both channels and releases the GPIO object this object created; the SPI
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

    /** Not copied: the object owns descriptors and a mapping. */
    OrvelBoardAin8Aout2(const OrvelBoardAin8Aout2&) = delete;
    /** Not assigned: the object owns descriptors and a mapping. */
    OrvelBoardAin8Aout2& operator=(const OrvelBoardAin8Aout2&) = delete;

    /* The interface's other forms of these operations stay visible (and answer 38). */
    using OrvelBoardAioGeneric::AdcRead;
    using OrvelBoardAioGeneric::GetTimedAdc;
    using OrvelBoardAioGeneric::Initialise;
    using OrvelBoardAioGeneric::IsAdcReady;
    using OrvelBoardAioGeneric::SetSamplingMode;
    using OrvelBoardAioGeneric::SetTimedAdc;

    /** Reads all eight inputs in one SPI frame and scales them with the calibration table
     * (without a loaded table the volts keep their previous values). Nothing is copied when
     * the read fails.
     * @param pValues receives the eight raw counts; may be null
     * @param pValuesEng receives the eight values in volts; may be null
     * @return 0; 5 (EIO) before Initialise or for a short transfer; otherwise the SPI error */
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

    /** Closes the ADC channel, then the DAC channel (both always).
     * @return the ADC's error if it had one, else the DAC's result */
    int_t Close() override
    {
        int_t adcResult = mAdcSpiControl.Close();
        int_t dacResult = mDacSpiControl.Close();
        return (adcResult != 0) ? adcResult : dacResult;
    }

    /** Reads the conversion-start (CONVST) source setting.
     * @param pSrcValue receives the setting
     * @return 0, or the driver's error (see OrvelAin8Aout2.h) */
    int_t GetAdcConvstSource(uint8_t* pSrcValue) override
    {
        return OrvelAin8Aout2GetAdcConvstSource(&mBoardControl, pSrcValue);
    }

    /** Reads the ADC oversampling setting (0 to 6).
     * @param pOsValue receives the setting
     * @return 0, or the driver's error (see OrvelAin8Aout2.h) */
    int_t GetAdcOsBits(uint8_t* pOsValue) override
    {
        return OrvelAin8Aout2GetAdcOsBits(&mBoardControl, pOsValue);
    }

    /** Reads the external port byte.
     * @param pExtPort receives the byte
     * @return 0, or the driver's error (see OrvelAin8Aout2.h) */
    int_t GetExtPort(uint8_t* pExtPort) override
    {
        return OrvelAin8Aout2GetExtPort(&mBoardControl, pExtPort);
    }

    /** Reads the input range as its code number.
     * @param pRange receives 0 for 5 V or 1 for 10 V
     * @return 0, or the driver's error (see OrvelAin8Aout2.h) */
    int_t GetInputRange(int_t* pRange) override
    {
        static_assert(sizeof(OrvelBcRange_t) == sizeof(int_t), "a range code fills an int_t");
        return GetInputRange(reinterpret_cast<OrvelBcRange_t*>(pRange));
    }

    /** Reads the input range.
     * @param pRange receives OVBC_RNG_5V or OVBC_RNG_10V
     * @return 0, or the driver's error (see OrvelAin8Aout2.h) */
    int_t GetInputRange(OrvelBcRange_t* pRange) override
    {
        return OrvelAin8Aout2GetAdcRange(&mBoardControl, pRange);
    }

    /** Reads the output range as its code number.
     * @param pRange receives 0 for 5 V or 1 for 10 V
     * @return 0, or the driver's error (see OrvelAin8Aout2.h) */
    int_t GetOutputRange(int* pRange) override
    {
        static_assert(sizeof(OrvelBcRange_t) == sizeof(int), "a range code fills an int");
        return GetOutputRange(reinterpret_cast<OrvelBcRange_t*>(pRange));
    }

    /** Reads the output range.
     * @param pRange receives OVBC_RNG_5V or OVBC_RNG_10V
     * @return 0, or the driver's error (see OrvelAin8Aout2.h) */
    int_t GetOutputRange(OrvelBcRange_t* pRange) override
    {
        return OrvelAin8Aout2GetDacRange(&mBoardControl, pRange);
    }

    /** The raw count of one input from the last AdcRead().
     * @param input the input, 0 to 7
     * @param pValue receives the count
     * @return 0; 22 (EINVAL) for any other input; the construct result when the board never
     *         answered */
    int_t GetValue(uint8_t input, int32_t* pValue) override
    {
        return storedReading(mBoardControl.constructedFlg, mBoardControl.readings.rawReading,
                             kInputCount, input, pValue);
    }

    /** The value in volts of one input from the last AdcRead().
     * @param input the input, 0 to 7
     * @param pValue receives the value
     * @return 0; 22 (EINVAL) for any other input; the construct result when the board never
     *         answered */
    int_t GetValue(uint8_t input, double_t* pValue) override
    {
        return storedReading(mBoardControl.constructedFlg, mBoardControl.readings.engReading,
                             kInputCount, input, pValue);
    }

    /** The eight raw counts of the last AdcRead().
     * @param pValues receives them (8 elements)
     * @return 0, or the construct result when the board never answered */
    int_t GetValues(int32_t* pValues) override
    {
        return storedReadings(mBoardControl.constructedFlg, mBoardControl.readings.rawReading,
                              kInputCount, pValues);
    }

    /** The eight values in volts of the last AdcRead().
     * @param pValues receives them (8 elements)
     * @return 0, or the construct result when the board never answered */
    int_t GetValues(double_t* pValues) override
    {
        return storedReadings(mBoardControl.constructedFlg, mBoardControl.readings.engReading,
                              kInputCount, pValues);
    }

    /** Opens the ADC and the DAC channels in SPI mode 0 and hands the opened ones to the
     * driver. A failed open is returned at once; a channel already opened stays open.
     * @param channel0 the ADC's chip-select channel; 255 (ORVEL_SPI_CHAN_NONE) for none
     * @param channel1 the DAC's chip-select channel; 255 for none
     * @param speedHz the clock rate in Hz
     * @return 0, or the error of the failed open (22 EINVAL for a channel the bus does not have,
     *         2 ENOENT for a missing device node) */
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

    /** Reads the ADC's ready signal on a Pi GPIO line, setting the pin to input first.
     * @param pReady receives 1 when the line is high, else 0 (0 on every failure)
     * @param gpioPin the line, 0 to 27
     * @return 0; the construct result when the board never answered (its line means
     *         nothing then); 6 (ENXIO) when the object has no GPIO control; 22 (EINVAL) for a
     *         pin above 27 */
    int_t IsAdcReady(uint8_t* pReady, OrvelGpioPin_t gpioPin) override
    {
        *pReady = 0;
        int_t result = readingsResult(mBoardControl.constructedFlg);
        if (result != 0)
        {
            return result;
        }
        if (mpGpioCtrl == nullptr)
        {
            return ENXIO;
        }
        result = OrvelGpioSetPinMode(mpGpioCtrl, gpioPin, ORVEL_GPIO_MODE_INPUT);
        if (result != 0)
        {
            return result;
        }
        *pReady = static_cast<uint8_t>(OrvelGpioGetPinValue(mpGpioCtrl, gpioPin));
        return 0;
    }

    /** Tells whether a result is ready, as the management microcontroller reports it.
     * @param pReady receives 1 when ready, 0 while busy
     * @return 0, or the driver's error (see OrvelAin8Aout2.h) */
    int_t IsAdcReady(uint8_t* pReady) override
    {
        return OrvelAin8Aout2GetAdcReady(&mBoardControl, pReady);
    }

    /** Stores the current settings in the board's EEPROM.
     * @return 0, or the driver's error (see OrvelAin8Aout2.h) */
    int_t SaveSettings() override { return OrvelAin8Aout2SaveSettings(&mBoardControl); }

    /** Sets the conversion-start (CONVST) source, passed to the board as given.
     * @param srcValue the setting
     * @return 0, or the driver's error (see OrvelAin8Aout2.h) */
    int_t SetAdcConvstSource(uint8_t srcValue) override
    {
        return OrvelAin8Aout2SetAdcConvstSource(&mBoardControl, srcValue);
    }

    /** Sets the ADC oversampling.
     * @param osValue the setting, 0 to 6
     * @return 0; 22 (EINVAL) above 6; otherwise the driver's error */
    int_t SetAdcOsBits(uint8_t osValue) override
    {
        return OrvelAin8Aout2SetAdcOsBits(&mBoardControl, osValue);
    }

    /** Sets the external port byte.
     * @param extPort the byte
     * @return 0, or the driver's error (see OrvelAin8Aout2.h) */
    int_t SetExtPort(uint8_t extPort) override
    {
        return OrvelAin8Aout2SetExtPort(&mBoardControl, extPort);
    }

    /** Sets the input range from its code number.
     * @param range 1 for 10 V, any other number for 5 V
     * @return 0, or the driver's error (see OrvelAin8Aout2.h) */
    int_t SetInputRange(int range) override
    {
        return SetInputRange(static_cast<OrvelBcRange_t>(range));
    }

    /** Sets the input range.
     * @param range OVBC_RNG_10V, or any other code for 5 V
     * @return 0, or the driver's error (see OrvelAin8Aout2.h) */
    int_t SetInputRange(OrvelBcRange_t range) override
    {
        return OrvelAin8Aout2SetAdcRange(&mBoardControl, range);
    }

    /** Sets the output range from its code number.
     * @param range 1 for 10 V, any other number for 5 V
     * @return 0, or the driver's error (see OrvelAin8Aout2.h) */
    int_t SetOutputRange(int range) override
    {
        return SetOutputRange(static_cast<OrvelBcRange_t>(range));
    }

    /** Sets the output range.
     * @param range OVBC_RNG_10V, or any other code for 5 V
     * @return 0, or the driver's error (see OrvelAin8Aout2.h) */
    int_t SetOutputRange(OrvelBcRange_t range) override
    {
        return OrvelAin8Aout2SetDacRange(&mBoardControl, range);
    }

    /** Loads a DAC code into one output.
     * @param outputId 0 for A, 1 for B
     * @param value the code, 0 to 65535
     * @return 0; 22 (EINVAL) for any other output or code (nothing sent); 5 (EIO) before
     *         Initialise; otherwise the SPI error */
    int_t SetValue(uint8_t outputId, int32_t value) override
    {
        if (outputId >= kOutputCount)
        {
            return EINVAL;
        }
        const int_t result = orvelCheckDacCodes(&value, 1);
        if (result != 0)
        {
            return result;
        }
        const auto code = static_cast<uint32_t>(value);
        return outputId == 0 ? OrvelAin8Aout2SetDacLoadA(&mBoardControl, code)
                             : OrvelAin8Aout2SetDacLoadB(&mBoardControl, code);
    }

    /** Sets one output to a value in volts through its calibration entry.
     * @param outputId 0 for A, 1 for B
     * @param value the value in volts
     * @return as SetValue(uint8_t, int32_t); 22 (EINVAL) also for a value whose code lies
     *         beyond the DAC's 0 to 65535 or is not a number (nothing sent) */
    int_t SetValue(uint8_t outputId, double_t value) override
    {
        if (outputId >= kOutputCount)
        {
            return EINVAL;
        }
        int32_t code = 0;
        const int_t result = orvelDacCodesOf(&value, outputEntry(outputId), 1, &code);
        return result != 0 ? result : SetValue(outputId, code);
    }

    /** Loads the codes of outputs A and B; both change together.
     * @param pValues the codes, 0 to 65535: pValues[0] for A, pValues[1] for B
     * @return 0; 22 (EINVAL) when either code lies outside 0 to 65535 (nothing sent); 5 (EIO)
     *         before Initialise; otherwise the SPI error */
    int_t SetValues(int32_t* pValues) override
    {
        const int_t result = orvelCheckDacCodes(pValues, kOutputCount);
        if (result != 0)
        {
            return result;
        }
        return OrvelAin8Aout2SetDacLoadAB(&mBoardControl, static_cast<uint32_t>(pValues[0]),
                                          static_cast<uint32_t>(pValues[1]));
    }

    /** Sets outputs A and B to values in volts together.
     * @param pValues the values: pValues[0] for A, pValues[1] for B
     * @return as SetValues(int32_t*); 22 (EINVAL) also when either value's code lies beyond
     *         the DAC's or is not a number (nothing sent) */
    int_t SetValues(double_t* pValues) override
    {
        int32_t codes[kOutputCount] = {};
        const int_t result = orvelDacCodesOf(pValues, outputEntry(0), kOutputCount, codes);
        return result != 0 ? result : SetValues(codes);
    }

    /** Starts conversions, by command or by a pulse on a Pi GPIO line that must already be an
     * output, or stops them.
     * @param action OVAD_ADC_START, OVAD_ADC_START_GPIO or OVAD_ADC_STOP
     * @param gpioPin the conversion-start line for OVAD_ADC_START_GPIO
     * @return 0; 22 (EINVAL) for another action, or for a pulse without GPIO control or on a pin
     *         above 27; otherwise the driver's error */
    int_t SetSamplingMode(OrvelAdcStartAction_t action, OrvelGpioPin_t gpioPin) override
    {
        return OrvelAin8Aout2SetSamplingMode(&mBoardControl, action, mpGpioCtrl, gpioPin);
    }

    /* The forms of GetValue and SetValue by type. */
    /** GetValue(uint8_t, int32_t*) under a name of its own.
     * @param input the input, 0 to 7
     * @param pValue receives the raw count
     * @return 0, or 22 (EINVAL) for any other input */
    int_t GetValueInt(uint8_t input, int32_t* pValue) { return GetValue(input, pValue); }
    /** GetValue(uint8_t, double_t*) under a name of its own.
     * @param input the input, 0 to 7
     * @param pValue receives the value in volts
     * @return 0, or 22 (EINVAL) for any other input */
    int_t GetValueDbl(uint8_t input, double_t* pValue) { return GetValue(input, pValue); }
    /** SetValue(uint8_t, int32_t) under a name of its own.
     * @param outputId 0 for A, 1 for B
     * @param value the code
     * @return as SetValue(uint8_t, int32_t) */
    int_t SetValueInt(uint8_t outputId, int32_t value) { return SetValue(outputId, value); }
    /** SetValue(uint8_t, double_t) under a name of its own.
     * @param outputId 0 for A, 1 for B
     * @param value the value in volts
     * @return as SetValue(uint8_t, int32_t) */
    int_t SetValueDbl(uint8_t outputId, double_t value) { return SetValue(outputId, value); }

    /** The readings record of the last AdcRead().
     * @return the record inside this object */
    OrvelAin8Aout2Readings_t* GetValuesPtr() { return &mBoardControl.readings; }

    /** IsAdcReady(uint8_t*, OrvelGpioPin_t) with the line's number.
     * @param pReady receives 1 when the line is high, else 0
     * @param gpioPin the line's number, 0 to 27
     * @return as IsAdcReady(uint8_t*, OrvelGpioPin_t) */
    int_t IsAdcReady(uint8_t* pReady, int_t gpioPin)
    {
        return IsAdcReady(pReady, static_cast<OrvelGpioPin_t>(gpioPin));
    }

    /** SetSamplingMode(OrvelAdcStartAction_t, OrvelGpioPin_t) with the action's code number and
     * the pin's number.
     * @param action the action's code number
     * @param gpioPin the pin's number
     * @return as SetSamplingMode(OrvelAdcStartAction_t, OrvelGpioPin_t) */
    int_t SetSamplingMode(int_t action, uint8_t gpioPin)
    {
        return SetSamplingMode(static_cast<OrvelAdcStartAction_t>(action),
                               static_cast<OrvelGpioPin_t>(gpioPin));
    }

    /** Reads the timed-sampling settings.
     * @param pTimeBetweenUs receives the interval in microseconds; may be null
     * @param pGpioPin receives the number of the GPIO line it signals on, one byte as the board
     *        holds it (also one that names no pin); may be null
     * @return 0, or the driver's error (see OrvelAin8Aout2.h) */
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

    /** Sets timed sampling: a conversion every timeBetweenUs, signalled on a Pi GPIO line.
     * @param timeBetweenUs the interval, 16 to 1048576 microseconds
     * @param gpioPin the line: 0 for none, or 5, 6, 12, 13, 19, 20, 21, 25
     * @return 0; 22 (EINVAL) for an interval or line outside those; otherwise the driver's error */
    int_t SetTimedAdc(uint32_t timeBetweenUs, uint8_t gpioPin)
    {
        return OrvelAin8Aout2SetTimedAdc(&mBoardControl, timeBetweenUs,
                                         static_cast<OrvelGpioPin_t>(gpioPin));
    }

    /** Sets the chip-select decoding of the ADC (CE0), then of the DAC (CE1).
     * @param usedAdcMask the decode entries the ADC uses
     * @param polAdcMask the ADC's decode polarity
     * @param usedDacMask the decode entries the DAC uses
     * @param polDacMask the DAC's decode polarity
     * @param pAdrIds the four sub-address identifiers
     * @return 0, or the driver's error (see OrvelAin8Aout2.h) */
    int_t SetCeDecode(uint8_t usedAdcMask, uint8_t polAdcMask, uint8_t usedDacMask,
                      uint8_t polDacMask, uint8_t* pAdrIds)
    {
        return OrvelAin8Aout2SetCeDecode(&mBoardControl, usedAdcMask, polAdcMask, usedDacMask,
                                         polDacMask, pAdrIds);
    }

    /** Sets the interrupt routing of the board's interrupt output IRQ0.
     * @param usedMask the sources routed to IRQ0
     * @param activeLowFlg exactly 1 for an active-low output
     * @param openDrainFlg exactly 1 for an open-drain output
     * @return 0, or the driver's error (see OrvelAin8Aout2.h) */
    int_t SetIrq(uint16_t usedMask, bool_t activeLowFlg, bool_t openDrainFlg)
    {
        return OrvelAin8Aout2SetIrq(&mBoardControl, usedMask, activeLowFlg, openDrainFlg);
    }

    /** The DAC code of a value in volts on one output, with its calibration entry, saturated
     * to the DAC's codes (a value beyond full scale gives 65535); SetValue refuses such a
     * value instead.
     * @param outputId 0 for A, 1 for B
     * @param engValue the value in volts
     * @return the code, 0 to 65535; 0 when it cannot be converted (another output, or a board
     *         that was not constructed) */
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
    static constexpr uint8_t kFirstOutputEntry = 8u; /* entries 8 and 9: outputs A and B */
    static constexpr uint8_t kSpiMode = 0u;          /* both converters clock in SPI mode 0 */

    /* The calibration entry of an output, 0 or 1; entry 9 follows entry 8. */
    const OrvelAnlCalib_t* outputEntry(uint8_t outputId) const
    {
        return &mBoardControl.calibrations.calibration[kFirstOutputEntry + outputId];
    }

    OrvelGpioCtrl_t* mpGpioCtrl;
    OrvelPiGpio* mpPiGpio;
    OrvelSpiInterface mAdcSpiControl;
    OrvelSpiInterface mDacSpiControl;
    OrvelAin8Aout2Ctrl_t mBoardControl;
};

#endif /* ORVEL_BOARD_AIN8_AOUT2_HPP */
