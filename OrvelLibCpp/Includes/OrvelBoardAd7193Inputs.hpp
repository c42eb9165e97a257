/**
 * @file OrvelBoardAd7193Inputs.hpp
 * OrvelBoardAd7193Inputs: what the input boards on one or two AD7193 converters have in
 * common (the temperature boards, OrvelBoardProbe48, and the current-loop input boards,
 * OrvelBoardLoopIn816), over the board driver that `Driver` names.
 *
 * The converter on the first chip select is LO, the one on the second HI; a board with
 * the smaller input count has LO only. Initialise opens the channels (as every converter
 * board does, OrvelConverterChannels.hpp), sets the converters up and runs their internal
 * calibrations; AdcRead then takes one result of each converter into the driver's readings
 * (a converter with several inputs enabled converts them in turn, so reading every input
 * takes as many reads as a converter has inputs enabled). Their engineering values are
 * those of the last AdcRead, scaled with the calibration table when they are first asked
 * for after it (a read of every input takes several AdcReads, and only the last one's
 * values are seen): a calibration operation, and GetValuesPtr, scale pending readings
 * first, so that the codes and the values stored always belong together and go by the
 * table as it stood at the read. The readings copied out are those of the board's
 * inputs: the arrays given hold as many elements as it has inputs. An object whose board
 * never answered (or another type did) has no readings: its reads answer with the
 * construct result.
 *
 * `Driver` is a struct of the driver's types and operations on its control record:
 *   Ctrl, Adc (its converter enumeration), kLo, kHi and kAdcCount (its count value);
 *   Construct, Destroy, Initialise(Ctrl*, OrvelSpiCtrl_t*, Adc), CalibrateBoard,
 *   SelectInputs, SetConfiguration(Ctrl*, Adc, ...), SetConfigurationBoard,
 *   SetSamplingMode(Ctrl*, Adc, action), SetSamplingModeBoard, IsReady, AdcRead,
 *   ReadingsTaken (what the board needs at once when a read took new readings), Scale (raw
 *   readings to the board's engineering values), SetCeDecode1 and SetCeDecode2 (one or
 *   two chip enables), and the four calibration operations.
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
#include <iterator>

/** The input boards on one or two AD7193 converters, over the board driver `Driver`.
 * @tparam Driver the driver's types and operations (see the file's description) */
