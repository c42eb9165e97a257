/*
 * OrvelBoardLoopOut16: the LOOP-OUT16 board, sixteen current-loop outputs on two DAC80508
 * converters (outputs 0 to 7 on the Lo converter, 8 to 15 on the Hi converter;
 * calibration entries 0 to 15).
 */
#ifndef ORVEL_BOARD_LOOP_OUT16_HPP
#define ORVEL_BOARD_LOOP_OUT16_HPP

#include "OrvelBoardLoopOut816.hpp"

class OrvelBoardLoopOut16 : public OrvelBoardLoopOut816
{
  public:
    /* The board at i2cAddress on I2C channel i2cChannel, its converters on SPI bus busId. */
    OrvelBoardLoopOut16(uint_t i2cChannel, uint_t i2cAddress, uint8_t busId,
                        uint16_t usecsDelay = 1)
        : OrvelBoardLoopOut816(i2cChannel, i2cAddress, kOutputs, busId, usecsDelay)
    {
    }

    virtual ~OrvelBoardLoopOut16() = default;

    /* Opens the Lo converter on chip select channel0 and the Hi converter on channel1 at
     * speedHz and sets both up. */
    int_t Initialise(uint8_t channel0, uint8_t channel1, uint32_t speedHz) override
    {
        return OrvelBoardLoopOut816::Initialise(channel0, channel1, speedHz);
    }

    /* Chip-select decoding of the Lo (CE0) and Hi (CE1) converters; pAdrIds: 4
     * identifiers. */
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
