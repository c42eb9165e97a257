/*
 * Board firmware programming on an open programming record: the primitives of a board's
 * bootloader, one bootloader transfer each, and the busy poll.
 *
 * The bootloader answers on the board's own I2C address, on the actions 0 to 6 of the
 * board-config protocol (7-bit addressing, one I2C block transfer per record,
 * multi-byte numbers little-endian):
 * - unlock, action 0, written, 10 bytes: the unlock sequence opens the bootloader for
 *   programming, ten zero bytes lock it again (OrvelBoardProgram.h);
 * - block control, action 1, 4 bytes: written as command code, then address bits 0-7
 *   (or the command's parameter), 8-15 and 16-23; read back as status byte and address;
 * - transfer buffer, 256 bytes, read from action 2 or filled through action 3 in eight
 *   32-byte chunks, in ascending order, after command 3 has opened it;
 * - configuration words, action 4, 12 bytes: six words, low byte first;
 * - application header, action 5, 14 bytes: 0-1 appSize (low 16 bits), 2-3 appCrc, 4-5
 *   appCrcCalc (the board's), 6-9 appStart, 10-13 appSignature;
 * - status, action 6, read, 1 byte: bit 0 set while the bootloader is busy.
 *
 * Commands of the block-control record: 1 read a block into the transfer buffer, 2
 * write the transfer buffer to a block, 3 open the transfer buffer, 4 invalidate the
 * application, 5 run the application, 6 run the bootloader, 7 read the configuration
 * words, 9 read the application header, 11 select the master (0) or the slave (1)
 * microcontroller, 12 and 13 move a slave's block from and to the transfer buffer.
 *
 * Results: 0, the positive errno of a failed transfer (121 when the board does not
 * acknowledge; 22 when the record is not open), or 5 when a transfer moved another byte
 * count than its record has. A primitive of several transfers stops at the first that
 * fails.
 */
#ifndef ORVEL_PROGRAM_H
#define ORVEL_PROGRAM_H

#include "OrvelBoardCommon.h"
#include "OrvelDataTypes.h"
#include "OrvelI2c.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Bytes in the bootloader's transfer buffer, and in one chunk of it on the bus. */
#define ORVEL_PROGRAM_XFER_SIZE  256u
#define ORVEL_PROGRAM_CHUNK_SIZE 32u

/* Bit 0 of the status record: the bootloader is busy. */
#define ORVEL_PROGRAM_STATUS_BUSY 0x01u

typedef struct orvelProgramCtrl_t
{
    OrvelI2cCtrl_t i2cCtrl; /* opened on the board's address by OrvelProgramInitialise */
} OrvelProgramCtrl_t;

/* Constructs i2cCtrl and opens adapter i2cChannel on i2cAddress with 7-bit addressing:
 * the result of the open (5 bad record, 22 channel above 5, errno of the open, ...). */
int_t OrvelProgramInitialise(OrvelProgramCtrl_t* pCtrl, uint_t i2cChannel, uint16_t i2cAddress);

/* Closes i2cCtrl: the result of the close. */
int_t OrvelProgramClose(OrvelProgramCtrl_t* pCtrl);

/* Writes the block-control record: the command, then bits 0 to 23 of address. */
int_t OrvelProgramSetBlockControl(const OrvelProgramCtrl_t* pCtrl, uint8_t command,
                                  uint32_t address);

/* Reads the block-control record: the status byte into *pStatus and, when pAddress is
 * not null, the 24-bit address into *pAddress. Both are 0 unless the read succeeds. */
int_t OrvelProgramGetBlockControl(const OrvelProgramCtrl_t* pCtrl, uint8_t* pStatus,
                                  uint32_t* pAddress);

/* Command 1: the memory block at address into the transfer buffer. */
int_t OrvelProgramReadMemoryBlock(const OrvelProgramCtrl_t* pCtrl, uint32_t address);

/* Command 2: the transfer buffer into the memory block at address. */
int_t OrvelProgramWriteMemoryBlock(const OrvelProgramCtrl_t* pCtrl, uint32_t address);

/* Command 12: the slave's block at address into the transfer buffer. */
int_t OrvelProgramReadMemoryTransfer(const OrvelProgramCtrl_t* pCtrl, uint32_t address);

