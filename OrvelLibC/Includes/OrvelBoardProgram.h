/**
 * @file OrvelBoardProgram.h
 * One-shot board firmware programming steps: each opens a programming record on adapter
 * i2cChannel (0 to 5) and the board's address i2cAddress, waits until the bootloader is
 * idle (OrvelProgramWaitBusy with waitMS; a negative waitMS does not wait), performs one
 * complete step with the follow-up reads and waits it needs, and closes the record
 * again, also when a step failed.
 *
 * A step runs only when the ones before it succeeded; the result is the first failure
 * (the open's error unchanged, a transfer's errno, 5 for a short transfer, 16 or 121
 * from a wait that ran out), else 0. Steps that make the bootloader work on its flash
 * give it time to finish before they return, on every path once they have started: 20
 * ms after a block write, 50 ms after writing the application header, 100 ms after
 * writing the configuration words and after invalidating the application.
 *
 * Which steps a programming tool takes, and in which order, is its own choice; the
 * usual order is: run the bootloader, unlock, invalidate the application, write (and
 * read back) every block, write the application header, relock, run the application.
 */
#ifndef ORVEL_BOARD_PROGRAM_H
#define ORVEL_BOARD_PROGRAM_H

#include "OrvelBoardCommon.h"
#include "OrvelDataTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Bytes in the unlock record. */
#define ORVEL_PROGRAM_UNLOCK_SIZE 10u

/** Reads the bootloader's status byte.
 * @param i2cChannel the board's I2C adapter, 0 to 5
 * @param i2cAddress the board's address
 * @param pStatus receives the status (bit 0: busy); 0 unless the read succeeds
 * @return 0, or the first failure (see OrvelBoardProgram.h) */
int_t OrvelBoardProgramGetStatus(uint_t i2cChannel, uint16_t i2cAddress, uint8_t* pStatus);

/** Waits until idle, then makes the board start its application.
 * @param i2cChannel the board's I2C adapter, 0 to 5
 * @param i2cAddress the board's address
 * @param waitMS how long to wait for the bootloader to be idle first (see OrvelProgramWaitBusy());
 * negative does not wait
 * @return 0, or the first failure (see OrvelBoardProgram.h) */
int_t OrvelBoardProgramRunApp(uint_t i2cChannel, uint16_t i2cAddress, int_t waitMS);

/** Waits until idle, then makes the board start its bootloader.
 * @param i2cChannel the board's I2C adapter, 0 to 5
 * @param i2cAddress the board's address
 * @param waitMS how long to wait for the bootloader to be idle first (see OrvelProgramWaitBusy());
 * negative does not wait
 * @return 0, or the first failure (see OrvelBoardProgram.h) */
int_t OrvelBoardProgramRunBoot(uint_t i2cChannel, uint16_t i2cAddress, int_t waitMS);

/** Waits until idle, then addresses the following commands to the master microcontroller.
 * @param i2cChannel the board's I2C adapter, 0 to 5
 * @param i2cAddress the board's address
 * @param waitMS how long to wait for the bootloader to be idle first (see OrvelProgramWaitBusy());
 * negative does not wait
 * @return 0, or the first failure (see OrvelBoardProgram.h) */
int_t OrvelBoardProgramSelectMaster(uint_t i2cChannel, uint16_t i2cAddress, int_t waitMS);

/** Waits until idle, then addresses the following commands to the slave microcontroller.
 * @param i2cChannel the board's I2C adapter, 0 to 5
 * @param i2cAddress the board's address
 * @param waitMS how long to wait for the bootloader to be idle first (see OrvelProgramWaitBusy());
 * negative does not wait
 * @return 0, or the first failure (see OrvelBoardProgram.h) */
int_t OrvelBoardProgramSelectSlave(uint_t i2cChannel, uint16_t i2cAddress, int_t waitMS);

/** Waits until idle, then invalidates the application, so that the board stays in its
 * bootloader until a new one is complete; 100 ms pass after the record is closed.
 * @param i2cChannel the board's I2C adapter, 0 to 5
 * @param i2cAddress the board's address
 * @param waitMS how long to wait for the bootloader to be idle first (see OrvelProgramWaitBusy());
 * negative does not wait
 * @return 0, or the first failure (see OrvelBoardProgram.h) */
int_t OrvelBoardProgramInvalidateApp(uint_t i2cChannel, uint16_t i2cAddress, int_t waitMS);

/** Has the board load its application header, then reads it.
 * @param i2cChannel the board's I2C adapter, 0 to 5
 * @param i2cAddress the board's address
 * @param pHeader cleared, then receives the header; the upper 16 bits of appSize stay 0
 * @param waitMS how long to wait for the bootloader to be idle first (see OrvelProgramWaitBusy());
 * negative does not wait
 * @return 0, or the first failure (see OrvelBoardProgram.h) */
