/**
 * @file OrvelBoardTwinCan.hpp
 * OrvelBoardTwinCan: the TWIN-CAN-ISO board's set-up, its chip-select decoding (CE0: CAN 1,
 * CE1: CAN 2) and interrupt routing (IRQ0: CAN 1, IRQ1: CAN 2). The CAN traffic itself uses
 * the Linux CAN interfaces (OrvelCanInterface).
 */
#ifndef ORVEL_BOARD_TWIN_CAN_HPP
#define ORVEL_BOARD_TWIN_CAN_HPP

#include "OrvelBoard.hpp"
#include "OrvelDataTypes.h"
#include "OrvelTwinCan.h"

/** The TWIN-CAN-ISO board's set-up; its traffic uses OrvelCanInterface. */
class OrvelBoardTwinCan : public OrvelBoard
{
  public:
    /** Checks the board; a failure is kept as the construct result.
     * @param i2cChannel the board's I2C adapter, 0 to 5
     * @param i2cAddress the board's address */
    OrvelBoardTwinCan(uint_t i2cChannel, uint16_t i2cAddress) : OrvelBoard(), mBoardControl{}
    {
        mConstructResult = OrvelTwinCanConstruct(&mBoardControl, i2cChannel, i2cAddress);
    }

    /** Ends the driver record; the board keeps its settings. */
    ~OrvelBoardTwinCan() { OrvelTwinCanDestroy(&mBoardControl); }

    /** Sets the chip-select decoding of CE0, then CE1 (not written when CE0 failed).
     * @param usedCan1Mask the decode entries CAN 1 uses
     * @param polCan1Mask CAN 1's decode polarity
     * @param usedCan2Mask the decode entries CAN 2 uses
     * @param polCan2Mask CAN 2's decode polarity
     * @param pAdrIds the four sub-address identifiers, the same for both chip enables
     * @return 0, or the driver's error (see OrvelTwinCan.h) */
    int_t SetCeDecode(uint8_t usedCan1Mask, uint8_t polCan1Mask, uint8_t usedCan2Mask,
                      uint8_t polCan2Mask, uint8_t* pAdrIds)
    {
        return OrvelTwinCanSetCeDecode(&mBoardControl, usedCan1Mask, polCan1Mask, usedCan2Mask,
                                       polCan2Mask, pAdrIds);
    }

    /** Sets the interrupt routing of IRQ0 and IRQ1.
     * @param usedCan1Mask the sources routed to IRQ0 (CAN 1)
     * @param activeLowCan1Flg exactly 1 for an active-low IRQ0
     * @param openDrainCan1Flg exactly 1 for an open-drain IRQ0
     * @param usedCan2Mask the sources routed to IRQ1 (CAN 2)
     * @param activeLowCan2Flg exactly 1 for an active-low IRQ1
     * @param openDrainCan2Flg exactly 1 for an open-drain IRQ1
     * @return 0, or the driver's error (see OrvelTwinCan.h) */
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
