/*
 * Reads and writes a board's configuration as fixed-size byte records, each behind its own I2C
 * register and moved in one block transfer. Getters clear what they fill, read into a local byte
 * array and unpack it field by field; most setters pack such an array and write it, with 16-bit
 * values low byte first. OrvelConfigInitialise has to succeed before any transfer, because it
 * constructs and opens the I2C record that all of them use, and OrvelConfigClose ends that use.
 * Setters send whole records, so changing one field means reading the record first.
 */
#include "OrvelConfig.h"

#include "OrvelInternal.h"

#include <string.h>

/* Wire sizes of the common records. */
#define ORVEL_CONFIG_INFO_SIZE     32
#define ORVEL_CONFIG_BASE_SIZE     2
/* Used mask, polarity, then the remaining 4 bytes for the address ids. */
#define ORVEL_CONFIG_CE_SIZE       6
/* Two 16-bit masks and two control bytes: 2 + 2 + 1 + 1 = 6. */
#define ORVEL_CONFIG_IRQ_SIZE      6
#define ORVEL_CONFIG_SPECIFIC_SIZE 8

/* Layout of the information record. */
#define ORVEL_CONFIG_INFO_MODE     0
#define ORVEL_CONFIG_INFO_TYPE     1
#define ORVEL_CONFIG_INFO_REVISION 2
#define ORVEL_CONFIG_INFO_SERIAL   3
/* The offsets run without gaps: the serial number takes bytes 3 to 18 (3 + 16 = 19), the version
   19 and 20, and the date 21 to 31, which ends exactly at the record size of 32. */
#define ORVEL_CONFIG_INFO_VERSION  19
#define ORVEL_CONFIG_INFO_DATE     21
/* The character counts leave out the terminating zero, so the arrays in the settings structure
   need one element more: 17 here and 12 for the date. */
#define ORVEL_CONFIG_SERIAL_CHARS  16
#define ORVEL_CONFIG_DATE_CHARS    11

/* The I2C record inside a configuration record; a null record stays null, so that the
 * I2C layer refuses it. */
static const OrvelI2cCtrl_t* orvelConfigI2c(const OrvelConfigCtrl_t* pCtrl)
{
    return pCtrl == NULL ? NULL : &pCtrl->i2cCtrl;
}

/* One block read of a whole record from the action's register into pWire: 0, the
 * positive errno of the failed transfer, or 5 when another byte count came back. */
static int_t orvelConfigReadRecord(const OrvelConfigCtrl_t* pCtrl, OrvelBcAction_t action,
                                   uint8_t* pWire, uint_t size)
{
    return orvelTransferResult(OrvelI2cReadReg(orvelConfigI2c(pCtrl), (uint8_t)action, pWire, size),
                               size);
}

/* One block write of a whole record to the action's register, same results. */
static int_t orvelConfigWriteRecord(const OrvelConfigCtrl_t* pCtrl, OrvelBcAction_t action,
                                    const uint8_t* pWire, uint_t size)
{
    return orvelTransferResult(
        OrvelI2cWriteReg(orvelConfigI2c(pCtrl), (uint8_t)action, pWire, size), size);
}

/* Reads the information record of the board (OVBC_ACT_INFO) or of its slave
 * (OVBC_ACT_SLAVE_INFO). The board may fill every text byte, so both texts get their
 * terminating zero here. */
static int_t orvelConfigGetInfo(const OrvelConfigCtrl_t* pCtrl, OrvelBcInfoSettings_t* pSettings,
                                OrvelBcAction_t action)
{
    /* Clearing before the transfer means a failed read leaves boardFoundFlg at 0 and no old data.
       It also wipes i2cBaseAddress, which this record does not carry. */
    memset(pSettings, 0, sizeof(*pSettings));
    uint8_t wire[ORVEL_CONFIG_INFO_SIZE];
    const int_t result = orvelConfigReadRecord(pCtrl, action, wire, sizeof wire);
    if (result != 0)
    {
        return result;
    }
    pSettings->boardMode = wire[ORVEL_CONFIG_INFO_MODE];
    pSettings->boardType = wire[ORVEL_CONFIG_INFO_TYPE];
    pSettings->boardRevision = wire[ORVEL_CONFIG_INFO_REVISION];
    memcpy(pSettings->serialNumber, &wire[ORVEL_CONFIG_INFO_SERIAL], ORVEL_CONFIG_SERIAL_CHARS);
    pSettings->serialNumber[ORVEL_CONFIG_SERIAL_CHARS] = 0;
    /* Low byte first: bytes 0x02, 0x01 at offsets 19 and 20 give 0x0102, or 258. */
    pSettings->swVersion = orvelGetLe16(&wire[ORVEL_CONFIG_INFO_VERSION]);
    memcpy(pSettings->swDate, &wire[ORVEL_CONFIG_INFO_DATE], ORVEL_CONFIG_DATE_CHARS);
    pSettings->swDate[ORVEL_CONFIG_DATE_CHARS] = 0;
    /* Set only after the complete record has arrived, so it also tells the caller that the other
       fields are valid. */
    pSettings->boardFoundFlg = 1;
    return 0;
}

