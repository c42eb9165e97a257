/*
 * TWIN-CAN-ISO board driver. No data passes here: the CAN traffic of both controllers
 * uses the Linux CAN interfaces. The board has no actions of its own beyond the common
 * ones.
 */
#include "OrvelTwinCan.h"

#include "OrvelInternal.h"

#include <errno.h>

/* As orvelCheckBoard, for a possibly null record. */
static int_t orvelTwinCanCheckBoard(const OrvelTwinCanCtrl_t* pCtrl)
{
    return pCtrl != NULL ? orvelCheckBoard(pCtrl->constructedFlg, pCtrl->i2cAddress) : EIO;
}

int_t OrvelTwinCanConstruct(OrvelTwinCanCtrl_t* pCtrl, uint_t i2cChannel, uint16_t i2cAddress)
{
    if (pCtrl == NULL)
    {
        return EIO;
    }
    pCtrl->constructedFlg = 0;
    pCtrl->i2cChannel = i2cChannel;
    pCtrl->i2cAddress = i2cAddress;

    return orvelBoardConstructed(&pCtrl->constructedFlg, i2cChannel, i2cAddress,
                                 OVBC_TYP_TWIN_CAN_ISO, OVBC_TYP_TWIN_CAN_ISO);
}

int_t OrvelTwinCanDestroy(OrvelTwinCanCtrl_t* pCtrl)
{
    return pCtrl != NULL ? orvelRecordDestroy(&pCtrl->constructedFlg) : EIO;
}

int_t OrvelTwinCanInitialise(const OrvelTwinCanCtrl_t* pCtrl)
{
    return orvelTwinCanCheckBoard(pCtrl);
}

int_t OrvelTwinCanSetCeDecode(const OrvelTwinCanCtrl_t* pCtrl, uint8_t usedCan1Mask,
                              uint8_t polCan1Mask, uint8_t usedCan2Mask, uint8_t polCan2Mask,
                              const uint8_t* pAdrIds)
{
    const int_t result = orvelTwinCanCheckBoard(pCtrl);
    if (result != 0)
    {
        return result;
    }
    /* CAN 1 is selected through CE0, CAN 2 through CE1. */
    return orvelBoardSetCeDecode2(pCtrl->i2cChannel, pCtrl->i2cAddress, usedCan1Mask, polCan1Mask,
                                  usedCan2Mask, polCan2Mask, pAdrIds);
}

int_t OrvelTwinCanSetIrq(const OrvelTwinCanCtrl_t* pCtrl, uint16_t usedCan1Mask,
                         bool_t activeLowCan1Flg, bool_t openDrainCan1Flg, uint16_t usedCan2Mask,
                         bool_t activeLowCan2Flg, bool_t openDrainCan2Flg)
{
    const int_t result = orvelTwinCanCheckBoard(pCtrl);
    if (result != 0)
    {
        return result;
    }
    const orvelBoardIrqOutput_t can1 = {usedCan1Mask, activeLowCan1Flg, openDrainCan1Flg};
    const orvelBoardIrqOutput_t can2 = {usedCan2Mask, activeLowCan2Flg, openDrainCan2Flg};
    return orvelBoardSetIrqs(pCtrl->i2cChannel, pCtrl->i2cAddress, &can1, &can2);
}
