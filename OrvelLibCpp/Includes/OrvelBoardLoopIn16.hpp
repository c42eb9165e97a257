/*
 * OrvelBoardLoopIn16: the LOOP-IN16 current-loop input board, sixteen inputs on two
 * AD7193 converters, LO (inputs 0 to 7) on the first chip select and HI (inputs 8 to 15)
 * on the second.
 */
#ifndef ORVEL_BOARD_LOOP_IN16_HPP
#define ORVEL_BOARD_LOOP_IN16_HPP

#include "OrvelBoardLoopIn816.hpp"
#include "OrvelDataTypes.h"

class OrvelBoardLoopIn16 : public OrvelBoardLoopIn816
{
  public:
    /* Checks the board and reads its calibration table (see OrvelBoardLoopIn816). */
    OrvelBoardLoopIn16(uint_t i2cChannel, uint_t i2cAddress, uint8_t busId, uint16_t usecsDelay = 1)
        : OrvelBoardLoopIn816(i2cChannel, i2cAddress, kInputs, busId, usecsDelay)
    {
    }
    ~OrvelBoardLoopIn16() override = default;

    /* Opens LO on chip select channel0 and HI on channel1 at speedHz, sets both up and
     * runs their internal calibrations. */
    int_t Initialise(uint8_t channel0, uint8_t channel1, uint32_t speedHz) override
    {
        return OrvelBoardLoopIn816::Initialise(channel0, channel1, speedHz);
    }

    /* Chip-select decoding of LO (CE0) and HI (CE1); pAdrIds holds four identifiers. */
    int_t SetCeDecode(uint8_t usedLoMask, uint8_t polLoMask, uint8_t usedHiMask, uint8_t polHiMask,
                      uint8_t* pAdrIds)
    {
        return OrvelBoardLoopIn816::SetCeDecode(usedLoMask, polLoMask, usedHiMask, polHiMask,
                                                pAdrIds);
    }

    /* Interrupt routing of IRQ0 (LO) and IRQ1 (HI). */
    int_t SetIrq(uint16_t usedLoMask, bool_t activeLowLoFlg, bool_t openDrainLoFlg,
                 uint16_t usedHiMask, bool_t activeLowHiFlg, bool_t openDrainHiFlg)
    {
        return OrvelBoardLoopIn816::SetIrq(usedLoMask, activeLowLoFlg, openDrainLoFlg, usedHiMask,
                                           activeLowHiFlg, openDrainHiFlg);
    }

  private:
    static constexpr uint_t kInputs = 16;
};

#endif /* ORVEL_BOARD_LOOP_IN16_HPP */
