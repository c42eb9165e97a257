/**
 * @file OrvelProgram.h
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
#define ORVEL_PROGRAM_XFER_SIZE  256u /**< bytes in the bootloader's transfer buffer */
#define ORVEL_PROGRAM_CHUNK_SIZE 32u  /**< bytes of the transfer buffer in one transfer */

/** Bit 0 of the status record: the bootloader is busy. */
#define ORVEL_PROGRAM_STATUS_BUSY 0x01u

/** A programming record: the I2C connection to one board's bootloader. */
typedef struct orvelProgramCtrl_t
{
    OrvelI2cCtrl_t i2cCtrl; /**< opened on the board's address by OrvelProgramInitialise */
} OrvelProgramCtrl_t;

/** Constructs i2cCtrl and opens adapter i2cChannel on i2cAddress with 7-bit addressing.
 * @param pCtrl the record
 * @param i2cChannel the adapter, 0 to 5
 * @param i2cAddress the board's address
 * @return the result of OrvelI2cOpen(): 0, 5 (EIO) for a null record, 22 (EINVAL) for a
 *         channel above 5, or the errno of the failed open */
int_t OrvelProgramInitialise(OrvelProgramCtrl_t* pCtrl, uint_t i2cChannel, uint16_t i2cAddress);

/** Closes i2cCtrl.
 * @param pCtrl the record
 * @return the result of OrvelI2cClose() */
int_t OrvelProgramClose(OrvelProgramCtrl_t* pCtrl);

/** Writes the block-control record (action 1): the command, then bits 0 to 23 of address.
 * @param pCtrl a record opened by OrvelProgramInitialise()
 * @param command the command code
 * @param address the block's address, or the command's parameter
 * @return 0, or an error (see OrvelProgram.h) */
int_t OrvelProgramSetBlockControl(const OrvelProgramCtrl_t* pCtrl, uint8_t command,
                                  uint32_t address);

/** Reads the block-control record (action 1).
 * @param pCtrl a record opened by OrvelProgramInitialise()
 * @param pStatus receives the status byte; 0 unless the read succeeds
 * @param pAddress receives the 24-bit address (0 unless the read succeeds); may be null
 * @return 0, or an error (see OrvelProgram.h) */
int_t OrvelProgramGetBlockControl(const OrvelProgramCtrl_t* pCtrl, uint8_t* pStatus,
                                  uint32_t* pAddress);

/** Command 1: reads the memory block at address into the transfer buffer.
 * @param pCtrl a record opened by OrvelProgramInitialise()
 * @param address the block's address
 * @return 0, or an error (see OrvelProgram.h) */
int_t OrvelProgramReadMemoryBlock(const OrvelProgramCtrl_t* pCtrl, uint32_t address);

/** Command 2: writes the transfer buffer into the memory block at address.
 * @param pCtrl a record opened by OrvelProgramInitialise()
 * @param address the block's address
 * @return 0, or an error (see OrvelProgram.h) */
int_t OrvelProgramWriteMemoryBlock(const OrvelProgramCtrl_t* pCtrl, uint32_t address);

/** Command 12: moves the slave's block at address into the transfer buffer.
 * @param pCtrl a record opened by OrvelProgramInitialise()
 * @param address the slave's block address
 * @return 0, or an error (see OrvelProgram.h) */
int_t OrvelProgramReadMemoryTransfer(const OrvelProgramCtrl_t* pCtrl, uint32_t address);

/** Command 13: moves the transfer buffer to the slave, for its block at address.
 * @param pCtrl a record opened by OrvelProgramInitialise()
 * @param address the slave's block address
 * @return 0, or an error (see OrvelProgram.h) */
int_t OrvelProgramWriteMemoryTransfer(const OrvelProgramCtrl_t* pCtrl, uint32_t address);

/** Command 3, then reads the 256 bytes of the transfer buffer in eight 32-byte reads of
 * action 2.
 * @param pCtrl a record opened by OrvelProgramInitialise()
 * @param pData receives the 256 bytes; a chunk lands only when its read succeeded whole
 * @return 0, or an error (see OrvelProgram.h) */
int_t OrvelProgramGetXferBlock(const OrvelProgramCtrl_t* pCtrl, uint8_t* pData);

/** Command 3, then fills the transfer buffer in eight 32-byte writes of action 3.
 * @param pCtrl a record opened by OrvelProgramInitialise()
 * @param pData the 256 bytes
 * @return 0, or an error (see OrvelProgram.h) */
int_t OrvelProgramSetXferBlock(const OrvelProgramCtrl_t* pCtrl, const uint8_t* pData);

/** Command 4: invalidates the application, which is then no longer started.
 * @param pCtrl a record opened by OrvelProgramInitialise()
 * @return 0, or an error (see OrvelProgram.h) */
int_t OrvelProgramInvalidateApp(const OrvelProgramCtrl_t* pCtrl);

/** Command 5: the board starts its application.
 * @param pCtrl a record opened by OrvelProgramInitialise()
 * @return 0, or an error (see OrvelProgram.h) */
