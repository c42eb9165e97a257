/*
 * Drives a board's bootloader in one-shot steps. The usual step opens a programming record, waits
 * until the bootloader is idle, acts and closes the record. Shared sequences give a command, fetch
 * a record or send one, while memory blocks have longer sequences with an optional transfer stage
 * for the slave. The first non-zero result skips the remaining actions but not the closing step.
 * Unlocking goes over a plain I2C handle instead and takes its codes from static variables, which
 * hold for every board the process talks to.
 */
#include "OrvelBoardProgram.h"

#include "OrvelInternal.h"
#include "OrvelProgram.h"

#include <string.h>
#include <unistd.h>

/* Time the bootloader needs to finish its flash work after a step, in microseconds. */
#define ORVEL_BOARD_PROGRAM_BLOCK_SETTLE_US      20000u
/* Passes between sending the application header and the close: 50 ms, against 20 ms for a memory
   block. */
#define ORVEL_BOARD_PROGRAM_HEADER_SETTLE_US     50000u
#define ORVEL_BOARD_PROGRAM_CONFIG_SETTLE_US     100000u
/* Passes after the close, unlike the other three, because orvelBoardProgramAfterWait hands it on
   as afterCloseUs. */
#define ORVEL_BOARD_PROGRAM_INVALIDATE_SETTLE_US 100000u

/* The unlock sequence that the boards' bootloader leaves the factory with. */
static const uint8_t actionUnlockCodes[ORVEL_PROGRAM_UNLOCK_SIZE] = {0x5A, 0xA5, 0x3C, 0xC3, 0x96,
                                                                     0x69, 0x0F, 0xF0, 0x81, 0x7E};

/* Ten zero bytes lock the bootloader again. */
static const uint8_t relockCodes[ORVEL_PROGRAM_UNLOCK_SIZE] = {0};

/* The sequence that a program set in place of the factory one, when unlockCodesSetFlg
 * is 1. */
static uint8_t unlockCodes[ORVEL_PROGRAM_UNLOCK_SIZE];
/* Static storage starts at zero, so the factory sequence applies until a program sets its own. No
   lock guards the flag and the codes, so they should be set before other threads unlock boards. */
static bool_t unlockCodesSetFlg;

/* A one-shot step on an open programming record. */
typedef int_t (*orvelBoardProgramCommand_t)(const OrvelProgramCtrl_t* pCtrl);

/* Opens a zero-filled programming record on the board. */
static int_t orvelBoardProgramOpen(OrvelProgramCtrl_t* pCtrl, uint_t i2cChannel,
                                   uint16_t i2cAddress)
{
    /* Callers go on to orvelBoardProgramEnd whatever the open returns; without this fill, a failed
       open could leave the close working on leftover stack content. */
    memset(pCtrl, 0, sizeof(*pCtrl));
    return OrvelProgramInitialise(pCtrl, i2cChannel, i2cAddress);
}

/* Ends a one-shot step: the settling time before the record is closed, the close (also
 * after a failed open, where it is harmless; its result is ignored), the settling time
 * after it. Returns the step's result. */
static int_t orvelBoardProgramEnd(OrvelProgramCtrl_t* pCtrl, int_t result, useconds_t beforeCloseUs,
                                  useconds_t afterCloseUs)
{
    /* The wait depends on the argument and not on result: a header write that failed at the open
       still takes its 50 ms. */
    if (beforeCloseUs != 0)
    {
        usleep(beforeCloseUs);
    }
    (void)OrvelProgramClose(pCtrl);
    if (afterCloseUs != 0)
    {
        usleep(afterCloseUs);
    }
    return result;
}

/* Opens the board, waits until the bootloader is idle and gives one command. */
static int_t orvelBoardProgramAfterWait(uint_t i2cChannel, uint16_t i2cAddress, int_t waitMS,
                                        orvelBoardProgramCommand_t pCommand,
                                        useconds_t afterCloseUs)
{
    OrvelProgramCtrl_t ctrl;
    int_t result = orvelBoardProgramOpen(&ctrl, i2cChannel, i2cAddress);
    if (result == 0)
    {
        result = OrvelProgramWaitBusy(&ctrl, waitMS);
    }
    /* The command is given only once the board is known to be idle; if the wait fails, its error
       is returned and the command is never sent. */
    if (result == 0)
    {
        result = pCommand(&ctrl);
    }
    return orvelBoardProgramEnd(&ctrl, result, 0, afterCloseUs);
}

