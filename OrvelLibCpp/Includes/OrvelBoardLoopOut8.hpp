/**
 * @file OrvelBoardLoopOut8.hpp
 * OrvelBoardLoopOut8: the LOOP-OUT8 board, eight current-loop outputs on one DAC80508
 * converter (outputs 0 to 7, calibration entries 0 to 7).
 */
#ifndef ORVEL_BOARD_LOOP_OUT8_HPP
#define ORVEL_BOARD_LOOP_OUT8_HPP

#include "OrvelBoardLoopOut816.hpp"

/** The LOOP-OUT8 board: eight current-loop outputs. */
class OrvelBoardLoopOut8 : public OrvelBoardLoopOut816
{
  public:
    /** Checks the board and reads its calibration entries; the first failure is kept as the
     * construct result.
     * @param i2cChannel the board's I2C adapter, 0 to 5
     * @param i2cAddress the board's address
     * @param busId the SPI bus of the converter
     * @param usecsDelay the delay after each SPI transfer, in microseconds */
    OrvelBoardLoopOut8(uint_t i2cChannel, uint_t i2cAddress, uint8_t busId, uint16_t usecsDelay = 1)
        : OrvelBoardLoopOut816(i2cChannel, i2cAddress, kOutputs, busId, usecsDelay)
    {
    }

    /** Closes the channels; the outputs keep their values. */
    virtual ~OrvelBoardLoopOut8() = default;

    /** Opens the converter and sets it up; a failed set-up closes the channel again.
     * @param channel the converter's chip-select channel
     * @param speedHz the clock rate in Hz
     * @return 0, or the error of the open or the set-up */
    int_t Initialise(uint8_t channel, uint32_t speedHz) override
    {
        return OrvelBoardLoopOut816::Initialise(channel, speedHz);
    }

    /** Sets the chip-select decoding of the converter (CE0).
     * @param usedMask the decode entries in use
     * @param polMask the decode polarity
     * @param pAdrIds the four sub-address identifiers
     * @return 0, or the driver's error (see OrvelLoopOut816.h) */
    int_t SetCeDecode(uint8_t usedMask, uint8_t polMask, uint8_t* pAdrIds)
    {
        return OrvelBoardLoopOut816::SetCeDecode(usedMask, polMask, pAdrIds);
    }

  private:
    static constexpr uint_t kOutputs = 8u;
};

#endif /* ORVEL_BOARD_LOOP_OUT8_HPP */
