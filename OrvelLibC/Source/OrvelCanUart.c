/*
 * CAN-UART-ISO board driver. No data passes here: the UART and CAN traffic uses the Linux
 * serial and CAN devices. The board's own actions hold the UART's full/half-duplex flag
 * and store the settings.
 */
#include "OrvelCanUart.h"

#include "OrvelInternal.h"

#include <errno.h>

/* As orvelCheckBoard, for a possibly null record. */
static int_t orvelCanUartCheckBoard(const OrvelCanUartCtrl_t* pCtrl)
{
    /* The null test comes first because the board check reads two fields of the record. Callers
       may use pCtrl only after a result of 0. */
    return pCtrl != NULL ? orvelCheckBoard(pCtrl->constructedFlg, pCtrl->i2cAddress) : EIO;
}

int_t OrvelCanUartConstruct(OrvelCanUartCtrl_t* pCtrl, uint_t i2cChannel, uint16_t i2cAddress)
{
    if (pCtrl == NULL)
    {
        return EIO;
    }
    /* Cleared before the new channel and address go in, so a record used earlier does not keep its
       old flag during the board check. */
    pCtrl->constructedFlg = 0;
    pCtrl->i2cChannel = i2cChannel;
    pCtrl->i2cAddress = i2cAddress;

    /* Channel and address are already stored at this point and stay in the record even if this
       returns an error. */
    return orvelBoardConstructed(&pCtrl->constructedFlg, i2cChannel, i2cAddress,
                                 OVBC_TYP_CAN_UART_ISO, OVBC_TYP_CAN_UART_ISO);
}

int_t OrvelCanUartDestroy(OrvelCanUartCtrl_t* pCtrl)
{
    /* Only the flag is handed over; the channel and address in the record are left as they are. */
    return pCtrl != NULL ? orvelRecordDestroy(&pCtrl->constructedFlg) : EIO;
}

int_t OrvelCanUartInitialise(const OrvelCanUartCtrl_t* pCtrl)
{
    /* Sends no setting to the board; the result is just that of the record check. */
    return orvelCanUartCheckBoard(pCtrl);
}

int_t OrvelCanUartSetCeDecode(const OrvelCanUartCtrl_t* pCtrl, uint8_t usedUartMask,
                              uint8_t polUartMask, uint8_t usedCanMask, uint8_t polCanMask,
                              const uint8_t* pAdrIds)
{
    const int_t result = orvelCanUartCheckBoard(pCtrl);
    if (result != 0)
    {
        return result;
    }
    /* The UART is selected through CE0, the CAN controller through CE1. */
    return orvelBoardSetCeDecode2(pCtrl->i2cChannel, pCtrl->i2cAddress, usedUartMask, polUartMask,
                                  usedCanMask, polCanMask, pAdrIds);
}

int_t OrvelCanUartSetIrq(const OrvelCanUartCtrl_t* pCtrl, uint16_t usedUartMask,
                         bool_t activeLowUartFlg, bool_t openDrainUartFlg, uint16_t usedCanMask,
                         bool_t activeLowCanFlg, bool_t openDrainCanFlg)
{
    const int_t result = orvelCanUartCheckBoard(pCtrl);
    if (result != 0)
    {
        return result;
    }
    /* The values are positional: mask, active-low flag, open-drain flag. The UART record goes
       first and the CAN record second, the same order as for the chip enables. */
    const orvelBoardIrqOutput_t uart = {usedUartMask, activeLowUartFlg, openDrainUartFlg};
    const orvelBoardIrqOutput_t can = {usedCanMask, activeLowCanFlg, openDrainCanFlg};
    return orvelBoardSetIrqs(pCtrl->i2cChannel, pCtrl->i2cAddress, &uart, &can);
}

int_t OrvelCanUartSetFullHalfDuplex(const OrvelCanUartCtrl_t* pCtrl, uint8_t fhFlg)
{
    const int_t result = orvelCanUartCheckBoard(pCtrl);
    if (result != 0)
    {
        return result;
    }
    /* The payload is the one byte of the by-value parameter, passed on without a range check here. */
    return orvelBoardWriteAction(pCtrl->i2cChannel, pCtrl->i2cAddress, OVBC_ACT_CAN_UART_FH, &fhFlg,
                                 1);
}

int_t OrvelCanUartGetFullHalfDuplex(const OrvelCanUartCtrl_t* pCtrl, uint8_t* pFhFlg)
{
    const int_t result = orvelCanUartCheckBoard(pCtrl);
    if (result != 0)
    {
        return result;
    }
    /* Uses the same action code as the setter. If the record check fails, *pFhFlg is not touched. */
    return orvelBoardGetByte(pCtrl->i2cChannel, pCtrl->i2cAddress, OVBC_ACT_CAN_UART_FH, pFhFlg);
}

int_t OrvelCanUartSaveSettings(const OrvelCanUartCtrl_t* pCtrl)
{
    const int_t result = orvelCanUartCheckBoard(pCtrl);
    if (result != 0)
    {
        return result;
    }
    /* The action code is the whole command, hence the null payload of length 0. */
    return orvelBoardWriteAction(pCtrl->i2cChannel, pCtrl->i2cAddress, OVBC_ACT_CAN_UART_SAVE, NULL,
                                 0);
}