template <typename Driver> class OrvelBoardAd7193Inputs : public OrvelBoardAioGeneric
{
  public:
    /** The driver's converter enumeration. */
    using Adc = typename Driver::Adc;

    /* The interface's other forms of these operations stay visible (and answer 38). */
    using OrvelBoardAioGeneric::AdcRead;
    using OrvelBoardAioGeneric::IsAdcReady;
    using OrvelBoardAioGeneric::SetSamplingMode;

    /** Not copied: the object owns descriptors. */
    OrvelBoardAd7193Inputs(const OrvelBoardAd7193Inputs&) = delete;
    /** Not assigned: the object owns descriptors. */
    OrvelBoardAd7193Inputs& operator=(const OrvelBoardAd7193Inputs&) = delete;

    /** Takes one result of one converter; copies the board's raw readings and engineering
     * values where given. Nothing is copied when the read fails.
     * @param adcId the converter: 0 for LO, 1 for HI (a number beyond the driver's converters is
     *        refused by the driver)
     * @param pValues receives the board's raw readings, one per input; may be null
     * @param pValuesEng receives its engineering values, one per input; may be null
     * @return 0; 22 (EINVAL) or 5 (EIO) for a converter the board does not use; otherwise the
     *         driver's error */
    int_t AdcRead(uint8_t adcId, int32_t* pValues, double_t* pValuesEng) override
    {
        return AdcRead(orvelEnumOf(adcId, Driver::kAdcCount), pValues, pValuesEng);
    }

    /** AdcRead(uint8_t, int32_t*, double_t*) with the converter as the driver's enumeration.
     * @param adcId the converter: 0 for LO, 1 for HI
     * @param pValues receives the board's raw readings; may be null
     * @param pValuesEng receives its engineering values; may be null
     * @return as AdcRead(uint8_t, int32_t*, double_t*) */
    int_t AdcRead(Adc adcId, int32_t* pValues, double_t* pValuesEng)
    {
        const int_t result = Driver::AdcRead(&mBoardControl, adcId);
        if (result != 0)
        {
            return result;
        }
        readingsTaken();
        copyReadings(pValues, pValuesEng);
        return 0;
    }

    /** Takes one result of every converter of the board (LO, then HI) and copies the readings
     * where given. Nothing is copied when a read fails; LO's result, once taken, is kept (and
     * scaled) even when HI's read fails.
     * @param pValues receives the board's raw readings, one per input; may be null
     * @param pValuesEng receives its engineering values, one per input; may be null
     * @return 0, or the driver's first error */
    int_t AdcRead(int32_t* pValues, double_t* pValuesEng) override
    {
        int_t result = Driver::AdcRead(&mBoardControl, Driver::kLo);
        if (result != 0)
        {
            return result;
        }
        if (mBoardControl.numAdc >= 2)
        {
            result = Driver::AdcRead(&mBoardControl, Driver::kHi);
        }
        /* One scaling after both reads covers what each took (one cold-junction read on a
         * PROBE board); a failed read took nothing. */
        readingsTaken();
        if (result != 0)
        {
            return result;
        }
        copyReadings(pValues, pValuesEng);
        return 0;
    }

    /** Closes LO, then HI (both always).
     * @return LO's error if it had one, else HI's result */
    int_t Close() override { return orvelCloseConverters(mSpiControlLo, mSpiControlHi); }

    /** The last raw count of one input; no bus traffic.
     * @param input the input, from 0
     * @param pValue receives the count
     * @return 0; 22 (EINVAL) for an input the board does not have; the construct result when
     *         the board never answered */
    int_t GetValue(uint8_t input, int32_t* pValue) override
    {
        return storedReading(mBoardControl.constructedFlg, mBoardControl.readings.rawReading,
                             inputCount(), input, pValue);
    }

    /** The last engineering value of one input; no bus traffic.
     * @param input the input, from 0
     * @param pValue receives the value
     * @return 0; 22 (EINVAL) for an input the board does not have; the construct result when
     *         the board never answered */
    int_t GetValue(uint8_t input, double_t* pValue) override
    {
        scalePendingReadings();
        return storedReading(mBoardControl.constructedFlg, mBoardControl.readings.engReading,
                             inputCount(), input, pValue);
    }

    /** The last raw counts of the board's inputs.
     * @param pValues receives them, one element per input
     * @return 0, or the construct result when the board never answered */
    int_t GetValues(int32_t* pValues) override
    {
        return storedReadings(mBoardControl.constructedFlg, mBoardControl.readings.rawReading,
                              inputCount(), pValues);
    }

    /** The last engineering values of the board's inputs.
     * @param pValues receives them, one element per input
     * @return 0, or the construct result when the board never answered */
    int_t GetValues(double_t* pValues) override
    {
        scalePendingReadings();
        return storedReadings(mBoardControl.constructedFlg, mBoardControl.readings.engReading,
                              inputCount(), pValues);
    }

    /** Tells whether a converter of the board has a result (LO, and HI on a two-converter
     * board).
     * @param pReady receives 1 when one has, else 0
     * @return 0, or the driver's first error */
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

    /** Tells whether one converter has a result.
     * @param adcId the converter: 0 for LO, 1 for HI
     * @param pReady receives 1 when it has, else 0
     * @return 0; 22 (EINVAL) for a converter not in use; otherwise the driver's error */
    int_t IsAdcReady(Adc adcId, uint8_t* pReady)
    {
        return Driver::IsReady(&mBoardControl, adcId, pReady);
    }

    /** IsAdcReady(Adc, uint8_t*) with the converter's number.
     * @param adcId the converter: 0 for LO, 1 for HI
     * @param pReady receives 1 when it has a result, else 0
     * @return as IsAdcReady(Adc, uint8_t*) */
    int_t IsAdcReady(uint8_t adcId, uint8_t* pReady)
    {
        return IsAdcReady(orvelEnumOf(adcId, Driver::kAdcCount), pReady);
    }

    /** Runs the converters' internal zero-scale and full-scale calibrations again.
     * @return 0; 62 (ETIME) when a phase does not finish in time; otherwise the driver's error */
    int_t CalibrateBoard() { return Driver::CalibrateBoard(&mBoardControl); }

    /** Selects the channels to convert.
     * @param channelMask one bit per input, bit 16 the converters' temperature sensors and bit 17
     *        their shorted inputs (see the board's driver)
     * @return 0, or the driver's error */
    int_t SelectInputs(uint32_t channelMask)
    {
        return Driver::SelectInputs(&mBoardControl, channelMask);
    }

    /** Sets gain, filter word, averaging, chopping, 50/60 Hz rejection and filter type of every
     * converter of the board.
     * @param gain the gain: 1, 8, 16, 32, 64 or 128
     * @param filter the filter word FS (10 bits)
     * @param average fast-settling averaging: 2, 8 or 16, any other value off
     * @param chopFlg exactly 1 for chopping
     * @param notchFlg exactly 1 for 50/60 Hz rejection
     * @param sinc3Flg exactly 1 for sinc3, else sinc4
     * @return 0, or the driver's error */
    int_t SetConfiguration(uint8_t gain, uint16_t filter, uint8_t average, uint8_t chopFlg,
                           uint8_t notchFlg, uint8_t sinc3Flg)
    {
        return Driver::SetConfigurationBoard(&mBoardControl, gain, filter, average, chopFlg,
                                             notchFlg, sinc3Flg);
    }

    /** Sets the configuration of one converter.
     * @param adcId the converter: 0 for LO, 1 for HI
     * @param gain the gain: 1, 8, 16, 32, 64 or 128
     * @param filter the filter word FS (10 bits)
     * @param average fast-settling averaging: 2, 8 or 16, any other value off
     * @param chopFlg exactly 1 for chopping
     * @param notchFlg exactly 1 for 50/60 Hz rejection
     * @param sinc3Flg exactly 1 for sinc3, else sinc4
     * @return 0; 22 (EINVAL) for a converter above HI; otherwise the driver's error */
    int_t SetConfiguration(Adc adcId, uint8_t gain, uint16_t filter, uint8_t average,
                           uint8_t chopFlg, uint8_t notchFlg, uint8_t sinc3Flg)
    {
        return Driver::SetConfiguration(&mBoardControl, adcId, gain, filter, average, chopFlg,
                                        notchFlg, sinc3Flg);
    }

    /** SetConfiguration(Adc, ...) with the converter's number.
     * @param adcId the converter: 0 for LO, 1 for HI
     * @param gain the gain: 1, 8, 16, 32, 64 or 128
     * @param filter the filter word FS (10 bits)
     * @param average fast-settling averaging: 2, 8 or 16, any other value off
     * @param chopFlg exactly 1 for chopping
     * @param notchFlg exactly 1 for 50/60 Hz rejection
     * @param sinc3Flg exactly 1 for sinc3, else sinc4
     * @return as SetConfiguration(Adc, uint8_t, uint16_t, uint8_t, uint8_t, uint8_t, uint8_t) */
    int_t SetConfiguration(uint8_t adcId, uint8_t gain, uint16_t filter, uint8_t average,
                           uint8_t chopFlg, uint8_t notchFlg, uint8_t sinc3Flg)
    {
        return SetConfiguration(orvelEnumOf(adcId, Driver::kAdcCount), gain, filter, average,
                                chopFlg, notchFlg, sinc3Flg);
    }

    /** Starts (one conversion, or continuous conversion) or stops every converter of the board.
     * @param action OVAD_ADC_START, OVAD_ADC_CONTINUOUS or OVAD_ADC_STOP
     * @return 0; 22 (EINVAL) for another action; otherwise the driver's error */
    int_t SetSamplingMode(OrvelAdcStartAction_t action)
    {
        return Driver::SetSamplingModeBoard(&mBoardControl, action);
    }

    /** SetSamplingMode(OrvelAdcStartAction_t) with the action's code number.
     * @param action the action's code number
     * @return as SetSamplingMode(OrvelAdcStartAction_t) */
    int_t SetSamplingMode(uint8_t action)
    {
        return SetSamplingMode(orvelEnumOf(action, OVANL_ADC_SA_MAX));
    }

    /** Starts or stops one converter.
     * @param adcId the converter: 0 for LO, 1 for HI
     * @param action OVAD_ADC_START, OVAD_ADC_CONTINUOUS or OVAD_ADC_STOP
     * @return 0; 22 (EINVAL) for a converter above HI or another action; otherwise the driver's
     *         error */
    int_t SetSamplingMode(Adc adcId, OrvelAdcStartAction_t action)
    {
        return Driver::SetSamplingMode(&mBoardControl, adcId, action);
    }

    /** SetSamplingMode(Adc, OrvelAdcStartAction_t) with the numbers of converter and action.
     * @param adcId the converter: 0 for LO, 1 for HI
     * @param action the action's code number
     * @return as SetSamplingMode(Adc, OrvelAdcStartAction_t) */
    int_t SetSamplingMode(uint8_t adcId, uint8_t action)
    {
        return SetSamplingMode(orvelEnumOf(adcId, Driver::kAdcCount),
                               orvelEnumOf(action, OVANL_ADC_SA_MAX));
    }

  protected:
    /** Checks the board and reads its calibration table. The first failure is kept as the
     * construct result.
     * @param i2cChannel the board's I2C adapter, 0 to 5
     * @param i2cAddress the board's address
     * @param maxInputs the board's inputs (and calibration entries)
     * @param busId the SPI bus of the converters
     * @param usecsDelay the delay after each SPI transfer, in microseconds */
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

    /** Closes both channels and ends the driver record; the channels are released after
     * it, HI first. */
    virtual ~OrvelBoardAd7193Inputs()
    {
        Close();
        Driver::Destroy(&mBoardControl);
    }

    /** Opens LO on one chip select, sets it up and calibrates it. A failure after the open
     * closes the channels.
     * @param channel LO's chip-select channel
     * @param speedHz the clock rate in Hz
     * @return 0, or the error of the open, the set-up or the calibration */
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

    /** Opens LO and HI, sets both up and calibrates them. A failure after the first open closes
     * the channels.
     * @param channel0 LO's chip-select channel
     * @param channel1 HI's chip-select channel
     * @param speedHz the clock rate in Hz
     * @return 0, or the error of an open, the set-up or the calibration */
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

    /** Sets the chip-select decoding of LO alone (CE0).
     * @param usedMask the decode entries in use
     * @param polMask the decode polarity
     * @param pAdrIds the four sub-address identifiers
     * @return 0, or the driver's error */
    int_t SetCeDecode(uint8_t usedMask, uint8_t polMask, uint8_t* pAdrIds)
    {
        return Driver::SetCeDecode1(&mBoardControl, usedMask, polMask, pAdrIds);
    }

    /** Sets the chip-select decoding of LO (CE0) and HI (CE1).
     * @param usedLoMask the decode entries LO uses
     * @param polLoMask LO's decode polarity
     * @param usedHiMask the decode entries HI uses
     * @param polHiMask HI's decode polarity
     * @param pAdrIds the four sub-address identifiers
     * @return 0, or the driver's error */
    int_t SetCeDecode(uint8_t usedLoMask, uint8_t polLoMask, uint8_t usedHiMask, uint8_t polHiMask,
                      uint8_t* pAdrIds)
    {
        return Driver::SetCeDecode2(&mBoardControl, usedLoMask, polLoMask, usedHiMask, polHiMask,
                                    pAdrIds);
    }

    /** Hook: the driver's reset of one entry to its default.
     * @param calibNumber the entry, already checked
     * @return the driver's result */
    int_t defaultCalibration(uint8_t calibNumber) override
    {
        scalePendingReadings();
        return Driver::DefaultCalibration(&mBoardControl, calibNumber);
    }

    /** Hook: the driver's reset of every entry.
     * @return the driver's result */
    int_t defaultCalibrations() override
    {
        scalePendingReadings();
        return Driver::DefaultCalibrations(&mBoardControl);
    }

    /** Hook: fills the driver's table from the board.
     * @return the driver's result */
    int_t getCalibrations() override
    {
        scalePendingReadings();
        return Driver::GetCalibrations(&mBoardControl);
    }

    /** Hook: the driver's user calibration of one entry.
     * @param calibNumber the entry, already checked
     * @param zeroValue the zero constant
     * @param spanValue the span constant
     * @return the driver's result */
    int_t setCalibration(uint8_t calibNumber, float_t zeroValue, float_t spanValue) override
    {
        scalePendingReadings();
        return Driver::SetCalibration(&mBoardControl, calibNumber, zeroValue, spanValue);
    }

    /** The inputs the readings record holds for the board: mMaxInputs, which its driver's
     * arrays hold.
     * @return the count */
    uint_t inputCount() const
    {
        return std::min<uint_t>(mMaxInputs, std::size(mBoardControl.readings.rawReading));
    }

    /** A read took new readings: what the driver needs at once, and their scaling marked to
     * be done (at once while scalesEveryRead()). */
    void readingsTaken()
    {
        Driver::ReadingsTaken(&mBoardControl);
        mScalingPending = true;
        if (mScalesEveryRead)
        {
            scalePendingReadings();
        }
        readingsChanged();
    }

    /** Scales the last read's raw readings with the table, if that is still to be done (the
     * result is not checked: without a table the engineering values keep their previous
     * contents). */
    void scalePendingReadings()
    {
        if (mScalingPending)
        {
            Driver::Scale(&mBoardControl);
            mScalingPending = false;
        }
    }

    /** From now on every read scales its readings at once: a caller holds the readings
     * record itself and reads it after each AdcRead. */
    void scalesEveryRead()
    {
        scalePendingReadings();
        mScalesEveryRead = true;
    }

    /** Hook: a read has taken new readings, for a family whose further values follow from
     * them. */
    virtual void readingsChanged() {}

    /** Copies the board's raw readings and engineering values where given.
     * @param pValues receives the raw readings; may be null
     * @param pValuesEng receives the engineering values; may be null */
    void copyReadings(int32_t* pValues, double_t* pValuesEng)
    {
        /* Only a constructed record reads: these copies cannot be refused. */
        const bool_t constructedFlg = mBoardControl.constructedFlg;
        if (pValuesEng != nullptr)
        {
            scalePendingReadings();
        }
        if (pValues != nullptr)
        {
            (void)storedReadings(constructedFlg, mBoardControl.readings.rawReading, inputCount(),
                                 pValues);
        }
        if (pValuesEng != nullptr)
        {
            (void)storedReadings(constructedFlg, mBoardControl.readings.engReading, inputCount(),
                                 pValuesEng);
        }
    }

    uint_t mMaxInputs;                   /**< the board's inputs */
    typename Driver::Ctrl mBoardControl; /**< the driver's control record */
    OrvelSpiInterface mSpiControlLo;     /**< LO's SPI channel */
    OrvelSpiInterface mSpiControlHi;     /**< HI's SPI channel */

  private:
    bool mScalingPending = false;  /**< the engineering values lag the raw readings */
    bool mScalesEveryRead = false; /**< a caller holds the readings record */
};

#endif /* ORVEL_BOARD_AD7193_INPUTS_HPP */
