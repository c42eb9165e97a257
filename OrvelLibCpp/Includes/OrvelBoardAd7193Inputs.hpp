/*
 * OrvelBoardAd7193Inputs: what the input boards on one or two AD7193 converters have in
 * common (the temperature boards, OrvelBoardProbe48, and the current-loop input boards,
 * OrvelBoardLoopIn816), over the board driver that `Driver` names.
 *
 * The converter on the first chip select is LO, the one on the second HI; a board with
 * the smaller input count has LO only. Initialise opens the channels (as every converter
 * board does, OrvelConverterChannels.hpp), sets the converters up and runs their internal
 * calibrations; AdcRead then takes one result
 * of each converter into the driver's readings (a converter with several inputs enabled
 * converts them in turn, so reading every input takes as many reads as a converter has
 * inputs enabled) and scales them with the calibration table. The readings copied out are
 * those of the board's inputs: the arrays given hold as many elements as it has inputs.
 *
 * `Driver` is a struct of the driver's types and operations on its control record:
 *   Ctrl, Adc (its converter enumeration), kLo, kHi and kAdcCount (its count value);
 *   Construct, Destroy, Initialise(Ctrl*, OrvelSpiCtrl_t*, Adc), CalibrateBoard,
 *   SelectInputs, SetConfiguration(Ctrl*, Adc, ...), SetConfigurationBoard,
 *   SetSamplingMode(Ctrl*, Adc, action), SetSamplingModeBoard, IsReady, AdcRead,
 *   Convert (raw readings to the board's engineering values), SetCeDecode1 and
 *   SetCeDecode2 (one or two chip enables), and the four calibration operations.
 * Results are the driver's, passed through; 22 for an input the board does not have.
 */
#ifndef ORVEL_BOARD_AD7193_INPUTS_HPP
#define ORVEL_BOARD_AD7193_INPUTS_HPP

#include "OrvelAnalogueIo.h"
#include "OrvelBoardAioGeneric.hpp"
#include "OrvelConverterChannels.hpp"
#include "OrvelDataTypes.h"
#include "OrvelEnumCode.hpp"
#include "OrvelSpi.h"
#include "OrvelSpiInterface.hpp"

#include <algorithm>
#include <cerrno>
#include <iterator>

