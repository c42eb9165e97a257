/**
 * @file OrvelBoardConfig.h
 * One-shot board-config operations: each opens a configuration record on adapter
 * i2cChannel (0 to 5) and the board's address i2cAddress, performs one record operation
 * of OrvelConfig.h and closes the record again, also when the operation failed.
 *
 * Results are those of the record operation, or the open's error unchanged (22 for a
 * channel above 5, 2 when the adapter node is missing, ...) without any transfer. A Get
 * operation clears its output record first, so that it is all zero also when the board
 * cannot be opened.
 */
#ifndef ORVEL_BOARD_CONFIG_H
#define ORVEL_BOARD_CONFIG_H

#include "OrvelBoardCommon.h"
#include "OrvelDataTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Reads the board's information record and base address (OrvelConfigGetInfo()).
 * @param i2cChannel the adapter, 0 to 5
 * @param i2cAddress the board's address
 * @param pSettings receives the identity
 * @return 0, or an error of the open or of the operation (see OrvelBoardConfig.h) */
int_t OrvelBoardConfigGetInfo(uint_t i2cChannel, uint16_t i2cAddress,
                              OrvelBcInfoSettings_t* pSettings);

/** Reads the slave microcontroller's information record (OrvelConfigGetInfoSlave()).
 * @param i2cChannel the adapter, 0 to 5
 * @param i2cAddress the board's address
 * @param pSettings receives the slave's identity
 * @return 0, or an error of the open or of the operation (see OrvelBoardConfig.h) */
int_t OrvelBoardConfigGetInfoSlave(uint_t i2cChannel, uint16_t i2cAddress,
                                   OrvelBcInfoSettings_t* pSettings);

/** Asks the board to fetch its slave's information record (OrvelConfigSetInfoSlave());
 * read it afterwards with OrvelBoardConfigGetInfoSlave().
 * @param i2cChannel the adapter, 0 to 5
 * @param i2cAddress the board's address
 * @return 0, or an error of the open or of the operation (see OrvelBoardConfig.h) */
int_t OrvelBoardConfigRequestInfoSlave(uint_t i2cChannel, uint16_t i2cAddress);

/** Writes the board's base address (OrvelConfigSetI2cBaseAddress()).
 * @param i2cChannel the adapter, 0 to 5
 * @param i2cAddress the board's address
 * @param pSettings holds the address in i2cBaseAddress
 * @return 0, or an error of the open or of the operation (see OrvelBoardConfig.h) */
int_t OrvelBoardConfigSetI2cBaseAddress(uint_t i2cChannel, uint16_t i2cAddress,
                                        const OrvelBcInfoSettings_t* pSettings);

/** Reads the chip-enable decoding of CE0 (OrvelConfigGetCe0()).
 * @param i2cChannel the adapter, 0 to 5
 * @param i2cAddress the board's address
 * @param pSettings receives the record
 * @return 0, or an error of the open or of the operation (see OrvelBoardConfig.h) */
int_t OrvelBoardConfigGetCe0(uint_t i2cChannel, uint16_t i2cAddress,
                             OrvelBcCeSettings_t* pSettings);

/** Reads the chip-enable decoding of CE1 (OrvelConfigGetCe1()).
 * @param i2cChannel the adapter, 0 to 5
 * @param i2cAddress the board's address
 * @param pSettings receives the record
 * @return 0, or an error of the open or of the operation (see OrvelBoardConfig.h) */
int_t OrvelBoardConfigGetCe1(uint_t i2cChannel, uint16_t i2cAddress,
                             OrvelBcCeSettings_t* pSettings);

/** Writes the chip-enable decoding of CE0 (OrvelConfigSetCe0()).
 * @param i2cChannel the adapter, 0 to 5
 * @param i2cAddress the board's address
 * @param pSettings the record to send
 * @return 0, or an error of the open or of the operation (see OrvelBoardConfig.h) */
int_t OrvelBoardConfigSetCe0(uint_t i2cChannel, uint16_t i2cAddress,
                             const OrvelBcCeSettings_t* pSettings);

/** Writes the chip-enable decoding of CE1 (OrvelConfigSetCe1()).
 * @param i2cChannel the adapter, 0 to 5
 * @param i2cAddress the board's address
 * @param pSettings the record to send
 * @return 0, or an error of the open or of the operation (see OrvelBoardConfig.h) */
int_t OrvelBoardConfigSetCe1(uint_t i2cChannel, uint16_t i2cAddress,
                             const OrvelBcCeSettings_t* pSettings);

/** Reads the interrupt routing (OrvelConfigGetIrqs()).
 * @param i2cChannel the adapter, 0 to 5
 * @param i2cAddress the board's address
 * @param pSettings receives the record
 * @return 0, or an error of the open or of the operation (see OrvelBoardConfig.h) */
int_t OrvelBoardConfigGetIrqs(uint_t i2cChannel, uint16_t i2cAddress,
                              OrvelBcIrqSettings_t* pSettings);

/** Writes the interrupt routing (OrvelConfigSetIrqs()).
 * @param i2cChannel the adapter, 0 to 5
 * @param i2cAddress the board's address
 * @param pSettings the record to send
 * @return 0, or an error of the open or of the operation (see OrvelBoardConfig.h) */
int_t OrvelBoardConfigSetIrqs(uint_t i2cChannel, uint16_t i2cAddress,
                              const OrvelBcIrqSettings_t* pSettings);

/** Reads the board-specific settings (OrvelConfigGetBoardSpecific()).
 * @param i2cChannel the adapter, 0 to 5
 * @param i2cAddress the board's address
 * @param pSettings receives the record
 * @return 0, or an error of the open or of the operation (see OrvelBoardConfig.h) */
int_t OrvelBoardConfigGetBoardSpecific(uint_t i2cChannel, uint16_t i2cAddress,
                                       OrvelBcSpecificSettings_t* pSettings);

/** Writes the board-specific settings (OrvelConfigSetBoardSpecific()).
 * @param i2cChannel the adapter, 0 to 5
 * @param i2cAddress the board's address
 * @param pSettings the record to send
 * @return 0, or an error of the open or of the operation (see OrvelBoardConfig.h) */
int_t OrvelBoardConfigSetBoardSpecific(uint_t i2cChannel, uint16_t i2cAddress,
                                       const OrvelBcSpecificSettings_t* pSettings);

#ifdef __cplusplus
}
#endif

#endif /* ORVEL_BOARD_CONFIG_H */
