/**
 * @file OrvelCanUart.h
 * CAN-UART-ISO board driver: one isolated UART and one isolated CAN controller on the Pi's
 * SPI bus, whose data paths are the Linux serial and CAN devices of their kernel drivers
 * (see OrvelSerial.h, OrvelCan.h). This driver only talks to the board's management
 * microcontroller on I2C: it identifies the board, sets the chip-select decoding of CE0
 * (UART) and CE1 (CAN) and the routing of the interrupt outputs IRQ0 (UART) and IRQ1
 * (CAN), sets the UART's full- or half-duplex mode and makes the board store its
 * settings.
 *
 * Every operation returns 0 or a positive errno: 5 for a null or unconstructed record
 * or board address 0; 19 when another board type answers.
 */
#ifndef ORVEL_CAN_UART_H
#define ORVEL_CAN_UART_H

#include "OrvelBoardCommon.h"
#include "OrvelDataTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/** The control record of one CAN-UART-ISO board, owned by the caller. */
typedef struct orvelCanUartCtrl_t
{
    bool_t constructedFlg; /**< 1 between a successful construct and destroy */
    uint16_t i2cAddress;   /**< the board's 7-bit address; 0 disables every operation */
    uint_t i2cChannel;     /**< the Pi I2C channel */
} OrvelCanUartCtrl_t;

/** Clears the flag, reads the board's information record and checks its type.
 * @param pCtrl the record
 * @param i2cChannel the board's I2C adapter, 0 to 5
 * @param i2cAddress the board's address
 * @return 0; 5 (EIO) for a null record; 19 (ENODEV) when a board of another type answers;
 *         otherwise the error of the information read */
int_t OrvelCanUartConstruct(OrvelCanUartCtrl_t* pCtrl, uint_t i2cChannel, uint16_t i2cAddress);
/** Unconstructs the record; it may be constructed again.
 * @param pCtrl the record
 * @return 0, or 5 (EIO) for a null or unconstructed record */
int_t OrvelCanUartDestroy(OrvelCanUartCtrl_t* pCtrl);
/** Tells whether the record can reach its board; no bus traffic.
 * @param pCtrl the record
 * @return 0, or 5 (EIO) for a null or unconstructed record or one without an I2C address */
int_t OrvelCanUartInitialise(const OrvelCanUartCtrl_t* pCtrl);
/** Sets the chip-select decoding of the UART (CE0), then of the CAN controller (CE1); CE1
 * is not written when CE0 fails. Bit 7 of either used mask is set in both records.
 * @param pCtrl a constructed record
 * @param usedUartMask the decode entries the UART uses
 * @param polUartMask the UART's decode polarity (bits 3..0)
 * @param usedCanMask the decode entries the CAN controller uses
 * @param polCanMask its decode polarity (bits 3..0)
 * @param pAdrIds the four sub-address identifiers, the same for both
 * @return 0, or an error (see OrvelCanUart.h) */
int_t OrvelCanUartSetCeDecode(const OrvelCanUartCtrl_t* pCtrl, uint8_t usedUartMask,
                              uint8_t polUartMask, uint8_t usedCanMask, uint8_t polCanMask,
                              const uint8_t* pAdrIds);
/** Sets the interrupt routing: IRQ0 for the UART, IRQ1 for the CAN controller.
 * @param pCtrl a constructed record
 * @param usedUartMask the sources routed to IRQ0
 * @param activeLowUartFlg exactly 1 for an active-low IRQ0
 * @param openDrainUartFlg exactly 1 for an open-drain IRQ0
 * @param usedCanMask the sources routed to IRQ1
 * @param activeLowCanFlg exactly 1 for an active-low IRQ1
 * @param openDrainCanFlg exactly 1 for an open-drain IRQ1
 * @return 0, or an error (see OrvelCanUart.h) */
int_t OrvelCanUartSetIrq(const OrvelCanUartCtrl_t* pCtrl, uint16_t usedUartMask,
                         bool_t activeLowUartFlg, bool_t openDrainUartFlg, uint16_t usedCanMask,
                         bool_t activeLowCanFlg, bool_t openDrainCanFlg);
/** Sets the UART's full/half-duplex (/F-H) flag (action 32).
 * @param pCtrl a constructed record
 * @param fhFlg the flag, sent as given
 * @return 0, or an error (see OrvelCanUart.h) */
int_t OrvelCanUartSetFullHalfDuplex(const OrvelCanUartCtrl_t* pCtrl, uint8_t fhFlg);
/** Reads the UART's full/half-duplex (/F-H) flag (action 32).
 * @param pCtrl a constructed record
 * @param pFhFlg receives the flag; 0 unless the read succeeds, untouched on a refused record
 * @return 0, or an error (see OrvelCanUart.h) */
int_t OrvelCanUartGetFullHalfDuplex(const OrvelCanUartCtrl_t* pCtrl, uint8_t* pFhFlg);
/** Makes the board store its settings (action 33).
 * @param pCtrl a constructed record
 * @return 0, or an error (see OrvelCanUart.h) */
int_t OrvelCanUartSaveSettings(const OrvelCanUartCtrl_t* pCtrl);

#ifdef __cplusplus
}
#endif

#endif /* ORVEL_CAN_UART_H */
