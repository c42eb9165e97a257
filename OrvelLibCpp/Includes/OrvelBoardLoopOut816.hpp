/*
 * OrvelBoardLoopOut816: the family of the current-loop output boards, 8 or 16 outputs on
 * one or two DAC80508 converters (the Lo converter on the first chip select, the Hi
 * converter on the second), with the chip-select decoding and one calibration entry per
 * output held by the board's management microcontroller on I2C.
 *
 * A value in engineering units becomes a DAC code through its output's calibration entry
 * (code = zero + value x span; the boards leave the factory with entries in milliamps).
 * Every bus access is a call of the board driver (OrvelLoopOut816.h); the object owns
 * the driver record and the two SPI channels. The family is only a base: OrvelBoardLoopOut8
 * and OrvelBoardLoopOut16 fix the number of outputs and make public the Initialise and
 * SetCeDecode of their shape.
 */
#ifndef ORVEL_BOARD_LOOP_OUT_816_HPP
#define ORVEL_BOARD_LOOP_OUT_816_HPP

#include "OrvelBoardAioGeneric.hpp"
#include "OrvelConverterChannels.hpp"
#include "OrvelDataTypes.h"
#include "OrvelLoopOut816.h"
#include "OrvelSpiInterface.hpp"

#include <algorithm>
#include <cerrno>

class OrvelBoardLoopOut816 : public OrvelBoardAioGeneric
{
  public:
    /* The object owns descriptors: it is not copied. */
    OrvelBoardLoopOut816(const OrvelBoardLoopOut816&) = delete;
    OrvelBoardLoopOut816& operator=(const OrvelBoardLoopOut816&) = delete;

    /* Closes the Lo channel, then the Hi channel (both always): Lo's error if it had one,
     * else Hi's result. */
    int_t Close() override { return orvelCloseConverters(mSpiControlLo, mSpiControlHi); }

    /* Loads a DAC code (its low 16 bits) into output outputId; 22 for an output the board
     * does not have. */
    int_t SetValue(uint8_t outputId, int32_t value) override
    {
        if (outputId >= mMaxOutputs)
        {
            return EINVAL;
        }
        return OrvelLoopOut816SetValue(&mBoardControl, outputId, static_cast<uint32_t>(value));
    }

    /* Sets output outputId to a value in engineering units through its calibration entry. */
    int_t SetValue(uint8_t outputId, double_t value) override
    {
        return SetValue(outputId, static_cast<int32_t>(EngToDac(outputId, value)));
    }

    /* Loads the codes of every output, pValues[0] to pValues[outputs - 1]; an output the
     * board does not have gets code 0, so no more entries are read than it has outputs. */
    int_t SetValues(int32_t* pValues) override
    {
        uint32_t codes[kMaxOutputs] = {};
        std::transform(pValues, pValues + mMaxOutputs, codes,
                       [](int32_t value) { return static_cast<uint32_t>(value); });
        return OrvelLoopOut816SetValues(&mBoardControl, codes);
    }

    /* Sets every output to pValues[0] to pValues[outputs - 1] in engineering units. */
    int_t SetValues(double_t* pValues) override
    {
        uint32_t codes[kMaxOutputs] = {};
        for (uint8_t output = 0; output < mMaxOutputs; ++output)
        {
            codes[output] = EngToDac(output, pValues[output]);
        }
        return OrvelLoopOut816SetValues(&mBoardControl, codes);
    }

    /* The DAC code of engValue on output outputId through its calibration entry; 0 when
     * it cannot be converted (an output the board does not have, or a board that was not
     * constructed). */
    uint32_t EngToDac(uint8_t outputId, double_t engValue)
    {
        uint32_t code = 0;
        if (outputId >= mMaxOutputs ||
            OrvelLoopOut816EngToDac(&mBoardControl, outputId, static_cast<float_t>(engValue),
                                    &code) != 0)
        {
            return 0;
        }
        return code;
    }