/* Command 13: the transfer buffer to the slave, for its block at address. */
int_t OrvelProgramWriteMemoryTransfer(const OrvelProgramCtrl_t* pCtrl, uint32_t address);

/* Command 3, then the 256 bytes of the transfer buffer into pData, eight 32-byte reads
 * of action 2. A chunk lands in pData only when its read succeeded whole. */
int_t OrvelProgramGetXferBlock(const OrvelProgramCtrl_t* pCtrl, uint8_t* pData);

/* Command 3, then the 256 bytes at pData into the transfer buffer, eight 32-byte writes
 * of action 3. */
int_t OrvelProgramSetXferBlock(const OrvelProgramCtrl_t* pCtrl, const uint8_t* pData);

/* Command 4: the application is no longer started. */
int_t OrvelProgramInvalidateApp(const OrvelProgramCtrl_t* pCtrl);

/* Command 5: the board starts its application. */
int_t OrvelProgramRunApp(const OrvelProgramCtrl_t* pCtrl);

/* Command 6: the board starts its bootloader. */
int_t OrvelProgramRunBoot(const OrvelProgramCtrl_t* pCtrl);

/* Command 7: the configuration words into the fuse record (action 4). */
int_t OrvelProgramReadConfigFuses(const OrvelProgramCtrl_t* pCtrl);

/* Command 9: the application header into the header record (action 5). */
int_t OrvelProgramReadAppHeader(const OrvelProgramCtrl_t* pCtrl);

/* Command 11 with parameter 0: the following commands address the master. */
int_t OrvelProgramSetMaster(const OrvelProgramCtrl_t* pCtrl);

/* Command 11 with parameter 1: the following commands address the slave. */
int_t OrvelProgramSetSlave(const OrvelProgramCtrl_t* pCtrl);

/* Clears *pConfig, then reads the fuse record (action 4, 12 bytes) into it. */
int_t OrvelProgramGetConfigFuses(const OrvelProgramCtrl_t* pCtrl, OrvelBcPgmConfigFuses_t* pConfig);

/* Writes *pConfig as the fuse record (action 4, 12 bytes). */
int_t OrvelProgramWriteConfigFuses(const OrvelProgramCtrl_t* pCtrl,
                                   const OrvelBcPgmConfigFuses_t* pConfig);

/* Clears *pHeader, then reads the header record (action 5, 14 bytes) into it; the upper
 * 16 bits of appSize stay 0. */
int_t OrvelProgramGetAppHeader(const OrvelProgramCtrl_t* pCtrl, OrvelBcPgmAppHeader_t* pHeader);

/* Writes *pHeader as the header record (action 5, 14 bytes): only the low 16 bits of
 * appSize, and 0 in the place of appCrcCalc, which the board calculates itself. */
int_t OrvelProgramWriteAppHeader(const OrvelProgramCtrl_t* pCtrl,
                                 const OrvelBcPgmAppHeader_t* pHeader);

/* Sets *pStatus to 0, then reads the status record (action 6, 1 byte) into it. */
int_t OrvelProgramGetStatus(const OrvelProgramCtrl_t* pCtrl, uint8_t* pStatus);

/* Reads the status record: 16 (EBUSY) while the busy bit is set, 0 when it is clear. */
int_t OrvelProgramIsBusy(const OrvelProgramCtrl_t* pCtrl);

/* Polls the status record every 10 ms until the bootloader is idle, within a budget of
 * waitMS: each poll costs 10 ms of it, and polling goes on while the budget is 0 or more
 * (waitMS 0 polls once, 100 polls eleven times over about 110 ms). 0 once a poll finds
 * the board idle; 16 when it stayed busy; 121 (or 16) when its last poll was not
 * acknowledged (or answered EBUSY), which the poll takes for a board still at work; any
 * other transfer error at once; 5 for a status of another length. A negative waitMS
 * returns 0 at once, without a transfer. */
int_t OrvelProgramWaitBusy(const OrvelProgramCtrl_t* pCtrl, int_t waitMS);

#ifdef __cplusplus
}
#endif

#endif /* ORVEL_PROGRAM_H */
