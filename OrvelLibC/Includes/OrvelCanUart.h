/*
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

typedef struct orvelCanUartCtrl_t
{
    bool_t constructedFlg; /* 1 between a successful construct and destroy */
    uint16_t i2cAddress;   /* the board's 7-bit address; 0 disables every operation */
    uint_t i2cChannel;     /* the Pi I2C channel */
} OrvelCanUartCtrl_t;

/* Clears the flag, reads the board's information record and checks its type. */
int_t OrvelCanUartConstruct(OrvelCanUartCtrl_t* pCtrl, uint_t i2cChannel, uint16_t i2cAddress);
int_t OrvelCanUartDestroy(OrvelCanUartCtrl_t* pCtrl);
/* Whether the record can reach its board; no bus traffic. */
int_t OrvelCanUartInitialise(const OrvelCanUartCtrl_t* pCtrl);
/* Chip-select decoding of the UART (CE0), then the CAN controller (CE1), with the same 4
 * identifiers at pAdrIds; CE1 is not written when CE0 fails. */
int_t OrvelCanUartSetCeDecode(const OrvelCanUartCtrl_t* pCtrl, uint8_t usedUartMask,
                              uint8_t polUartMask, uint8_t usedCanMask, uint8_t polCanMask,
                              const uint8_t* pAdrIds);
/* Interrupt routing: IRQ0 for the UART, IRQ1 for the CAN controller. */
int_t OrvelCanUartSetIrq(const OrvelCanUartCtrl_t* pCtrl, uint16_t usedUartMask,
                         bool_t activeLowUartFlg, bool_t openDrainUartFlg, uint16_t usedCanMask,
                         bool_t activeLowCanFlg, bool_t openDrainCanFlg);
/* The UART's full/half-duplex flag, as the board takes it. *pFhFlg is 0 unless the read
 * succeeds, and untouched on a refused record. */
int_t OrvelCanUartSetFullHalfDuplex(const OrvelCanUartCtrl_t* pCtrl, uint8_t fhFlg);
int_t OrvelCanUartGetFullHalfDuplex(const OrvelCanUartCtrl_t* pCtrl, uint8_t* pFhFlg);
/* The board stores its settings. */
int_t OrvelCanUartSaveSettings(const OrvelCanUartCtrl_t* pCtrl);

#ifdef __cplusplus
}
#endif

#endif /* ORVEL_CAN_UART_H */