/* Reads the chip-enable decoding of OVBC_ACT_CONFIG_CE0 or _CE1. The board sends the
 * used mask before the polarity. */
static int_t orvelConfigGetCex(const OrvelConfigCtrl_t* pCtrl, OrvelBcCeSettings_t* pSettings,
                               OrvelBcAction_t action)
{
    memset(pSettings, 0, sizeof(*pSettings));
    uint8_t wire[ORVEL_CONFIG_CE_SIZE];
    const int_t result = orvelConfigReadRecord(pCtrl, action, wire, sizeof wire);
    if (result != 0)
    {
        return result;
    }
    pSettings->ceDecodeUsed = wire[0];
    pSettings->ceDecodePol = wire[1];
    /* The length comes from the structure field; it must not exceed the 4 bytes left after
       wire[1]. */
    memcpy(pSettings->ceDecodeAdrId, &wire[2], sizeof pSettings->ceDecodeAdrId);
    return 0;
}

/* Writes the chip-enable decoding of OVBC_ACT_CONFIG_CE0 or _CE1. */
static int_t orvelConfigSetCex(const OrvelConfigCtrl_t* pCtrl, const OrvelBcCeSettings_t* pSettings,
                               OrvelBcAction_t action)
{
    uint8_t wire[ORVEL_CONFIG_CE_SIZE];
    /* Same byte order as in orvelConfigGetCex; the two must change together or a record read and
       written back would be altered. */
    wire[0] = pSettings->ceDecodeUsed;
    wire[1] = pSettings->ceDecodePol;
    memcpy(&wire[2], pSettings->ceDecodeAdrId, sizeof pSettings->ceDecodeAdrId);
    return orvelConfigWriteRecord(pCtrl, action, wire, sizeof wire);
}

int_t OrvelConfigInitialise(OrvelConfigCtrl_t* pCtrl, uint_t i2cChannel, uint16_t i2cAddress)
{
    OrvelI2cCtrl_t* pI2c = pCtrl == NULL ? NULL : &pCtrl->i2cCtrl;
    /* The I2C record is constructed before it is opened, and a construction error is returned
       without trying to open. */
    const int_t result = OrvelI2cConstruct(pI2c);
    if (result != 0)
    {
        return result;
    }
    return OrvelI2cOpen(pI2c, i2cChannel, i2cAddress, 0);
}

int_t OrvelConfigClose(OrvelConfigCtrl_t* pCtrl)
{
    return OrvelI2cClose(pCtrl == NULL ? NULL : &pCtrl->i2cCtrl);
}

int_t OrvelConfigGetInfo(const OrvelConfigCtrl_t* pCtrl, OrvelBcInfoSettings_t* pSettings)
{
    const int_t result = orvelConfigGetInfo(pCtrl, pSettings, OVBC_ACT_INFO);
    if (result != 0)
    {
        return result;
    }
    /* The base address has its own register and needs a second transfer. It must come after the
       information read, which clears the whole structure. If only this transfer fails, the error
       is returned while boardFoundFlg and the information fields stay filled. */
    return OrvelConfigGetI2cBase(pCtrl, pSettings);
}

int_t OrvelConfigGetInfoSlave(const OrvelConfigCtrl_t* pCtrl, OrvelBcInfoSettings_t* pSettings)
{
    /* No base address is read for the slave, so i2cBaseAddress stays 0 from the clearing. */
    return orvelConfigGetInfo(pCtrl, pSettings, OVBC_ACT_SLAVE_INFO);
}

int_t OrvelConfigSetInfoSlave(const OrvelConfigCtrl_t* pCtrl)
{
    /* The slave's information record is written as 32 zero bytes; the caller supplies no contents. */
    const uint8_t wire[ORVEL_CONFIG_INFO_SIZE] = {0};
    return orvelConfigWriteRecord(pCtrl, OVBC_ACT_SLAVE_INFO, wire, sizeof wire);
}

int_t OrvelConfigGetI2cBase(const OrvelConfigCtrl_t* pCtrl, OrvelBcInfoSettings_t* pSettings)
{
    /* Clears this one field only, because OrvelConfigGetInfo passes a structure that already holds
       the board information. */
    pSettings->i2cBaseAddress = 0;
    uint8_t wire[ORVEL_CONFIG_BASE_SIZE];
    const int_t result = orvelConfigReadRecord(pCtrl, OVBC_ACT_I2C_ADDRESS, wire, sizeof wire);
    if (result != 0)
    {
        return result;
    }
    pSettings->i2cBaseAddress = orvelGetLe16(wire);
    return 0;
}