int_t OrvelProgramRunApp(const OrvelProgramCtrl_t* pCtrl);

/** Command 6: the board starts its bootloader.
 * @param pCtrl a record opened by OrvelProgramInitialise()
 * @return 0, or an error (see OrvelProgram.h) */
int_t OrvelProgramRunBoot(const OrvelProgramCtrl_t* pCtrl);

/** Command 7: loads the configuration words into the fuse record (action 4).
 * @param pCtrl a record opened by OrvelProgramInitialise()
 * @return 0, or an error (see OrvelProgram.h) */
int_t OrvelProgramReadConfigFuses(const OrvelProgramCtrl_t* pCtrl);

/** Command 9: loads the application header into the header record (action 5).
 * @param pCtrl a record opened by OrvelProgramInitialise()
 * @return 0, or an error (see OrvelProgram.h) */
int_t OrvelProgramReadAppHeader(const OrvelProgramCtrl_t* pCtrl);

/** Command 11 with parameter 0: the following commands address the master.
 * @param pCtrl a record opened by OrvelProgramInitialise()
 * @return 0, or an error (see OrvelProgram.h) */
int_t OrvelProgramSetMaster(const OrvelProgramCtrl_t* pCtrl);

/** Command 11 with parameter 1: the following commands address the slave.
 * @param pCtrl a record opened by OrvelProgramInitialise()
 * @return 0, or an error (see OrvelProgram.h) */
int_t OrvelProgramSetSlave(const OrvelProgramCtrl_t* pCtrl);

/** Reads the fuse record (action 4, 12 bytes).
 * @param pCtrl a record opened by OrvelProgramInitialise()
 * @param pConfig cleared, then receives the six configuration words
 * @return 0, or an error (see OrvelProgram.h) */
int_t OrvelProgramGetConfigFuses(const OrvelProgramCtrl_t* pCtrl, OrvelBcPgmConfigFuses_t* pConfig);

/** Writes the fuse record (action 4, 12 bytes).
 * @param pCtrl a record opened by OrvelProgramInitialise()
 * @param pConfig the six configuration words
 * @return 0, or an error (see OrvelProgram.h) */
int_t OrvelProgramWriteConfigFuses(const OrvelProgramCtrl_t* pCtrl,
                                   const OrvelBcPgmConfigFuses_t* pConfig);

/** Reads the header record (action 5, 14 bytes).
 * @param pCtrl a record opened by OrvelProgramInitialise()
 * @param pHeader cleared, then receives the header; the upper 16 bits of appSize stay 0
 * @return 0, or an error (see OrvelProgram.h) */
int_t OrvelProgramGetAppHeader(const OrvelProgramCtrl_t* pCtrl, OrvelBcPgmAppHeader_t* pHeader);

/** Writes the header record (action 5, 14 bytes): only the low 16 bits of appSize, and 0 in
 * the place of appCrcCalc, which the board calculates itself.
 * @param pCtrl a record opened by OrvelProgramInitialise()
 * @param pHeader the header
 * @return 0, or an error (see OrvelProgram.h) */
int_t OrvelProgramWriteAppHeader(const OrvelProgramCtrl_t* pCtrl,
                                 const OrvelBcPgmAppHeader_t* pHeader);

/** Reads the status record (action 6, 1 byte).
 * @param pCtrl a record opened by OrvelProgramInitialise()
 * @param pStatus set to 0, then receives the status (bit 0: busy)
 * @return 0, or an error (see OrvelProgram.h) */
int_t OrvelProgramGetStatus(const OrvelProgramCtrl_t* pCtrl, uint8_t* pStatus);

/** Reads the status record and tells whether the bootloader is busy.
 * @param pCtrl a record opened by OrvelProgramInitialise()
 * @return 16 (EBUSY) while the busy bit is set, 0 when it is clear, or an error (see
 *         OrvelProgram.h) */
int_t OrvelProgramIsBusy(const OrvelProgramCtrl_t* pCtrl);

/** Polls the status record every 10 ms until the bootloader is idle, within a budget of
 * waitMS: each poll costs 10 ms of it, and polling goes on while the budget is 0 or more
 * (waitMS 0 polls once, 100 polls eleven times over about 110 ms). A poll that is not
 * acknowledged, or answered EBUSY, counts as a board still at work.
 * @param pCtrl a record opened by OrvelProgramInitialise()
 * @param waitMS the budget in milliseconds; negative returns at once, without a transfer
 * @return 0 once a poll finds the board idle (or for a negative waitMS); 16 (EBUSY) when it
 *         stayed busy; 121 (EREMOTEIO) or 16 when its last poll was not acknowledged or
 *         answered EBUSY; 5 (EIO) for a status of another length; any other transfer
 *         error at once */
int_t OrvelProgramWaitBusy(const OrvelProgramCtrl_t* pCtrl, int_t waitMS);

#ifdef __cplusplus
}
#endif

#endif /* ORVEL_PROGRAM_H */
