/*
 * Talks to a board's bootloader over I2C, with each exchange a single block transfer to or from
 * the register of one action. Most operations are a four-byte block-control record, a command and
 * a 24-bit address, so the functions for them differ only in the code they send. Bulk data, fuses,
 * the application header and the status byte travel through registers of their own. A command
 * function returns once its record is written; OrvelProgramIsBusy and OrvelProgramWaitBusy tell
 * whether the board still reports work. The programming record must be initialised first, and
 * results are 0 or an error code.
 */
#include "OrvelProgram.h"

#include "OrvelInternal.h"

#include <string.h>
#include <unistd.h>

/* Block-control command codes. */
#define ORVEL_PROGRAM_CMD_READ_BLOCK     1u
#define ORVEL_PROGRAM_CMD_WRITE_BLOCK    2u
#define ORVEL_PROGRAM_CMD_OPEN_XFER      3u
#define ORVEL_PROGRAM_CMD_INVALIDATE_APP 4u
#define ORVEL_PROGRAM_CMD_RUN_APP        5u
#define ORVEL_PROGRAM_CMD_RUN_BOOT       6u
#define ORVEL_PROGRAM_CMD_READ_CONFIG    7u
#define ORVEL_PROGRAM_CMD_READ_HEADER    9u
#define ORVEL_PROGRAM_CMD_SELECT         11u
#define ORVEL_PROGRAM_CMD_FROM_SLAVE     12u
#define ORVEL_PROGRAM_CMD_TO_SLAVE       13u

/* Parameters of the select command. */
#define ORVEL_PROGRAM_SELECT_MASTER 0u
#define ORVEL_PROGRAM_SELECT_SLAVE  1u

/* Wire sizes of the bootloader's records. */
#define ORVEL_PROGRAM_BLOCK_SIZE  4u
/* Six 16-bit fuse words. */
#define ORVEL_PROGRAM_CONFIG_SIZE 12u
#define ORVEL_PROGRAM_HEADER_SIZE 14u
#define ORVEL_PROGRAM_STATUS_SIZE 1u

/* Layout of the application-header record. */
#define ORVEL_PROGRAM_HEADER_SIZE_AT      0u
#define ORVEL_PROGRAM_HEADER_CRC_AT       2u
#define ORVEL_PROGRAM_HEADER_CRC_CALC_AT  4u
/* A 32-bit field at an offset that is no multiple of four, so the record is packed and unpacked
   field by field, not copied as a struct. */
#define ORVEL_PROGRAM_HEADER_START_AT     6u
/* The last field fills bytes 10 to 13, which ends the record at its 14 bytes. */
#define ORVEL_PROGRAM_HEADER_SIGNATURE_AT 10u

/* The busy poll: one status read every 10 ms, each charged 10 ms of the budget. */
#define ORVEL_PROGRAM_POLL_MS 10
/* Must stay 1000 times ORVEL_PROGRAM_POLL_MS, or the budget in OrvelProgramWaitBusy no longer
   matches the time slept. */
#define ORVEL_PROGRAM_POLL_US 10000u

/* The I2C record inside a programming record; a null record stays null, so that the
 * I2C layer refuses it. */
static const OrvelI2cCtrl_t* orvelProgramI2c(const OrvelProgramCtrl_t* pCtrl)
{
    return pCtrl == NULL ? NULL : &pCtrl->i2cCtrl;
}

/* One block read of a whole record of `size` bytes (at most 32) from the action's
 * register. The bytes land in pWire only when exactly `size` came back, so that a short
 * read never leaves part of a record behind. */
static int_t orvelProgramReadRecord(const OrvelProgramCtrl_t* pCtrl, OrvelBcAction_t action,
                                    uint8_t* pWire, uint_t size)
{
    uint8_t block[I2C_SMBUS_BLOCK_MAX];
    const int_t result = orvelTransferResult(
        OrvelI2cReadReg(orvelProgramI2c(pCtrl), (uint8_t)action, block, size), size);
    if (result == 0)
    {
        memcpy(pWire, block, size);
    }
    return result;
}

/* One block write of a whole record to the action's register. */
static int_t orvelProgramWriteRecord(const OrvelProgramCtrl_t* pCtrl, OrvelBcAction_t action,
                                     const uint8_t* pWire, uint_t size)
{
    return orvelTransferResult(
        OrvelI2cWriteReg(orvelProgramI2c(pCtrl), (uint8_t)action, pWire, size), size);
}