int_t OrvelConfigSetI2cBaseAddress(const OrvelConfigCtrl_t* pCtrl,
                                   const OrvelBcInfoSettings_t* pSettings)
{
    uint8_t wire[ORVEL_CONFIG_BASE_SIZE];
    /* Only i2cBaseAddress is sent; the other fields of the structure are ignored. */
    orvelPutLe16(wire, pSettings->i2cBaseAddress);
    return orvelConfigWriteRecord(pCtrl, OVBC_ACT_I2C_ADDRESS, wire, sizeof wire);
}

int_t OrvelConfigGetCe0(const OrvelConfigCtrl_t* pCtrl, OrvelBcCeSettings_t* pSettings)
{
    return orvelConfigGetCex(pCtrl, pSettings, OVBC_ACT_CONFIG_CE0);
}

int_t OrvelConfigGetCe1(const OrvelConfigCtrl_t* pCtrl, OrvelBcCeSettings_t* pSettings)
{
    return orvelConfigGetCex(pCtrl, pSettings, OVBC_ACT_CONFIG_CE1);
}

int_t OrvelConfigSetCe0(const OrvelConfigCtrl_t* pCtrl, const OrvelBcCeSettings_t* pSettings)
{
    return orvelConfigSetCex(pCtrl, pSettings, OVBC_ACT_CONFIG_CE0);
}

int_t OrvelConfigSetCe1(const OrvelConfigCtrl_t* pCtrl, const OrvelBcCeSettings_t* pSettings)
{
    return orvelConfigSetCex(pCtrl, pSettings, OVBC_ACT_CONFIG_CE1);
}

int_t OrvelConfigGetIrqs(const OrvelConfigCtrl_t* pCtrl, OrvelBcIrqSettings_t* pSettings)
{
    memset(pSettings, 0, sizeof(*pSettings));
    uint8_t wire[ORVEL_CONFIG_IRQ_SIZE];
    const int_t result = orvelConfigReadRecord(pCtrl, OVBC_ACT_CONFIG_IRQS, wire, sizeof wire);
    if (result != 0)
    {
        return result;
    }
    /* Bytes 0 and 1 hold the first mask, 2 and 3 the second, 4 and 5 the controls. For example
       0x34, 0x12 in bytes 0 and 1 give irq0Used = 0x1234. */
    pSettings->irq0Used = orvelGetLe16(&wire[0]);
    pSettings->irq1Used = orvelGetLe16(&wire[2]);
    pSettings->irqInControl = wire[4];
    pSettings->irqOutControl = wire[5];
    return 0;
}

int_t OrvelConfigSetIrqs(const OrvelConfigCtrl_t* pCtrl, const OrvelBcIrqSettings_t* pSettings)
{
    uint8_t wire[ORVEL_CONFIG_IRQ_SIZE];
    /* Both outputs share this record, so setting one also overwrites the other with whatever the
       structure holds. */
    orvelPutLe16(&wire[0], pSettings->irq0Used);
    orvelPutLe16(&wire[2], pSettings->irq1Used);
    wire[4] = pSettings->irqInControl;
    wire[5] = pSettings->irqOutControl;
    return orvelConfigWriteRecord(pCtrl, OVBC_ACT_CONFIG_IRQS, wire, sizeof wire);
}

int_t OrvelConfigGetBoardSpecific(const OrvelConfigCtrl_t* pCtrl,
                                  OrvelBcSpecificSettings_t* pSettings)
{
    memset(pSettings, 0, sizeof(*pSettings));
    uint8_t wire[ORVEL_CONFIG_SPECIFIC_SIZE];
    const int_t result = orvelConfigReadRecord(pCtrl, OVBC_ACT_CONFIG_SPECIFIC, wire, sizeof wire);
    if (result != 0)
    {
        return result;
    }
    /* The 8 bytes are copied unchanged, since their meaning depends on the board; boardSpecific
       must have room for all of them. */
    memcpy(pSettings->boardSpecific, wire, sizeof wire);
    return 0;
}

int_t OrvelConfigSetBoardSpecific(const OrvelConfigCtrl_t* pCtrl,
                                  const OrvelBcSpecificSettings_t* pSettings)
{
    /* Sent straight from the structure without a local array, as there is nothing to reorder. The
       length is that of the field, so it matches the getter only while boardSpecific is
       ORVEL_CONFIG_SPECIFIC_SIZE bytes long. */
    return orvelConfigWriteRecord(pCtrl, OVBC_ACT_CONFIG_SPECIFIC, pSettings->boardSpecific,
                                  sizeof pSettings->boardSpecific);
}
