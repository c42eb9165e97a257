/**
 * @file OrvelBoardProbe48.hpp
 * OrvelBoardProbe48: the temperature boards, four or eight thermocouple or RTD inputs on
 * one or two AD7193 converters (LO: inputs 0 to 3, HI: inputs 4 to 7), with a
 * cold-junction sensor on the board. Only a base: OrvelBoardProbe4 and OrvelBoardProbe8
 * fix the number of inputs.
 *
 * Calibration number n belongs to input n. The engineering values of the readings are the
 * calibrated inputs (millivolts of a thermocouple, ohms of an RTD); their degrees Celsius,
 * by each input's sensor type, are those of the last AdcRead, which reads the
 * cold-junction temperature from the board when an input is compensated. They are
 * converted when first asked for after it (most reads never ask), from the values, types
 * and cold junction of that AdcRead: what would change those first converts them as they
 * stood. Every bus access is a call of the board driver (OrvelProbe48.h).
 */
#ifndef ORVEL_BOARD_PROBE48_HPP
#define ORVEL_BOARD_PROBE48_HPP

#include "OrvelAnalogueIo.h"
#include "OrvelBoardAd7193Inputs.hpp"
#include "OrvelConvert.h"
#include "OrvelDataTypes.h"
#include "OrvelEnumCode.hpp"
#include "OrvelProbe48.h"

/** @cond INTERNAL */
/* The PROBE driver as OrvelBoardAd7193Inputs uses it: plumbing of the class template,
 * not an interface of its own. */
struct OrvelProbe48Driver
{
    using Ctrl = OrvelProbe48Ctrl_t;
    using Adc = OrvelProbe48Adc_t;
    static constexpr Adc kLo = OV_PROBE_48_ADC_LO;
    static constexpr Adc kHi = OV_PROBE_48_ADC_HI;
    static constexpr Adc kAdcCount = OV_PROBE_48_ADC_MAX;

    static int_t Construct(Ctrl* p, uint_t i2cChannel, uint16_t i2cAddress)
    {
        return OrvelProbe48Construct(p, i2cChannel, i2cAddress);
    }
    static int_t Destroy(Ctrl* p) { return OrvelProbe48Destroy(p); }
    static int_t Initialise(Ctrl* p, OrvelSpiCtrl_t* pSpi, Adc adcId)
    {
        return OrvelProbe48Initialise(p, pSpi, adcId);
    }
    static int_t CalibrateBoard(Ctrl* p) { return OrvelProbe48CalibrateBoard(p); }
    static int_t SelectInputs(Ctrl* p, uint32_t mask) { return OrvelProbe48SelectInputs(p, mask); }
    static int_t SetConfiguration(Ctrl* p, Adc adcId, uint8_t gain, uint16_t filter,
                                  uint8_t average, uint8_t chopFlg, uint8_t notchFlg,
                                  uint8_t sinc3Flg)
    {
        return OrvelProbe48SetConfiguration(p, adcId, gain, filter, average, chopFlg, notchFlg,
                                            sinc3Flg);
    }
    static int_t SetConfigurationBoard(Ctrl* p, uint8_t gain, uint16_t filter, uint8_t average,
                                       uint8_t chopFlg, uint8_t notchFlg, uint8_t sinc3Flg)
    {
        return OrvelProbe48SetConfigurationBoard(p, gain, filter, average, chopFlg, notchFlg,
                                                 sinc3Flg);
    }
    static int_t SetSamplingMode(Ctrl* p, Adc adcId, OrvelAdcStartAction_t action)
    {
        return OrvelProbe48SetSamplingMode(p, adcId, action);
    }
    static int_t SetSamplingModeBoard(Ctrl* p, OrvelAdcStartAction_t action)
    {
        return OrvelProbe48SetSamplingModeBoard(p, action);
    }
    static int_t IsReady(const Ctrl* p, Adc adcId, uint8_t* pReady)
    {
        return OrvelProbe48IsReady(p, adcId, pReady);
    }
    static int_t AdcRead(Ctrl* p, Adc adcId) { return OrvelProbe48AdcRead(p, adcId); }

