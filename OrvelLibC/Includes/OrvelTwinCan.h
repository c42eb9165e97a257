/*
 * TWIN-CAN-ISO board driver: two isolated CAN controllers on the Pi's SPI bus, whose data
 * paths are the Linux CAN interfaces of their kernel driver (see OrvelCan.h). This driver
 * only talks to the board's management microcontroller on I2C: it identifies the board
 * and sets the chip-select decoding of CE0 (CAN 1) and CE1 (CAN 2) and the routing of the
 * interrupt outputs IRQ0 (CAN 1) and IRQ1 (CAN 2).
 *
 * Every operation returns 0 or a positive errno: 5 for a null or unconstructed record
 * or board address 0; 19 when another board type answers.
 */
#ifndef ORVEL_TWIN_CAN_H
#define ORVEL_TWIN_CAN_H

#include "OrvelBoardCommon.h"
#include "OrvelDataTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct orvelTwinCanCtrl_t
{
    bool_t constructedFlg; /* 1 between a successful construct and destroy */
    uint16_t i2cAddress;   /* the board's 7-bit address; 0 disables every operation */
    uint_t i2cChannel;     /* the Pi I2C channel */
} OrvelTwinCanCtrl_t;

/* Clears the flag, reads the board's information record and checks its type. */
int_t OrvelTwinCanConstruct(OrvelTwinCanCtrl_t* pCtrl, uint_t i2cChannel, uint16_t i2cAddress);
int_t OrvelTwinCanDestroy(OrvelTwinCanCtrl_t* pCtrl);
/* Whether the record can reach its board; no bus traffic. */
int_t OrvelTwinCanInitialise(const OrvelTwinCanCtrl_t* pCtrl);
/* Chip-select decoding of CAN 1 (CE0), then CAN 2 (CE1), with the same 4 identifiers at
 * pAdrIds; CE1 is not written when CE0 fails. */
int_t OrvelTwinCanSetCeDecode(const OrvelTwinCanCtrl_t* pCtrl, uint8_t usedCan1Mask,
                              uint8_t polCan1Mask, uint8_t usedCan2Mask, uint8_t polCan2Mask,
                              const uint8_t* pAdrIds);
/* Interrupt routing: IRQ0 for CAN 1, IRQ1 for CAN 2. */
int_t OrvelTwinCanSetIrq(const OrvelTwinCanCtrl_t* pCtrl, uint16_t usedCan1Mask,
                         bool_t activeLowCan1Flg, bool_t openDrainCan1Flg, uint16_t usedCan2Mask,
                         bool_t activeLowCan2Flg, bool_t openDrainCan2Flg);

#ifdef __cplusplus
}
#endif

#endif /* ORVEL_TWIN_CAN_H */