/* The record steps: the header record and the fuse record, read or sent. */
typedef int_t (*orvelBoardProgramGet_t)(const OrvelProgramCtrl_t* pCtrl, void* pRecord);
/* These two signatures let one fetch and one send sequence serve both the header and the fuse
   record. */
typedef int_t (*orvelBoardProgramSend_t)(const OrvelProgramCtrl_t* pCtrl, const void* pRecord);

/* The four small wrappers give the record calls the void pointer signatures above. Casting the
   functions themselves to those pointer types could compile too, but calling through an
   incompatible function type is undefined in C. */
static int_t orvelBoardProgramGetHeader(const OrvelProgramCtrl_t* pCtrl, void* pRecord)
{
    return OrvelProgramGetAppHeader(pCtrl, pRecord);
}

static int_t orvelBoardProgramSendHeader(const OrvelProgramCtrl_t* pCtrl, const void* pRecord)
{
    return OrvelProgramWriteAppHeader(pCtrl, pRecord);
}

static int_t orvelBoardProgramGetFuses(const OrvelProgramCtrl_t* pCtrl, void* pRecord)
{
    return OrvelProgramGetConfigFuses(pCtrl, pRecord);
}

static int_t orvelBoardProgramSendFuses(const OrvelProgramCtrl_t* pCtrl, const void* pRecord)
{
    return OrvelProgramWriteConfigFuses(pCtrl, pRecord);
}

/* Opens the board, waits until idle, has it load a record (pLoadCommand), waits again
 * and reads the record into *pRecord, which is cleared first (`size` bytes). */
static int_t orvelBoardProgramFetch(uint_t i2cChannel, uint16_t i2cAddress, int_t waitMS,
                                    orvelBoardProgramCommand_t pLoadCommand,
                                    orvelBoardProgramGet_t pGet, void* pRecord, size_t size)
{
    /* size must be that of the record type pGet fills. Clearing comes before the open, so no
       failure on the way leaves an earlier board's record in place. */
    memset(pRecord, 0, size);
    OrvelProgramCtrl_t ctrl;
    int_t result = orvelBoardProgramOpen(&ctrl, i2cChannel, i2cAddress);
    if (result == 0)
    {
        result = OrvelProgramWaitBusy(&ctrl, waitMS);
    }
    if (result == 0)
    {
        result = pLoadCommand(&ctrl);
    }
    if (result == 0)
    {
        /* The load command has to finish before the record can be collected. This wait gets the
           full waitMS again, not what the first one left over. */
        result = OrvelProgramWaitBusy(&ctrl, waitMS);
    }
    if (result == 0)
    {
        result = pGet(&ctrl, pRecord);
    }
    return orvelBoardProgramEnd(&ctrl, result, 0, 0);
}

/* Opens the board, waits until idle and sends a record; settleUs pass before the close. */
static int_t orvelBoardProgramSend(uint_t i2cChannel, uint16_t i2cAddress, int_t waitMS,
                                   orvelBoardProgramSend_t pSend, const void* pRecord,
                                   useconds_t settleUs)
{
    OrvelProgramCtrl_t ctrl;
    int_t result = orvelBoardProgramOpen(&ctrl, i2cChannel, i2cAddress);
    if (result == 0)
    {
        result = OrvelProgramWaitBusy(&ctrl, waitMS);
    }
    if (result == 0)
    {
        result = pSend(&ctrl, pRecord);
    }
    return orvelBoardProgramEnd(&ctrl, result, settleUs, 0);
}

/* Does not wait for idle, so the status is read as it stands, even while the bootloader is busy.
   *pStatus is 0 after a failed open, so a 0 there means something only together with a 0 result. */
int_t OrvelBoardProgramGetStatus(uint_t i2cChannel, uint16_t i2cAddress, uint8_t* pStatus)
{
    *pStatus = 0;
    OrvelProgramCtrl_t ctrl;
    int_t result = orvelBoardProgramOpen(&ctrl, i2cChannel, i2cAddress);
    if (result == 0)
    {
        result = OrvelProgramGetStatus(&ctrl, pStatus);
    }
    return orvelBoardProgramEnd(&ctrl, result, 0, 0);
}