    /* The cold junction that a read's degrees are converted with (when they are asked
     * for): compensated thermocouples go by the cold junction as it is at the read, not at
     * whatever time it was last read. The driver keeps the last temperature read, 0 degC
     * until then; a failed read keeps that one. */
    static void ReadingsTaken(Ctrl* p)
    {
        if (p->applyCj != 0)
        {
            (void)OrvelProbe48GetCjTemperature(p, nullptr);
        }
    }
    static void Scale(Ctrl* p) { (void)OrvelProbe48AdcToEng(p); }

    static int_t SetCeDecode1(const Ctrl* p, uint8_t usedMask, uint8_t polMask, uint8_t* pAdrIds)
    {
        return OrvelProbe48SetCeDecode4(p, usedMask, polMask, pAdrIds);
    }
    static int_t SetCeDecode2(const Ctrl* p, uint8_t usedLoMask, uint8_t polLoMask,
                              uint8_t usedHiMask, uint8_t polHiMask, uint8_t* pAdrIds)
    {
        return OrvelProbe48SetCeDecode8(p, usedLoMask, polLoMask, usedHiMask, polHiMask, pAdrIds);
    }
    static int_t GetCalibrations(Ctrl* p) { return OrvelProbe48GetCalibrations(p); }
    static int_t SetCalibration(Ctrl* p, uint8_t number, float_t zero, float_t span)
    {
        return OrvelProbe48SetCalibration(p, number, zero, span);
    }
    static int_t DefaultCalibration(Ctrl* p, uint8_t number)
    {
        return OrvelProbe48DefaultCalibration(p, number);
    }
    static int_t DefaultCalibrations(Ctrl* p) { return OrvelProbe48DefaultCalibrations(p); }
};
/** @endcond */

/** The temperature boards PROBE4 and PROBE8: thermocouple, RTD or raw inputs, in degrees
 * Celsius as of each AdcRead. */
class OrvelBoardProbe48 : public OrvelBoardAd7193Inputs<OrvelProbe48Driver>
{
  public:
    /* The interface's own SetInputType stays visible (and answers 38). */
    using OrvelBoardAioGeneric::SetInputType;

    /** Sets the sensor of one input, in software and in the input's hardware (an RTD input is
     * excited, a thermocouple or raw input is not), and whether a thermocouple is cold-junction
     * compensated.
     * @param inputId the input, 0 to the board's inputs - 1
     * @param sensorType the sensor
     * @param tcType the thermocouple type
     * @param applyCjFlg exactly 1 to compensate the cold junction
     * @return 0; 22 (EINVAL) for an input, sensor or type out of range; otherwise the driver's
     *         error */
    int_t SetInputType(uint8_t inputId, OrvelAnlIpSensorType_t sensorType, OrvelCvtTcType_t tcType,
                       bool_t applyCjFlg)
    {
        convertPendingDegrees(); // the last read's degrees go by the types it was read with
        return OrvelProbe48SetInputType(&mBoardControl, inputId, sensorType, tcType, applyCjFlg);
    }

    /** SetInputType(uint8_t, OrvelAnlIpSensorType_t, OrvelCvtTcType_t, bool_t) with the codes
     * as numbers.
     * @param inputId the input
     * @param sensorType 0 raw, 1 thermocouple, 2 RTD
     * @param tcType 1 to 8 for types B, E, J, K, N, R, S, T
     * @param applyCjFlg only 1 compensates
     * @return as SetInputType(uint8_t, OrvelAnlIpSensorType_t, OrvelCvtTcType_t, bool_t) */
    int_t SetInputType(uint8_t inputId, uint8_t sensorType, uint8_t tcType, uint8_t applyCjFlg)
    {
        return SetInputType(inputId, orvelEnumOf(sensorType, OVANL_IPS_MAX),
                            orvelEnumOf(tcType, OVCVT_TC_TYPE_MAX), bool_t{applyCjFlg});
    }

    /** Sets the input hardware alone; the software sensor types stay.
     * @param inputToChange the inputs to switch, bit i for input i
     * @param typeToSet bit i set excites input i for an RTD
     * @return 0, or the driver's error (see OrvelProbe48.h) */
    int_t SetInputTypeHw(uint8_t inputToChange, uint8_t typeToSet)
    {
        return OrvelProbe48SetInputTypeHw(&mBoardControl, inputToChange, typeToSet);
    }

