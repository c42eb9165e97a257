/*
 * LOGIC16-24V board driver.
 *
 * The two port expanders share a chip select; their hardware addresses (0 and 1) tell
 * them apart once address pins are enabled (IOCON.HAEN). Until then an expander ignores
 * its address pins and answers address 0, so the set-up writes IOCON once, to address 0,
 * which both take. Every register access moves one data byte; a 16-bit value is two
 * accesses, expander 0 (its low byte) first.
 */
#include "OrvelLogic16_24V.h"

#include "OrvelDigitalIo.h"
#include "OrvelInternal.h"

#include <errno.h>
#include <string.h>

/* Expander registers, IOCON.BANK = 0. */
#define ORVEL_LOGIC_REG_IODIRA   0x00u
#define ORVEL_LOGIC_REG_IODIRB   0x01u
#define ORVEL_LOGIC_REG_IPOLA    0x02u
#define ORVEL_LOGIC_REG_GPINTENA 0x04u
#define ORVEL_LOGIC_REG_DEFVALA  0x06u
#define ORVEL_LOGIC_REG_INTCONA  0x08u
#define ORVEL_LOGIC_REG_IOCON    0x0Au
#define ORVEL_LOGIC_REG_GPPUA    0x0Cu
#define ORVEL_LOGIC_REG_INTFA    0x0Eu
#define ORVEL_LOGIC_REG_GPIOA    0x12u
#define ORVEL_LOGIC_REG_GPIOB    0x13u

#define ORVEL_LOGIC_IOCON_HAEN  0x08u /* hardware address pins enabled */
#define ORVEL_LOGIC_ALL_INPUTS  0xFFu
#define ORVEL_LOGIC_ALL_OUTPUTS 0x00u

#define ORVEL_LOGIC_EXPANDER_LO 0u /* channels 0 to 7 */
#define ORVEL_LOGIC_EXPANDER_HI 1u /* channels 8 to 15 */
#define ORVEL_LOGIC_DATA_BYTES  1  /* every access moves one register */

/* 0 for a constructed record, else 5. */
static int_t orvelLogic16_24vCheckRecord(const OrvelLogic16_24vCtrl_t* pCtrl)
{
    return pCtrl != NULL ? orvelCheckConstructed(pCtrl->constructedFlg) : EIO;
}

/* As orvelLogic16_24vCheckRecord, and 5 when no SPI channel was given. */
static int_t orvelLogic16_24vCheckSpi(const OrvelLogic16_24vCtrl_t* pCtrl)
{
    const int_t result = orvelLogic16_24vCheckRecord(pCtrl);
    if (result != 0)
    {
        return result;
    }
    return pCtrl->pSpi != NULL ? 0 : EIO;
}

/* As orvelLogic16_24vCheckRecord, and 5 when the record has no board address. */
static int_t orvelLogic16_24vCheckBoard(const OrvelLogic16_24vCtrl_t* pCtrl)
{
    return pCtrl != NULL ? orvelCheckBoard(pCtrl->constructedFlg, pCtrl->i2cAddress) : EIO;
}

/* The result of a one-byte register access: its opcode, address and data byte. */
static int_t orvelLogic16_24vAccessResult(int_t count)
{
    return orvelTransferResult(count, 2u + (uint_t)ORVEL_LOGIC_DATA_BYTES);
}

static int_t orvelLogic16_24vWriteReg(const OrvelLogic16_24vCtrl_t* pCtrl, uint_t expander,
                                      uint_t reg, uint8_t value)
{
    return orvelLogic16_24vAccessResult(
        OrvelDigitalIoSpiWrite(pCtrl->pSpi, expander, reg, value, ORVEL_LOGIC_DATA_BYTES));
}

static int_t orvelLogic16_24vReadReg(const OrvelLogic16_24vCtrl_t* pCtrl, uint_t expander,
                                     uint_t reg, uint8_t* pValue)
{
    uint32_t value = 0;
    const int_t result = orvelLogic16_24vAccessResult(
        OrvelDigitalIoSpiRead(pCtrl->pSpi, expander, reg, &value, ORVEL_LOGIC_DATA_BYTES));
    *pValue = (uint8_t)value;
    return result;
}

/* Reads register `reg` of both expanders into *pValue (expander 0 in the low byte).
 * *pValue is 0 unless both reads succeed. The record is checked by the caller. */
static int_t orvelLogic16_24vRead16(const OrvelLogic16_24vCtrl_t* pCtrl, uint_t reg,
                                    uint16_t* pValue)
{
    *pValue = 0;
    uint8_t low = 0;
    int_t result = orvelLogic16_24vReadReg(pCtrl, ORVEL_LOGIC_EXPANDER_LO, reg, &low);
    if (result != 0)
    {
        return result;
    }
    uint8_t high = 0;
    result = orvelLogic16_24vReadReg(pCtrl, ORVEL_LOGIC_EXPANDER_HI, reg, &high);
    if (result != 0)
    {
        return result;
    }
    *pValue = (uint16_t)(low | (high << 8));
    return 0;
}