/* A 0 result means that the command was given; no check that the application has started follows. */
int_t OrvelBoardProgramRunApp(uint_t i2cChannel, uint16_t i2cAddress, int_t waitMS)
{
    return orvelBoardProgramAfterWait(i2cChannel, i2cAddress, waitMS, OrvelProgramRunApp, 0);
}

int_t OrvelBoardProgramRunBoot(uint_t i2cChannel, uint16_t i2cAddress, int_t waitMS)
{
    return orvelBoardProgramAfterWait(i2cChannel, i2cAddress, waitMS, OrvelProgramRunBoot, 0);
}

int_t OrvelBoardProgramSelectMaster(uint_t i2cChannel, uint16_t i2cAddress, int_t waitMS)
{
    return orvelBoardProgramAfterWait(i2cChannel, i2cAddress, waitMS, OrvelProgramSetMaster, 0);
}

int_t OrvelBoardProgramSelectSlave(uint_t i2cChannel, uint16_t i2cAddress, int_t waitMS)
{
    return orvelBoardProgramAfterWait(i2cChannel, i2cAddress, waitMS, OrvelProgramSetSlave, 0);
}

/* The caller is held for 100 ms after the close, so its next call cannot reach the board before
   then. */
int_t OrvelBoardProgramInvalidateApp(uint_t i2cChannel, uint16_t i2cAddress, int_t waitMS)
{
    return orvelBoardProgramAfterWait(i2cChannel, i2cAddress, waitMS, OrvelProgramInvalidateApp,
                                      ORVEL_BOARD_PROGRAM_INVALIDATE_SETTLE_US);
}

/* The two similar names are two stages: OrvelProgramReadAppHeader tells the board to load the
   header, and orvelBoardProgramGetHeader then collects it. */
int_t OrvelBoardProgramReadAppHeader(uint_t i2cChannel, uint16_t i2cAddress,
                                     OrvelBcPgmAppHeader_t* pHeader, int_t waitMS)
{
    return orvelBoardProgramFetch(i2cChannel, i2cAddress, waitMS, OrvelProgramReadAppHeader,
                                  orvelBoardProgramGetHeader, pHeader, sizeof(*pHeader));
}

int_t OrvelBoardProgramWriteAppHeader(uint_t i2cChannel, uint16_t i2cAddress,
                                      const OrvelBcPgmAppHeader_t* pHeader, int_t waitMS)
{
    return orvelBoardProgramSend(i2cChannel, i2cAddress, waitMS, orvelBoardProgramSendHeader,
                                 pHeader, ORVEL_BOARD_PROGRAM_HEADER_SETTLE_US);
}

int_t OrvelBoardProgramReadConfigFuses(uint_t i2cChannel, uint16_t i2cAddress,
                                       OrvelBcPgmConfigFuses_t* pConfig, int_t waitMS)
{
    return orvelBoardProgramFetch(i2cChannel, i2cAddress, waitMS, OrvelProgramReadConfigFuses,
                                  orvelBoardProgramGetFuses, pConfig, sizeof(*pConfig));
}

int_t OrvelBoardProgramWriteConfigFuses(uint_t i2cChannel, uint16_t i2cAddress,
                                        const OrvelBcPgmConfigFuses_t* pConfig, int_t waitMS)
{
    return orvelBoardProgramSend(i2cChannel, i2cAddress, waitMS, orvelBoardProgramSendFuses,
                                 pConfig, ORVEL_BOARD_PROGRAM_CONFIG_SETTLE_US);
}

/* Has the board load the block at address and then collects it from the transfer buffer. pData is
   not cleared first, so its content counts only with a 0 result. No length is passed on, so it
   must have room for a whole transfer block. */
int_t OrvelBoardProgramReadMemoryBlock(uint_t i2cChannel, uint16_t i2cAddress, uint8_t* pData,
                                       uint32_t address, int_t waitMS, bool_t slavePicFlg)
{
    OrvelProgramCtrl_t ctrl;
    int_t result = orvelBoardProgramOpen(&ctrl, i2cChannel, i2cAddress);
    if (result == 0)
    {
        result = OrvelProgramWaitBusy(&ctrl, waitMS);
    }
    if (result == 0)
    {
        result = OrvelProgramReadMemoryBlock(&ctrl, address);
    }
    if (result == 0)
    {
        result = OrvelProgramWaitBusy(&ctrl, waitMS);
    }
    /* For the slave the order is load, wait, transfer, wait, fetch; otherwise the transfer and its
       wait drop out. Only the value 1 selects this path. */
    if (result == 0 && slavePicFlg == 1)
    {
        result = OrvelProgramReadMemoryTransfer(&ctrl, address);
        if (result == 0)
        {
            result = OrvelProgramWaitBusy(&ctrl, waitMS);
        }
    }
    if (result == 0)
    {
        result = OrvelProgramGetXferBlock(&ctrl, pData);
    }
    return orvelBoardProgramEnd(&ctrl, result, 0, 0);
}