int_t OrvelProgramInitialise(OrvelProgramCtrl_t* pCtrl, uint_t i2cChannel, uint16_t i2cAddress)
{
    OrvelI2cCtrl_t* pI2c = pCtrl == NULL ? NULL : &pCtrl->i2cCtrl;
    /* Construct comes before open, and its result also ends the call for a null record. When the
       open fails, the record stays constructed. */
    const int_t result = OrvelI2cConstruct(pI2c);
    if (result != 0)
    {
        return result;
    }
    return OrvelI2cOpen(pI2c, i2cChannel, i2cAddress, ORVEL_BOARD_SEVEN_BIT);
}

int_t OrvelProgramClose(OrvelProgramCtrl_t* pCtrl)
{
    return OrvelI2cClose(pCtrl == NULL ? NULL : &pCtrl->i2cCtrl);
}

int_t OrvelProgramSetBlockControl(const OrvelProgramCtrl_t* pCtrl, uint8_t command,
                                  uint32_t address)
{
    /* Command first, then the address with its low byte first: command 2 with address 0x012345
       goes out as 02 45 23 01. Bits 24 to 31 of the address are not sent, so addresses end at
       0xFFFFFF. */
    const uint8_t wire[ORVEL_PROGRAM_BLOCK_SIZE] = {command, (uint8_t)(address & 0xFFu),
                                                    (uint8_t)((address >> 8) & 0xFFu),
                                                    (uint8_t)((address >> 16) & 0xFFu)};
    return orvelProgramWriteRecord(pCtrl, OVBC_ACT_PGM_BLOCK, wire, sizeof wire);
}

/* Reads back the record that OrvelProgramSetBlockControl writes. pStatus is required and pAddress
   may be null. Both outputs are zeroed before the transfer, so after a failure they hold 0 and
   only the result tells that from a real 0. */
int_t OrvelProgramGetBlockControl(const OrvelProgramCtrl_t* pCtrl, uint8_t* pStatus,
                                  uint32_t* pAddress)
{
    *pStatus = 0;
    if (pAddress != NULL)
    {
        *pAddress = 0;
    }
    uint8_t wire[ORVEL_PROGRAM_BLOCK_SIZE];
    const int_t result = orvelProgramReadRecord(pCtrl, OVBC_ACT_PGM_BLOCK, wire, sizeof wire);
    if (result != 0)
    {
        return result;
    }
    *pStatus = wire[0];
    if (pAddress != NULL)
    {
        *pAddress = (uint32_t)wire[1] | ((uint32_t)wire[2] << 8) | ((uint32_t)wire[3] << 16);
    }
    return 0;
}

/* Sends the command alone; no memory contents pass through this call. The same holds for the three
   functions after it. */
int_t OrvelProgramReadMemoryBlock(const OrvelProgramCtrl_t* pCtrl, uint32_t address)
{
    return OrvelProgramSetBlockControl(pCtrl, ORVEL_PROGRAM_CMD_READ_BLOCK, address);
}

int_t OrvelProgramWriteMemoryBlock(const OrvelProgramCtrl_t* pCtrl, uint32_t address)
{
    return OrvelProgramSetBlockControl(pCtrl, ORVEL_PROGRAM_CMD_WRITE_BLOCK, address);
}

int_t OrvelProgramReadMemoryTransfer(const OrvelProgramCtrl_t* pCtrl, uint32_t address)
{
    return OrvelProgramSetBlockControl(pCtrl, ORVEL_PROGRAM_CMD_FROM_SLAVE, address);
}

int_t OrvelProgramWriteMemoryTransfer(const OrvelProgramCtrl_t* pCtrl, uint32_t address)
{
    return OrvelProgramSetBlockControl(pCtrl, ORVEL_PROGRAM_CMD_TO_SLAVE, address);
}

/* Fills pData, which must hold ORVEL_PROGRAM_XFER_SIZE bytes, in chunks read from one register
   that is never given an offset, so the chunks have to be taken in order. After an error the
   chunks already read stay in pData, and the buffer must not be used as a whole block. */
int_t OrvelProgramGetXferBlock(const OrvelProgramCtrl_t* pCtrl, uint8_t* pData)
{
    int_t result = OrvelProgramSetBlockControl(pCtrl, ORVEL_PROGRAM_CMD_OPEN_XFER, 0);
    /* A failed open command skips the loop, and a failed chunk ends it. The chunk size must divide
       the transfer size, or the last chunk would run past pData, and it may not exceed the 32
       bytes of a block read. */
    for (uint_t offset = 0; result == 0 && offset < ORVEL_PROGRAM_XFER_SIZE;
         offset += ORVEL_PROGRAM_CHUNK_SIZE)
    {
        result = orvelProgramReadRecord(pCtrl, OVBC_ACT_PGM_XFER_RX, &pData[offset],
                                        ORVEL_PROGRAM_CHUNK_SIZE);
    }
    return result;
}

/* Mirror of OrvelProgramGetXferBlock on the transmit register. An error can leave the block partly
   sent; calling again sends the open command and every chunk from offset 0. */
