/*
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

/* Reads the board's information record and base address (OrvelConfigGetInfo). */
int_t OrvelBoardConfigGetInfo(uint_t i2cChannel, uint16_t i2cAddress,
                              OrvelBcInfoSettings_t* pSettings);

/* Reads the slave microcontroller's information record (OrvelConfigGetInfoSlave). */
int_t OrvelBoardConfigGetInfoSlave(uint_t i2cChannel, uint16_t i2cAddress,
                                   OrvelBcInfoSettings_t* pSettings);

/* Asks the board to fetch its slave's information record (OrvelConfigSetInfoSlave);
 * read it afterwards with OrvelBoardConfigGetInfoSlave. */
int_t OrvelBoardConfigRequestInfoSlave(uint_t i2cChannel, uint16_t i2cAddress);

/* Writes the board's base address from i2cBaseAddress (OrvelConfigSetI2cBaseAddress). */
int_t OrvelBoardConfigSetI2cBaseAddress(uint_t i2cChannel, uint16_t i2cAddress,
                                        const OrvelBcInfoSettings_t* pSettings);

/* Reads the chip-enable decoding of CE0 (OrvelConfigGetCe0). */
int_t OrvelBoardConfigGetCe0(uint_t i2cChannel, uint16_t i2cAddress,
                             OrvelBcCeSettings_t* pSettings);

/* Reads the chip-enable decoding of CE1 (OrvelConfigGetCe1). */
int_t OrvelBoardConfigGetCe1(uint_t i2cChannel, uint16_t i2cAddress,
                             OrvelBcCeSettings_t* pSettings);

/* Writes the chip-enable decoding of CE0 (OrvelConfigSetCe0). */
int_t OrvelBoardConfigSetCe0(uint_t i2cChannel, uint16_t i2cAddress,
                             const OrvelBcCeSettings_t* pSettings);

/* Writes the chip-enable decoding of CE1 (OrvelConfigSetCe1). */
int_t OrvelBoardConfigSetCe1(uint_t i2cChannel, uint16_t i2cAddress,
                             const OrvelBcCeSettings_t* pSettings);

/* Reads the interrupt routing (OrvelConfigGetIrqs). */
int_t OrvelBoardConfigGetIrqs(uint_t i2cChannel, uint16_t i2cAddress,
                              OrvelBcIrqSettings_t* pSettings);

/* Writes the interrupt routing (OrvelConfigSetIrqs). */
int_t OrvelBoardConfigSetIrqs(uint_t i2cChannel, uint16_t i2cAddress,
                              const OrvelBcIrqSettings_t* pSettings);

/* Reads the board-specific settings (OrvelConfigGetBoardSpecific). */
int_t OrvelBoardConfigGetBoardSpecific(uint_t i2cChannel, uint16_t i2cAddress,
                                       OrvelBcSpecificSettings_t* pSettings);

/* Writes the board-specific settings (OrvelConfigSetBoardSpecific). */
int_t OrvelBoardConfigSetBoardSpecific(uint_t i2cChannel, uint16_t i2cAddress,
                                       const OrvelBcSpecificSettings_t* pSettings);

#ifdef __cplusplus
}
#endif

#endif /* ORVEL_BOARD_CONFIG_H */
