/**
 * @file OrvelBoardLoopOut16.hpp
 * OrvelBoardLoopOut16: the LOOP-OUT16 board, sixteen current-loop outputs on two DAC80508
 * converters (outputs 0 to 7 on the Lo converter, 8 to 15 on the Hi converter;
 * calibration entries 0 to 15).
 */
#ifndef ORVEL_BOARD_LOOP_OUT16_HPP
#define ORVEL_BOARD_LOOP_OUT16_HPP

#include "OrvelBoardLoopOut816.hpp"

/** The LOOP-OUT16 board: sixteen current-loop outputs. */
class OrvelBoardLoopOut16 : public OrvelBoardLoopOut816
{
  public:
    /** Checks the board and reads its calibration entries; the first failure is kept as the
     * construct result.
     * @param i2cChannel the board's I2C adapter, 0 to 5
     * @param i2cAddress the board's address
     * @param busId the SPI bus of the converters
     * @param usecsDelay the delay after each SPI transfer, in microseconds */
    OrvelBoardLoopOut16(uint_t i2cChannel, uint_t i2cAddress, uint8_t busId,
                        uint16_t usecsDelay = 1)
        : OrvelBoardLoopOut816(i2cChannel, i2cAddress, kOutputs, busId, usecsDelay)
    {
    }

    /** Closes the channels; the outputs keep their values. */
    virtual ~OrvelBoardLoopOut16() = default;

    /** Opens the Lo and Hi converters and sets both up; a failure after the first open closes
     * both channels again.
     * @param channel0 the Lo converter's chip-select channel
     * @param channel1 the Hi converter's
     * @param speedHz the clock rate in Hz
     * @return 0, or the error of an open or the set-up */
    int_t Initialise(uint8_t channel0, uint8_t channel1, uint32_t speedHz) override
    {
        return OrvelBoardLoopOut816::Initialise(channel0, channel1, speedHz);
    }

    /** Sets the chip-select decoding of the Lo (CE0) and Hi (CE1) converters.
     * @param usedLoMask the decode entries Lo uses
     * @param polLoMask Lo's decode polarity
     * @param usedHiMask the decode entries Hi uses
     * @param polHiMask Hi's decode polarity
     * @param pAdrIds the four sub-address identifiers
     * @return 0, or the driver's error (see OrvelLoopOut816.h) */
    int_t SetCeDecode(uint8_t usedLoMask, uint8_t polLoMask, uint8_t usedHiMask, uint8_t polHiMask,
                      uint8_t* pAdrIds)
    {
        return OrvelBoardLoopOut816::SetCeDecode(usedLoMask, polLoMask, usedHiMask, polHiMask,
                                                 pAdrIds);
    }

  private:
    static constexpr uint_t kOutputs = 16u;
};

#endif /* ORVEL_BOARD_LOOP_OUT16_HPP */