int_t OrvelBoardProgramReadAppHeader(uint_t i2cChannel, uint16_t i2cAddress,
                                     OrvelBcPgmAppHeader_t* pHeader, int_t waitMS);

/** Writes the application header (only the low 16 bits of appSize; the board calculates
 * appCrcCalc itself); 50 ms pass before the record is closed.
 * @param i2cChannel the board's I2C adapter, 0 to 5
 * @param i2cAddress the board's address
 * @param pHeader the header
 * @param waitMS how long to wait for the bootloader to be idle first (see OrvelProgramWaitBusy());
 * negative does not wait
 * @return 0, or the first failure (see OrvelBoardProgram.h) */
int_t OrvelBoardProgramWriteAppHeader(uint_t i2cChannel, uint16_t i2cAddress,
                                      const OrvelBcPgmAppHeader_t* pHeader, int_t waitMS);

/** Has the board load its configuration words, then reads them.
 * @param i2cChannel the board's I2C adapter, 0 to 5
 * @param i2cAddress the board's address
 * @param pConfig cleared, then receives the six words
 * @param waitMS how long to wait for the bootloader to be idle first (see OrvelProgramWaitBusy());
 * negative does not wait
 * @return 0, or the first failure (see OrvelBoardProgram.h) */
int_t OrvelBoardProgramReadConfigFuses(uint_t i2cChannel, uint16_t i2cAddress,
                                       OrvelBcPgmConfigFuses_t* pConfig, int_t waitMS);

/** Writes the configuration words; 100 ms pass before the record is closed.
 * @param i2cChannel the board's I2C adapter, 0 to 5
 * @param i2cAddress the board's address
 * @param pConfig the six words
 * @param waitMS how long to wait for the bootloader to be idle first (see OrvelProgramWaitBusy());
 * negative does not wait
 * @return 0, or the first failure (see OrvelBoardProgram.h) */
int_t OrvelBoardProgramWriteConfigFuses(uint_t i2cChannel, uint16_t i2cAddress,
                                        const OrvelBcPgmConfigFuses_t* pConfig, int_t waitMS);

/** Reads one 256-byte memory block of the master or of the slave; a slave's block comes
 * over through the master's transfer buffer.
 * @param i2cChannel the board's I2C adapter, 0 to 5
 * @param i2cAddress the board's address
 * @param pData receives the 256 bytes
 * @param address the block's address
 * @param waitMS how long to wait for the bootloader to be idle first (see OrvelProgramWaitBusy());
 * negative does not wait
 * @param slavePicFlg exactly 1 for the slave's memory (select it first with
 *        OrvelBoardProgramSelectSlave())
 * @return 0, or the first failure (see OrvelBoardProgram.h) */
int_t OrvelBoardProgramReadMemoryBlock(uint_t i2cChannel, uint16_t i2cAddress, uint8_t* pData,
                                       uint32_t address, int_t waitMS, bool_t slavePicFlg);

/** Writes one 256-byte memory block of the master or of the slave (through the master's
 * transfer buffer); 20 ms pass before the record is closed.
 * @param i2cChannel the board's I2C adapter, 0 to 5
 * @param i2cAddress the board's address
 * @param pData the 256 bytes
 * @param address the block's address
 * @param waitMS how long to wait for the bootloader to be idle first (see OrvelProgramWaitBusy());
 * negative does not wait
 * @param slavePicFlg exactly 1 for the slave's memory
 * @return 0, or the first failure (see OrvelBoardProgram.h) */
int_t OrvelBoardProgramWriteMemoryBlock(uint_t i2cChannel, uint16_t i2cAddress,
                                        const uint8_t* pData, uint32_t address, int_t waitMS,
                                        bool_t slavePicFlg);

/** One write of the unlock record: the unlock sequence, which opens the bootloader for
 * programming, or ten zero bytes, which lock it again.
 * @param i2cChannel the board's I2C adapter, 0 to 5
 * @param i2cAddress the board's address
 * @param relockFlg exactly 1 to lock the bootloader again
 * @return 0 when all ten bytes went out, 5 (EIO) for a short write, otherwise the errno of the
 *         open or the transfer */
int_t OrvelBoardProgramUnlock(uint_t i2cChannel, uint16_t i2cAddress, bool_t relockFlg);

/** Sets the unlock sequence that OrvelBoardProgramUnlock() sends. Until this is called it
 * sends the sequence the boards' bootloader leaves the factory with. The setting holds
 * for the whole process; set it before programming starts.
 * @param pCodes the ten bytes of the sequence, or null for the factory sequence
 * @return 0; 22 (EINVAL) for ten zero bytes (the relock record, not a sequence), with the
 *         setting unchanged */
int_t OrvelBoardProgramSetUnlockCodes(const uint8_t* pCodes);

#ifdef __cplusplus
}
#endif

#endif /* ORVEL_BOARD_PROGRAM_H */
