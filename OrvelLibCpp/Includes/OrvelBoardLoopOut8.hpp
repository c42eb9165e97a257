/*
 * OrvelBoardLoopOut8: the LOOP-OUT8 board, eight current-loop outputs on one DAC80508
 * converter (outputs 0 to 7, calibration entries 0 to 7).
 */
#ifndef ORVEL_BOARD_LOOP_OUT8_HPP
#define ORVEL_BOARD_LOOP_OUT8_HPP

#include "OrvelBoardLoopOut816.hpp"

class OrvelBoardLoopOut8 : public OrvelBoardLoopOut816
{
  public:
    /* The board at i2cAddress on I2C channel i2cChannel, its converter on SPI bus busId. */
    OrvelBoardLoopOut8(uint_t i2cChannel, uint_t i2cAddress, uint8_t busId, uint16_t usecsDelay = 1)
        : OrvelBoardLoopOut816(i2cChannel, i2cAddress, kOutputs, busId, usecsDelay)
    {
    }

    virtual ~OrvelBoardLoopOut8() = default;

    /* Opens the converter on chip select channel at speedHz and sets it up. */
    int_t Initialise(uint8_t channel, uint32_t speedHz) override
    {
        return OrvelBoardLoopOut816::Initialise(channel, speedHz);
    }

    /* Chip-select decoding of the converter (CE0); pAdrIds: 4 identifiers. */
    int_t SetCeDecode(uint8_t usedMask, uint8_t polMask, uint8_t* pAdrIds)
    {
        return OrvelBoardLoopOut816::SetCeDecode(usedMask, polMask, pAdrIds);
    }

  private:
    static constexpr uint_t kOutputs = 8u;
};

#endif /* ORVEL_BOARD_LOOP_OUT8_HPP */