    /** The last temperature of one input (its engineering value when the input is raw).
     * @param pValue receives degrees Celsius
     * @param input the input, from 0
     * @return 0; 22 (EINVAL) for an input the board does not have; the construct result when
     *         the board never answered */
    int_t GetDegValue(double_t* pValue, uint8_t input)
    {
        convertPendingDegrees();
        return storedReading(mBoardControl.constructedFlg, mBoardControl.readings.degReading,
                             inputCount(), input, pValue);
    }

    /** The last temperatures of the board's inputs.
     * @param pValues receives degrees Celsius, one element per input
     * @return 0, or the construct result when the board never answered */
    int_t GetDegValues(double_t* pValues)
    {
        convertPendingDegrees();
        return storedReadings(mBoardControl.constructedFlg, mBoardControl.readings.degReading,
                              inputCount(), pValues);
    }

    /** Reads the cold-junction temperature from the board.
     * @param pValue receives degrees Celsius (the one read before when the read fails)
     * @return 0; 5 (EIO) for a short read; otherwise the error of the I2C open or transfer */
    int_t GetCjTemperature(double_t* pValue)
    {
        convertPendingDegrees(); // the last read's degrees go by its own cold junction
        return OrvelProbe48GetCjTemperature(&mBoardControl, pValue);
    }

  protected:
    /** Hook: a read took new readings; their degrees are converted when asked for. */
    void readingsChanged() override { mDegreesPending = true; }

    /** Converts the last AdcRead's engineering values to degrees, if that is still to be
     * done (the result is not checked, as AdcRead's own steps are not). */
    void convertPendingDegrees()
    {
        if (mDegreesPending)
        {
            scalePendingReadings();
            (void)OrvelProbe48EngToDeg(&mBoardControl);
            mDegreesPending = false;
        }
    }

    /** Checks the board and reads its calibration table; the first failure is kept as the
     * construct result.
     * @param i2cChannel the board's I2C adapter, 0 to 5
     * @param i2cAddress the board's address
     * @param maxInputs 4 or 8
     * @param busId the SPI bus of the converters
     * @param usecsDelay the delay after each SPI transfer, in microseconds */
    OrvelBoardProbe48(uint_t i2cChannel, uint_t i2cAddress, uint_t maxInputs, uint8_t busId,
                      uint16_t usecsDelay)
        : OrvelBoardAd7193Inputs(i2cChannel, i2cAddress, maxInputs, busId, usecsDelay)
    {
    }
    /** Closes the channels (see the base). */
    ~OrvelBoardProbe48() override = default;

    /** Sets the interrupt routing of LO (IRQ0).
     * @param usedMask the sources routed to IRQ0
     * @param activeLowFlg exactly 1 for an active-low output
     * @return 0, or the driver's error (see OrvelProbe48.h) */
    int_t SetIrq(uint16_t usedMask, bool_t activeLowFlg)
    {
        return OrvelProbe48SetIrq4(&mBoardControl, usedMask, activeLowFlg);
    }

    /** Sets the interrupt routing of LO (IRQ0) and HI (IRQ1).
     * @param usedLoMask the sources routed to IRQ0
     * @param activeLowLoFlg exactly 1 for an active-low IRQ0
     * @param usedHiMask the sources routed to IRQ1
     * @param activeLowHiFlg exactly 1 for an active-low IRQ1
     * @return 0, or the driver's error (see OrvelProbe48.h) */
    int_t SetIrq(uint16_t usedLoMask, bool_t activeLowLoFlg, uint16_t usedHiMask,
                 bool_t activeLowHiFlg)
    {
        return OrvelProbe48SetIrq8(&mBoardControl, usedLoMask, activeLowLoFlg, usedHiMask,
                                   activeLowHiFlg);
    }

  private:
    bool mDegreesPending = false; /**< degReading lags the last AdcRead's values */
};

#endif /* ORVEL_BOARD_PROBE48_HPP */
