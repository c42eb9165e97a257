/*
 * LOGIC16-24V board driver: 16 digital inputs and 16 digital outputs at 24 V levels on two
 * SPI port expanders that share one chip select, told apart by their hardware address (0
 * and 1). Each expander serves 8 inputs on its port A and 8 outputs on its port B:
 * expander 0 channels 0 to 7, expander 1 channels 8 to 15. Every 16-bit value holds
 * channel n in bit n, so its low byte belongs to expander 0 and its high byte to expander
 * 1. The board's management microcontroller on I2C identifies the board and holds its
 * chip-select decoding and interrupt routing.
 *
 * Every operation returns 0 or a positive errno: 5 for a null or unconstructed record,
 * for an SPI operation without an SPI channel, for an I2C operation on board address 0,
 * and for an SPI transfer that moved another number of bytes than asked; 19 when another
 * board type answers; otherwise the error of the failed transfer.
 */
#ifndef ORVEL_LOGIC16_24V_H
#define ORVEL_LOGIC16_24V_H

#include "OrvelBoardCommon.h"
#include "OrvelDataTypes.h"
#include "OrvelSpi.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct orvelLogic16_24vCtrl_t
{
    bool_t constructedFlg; /* 1 between a successful construct and destroy */
    uint16_t i2cAddress;   /* the board's 7-bit address; 0 disables I2C operations */
    uint_t i2cChannel;     /* the Pi I2C channel */
    OrvelSpiCtrl_t* pSpi;  /* the opened SPI channel of the expanders, borrowed */
} OrvelLogic16_24vCtrl_t;

/* Clears the flag and the SPI channel, reads the board's information record and checks
 * its type. */
int_t OrvelLogic16_24vConstruct(OrvelLogic16_24vCtrl_t* pCtrl, uint_t i2cChannel,
                                uint16_t i2cAddress);
/* Ends the record's use; the SPI channel stays stored. */
int_t OrvelLogic16_24vDestroy(OrvelLogic16_24vCtrl_t* pCtrl);
/* Stores the opened SPI channel pSpi (also on a record it then refuses), then sets both
 * expanders up: address pins enabled, port A inputs with pull-ups and true polarity,
 * port B outputs, all off. */
int_t OrvelLogic16_24vInitialise(OrvelLogic16_24vCtrl_t* pCtrl, OrvelSpiCtrl_t* pSpi);

/* The 16 input levels, as the input polarity presents them. */
int_t OrvelLogic16_24vGetInputs(const OrvelLogic16_24vCtrl_t* pCtrl, uint16_t* pInputs);
/* The 16 output levels, and setting them. */
int_t OrvelLogic16_24vGetOutputs(const OrvelLogic16_24vCtrl_t* pCtrl, uint16_t* pOutputs);
int_t OrvelLogic16_24vSetOutputs(const OrvelLogic16_24vCtrl_t* pCtrl, uint16_t outputs);
/* Inputs read inverted (bit 1). */
int_t OrvelLogic16_24vGetInputPolarity(const OrvelLogic16_24vCtrl_t* pCtrl, uint16_t* pPolarity);
int_t OrvelLogic16_24vSetInputPolarity(const OrvelLogic16_24vCtrl_t* pCtrl, uint16_t polarity);
/* Inputs whose change raises the expanders' interrupt (bit 1). */
int_t OrvelLogic16_24vGetInterruptEnable(const OrvelLogic16_24vCtrl_t* pCtrl, uint16_t* pEnables);
int_t OrvelLogic16_24vSetInterruptEnable(const OrvelLogic16_24vCtrl_t* pCtrl, uint16_t enables);
/* The inputs that raised the pending interrupt. */
int_t OrvelLogic16_24vGetInterruptFlags(const OrvelLogic16_24vCtrl_t* pCtrl, uint16_t* pFlags);
/* Interrupt-on-change control (bit 1: compare with the default value, 0: with the
 * previous level) and the default values compared with. */
int_t OrvelLogic16_24vGetIntOnChange(const OrvelLogic16_24vCtrl_t* pCtrl, uint16_t* pControl,
                                     uint16_t* pDefValue);
int_t OrvelLogic16_24vSetIntOnChange(const OrvelLogic16_24vCtrl_t* pCtrl, uint16_t control,
                                     uint16_t defValue);

/* Chip-select decoding of the expanders' chip select (CE0); pAdrIds holds 4 identifiers. */
int_t OrvelLogic16_24vSetCeDecode(const OrvelLogic16_24vCtrl_t* pCtrl, uint8_t usedMask,
                                  uint8_t polMask, const uint8_t* pAdrIds);
/* Interrupt routing of the board's outputs IRQ0 and IRQ1. */
int_t OrvelLogic16_24vSetIrq(const OrvelLogic16_24vCtrl_t* pCtrl, uint16_t used0Mask,
                             bool_t activeLow0Flg, bool_t openDrain0Flg, uint16_t used1Mask,
                             bool_t activeLow1Flg, bool_t openDrain1Flg);

#ifdef __cplusplus
}
#endif

#endif /* ORVEL_LOGIC16_24V_H */