  protected:
    /* Checks the board at i2cAddress on I2C channel i2cChannel and reads its calibration
     * entries; both converters share SPI bus busId, each transfer followed by usecsDelay.
     * The first failure is kept as the construct result. */
    OrvelBoardLoopOut816(uint_t i2cChannel, uint_t i2cAddress, uint_t maxOutputs, uint8_t busId,
                         uint16_t usecsDelay)
        : OrvelBoardAioGeneric(),
          mMaxOutputs(std::min(maxOutputs, uint_t{kMaxOutputs})), mBoardControl{},
          mSpiControlLo(busId, usecsDelay), mSpiControlHi(busId, usecsDelay)
    {
        SetMaxCalibs(mMaxOutputs);
        SetCalibrationsPtr(&mBoardControl.calibrations);
        mConstructResult =
            OrvelLoopOut816Construct(&mBoardControl, i2cChannel, static_cast<uint16_t>(i2cAddress));
        const int_t result = GetCalibrations();
        if (mConstructResult == 0)
        {
            mConstructResult = result;
        }
    }

    /* Closes both channels; the converters keep driving their outputs. The channels are
     * released after the driver record, Hi first. */
    virtual ~OrvelBoardLoopOut816()
    {
        Close();
        OrvelLoopOut816Destroy(&mBoardControl);
    }

    /* Opens the Lo converter on chip select channel at speedHz and sets it up; a failed
     * set-up closes the channel again. */
    int_t Initialise(uint8_t channel, uint32_t speedHz) override
    {
        return orvelOpenConverter(
            mSpiControlLo, channel, speedHz,
            [this] {
                return OrvelLoopOut816Initialise(&mBoardControl, mSpiControlLo.GetControl(),
                                                 nullptr);
            },
            [this] { return Close(); });
    }

    /* Opens the Lo converter on channel0 and the Hi converter on channel1 and sets both
     * up; a failure after the first open closes both channels again. */
    int_t Initialise(uint8_t channel0, uint8_t channel1, uint32_t speedHz) override
    {
        return orvelOpenConverters(
            mSpiControlLo, channel0, mSpiControlHi, channel1, speedHz,
            [this] {
                return OrvelLoopOut816Initialise(&mBoardControl, mSpiControlLo.GetControl(),
                                                 mSpiControlHi.GetControl());
            },
            [this] { return Close(); });
    }

    /* Chip-select decoding of the one converter (CE0); pAdrIds: 4 identifiers. */
    int_t SetCeDecode(uint8_t usedMask, uint8_t polMask, uint8_t* pAdrIds)
    {
        return OrvelLoopOut816SetCeDecode8(&mBoardControl, usedMask, polMask, pAdrIds);
    }

    /* Chip-select decoding of the Lo (CE0) and Hi (CE1) converters. */
    int_t SetCeDecode(uint8_t usedLoMask, uint8_t polLoMask, uint8_t usedHiMask, uint8_t polHiMask,
                      uint8_t* pAdrIds)
    {
        return OrvelLoopOut816SetCeDecode16(&mBoardControl, usedLoMask, polLoMask, usedHiMask,
                                            polHiMask, pAdrIds);
    }

    int_t defaultCalibration(uint8_t calibNumber) override
    {
        return OrvelLoopOut816DefaultCalibration(&mBoardControl, calibNumber);
    }

    int_t defaultCalibrations() override
    {
        return OrvelLoopOut816DefaultCalibrations(&mBoardControl);
    }

    int_t getCalibrations() override { return OrvelLoopOut816GetCalibrations(&mBoardControl); }

    int_t setCalibration(uint8_t calibNumber, float_t zeroValue, float_t spanValue) override
    {
        return OrvelLoopOut816SetCalibration(&mBoardControl, calibNumber, zeroValue, spanValue);
    }

  private:
    static constexpr uint8_t kMaxOutputs = 16u; /* two converters of eight */

    uint_t mMaxOutputs;
    OrvelLoopOut816Ctrl_t mBoardControl;
    OrvelSpiInterface mSpiControlLo;
    OrvelSpiInterface mSpiControlHi;
};

#endif /* ORVEL_BOARD_LOOP_OUT_816_HPP */
