/**
 * @file OrvelTwinCan.h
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

/** The control record of one TWIN-CAN-ISO board, owned by the caller. */
typedef struct orvelTwinCanCtrl_t
{
    bool_t constructedFlg; /**< 1 between a successful construct and destroy */
    uint16_t i2cAddress;   /**< the board's 7-bit address; 0 disables every operation */
    uint_t i2cChannel;     /**< the Pi I2C channel */
} OrvelTwinCanCtrl_t;

/** Clears the flag, reads the board's information record and checks its type.
 * @param pCtrl the record
 * @param i2cChannel the board's I2C adapter, 0 to 5
 * @param i2cAddress the board's address
 * @return 0; 5 (EIO) for a null record; 19 (ENODEV) when a board of another type answers;
 *         otherwise the error of the information read */
int_t OrvelTwinCanConstruct(OrvelTwinCanCtrl_t* pCtrl, uint_t i2cChannel, uint16_t i2cAddress);
/** Unconstructs the record; it may be constructed again.
 * @param pCtrl the record
 * @return 0, or 5 (EIO) for a null or unconstructed record */
int_t OrvelTwinCanDestroy(OrvelTwinCanCtrl_t* pCtrl);
/** Tells whether the record can reach its board; no bus traffic.
 * @param pCtrl the record
 * @return 0, or 5 (EIO) for a null or unconstructed record or one without an I2C address */
int_t OrvelTwinCanInitialise(const OrvelTwinCanCtrl_t* pCtrl);
/** Sets the chip-select decoding of CAN 1 (CE0), then CAN 2 (CE1); CE1 is not written when
 * CE0 fails. Bit 7 of either used mask is set in both records.
 * @param pCtrl a constructed record
 * @param usedCan1Mask the decode entries CAN 1 uses
 * @param polCan1Mask CAN 1's decode polarity (bits 3..0)
 * @param usedCan2Mask the decode entries CAN 2 uses
 * @param polCan2Mask CAN 2's decode polarity (bits 3..0)
 * @param pAdrIds the four sub-address identifiers, the same for both
 * @return 0, or an error (see OrvelTwinCan.h) */
int_t OrvelTwinCanSetCeDecode(const OrvelTwinCanCtrl_t* pCtrl, uint8_t usedCan1Mask,
                              uint8_t polCan1Mask, uint8_t usedCan2Mask, uint8_t polCan2Mask,
                              const uint8_t* pAdrIds);
/** Sets the interrupt routing: IRQ0 for CAN 1, IRQ1 for CAN 2.
 * @param pCtrl a constructed record
 * @param usedCan1Mask the sources routed to IRQ0
 * @param activeLowCan1Flg exactly 1 for an active-low IRQ0
 * @param openDrainCan1Flg exactly 1 for an open-drain IRQ0
 * @param usedCan2Mask the sources routed to IRQ1
 * @param activeLowCan2Flg exactly 1 for an active-low IRQ1
 * @param openDrainCan2Flg exactly 1 for an open-drain IRQ1
 * @return 0, or an error (see OrvelTwinCan.h) */
int_t OrvelTwinCanSetIrq(const OrvelTwinCanCtrl_t* pCtrl, uint16_t usedCan1Mask,
                         bool_t activeLowCan1Flg, bool_t openDrainCan1Flg, uint16_t usedCan2Mask,
                         bool_t activeLowCan2Flg, bool_t openDrainCan2Flg);

#ifdef __cplusplus
}
#endif

#endif /* ORVEL_TWIN_CAN_H */
