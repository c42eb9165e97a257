/**
 * @file OrvelLogic16_24V.h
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

/** The control record of one LOGIC16-24V board, owned by the caller. */
typedef struct orvelLogic16_24vCtrl_t
{
    bool_t constructedFlg; /**< 1 between a successful construct and destroy */
    uint16_t i2cAddress;   /**< the board's 7-bit address; 0 disables I2C operations */
    uint_t i2cChannel;     /**< the Pi I2C channel */
    OrvelSpiCtrl_t* pSpi;  /**< the opened SPI channel of the expanders, borrowed */
} OrvelLogic16_24vCtrl_t;

/** Clears the flag and the SPI channel, reads the board's information record and checks
 * its type.
 * @param pCtrl the record
 * @param i2cChannel the board's I2C adapter, 0 to 5
 * @param i2cAddress the board's address
 * @return 0; 5 (EIO) for a null record; 19 (ENODEV) when a board of another type answers;
 *         otherwise the error of the information read */
int_t OrvelLogic16_24vConstruct(OrvelLogic16_24vCtrl_t* pCtrl, uint_t i2cChannel,
                                uint16_t i2cAddress);
/** Ends the record's use; the SPI channel stays stored.
 * @param pCtrl the record
 * @return 0, or 5 (EIO) for a null or unconstructed record */
int_t OrvelLogic16_24vDestroy(OrvelLogic16_24vCtrl_t* pCtrl);
/** Stores the opened SPI channel (also on a record it then refuses), then sets both
 * expanders up: address pins enabled, port A inputs with pull-ups and true polarity, port
 * B outputs, all off.
 * @param pCtrl a constructed record
 * @param pSpi the expanders' opened SPI channel; borrowed
 * @return 0, or an error (see OrvelLogic16_24V.h) */
int_t OrvelLogic16_24vInitialise(OrvelLogic16_24vCtrl_t* pCtrl, OrvelSpiCtrl_t* pSpi);

/** Reads the 16 input levels, as the input polarity presents them.
 * @param pCtrl an initialised record
 * @param pInputs receives the levels, bit n for channel n
 * @return 0, or an error (see OrvelLogic16_24V.h) */
int_t OrvelLogic16_24vGetInputs(const OrvelLogic16_24vCtrl_t* pCtrl, uint16_t* pInputs);
/** Reads the 16 output levels.
 * @param pCtrl an initialised record
 * @param pOutputs receives the levels, bit n for channel n
 * @return 0, or an error (see OrvelLogic16_24V.h) */
int_t OrvelLogic16_24vGetOutputs(const OrvelLogic16_24vCtrl_t* pCtrl, uint16_t* pOutputs);
/** Sets the 16 outputs.
 * @param pCtrl an initialised record
 * @param outputs the levels, bit n for channel n (1: on)
 * @return 0, or an error (see OrvelLogic16_24V.h) */
int_t OrvelLogic16_24vSetOutputs(const OrvelLogic16_24vCtrl_t* pCtrl, uint16_t outputs);
/** Reads which inputs read inverted.
 * @param pCtrl an initialised record
 * @param pPolarity receives the polarity, bit n = 1: channel n inverted
 * @return 0, or an error (see OrvelLogic16_24V.h) */
int_t OrvelLogic16_24vGetInputPolarity(const OrvelLogic16_24vCtrl_t* pCtrl, uint16_t* pPolarity);
/** Sets which inputs read inverted.
 * @param pCtrl an initialised record
 * @param polarity bit n = 1: channel n inverted
 * @return 0, or an error (see OrvelLogic16_24V.h) */
int_t OrvelLogic16_24vSetInputPolarity(const OrvelLogic16_24vCtrl_t* pCtrl, uint16_t polarity);
/** Reads which inputs raise the expanders' interrupt when they change.
 * @param pCtrl an initialised record
 * @param pEnables receives the enables, bit n for channel n
 * @return 0, or an error (see OrvelLogic16_24V.h) */
int_t OrvelLogic16_24vGetInterruptEnable(const OrvelLogic16_24vCtrl_t* pCtrl, uint16_t* pEnables);
/** Sets which inputs raise the expanders' interrupt when they change.
 * @param pCtrl an initialised record
 * @param enables bit n = 1: channel n raises it
 * @return 0, or an error (see OrvelLogic16_24V.h) */
int_t OrvelLogic16_24vSetInterruptEnable(const OrvelLogic16_24vCtrl_t* pCtrl, uint16_t enables);
/** Reads which inputs raised the pending interrupt.
 * @param pCtrl an initialised record
 * @param pFlags receives the flags, bit n for channel n
 * @return 0, or an error (see OrvelLogic16_24V.h) */
int_t OrvelLogic16_24vGetInterruptFlags(const OrvelLogic16_24vCtrl_t* pCtrl, uint16_t* pFlags);
/** Reads the interrupt-on-change control and the default values compared with.
 * @param pCtrl an initialised record
 * @param pControl receives the control: bit n = 1 compares channel n with its default value, 0
 *        with its previous level
 * @param pDefValue receives the default values, bit n for channel n
 * @return 0, or an error (see OrvelLogic16_24V.h) */
int_t OrvelLogic16_24vGetIntOnChange(const OrvelLogic16_24vCtrl_t* pCtrl, uint16_t* pControl,
                                     uint16_t* pDefValue);
/** Sets the interrupt-on-change control and the default values compared with.
 * @param pCtrl an initialised record
 * @param control bit n = 1 compares channel n with its default value, 0 with its previous
 *        level
 * @param defValue the default values, bit n for channel n
 * @return 0, or an error (see OrvelLogic16_24V.h) */
int_t OrvelLogic16_24vSetIntOnChange(const OrvelLogic16_24vCtrl_t* pCtrl, uint16_t control,
                                     uint16_t defValue);

/** Sets the chip-select decoding of the expanders' chip select (CE0).
 * @param pCtrl a constructed record
 * @param usedMask the decode entries in use
 * @param polMask the decode polarity (bits 3..0)
 * @param pAdrIds the four sub-address identifiers
 * @return 0, or an error (see OrvelLogic16_24V.h) */
int_t OrvelLogic16_24vSetCeDecode(const OrvelLogic16_24vCtrl_t* pCtrl, uint8_t usedMask,
                                  uint8_t polMask, const uint8_t* pAdrIds);
/** Sets the interrupt routing of the board's outputs IRQ0 and IRQ1.
 * @param pCtrl a constructed record
 * @param used0Mask the sources routed to IRQ0
 * @param activeLow0Flg exactly 1 for an active-low IRQ0
 * @param openDrain0Flg exactly 1 for an open-drain IRQ0
 * @param used1Mask the sources routed to IRQ1
 * @param activeLow1Flg exactly 1 for an active-low IRQ1
 * @param openDrain1Flg exactly 1 for an open-drain IRQ1
 * @return 0, or an error (see OrvelLogic16_24V.h) */
int_t OrvelLogic16_24vSetIrq(const OrvelLogic16_24vCtrl_t* pCtrl, uint16_t used0Mask,
                             bool_t activeLow0Flg, bool_t openDrain0Flg, uint16_t used1Mask,
                             bool_t activeLow1Flg, bool_t openDrain1Flg);

#ifdef __cplusplus
}
#endif

#endif /* ORVEL_LOGIC16_24V_H */