/* Writes the low byte of value to register `reg` of expander 0, then the high byte to
 * expander 1; a failure of the first leaves expander 1 unwritten. */
static int_t orvelLogic16_24vWrite16(const OrvelLogic16_24vCtrl_t* pCtrl, uint_t reg,
                                     uint16_t value)
{
    const int_t result =
        orvelLogic16_24vWriteReg(pCtrl, ORVEL_LOGIC_EXPANDER_LO, reg, (uint8_t)(value & 0xFFu));
    if (result != 0)
    {
        return result;
    }
    return orvelLogic16_24vWriteReg(pCtrl, ORVEL_LOGIC_EXPANDER_HI, reg, (uint8_t)(value >> 8));
}

/* The checked 16-bit read of one register pair. */
static int_t orvelLogic16_24vGet(const OrvelLogic16_24vCtrl_t* pCtrl, uint_t reg, uint16_t* pValue)
{
    const int_t result = orvelLogic16_24vCheckSpi(pCtrl);
    if (result != 0)
    {
        return result;
    }
    return orvelLogic16_24vRead16(pCtrl, reg, pValue);
}

/* The checked 16-bit write of one register pair. */
static int_t orvelLogic16_24vSet(const OrvelLogic16_24vCtrl_t* pCtrl, uint_t reg, uint16_t value)
{
    const int_t result = orvelLogic16_24vCheckSpi(pCtrl);
    if (result != 0)
    {
        return result;
    }
    return orvelLogic16_24vWrite16(pCtrl, reg, value);
}

int_t OrvelLogic16_24vConstruct(OrvelLogic16_24vCtrl_t* pCtrl, uint_t i2cChannel,
                                uint16_t i2cAddress)
{
    if (pCtrl == NULL)
    {
        return EIO;
    }
    pCtrl->constructedFlg = 0;
    pCtrl->pSpi = NULL;
    pCtrl->i2cChannel = i2cChannel;
    pCtrl->i2cAddress = i2cAddress;

    return orvelBoardConstructed(&pCtrl->constructedFlg, i2cChannel, i2cAddress,
                                 OVBC_TYP_LOGIC16_24V, OVBC_TYP_LOGIC16_24V);
}

int_t OrvelLogic16_24vDestroy(OrvelLogic16_24vCtrl_t* pCtrl)
{
    return pCtrl != NULL ? orvelRecordDestroy(&pCtrl->constructedFlg) : EIO;
}

int_t OrvelLogic16_24vInitialise(OrvelLogic16_24vCtrl_t* pCtrl, OrvelSpiCtrl_t* pSpi)
{
    if (pCtrl == NULL)
    {
        return EIO;
    }
    pCtrl->pSpi = pSpi;
    int_t result = orvelLogic16_24vCheckSpi(pCtrl);
    if (result != 0)
    {
        return result;
    }
    /* Address pins first, to address 0 that both expanders answer until then. On each
     * expander the output latches are cleared before port B drives them. */
    static const struct
    {
        uint8_t expander;
        uint8_t reg;
        uint8_t value;
    } steps[] = {
        {ORVEL_LOGIC_EXPANDER_LO, ORVEL_LOGIC_REG_IOCON, ORVEL_LOGIC_IOCON_HAEN},
        {ORVEL_LOGIC_EXPANDER_LO, ORVEL_LOGIC_REG_IODIRA, ORVEL_LOGIC_ALL_INPUTS},
        {ORVEL_LOGIC_EXPANDER_LO, ORVEL_LOGIC_REG_IPOLA, 0x00u},
        {ORVEL_LOGIC_EXPANDER_LO, ORVEL_LOGIC_REG_GPPUA, 0xFFu},
        {ORVEL_LOGIC_EXPANDER_LO, ORVEL_LOGIC_REG_GPIOB, 0x00u},
        {ORVEL_LOGIC_EXPANDER_LO, ORVEL_LOGIC_REG_IODIRB, ORVEL_LOGIC_ALL_OUTPUTS},
        {ORVEL_LOGIC_EXPANDER_HI, ORVEL_LOGIC_REG_IODIRA, ORVEL_LOGIC_ALL_INPUTS},
        {ORVEL_LOGIC_EXPANDER_HI, ORVEL_LOGIC_REG_IPOLA, 0x00u},
        {ORVEL_LOGIC_EXPANDER_HI, ORVEL_LOGIC_REG_GPPUA, 0xFFu},
        {ORVEL_LOGIC_EXPANDER_HI, ORVEL_LOGIC_REG_GPIOB, 0x00u},
        {ORVEL_LOGIC_EXPANDER_HI, ORVEL_LOGIC_REG_IODIRB, ORVEL_LOGIC_ALL_OUTPUTS},
    };
    for (size_t step = 0; step < sizeof steps / sizeof steps[0]; ++step)
    {
        result = orvelLogic16_24vWriteReg(pCtrl, steps[step].expander, steps[step].reg,
                                          steps[step].value);
        if (result != 0)
        {
            return result;
        }
    }
    return 0;
}

