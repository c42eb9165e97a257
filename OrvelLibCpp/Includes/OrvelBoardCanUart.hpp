/**
 * @file OrvelBoardCanUart.hpp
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

/** The CAN-UART-ISO board's set-up; its traffic uses OrvelSerialInterface and
 * OrvelCanInterface. */
class OrvelBoardCanUart : public OrvelBoard
{
  public:
    /** Checks the board; a failure is kept as the construct result.
     * @param i2cChannel the board's I2C adapter, 0 to 5
     * @param i2cAddress the board's address */
    OrvelBoardCanUart(uint_t i2cChannel, uint16_t i2cAddress) : OrvelBoard(), mBoardControl{}
    {
        mConstructResult = OrvelCanUartConstruct(&mBoardControl, i2cChannel, i2cAddress);
    }

    /** Ends the driver record; the board keeps its settings. */
    ~OrvelBoardCanUart() { OrvelCanUartDestroy(&mBoardControl); }

    /** Sets the chip-select decoding of CE0, then CE1 (not written when CE0 failed).
     * @param usedUartMask the decode entries the UART uses
     * @param polUartMask the UART's decode polarity
     * @param usedCanMask the decode entries the CAN controller uses
     * @param polCanMask its decode polarity
     * @param pAdrIds the four sub-address identifiers, the same for both chip enables
     * @return 0, or the driver's error (see OrvelCanUart.h) */
    int_t SetCeDecode(uint8_t usedUartMask, uint8_t polUartMask, uint8_t usedCanMask,
                      uint8_t polCanMask, uint8_t* pAdrIds)
    {
        return OrvelCanUartSetCeDecode(&mBoardControl, usedUartMask, polUartMask, usedCanMask,
                                       polCanMask, pAdrIds);
    }

    /** Sets the interrupt routing of IRQ0 and IRQ1.
     * @param usedUartMask the sources routed to IRQ0 (UART)
     * @param activeLowUartFlg exactly 1 for an active-low IRQ0
     * @param openDrainUartFlg exactly 1 for an open-drain IRQ0
     * @param usedCanMask the sources routed to IRQ1 (CAN)
     * @param activeLowCanFlg exactly 1 for an active-low IRQ1
     * @param openDrainCanFlg exactly 1 for an open-drain IRQ1
     * @return 0, or the driver's error (see OrvelCanUart.h) */
    int_t SetIrq(uint16_t usedUartMask, bool_t activeLowUartFlg, bool_t openDrainUartFlg,
                 uint16_t usedCanMask, bool_t activeLowCanFlg, bool_t openDrainCanFlg)
    {
        return OrvelCanUartSetIrq(&mBoardControl, usedUartMask, activeLowUartFlg, openDrainUartFlg,
                                  usedCanMask, activeLowCanFlg, openDrainCanFlg);
    }

    /** Sets the UART's full/half-duplex (/F-H) flag.
     * @param fhFlg the flag, sent as given
     * @return 0, or the driver's error (see OrvelCanUart.h) */
    int_t SetFullHalfDuplex(uint8_t fhFlg)
    {
        return OrvelCanUartSetFullHalfDuplex(&mBoardControl, fhFlg);
    }

    /** Reads the UART's full/half-duplex (/F-H) flag.
     * @param pFhFlg receives the flag; 0 unless the read succeeds
     * @return 0, or the driver's error (see OrvelCanUart.h) */
    int_t GetFullHalfDuplex(uint8_t* pFhFlg)
    {
        return OrvelCanUartGetFullHalfDuplex(&mBoardControl, pFhFlg);
    }

    /** Makes the board store its settings.
     * @return 0, or the driver's error (see OrvelCanUart.h) */
    int_t SaveSettings() { return OrvelCanUartSaveSettings(&mBoardControl); }

  private:
    OrvelCanUartCtrl_t mBoardControl;
};

#endif /* ORVEL_BOARD_CAN_UART_HPP */
