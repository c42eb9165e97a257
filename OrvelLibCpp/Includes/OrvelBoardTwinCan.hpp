/*
 * OrvelBoardTwinCan: the TWIN-CAN-ISO board's set-up, its chip-select decoding (CE0: CAN 1,
 * CE1: CAN 2) and interrupt routing (IRQ0: CAN 1, IRQ1: CAN 2). The CAN traffic itself uses
 * the Linux CAN interfaces (OrvelCanInterface).
 */
#ifndef ORVEL_BOARD_TWIN_CAN_HPP
#define ORVEL_BOARD_TWIN_CAN_HPP

#include "OrvelBoard.hpp"
#include "OrvelDataTypes.h"
#include "OrvelTwinCan.h"

class OrvelBoardTwinCan : public OrvelBoard
{
  public:
    /* Checks the board at i2cAddress on I2C channel i2cChannel; a failure is kept as the
     * construct result. */
    OrvelBoardTwinCan(uint_t i2cChannel, uint16_t i2cAddress) : OrvelBoard(), mBoardControl{}
    {
        mConstructResult = OrvelTwinCanConstruct(&mBoardControl, i2cChannel, i2cAddress);
    }

    ~OrvelBoardTwinCan() { OrvelTwinCanDestroy(&mBoardControl); }

    /* pAdrIds: 4 identifiers, the same for both chip enables. */
    int_t SetCeDecode(uint8_t usedCan1Mask, uint8_t polCan1Mask, uint8_t usedCan2Mask,
                      uint8_t polCan2Mask, uint8_t* pAdrIds)
    {
        return OrvelTwinCanSetCeDecode(&mBoardControl, usedCan1Mask, polCan1Mask, usedCan2Mask,
                                       polCan2Mask, pAdrIds);
    }

    int_t SetIrq(uint16_t usedCan1Mask, bool_t activeLowCan1Flg, bool_t openDrainCan1Flg,
                 uint16_t usedCan2Mask, bool_t activeLowCan2Flg, bool_t openDrainCan2Flg)
    {
        return OrvelTwinCanSetIrq(&mBoardControl, usedCan1Mask, activeLowCan1Flg, openDrainCan1Flg,
                                  usedCan2Mask, activeLowCan2Flg, openDrainCan2Flg);
    }

  private:
    OrvelTwinCanCtrl_t mBoardControl;
};

#endif /* ORVEL_BOARD_TWIN_CAN_HPP */