template <typename Driver> class OrvelBoardAd7193Inputs : public OrvelBoardAioGeneric
{
  public:
    using Adc = typename Driver::Adc;

    /* The interface's other forms of these operations stay visible (and answer 38). */
    using OrvelBoardAioGeneric::AdcRead;
    using OrvelBoardAioGeneric::IsAdcReady;
    using OrvelBoardAioGeneric::SetSamplingMode;

    /* The object owns descriptors: it is not copied. */
    OrvelBoardAd7193Inputs(const OrvelBoardAd7193Inputs&) = delete;
    OrvelBoardAd7193Inputs& operator=(const OrvelBoardAd7193Inputs&) = delete;

    /* Takes one result of converter adcId and scales the readings; copies the board's raw
     * readings to pValues and its engineering values to pValuesEng where given. Nothing
     * is copied when the read fails. */
    int_t AdcRead(uint8_t adcId, int32_t* pValues, double_t* pValuesEng) override
    {
        return AdcRead(orvelEnumOf(adcId, Driver::kAdcCount), pValues, pValuesEng);
    }

    int_t AdcRead(Adc adcId, int32_t* pValues, double_t* pValuesEng)
    {
        const int_t result = Driver::AdcRead(&mBoardControl, adcId);
        if (result != 0)
        {
            return result;
        }
        return convertAndCopy(pValues, pValuesEng);
    }

    /* One result of every converter of the board, then as above. */
    int_t AdcRead(int32_t* pValues, double_t* pValuesEng) override
    {
        int_t result = Driver::AdcRead(&mBoardControl, Driver::kLo);
        if (result == 0 && mBoardControl.numAdc >= 2)
        {
            result = Driver::AdcRead(&mBoardControl, Driver::kHi);
        }
        if (result != 0)
        {
            return result;
        }
        return convertAndCopy(pValues, pValuesEng);
    }

    /* Closes LO, then HI (both always): LO's error if it had one, else HI's result. */
    int_t Close() override { return orvelCloseConverters(mSpiControlLo, mSpiControlHi); }

    /* The last raw count or engineering value of one input; 22 for an input the board
     * does not have. No bus traffic. */
    int_t GetValue(uint8_t input, int32_t* pValue) override
    {
        if (input >= mMaxInputs || input >= std::size(mBoardControl.readings.rawReading))
        {
            return EINVAL;
        }
        *pValue = mBoardControl.readings.rawReading[input];
        return 0;
    }

    int_t GetValue(uint8_t input, double_t* pValue) override
    {
        if (input >= mMaxInputs || input >= std::size(mBoardControl.readings.engReading))
        {
            return EINVAL;
        }
        *pValue = mBoardControl.readings.engReading[input];
        return 0;
    }

    /* The last raw counts or engineering values of the board's inputs. */
    int_t GetValues(int32_t* pValues) override
    {
        copyInputs(mBoardControl.readings.rawReading, pValues);
        return 0;
    }

    int_t GetValues(double_t* pValues) override
    {
        copyInputs(mBoardControl.readings.engReading, pValues);
        return 0;
    }

    /* 1 in *pReady when a converter of the board has a result. */
    int_t IsAdcReady(uint8_t* pReady) override
    {
        int_t result = Driver::IsReady(&mBoardControl, Driver::kLo, pReady);
        if (result == 0 && mBoardControl.numAdc >= 2)
        {
            uint8_t hiReady = 0;
            result = Driver::IsReady(&mBoardControl, Driver::kHi, &hiReady);
            if (result == 0)
            {
                *pReady = static_cast<uint8_t>(*pReady | hiReady);
            }
        }
        return result;
    }

    /* Whether converter adcId has a result. */
    int_t IsAdcReady(Adc adcId, uint8_t* pReady)
    {
        return Driver::IsReady(&mBoardControl, adcId, pReady);
    }

    int_t IsAdcReady(uint8_t adcId, uint8_t* pReady)
    {
        return IsAdcReady(orvelEnumOf(adcId, Driver::kAdcCount), pReady);
    }

    /* The converters' internal zero-scale and full-scale calibrations again. */
    int_t CalibrateBoard() { return Driver::CalibrateBoard(&mBoardControl); }

    /* The channels to convert, one bit per input (see the board's driver). */
    int_t SelectInputs(uint32_t channelMask)
    {
        return Driver::SelectInputs(&mBoardControl, channelMask);
    }

    /* Gain, filter word, averaging, chopping, 50/60 Hz rejection and sinc3 of every
     * converter of the board, or of one. */
    int_t SetConfiguration(uint8_t gain, uint16_t filter, uint8_t average, uint8_t chopFlg,
                           uint8_t notchFlg, uint8_t sinc3Flg)
    {
        return Driver::SetConfigurationBoard(&mBoardControl, gain, filter, average, chopFlg,
                                             notchFlg, sinc3Flg);
    }

    int_t SetConfiguration(Adc adcId, uint8_t gain, uint16_t filter, uint8_t average,
                           uint8_t chopFlg, uint8_t notchFlg, uint8_t sinc3Flg)
    {
        return Driver::SetConfiguration(&mBoardControl, adcId, gain, filter, average, chopFlg,
                                        notchFlg, sinc3Flg);
    }

    int_t SetConfiguration(uint8_t adcId, uint8_t gain, uint16_t filter, uint8_t average,
                           uint8_t chopFlg, uint8_t notchFlg, uint8_t sinc3Flg)
    {
        return SetConfiguration(orvelEnumOf(adcId, Driver::kAdcCount), gain, filter, average,
                                chopFlg, notchFlg, sinc3Flg);
    }

    /* Starts (one conversion or continuous conversion) or stops every converter of the
     * board, or one. */
    int_t SetSamplingMode(OrvelAdcStartAction_t action)
    {
        return Driver::SetSamplingModeBoard(&mBoardControl, action);
    }

    int_t SetSamplingMode(uint8_t action)
    {
        return SetSamplingMode(orvelEnumOf(action, OVANL_ADC_SA_MAX));
    }

    int_t SetSamplingMode(Adc adcId, OrvelAdcStartAction_t action)
    {
        return Driver::SetSamplingMode(&mBoardControl, adcId, action);
    }

    int_t SetSamplingMode(uint8_t adcId, uint8_t action)
    {
        return SetSamplingMode(orvelEnumOf(adcId, Driver::kAdcCount),
                               orvelEnumOf(action, OVANL_ADC_SA_MAX));
    }

  protected:
    /* Checks the board at i2cAddress on I2C channel i2cChannel and reads its calibration
     * table; the converters are on SPI bus busId, each transfer followed by usecsDelay.
     * The first failure is kept as the construct result. */
    OrvelBoardAd7193Inputs(uint_t i2cChannel, uint_t i2cAddress, uint_t maxInputs, uint8_t busId,
                           uint16_t usecsDelay)
        : OrvelBoardAioGeneric(), mMaxInputs(maxInputs), mBoardControl{},
          mSpiControlLo(busId, usecsDelay), mSpiControlHi(busId, usecsDelay)
    {
        SetMaxCalibs(maxInputs);
        SetCalibrationsPtr(&mBoardControl.calibrations);
        mConstructResult =
            Driver::Construct(&mBoardControl, i2cChannel, static_cast<uint16_t>(i2cAddress));
        const int_t result = GetCalibrations();
        if (mConstructResult == 0)
        {
            mConstructResult = result;
        }
    }

    /* Closes both channels and ends the driver record; the channels are released after
     * it, HI first. */
    virtual ~OrvelBoardAd7193Inputs()
    {
        Close();
        Driver::Destroy(&mBoardControl);
    }

    /* Opens LO on chip select `channel`, sets it up and calibrates it. A failure after the
     * open closes the channels. */
    int_t Initialise(uint8_t channel, uint32_t speedHz) override
    {
        return orvelOpenConverter(
            mSpiControlLo, channel, speedHz,
            [this] {
                int_t result =
                    Driver::Initialise(&mBoardControl, mSpiControlLo.GetControl(), Driver::kLo);
                return result != 0 ? result : Driver::CalibrateBoard(&mBoardControl);
            },
            [this] { return Close(); });
    }

    /* Opens LO on chip select channel0 and HI on channel1, sets both up and calibrates
     * them. A failure after the first open closes the channels. */
    int_t Initialise(uint8_t channel0, uint8_t channel1, uint32_t speedHz) override
    {
        return orvelOpenConverters(
            mSpiControlLo, channel0, mSpiControlHi, channel1, speedHz,
            [this] {
                int_t result =
                    Driver::Initialise(&mBoardControl, mSpiControlLo.GetControl(), Driver::kLo);
                if (result == 0)
                {
                    result =
                        Driver::Initialise(&mBoardControl, mSpiControlHi.GetControl(), Driver::kHi);
                }
                return result != 0 ? result : Driver::CalibrateBoard(&mBoardControl);
            },
            [this] { return Close(); });
    }

    /* Chip-select decoding of LO alone (CE0), or of LO (CE0) and HI (CE1); pAdrIds holds
     * four sub-address identifiers. */
    int_t SetCeDecode(uint8_t usedMask, uint8_t polMask, uint8_t* pAdrIds)
    {
        return Driver::SetCeDecode1(&mBoardControl, usedMask, polMask, pAdrIds);
    }

    int_t SetCeDecode(uint8_t usedLoMask, uint8_t polLoMask, uint8_t usedHiMask, uint8_t polHiMask,
                      uint8_t* pAdrIds)
    {
        return Driver::SetCeDecode2(&mBoardControl, usedLoMask, polLoMask, usedHiMask, polHiMask,
                                    pAdrIds);
    }

    int_t defaultCalibration(uint8_t calibNumber) override
    {
        return Driver::DefaultCalibration(&mBoardControl, calibNumber);
    }

    int_t defaultCalibrations() override { return Driver::DefaultCalibrations(&mBoardControl); }

    int_t getCalibrations() override { return Driver::GetCalibrations(&mBoardControl); }

    int_t setCalibration(uint8_t calibNumber, float_t zeroValue, float_t spanValue) override
    {
        return Driver::SetCalibration(&mBoardControl, calibNumber, zeroValue, spanValue);
    }

    /* The inputs the readings record holds for the board: mMaxInputs, which its driver's
     * arrays hold. */
    uint_t inputCount() const
    {
        return std::min<uint_t>(mMaxInputs, std::size(mBoardControl.readings.rawReading));
    }

    /* The board's entries of a readings array into the caller's. */
    template <typename Value> void copyInputs(const Value* pReadings, Value* pValues) const
    {
        for (uint_t input = 0; input < inputCount(); ++input)
        {
            pValues[input] = pReadings[input];
        }
    }

    /* Scales the readings (their results are not checked: without a table the
     * engineering values keep their previous contents) and copies them where given. */
    int_t convertAndCopy(int32_t* pValues, double_t* pValuesEng)
    {
        Driver::Convert(&mBoardControl);
        if (pValues != nullptr)
        {
            copyInputs(mBoardControl.readings.rawReading, pValues);
        }
        if (pValuesEng != nullptr)
        {
            copyInputs(mBoardControl.readings.engReading, pValuesEng);
        }
        return 0;
    }

    uint_t mMaxInputs;
    typename Driver::Ctrl mBoardControl;
    OrvelSpiInterface mSpiControlLo;
    OrvelSpiInterface mSpiControlHi;
};

#endif /* ORVEL_BOARD_AD7193_INPUTS_HPP */
