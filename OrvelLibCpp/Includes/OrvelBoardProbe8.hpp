/*
 * OrvelBoardProbe8: the PROBE8 temperature board, eight inputs on two AD7193 converters,
 * LO (inputs 0 to 3) on the first chip select and HI (inputs 4 to 7) on the second.
 */
#ifndef ORVEL_BOARD_PROBE8_HPP
#define ORVEL_BOARD_PROBE8_HPP

#include "OrvelBoardProbe48.hpp"
#include "OrvelDataTypes.h"

class OrvelBoardProbe8 : public OrvelBoardProbe48
{
  public:
    /* Checks the board and reads its calibration table (see OrvelBoardProbe48). */
    OrvelBoardProbe8(uint_t i2cChannel, uint_t i2cAddress, uint8_t busId, uint16_t usecsDelay = 1)
        : OrvelBoardProbe48(i2cChannel, i2cAddress, kInputs, busId, usecsDelay)
    {
    }
    ~OrvelBoardProbe8() override = default;

    /* Opens LO on chip select channel0 and HI on channel1 at speedHz, sets both up and
     * runs their internal calibrations. */
    int_t Initialise(uint8_t channel0, uint8_t channel1, uint32_t speedHz) override
    {
        return OrvelBoardProbe48::Initialise(channel0, channel1, speedHz);
    }

    /* Chip-select decoding of LO (CE0) and HI (CE1); pAdrIds holds four identifiers. */
    int_t SetCeDecode(uint8_t usedLoMask, uint8_t polLoMask, uint8_t usedHiMask, uint8_t polHiMask,
                      uint8_t* pAdrIds)
    {
        return OrvelBoardProbe48::SetCeDecode(usedLoMask, polLoMask, usedHiMask, polHiMask,
                                              pAdrIds);
    }

    /* Interrupt routing of IRQ0 (LO) and IRQ1 (HI). The board's interrupt outputs are
     * always push-pull: the open-drain flags are not used. */
    int_t SetIrq(uint16_t usedLoMask, bool_t activeLowLoFlg, bool_t /*openDrainLoFlg*/,
                 uint16_t usedHiMask, bool_t activeLowHiFlg, bool_t /*openDrainHiFlg*/)
    {
        return OrvelBoardProbe48::SetIrq(usedLoMask, activeLowLoFlg, usedHiMask, activeLowHiFlg);
    }

  private:
    static constexpr uint_t kInputs = 8;
};

#endif /* ORVEL_BOARD_PROBE8_HPP */
