/*
 * OrvelBoardCanUart: the CAN-UART-ISO board's set-up, its chip-select decoding (CE0: UART,
 * CE1: CAN), interrupt routing (IRQ0: UART, IRQ1: CAN), the UART's full/half-duplex flag
 * and saving these settings. The traffic itself uses the Linux serial and CAN devices
 * (OrvelSerialInterface, OrvelCanInterface).
 */
#ifndef ORVEL_BOARD_CAN_UART_HPP
#define ORVEL_BOARD_CAN_UART_HPP

#include "OrvelBoard.hpp"
#include "OrvelCanUart.h"
#include "OrvelDataTypes.h"

class OrvelBoardCanUart : public OrvelBoard
{
  public:
    /* Checks the board at i2cAddress on I2C channel i2cChannel; a failure is kept as the
     * construct result. */
    OrvelBoardCanUart(uint_t i2cChannel, uint16_t i2cAddress) : OrvelBoard(), mBoardControl{}
    {
        mConstructResult = OrvelCanUartConstruct(&mBoardControl, i2cChannel, i2cAddress);
    }

    ~OrvelBoardCanUart() { OrvelCanUartDestroy(&mBoardControl); }

    /* pAdrIds: 4 identifiers, the same for both chip enables. */
    int_t SetCeDecode(uint8_t usedUartMask, uint8_t polUartMask, uint8_t usedCanMask,
                      uint8_t polCanMask, uint8_t* pAdrIds)
    {
        return OrvelCanUartSetCeDecode(&mBoardControl, usedUartMask, polUartMask, usedCanMask,
                                       polCanMask, pAdrIds);
    }

    int_t SetIrq(uint16_t usedUartMask, bool_t activeLowUartFlg, bool_t openDrainUartFlg,
                 uint16_t usedCanMask, bool_t activeLowCanFlg, bool_t openDrainCanFlg)
    {
        return OrvelCanUartSetIrq(&mBoardControl, usedUartMask, activeLowUartFlg, openDrainUartFlg,
                                  usedCanMask, activeLowCanFlg, openDrainCanFlg);
    }

    int_t SetFullHalfDuplex(uint8_t fhFlg)
    {
        return OrvelCanUartSetFullHalfDuplex(&mBoardControl, fhFlg);
    }

    int_t GetFullHalfDuplex(uint8_t* pFhFlg)
    {
        return OrvelCanUartGetFullHalfDuplex(&mBoardControl, pFhFlg);
    }

    /* The board stores its settings. */
    int_t SaveSettings() { return OrvelCanUartSaveSettings(&mBoardControl); }

  private:
    OrvelCanUartCtrl_t mBoardControl;
};

#endif /* ORVEL_BOARD_CAN_UART_HPP */