/* Runs the read path in reverse: the block first goes into the transfer buffer, and the address
   follows with the later commands. Nothing is read back, so a caller who needs proof of the
   content reads the block again. */
int_t OrvelBoardProgramWriteMemoryBlock(uint_t i2cChannel, uint16_t i2cAddress,
                                        const uint8_t* pData, uint32_t address, int_t waitMS,
                                        bool_t slavePicFlg)
{
    OrvelProgramCtrl_t ctrl;
    int_t result = orvelBoardProgramOpen(&ctrl, i2cChannel, i2cAddress);
    if (result == 0)
    {
        result = OrvelProgramWaitBusy(&ctrl, waitMS);
    }
    if (result == 0)
    {
        result = OrvelProgramSetXferBlock(&ctrl, pData);
    }
    /* The slave transfer comes before the memory write here, whereas reading has it after the
       load. The wait stands in front of the transfer because filling the buffer must be finished
       first. */
    if (result == 0 && slavePicFlg == 1)
    {
        result = OrvelProgramWaitBusy(&ctrl, waitMS);
        if (result == 0)
        {
            result = OrvelProgramWriteMemoryTransfer(&ctrl, address);
        }
    }
    if (result == 0)
    {
        /* Shared by both paths: it waits for the buffer fill, or for the slave transfer if there
           was one. */
        result = OrvelProgramWaitBusy(&ctrl, waitMS);
    }
    if (result == 0)
    {
        result = OrvelProgramWriteMemoryBlock(&ctrl, address);
    }
    return orvelBoardProgramEnd(&ctrl, result, ORVEL_BOARD_PROGRAM_BLOCK_SETTLE_US, 0);
}

/* Sends ten code bytes over its own I2C handle, without a programming record or a wait for idle.
   The result covers the transfer only; whether the board accepted the codes is not asked here. */
int_t OrvelBoardProgramUnlock(uint_t i2cChannel, uint16_t i2cAddress, bool_t relockFlg)
{
    const uint8_t* pCodes = relockCodes;
    if (relockFlg != 1)
    {
        pCodes = unlockCodesSetFlg == 1 ? unlockCodes : actionUnlockCodes;
    }
    OrvelI2cCtrl_t i2c;
    memset(&i2c, 0, sizeof i2c);
    (void)OrvelI2cConstruct(&i2c);
    int_t result = OrvelI2cOpen(&i2c, i2cChannel, i2cAddress, ORVEL_BOARD_SEVEN_BIT);
    if (result != 0)
    {
        return result;
    }
    result = orvelTransferResult(
        OrvelI2cWriteReg(&i2c, (uint8_t)OVBC_ACT_PGM_UNLOCK, pCodes, ORVEL_PROGRAM_UNLOCK_SIZE),
        ORVEL_PROGRAM_UNLOCK_SIZE);
    (void)OrvelI2cClose(&i2c);
    return result;
}

int_t OrvelBoardProgramSetUnlockCodes(const uint8_t* pCodes)
{
    if (pCodes == NULL)
    {
        /* The old bytes stay in unlockCodes, but with the flag at 0 OrvelBoardProgramUnlock goes
           back to the factory sequence. */
        unlockCodesSetFlg = 0;
        return 0;
    }
    /* Ten zeros are the relock sequence, so storing them would turn every unlock into a lock. The
       refusal leaves the codes set earlier in force. */
    if (memcmp(pCodes, relockCodes, ORVEL_PROGRAM_UNLOCK_SIZE) == 0)
    {
        return EINVAL;
    }
    /* Ten bytes are copied, so the caller may reuse its array afterwards. The flag follows the
       copy, so it never announces codes that are not yet in place. */
    memcpy(unlockCodes, pCodes, ORVEL_PROGRAM_UNLOCK_SIZE);
    unlockCodesSetFlg = 1;
    return 0;
}