int_t OrvelLogic16_24vGetInputs(const OrvelLogic16_24vCtrl_t* pCtrl, uint16_t* pInputs)
{
    return orvelLogic16_24vGet(pCtrl, ORVEL_LOGIC_REG_GPIOA, pInputs);
}

int_t OrvelLogic16_24vGetOutputs(const OrvelLogic16_24vCtrl_t* pCtrl, uint16_t* pOutputs)
{
    return orvelLogic16_24vGet(pCtrl, ORVEL_LOGIC_REG_GPIOB, pOutputs);
}

int_t OrvelLogic16_24vSetOutputs(const OrvelLogic16_24vCtrl_t* pCtrl, uint16_t outputs)
{
    return orvelLogic16_24vSet(pCtrl, ORVEL_LOGIC_REG_GPIOB, outputs);
}

int_t OrvelLogic16_24vGetInputPolarity(const OrvelLogic16_24vCtrl_t* pCtrl, uint16_t* pPolarity)
{
    return orvelLogic16_24vGet(pCtrl, ORVEL_LOGIC_REG_IPOLA, pPolarity);
}

int_t OrvelLogic16_24vSetInputPolarity(const OrvelLogic16_24vCtrl_t* pCtrl, uint16_t polarity)
{
    return orvelLogic16_24vSet(pCtrl, ORVEL_LOGIC_REG_IPOLA, polarity);
}

int_t OrvelLogic16_24vGetInterruptEnable(const OrvelLogic16_24vCtrl_t* pCtrl, uint16_t* pEnables)
{
    return orvelLogic16_24vGet(pCtrl, ORVEL_LOGIC_REG_GPINTENA, pEnables);
}

int_t OrvelLogic16_24vSetInterruptEnable(const OrvelLogic16_24vCtrl_t* pCtrl, uint16_t enables)
{
    return orvelLogic16_24vSet(pCtrl, ORVEL_LOGIC_REG_GPINTENA, enables);
}

int_t OrvelLogic16_24vGetInterruptFlags(const OrvelLogic16_24vCtrl_t* pCtrl, uint16_t* pFlags)
{
    return orvelLogic16_24vGet(pCtrl, ORVEL_LOGIC_REG_INTFA, pFlags);
}

int_t OrvelLogic16_24vGetIntOnChange(const OrvelLogic16_24vCtrl_t* pCtrl, uint16_t* pControl,
                                     uint16_t* pDefValue)
{
    const int_t result = orvelLogic16_24vCheckSpi(pCtrl);
    if (result != 0)
    {
        return result;
    }
    *pControl = 0;
    const int_t defResult = orvelLogic16_24vRead16(pCtrl, ORVEL_LOGIC_REG_DEFVALA, pDefValue);
    if (defResult != 0)
    {
        return defResult;
    }
    return orvelLogic16_24vRead16(pCtrl, ORVEL_LOGIC_REG_INTCONA, pControl);
}

int_t OrvelLogic16_24vSetIntOnChange(const OrvelLogic16_24vCtrl_t* pCtrl, uint16_t control,
                                     uint16_t defValue)
{
    const int_t result = orvelLogic16_24vSet(pCtrl, ORVEL_LOGIC_REG_DEFVALA, defValue);
    if (result != 0)
    {
        return result;
    }
    return orvelLogic16_24vWrite16(pCtrl, ORVEL_LOGIC_REG_INTCONA, control);
}

int_t OrvelLogic16_24vSetCeDecode(const OrvelLogic16_24vCtrl_t* pCtrl, uint8_t usedMask,
                                  uint8_t polMask, const uint8_t* pAdrIds)
{
    const int_t result = orvelLogic16_24vCheckBoard(pCtrl);
    if (result != 0)
    {
        return result;
    }
    /* Both expanders sit on CE0. */
    return orvelBoardSetCeDecode1(pCtrl->i2cChannel, pCtrl->i2cAddress, usedMask, polMask, pAdrIds);
}

int_t OrvelLogic16_24vSetIrq(const OrvelLogic16_24vCtrl_t* pCtrl, uint16_t used0Mask,
                             bool_t activeLow0Flg, bool_t openDrain0Flg, uint16_t used1Mask,
                             bool_t activeLow1Flg, bool_t openDrain1Flg)
{
    const int_t result = orvelLogic16_24vCheckBoard(pCtrl);
    if (result != 0)
    {
        return result;
    }
    const orvelBoardIrqOutput_t irq0 = {used0Mask, activeLow0Flg, openDrain0Flg};
    const orvelBoardIrqOutput_t irq1 = {used1Mask, activeLow1Flg, openDrain1Flg};
    return orvelBoardSetIrqs(pCtrl->i2cChannel, pCtrl->i2cAddress, &irq0, &irq1);
}