int_t OrvelProgramSetXferBlock(const OrvelProgramCtrl_t* pCtrl, const uint8_t* pData)
{
    int_t result = OrvelProgramSetBlockControl(pCtrl, ORVEL_PROGRAM_CMD_OPEN_XFER, 0);
    for (uint_t offset = 0; result == 0 && offset < ORVEL_PROGRAM_XFER_SIZE;
         offset += ORVEL_PROGRAM_CHUNK_SIZE)
    {
        result = orvelProgramWriteRecord(pCtrl, OVBC_ACT_PGM_XFER_TX, &pData[offset],
                                         ORVEL_PROGRAM_CHUNK_SIZE);
    }
    return result;
}

int_t OrvelProgramInvalidateApp(const OrvelProgramCtrl_t* pCtrl)
{
    return OrvelProgramSetBlockControl(pCtrl, ORVEL_PROGRAM_CMD_INVALIDATE_APP, 0);
}

/* A result of 0 means that the command was written, not that the application has started. */
int_t OrvelProgramRunApp(const OrvelProgramCtrl_t* pCtrl)
{
    return OrvelProgramSetBlockControl(pCtrl, ORVEL_PROGRAM_CMD_RUN_APP, 0);
}

int_t OrvelProgramRunBoot(const OrvelProgramCtrl_t* pCtrl)
{
    return OrvelProgramSetBlockControl(pCtrl, ORVEL_PROGRAM_CMD_RUN_BOOT, 0);
}

/* Sends only the command; OrvelProgramGetConfigFuses reads the twelve bytes from a separate
   register. OrvelProgramReadAppHeader and OrvelProgramGetAppHeader are split in the same way. */
int_t OrvelProgramReadConfigFuses(const OrvelProgramCtrl_t* pCtrl)
{
    return OrvelProgramSetBlockControl(pCtrl, ORVEL_PROGRAM_CMD_READ_CONFIG, 0);
}

int_t OrvelProgramReadAppHeader(const OrvelProgramCtrl_t* pCtrl)
{
    return OrvelProgramSetBlockControl(pCtrl, ORVEL_PROGRAM_CMD_READ_HEADER, 0);
}

int_t OrvelProgramSetMaster(const OrvelProgramCtrl_t* pCtrl)
{
    /* The select parameter travels in the low address byte: 0B 00 00 00 for the master, 0B 01 00
       00 for the slave. */
    return OrvelProgramSetBlockControl(pCtrl, ORVEL_PROGRAM_CMD_SELECT,
                                       ORVEL_PROGRAM_SELECT_MASTER);
}

int_t OrvelProgramSetSlave(const OrvelProgramCtrl_t* pCtrl)
{
    return OrvelProgramSetBlockControl(pCtrl, ORVEL_PROGRAM_CMD_SELECT, ORVEL_PROGRAM_SELECT_SLAVE);
}

int_t OrvelProgramGetConfigFuses(const OrvelProgramCtrl_t* pCtrl, OrvelBcPgmConfigFuses_t* pConfig)
{
    /* Zeroed first so that a failed read leaves no stale fuse values. */
    memset(pConfig, 0, sizeof(*pConfig));
    uint8_t wire[ORVEL_PROGRAM_CONFIG_SIZE];
    const int_t result = orvelProgramReadRecord(pCtrl, OVBC_ACT_PGM_CONFIG, wire, sizeof wire);
    if (result != 0)
    {
        return result;
    }
    for (uint_t word = 0; word < ORVEL_PROGRAM_CONFIG_SIZE / 2u; ++word)
    {
        /* Word n sits in bytes 2n and 2n + 1, so word 5 takes bytes 10 and 11, the end of the
           record. */
        pConfig->configFuses[word] = orvelGetLe16(&wire[2u * word]);
    }
    return 0;
}

int_t OrvelProgramWriteConfigFuses(const OrvelProgramCtrl_t* pCtrl,
                                   const OrvelBcPgmConfigFuses_t* pConfig)
{
    uint8_t wire[ORVEL_PROGRAM_CONFIG_SIZE];
    for (uint_t word = 0; word < ORVEL_PROGRAM_CONFIG_SIZE / 2u; ++word)
    {
        orvelPutLe16(&wire[2u * word], pConfig->configFuses[word]);
    }
    return orvelProgramWriteRecord(pCtrl, OVBC_ACT_PGM_CONFIG, wire, sizeof wire);
}

