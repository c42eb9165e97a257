/*
 * OrvelBoardProbe4: the PROBE4 temperature board, four inputs on one AD7193 converter on
 * a single chip select.
 */
#ifndef ORVEL_BOARD_PROBE4_HPP
#define ORVEL_BOARD_PROBE4_HPP

#include "OrvelBoardProbe48.hpp"
#include "OrvelDataTypes.h"

class OrvelBoardProbe4 : public OrvelBoardProbe48
{
  public:
    /* Checks the board and reads its calibration table (see OrvelBoardProbe48). */
    OrvelBoardProbe4(uint_t i2cChannel, uint_t i2cAddress, uint8_t busId, uint16_t usecsDelay = 1)
        : OrvelBoardProbe48(i2cChannel, i2cAddress, kInputs, busId, usecsDelay)
    {
    }
    ~OrvelBoardProbe4() override = default;

    /* Opens the converter's chip select `channel` at speedHz, sets the converter up and
     * runs its internal calibrations. */
    int_t Initialise(uint8_t channel, uint32_t speedHz) override
    {
        return OrvelBoardProbe48::Initialise(channel, speedHz);
    }

    /* Chip-select decoding of the converter (CE0); pAdrIds holds four identifiers. */
    int_t SetCeDecode(uint8_t usedMask, uint8_t polMask, uint8_t* pAdrIds)
    {
        return OrvelBoardProbe48::SetCeDecode(usedMask, polMask, pAdrIds);
    }

    /* Interrupt routing of IRQ0. The board's interrupt output is always push-pull:
     * openDrainFlg is not used. */
    int_t SetIrq(uint16_t usedMask, bool_t activeLowFlg, bool_t /*openDrainFlg*/)
    {
        return OrvelBoardProbe48::SetIrq(usedMask, activeLowFlg);
    }

  private:
    static constexpr uint_t kInputs = 4;
};

#endif /* ORVEL_BOARD_PROBE4_HPP */
