/*
 * OrvelBoardLoopIn8: the LOOP-IN8 current-loop input board, eight inputs on one AD7193
 * converter on a single chip select.
 */
#ifndef ORVEL_BOARD_LOOP_IN8_HPP
#define ORVEL_BOARD_LOOP_IN8_HPP

#include "OrvelBoardLoopIn816.hpp"
#include "OrvelDataTypes.h"

class OrvelBoardLoopIn8 : public OrvelBoardLoopIn816
{
  public:
    /* Checks the board and reads its calibration table (see OrvelBoardLoopIn816). */
    OrvelBoardLoopIn8(uint_t i2cChannel, uint_t i2cAddress, uint8_t busId, uint16_t usecsDelay = 1)
        : OrvelBoardLoopIn816(i2cChannel, i2cAddress, kInputs, busId, usecsDelay)
    {
    }
    ~OrvelBoardLoopIn8() override = default;

    /* Opens the converter's chip select `channel` at speedHz, sets the converter up and
     * runs its internal calibrations. */
    int_t Initialise(uint8_t channel, uint32_t speedHz) override
    {
        return OrvelBoardLoopIn816::Initialise(channel, speedHz);
    }

    /* Chip-select decoding of the converter (CE0); pAdrIds holds four identifiers. */
    int_t SetCeDecode(uint8_t usedMask, uint8_t polMask, uint8_t* pAdrIds)
    {
        return OrvelBoardLoopIn816::SetCeDecode(usedMask, polMask, pAdrIds);
    }

    /* Interrupt routing of IRQ0. */
    int_t SetIrq(uint16_t usedMask, bool_t activeLowFlg, bool_t openDrainFlg)
    {
        return OrvelBoardLoopIn816::SetIrq(usedMask, activeLowFlg, openDrainFlg);
    }

  private:
    static constexpr uint_t kInputs = 8;
};

#endif /* ORVEL_BOARD_LOOP_IN8_HPP */