int_t OrvelProgramGetAppHeader(const OrvelProgramCtrl_t* pCtrl, OrvelBcPgmAppHeader_t* pHeader)
{
    memset(pHeader, 0, sizeof(*pHeader));
    uint8_t wire[ORVEL_PROGRAM_HEADER_SIZE];
    const int_t result = orvelProgramReadRecord(pCtrl, OVBC_ACT_PGM_APP_HEADER, wire, sizeof wire);
    if (result != 0)
    {
        return result;
    }
    pHeader->appSize = orvelGetLe16(&wire[ORVEL_PROGRAM_HEADER_SIZE_AT]);
    pHeader->appCrc = orvelGetLe16(&wire[ORVEL_PROGRAM_HEADER_CRC_AT]);
    pHeader->appCrcCalc = orvelGetLe16(&wire[ORVEL_PROGRAM_HEADER_CRC_CALC_AT]);
    pHeader->appStart = orvelGetLe32(&wire[ORVEL_PROGRAM_HEADER_START_AT]);
    pHeader->appSignature = orvelGetLe32(&wire[ORVEL_PROGRAM_HEADER_SIGNATURE_AT]);
    return 0;
}

int_t OrvelProgramWriteAppHeader(const OrvelProgramCtrl_t* pCtrl,
                                 const OrvelBcPgmAppHeader_t* pHeader)
{
    uint8_t wire[ORVEL_PROGRAM_HEADER_SIZE];
    /* The size field has 16 bits on the wire, so only sizes up to 65535 arrive whole; 0x12345
       would be sent as 0x2345. */
    orvelPutLe16(&wire[ORVEL_PROGRAM_HEADER_SIZE_AT], (uint16_t)(pHeader->appSize & 0xFFFFu));
    orvelPutLe16(&wire[ORVEL_PROGRAM_HEADER_CRC_AT], pHeader->appCrc);
    /* The board calculates its own CRC from its flash; the host sends none. */
    orvelPutLe16(&wire[ORVEL_PROGRAM_HEADER_CRC_CALC_AT], 0);
    orvelPutLe32(&wire[ORVEL_PROGRAM_HEADER_START_AT], pHeader->appStart);
    orvelPutLe32(&wire[ORVEL_PROGRAM_HEADER_SIGNATURE_AT], pHeader->appSignature);
    return orvelProgramWriteRecord(pCtrl, OVBC_ACT_PGM_APP_HEADER, wire, sizeof wire);
}

/* A failed read leaves *pStatus at 0, which looks like an idle board, so the result has to be
   checked before the status. */
int_t OrvelProgramGetStatus(const OrvelProgramCtrl_t* pCtrl, uint8_t* pStatus)
{
    *pStatus = 0;
    return orvelProgramReadRecord(pCtrl, OVBC_ACT_PGM_STATUS, pStatus, ORVEL_PROGRAM_STATUS_SIZE);
}

/* EBUSY can come from the busy flag or from the I2C transfer itself, and the caller cannot tell
   which. */
int_t OrvelProgramIsBusy(const OrvelProgramCtrl_t* pCtrl)
{
    uint8_t status = 0;
    const int_t result = OrvelProgramGetStatus(pCtrl, &status);
    if (result != 0)
    {
        return result;
    }
    return (status & ORVEL_PROGRAM_STATUS_BUSY) != 0 ? EBUSY : 0;
}

/* Polls until the busy flag clears, the budget is spent or an error other than EREMOTEIO or EBUSY
   turns up. A negative budget returns 0 without a status read, so that 0 says nothing about the
   board. */
int_t OrvelProgramWaitBusy(const OrvelProgramCtrl_t* pCtrl, int_t waitMS)
{
    if (waitMS < 0)
    {
        return 0;
    }
    int_t remainingMs = waitMS;
    /* Holds the outcome of the latest unsuccessful poll, which becomes the result when time runs
       out. Each path to the end of the loop sets it, so the initial 0 is not what a time-out
       returns. */
    int_t remembered = 0;
    do
    {
        uint8_t status = 0;
        const int_t result = OrvelProgramGetStatus(pCtrl, &status);
        /* Charged before the outcome is known, and the loop goes on while the rest is at least 0.
           A budget of 20 gives three reads, with 10, 0 and -10 left after them; a budget of 0
           still gives one. Time spent in the transfers is not counted. */
        remainingMs -= ORVEL_PROGRAM_POLL_MS;
        if (result == EREMOTEIO || result == EBUSY)
        {
            /* A bootloader at work on its flash may not answer at all. */
            remembered = result;
        }
        else if (result != 0)
        {
            return result;
        }
        else if ((status & ORVEL_PROGRAM_STATUS_BUSY) == 0)
        {
            return 0;
        }
        else
        {
            remembered = EBUSY;
        }
        /* Also runs after the last unsuccessful poll, so a time-out returns one interval after its
           final read. */
        usleep(ORVEL_PROGRAM_POLL_US);
    } while (remainingMs >= 0);
    return remembered;
}
