/*
 * Board-config register protocol on an open configuration record: the common records
 * of a board's management microcontroller, one I2C block transfer per action (the
 * register byte is the action code, 7-bit addressing).
 *
 * Wire records (multi-byte numbers little-endian):
 * - information, action 16 (board) or 17 (slave), read, 32 bytes: 0 mode, 1 type,
 *   2 revision, 3-18 serial-number characters, 19-20 firmware version, 21-31 date
 *   characters; a 32-byte zero write to action 17 asks the board for its slave's record;
 * - I2C base address, action 7, 2 bytes;
 * - chip-enable decoding, action 18 (CE0) or 19 (CE1), 6 bytes: 0 used mask, 1 polarity,
 *   2-5 the four sub-address identifiers (the host record keeps polarity first);
 * - interrupt routing, action 20, 6 bytes: 0-1 IRQ0 sources, 2-3 IRQ1 sources,
 *   4 input control, 5 output control;
 * - board-specific settings, action 21, 8 bytes, passed through.
 *
 * Results: 0, the positive errno of a failed transfer (121 when the board does not
 * acknowledge; 22 when the record is not open), or 5 when a transfer moved another byte
 * count than the record has. A Get operation leaves its output record all zero on
 * failure (except GetInfo after a failed base-address read, see there).
 */
#ifndef ORVEL_CONFIG_H
#define ORVEL_CONFIG_H

#include "OrvelBoardCommon.h"
#include "OrvelDataTypes.h"
#include "OrvelI2c.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct orvelConfigCtrl_t
{
    OrvelI2cCtrl_t i2cCtrl; /* opened on the board's address by OrvelConfigInitialise */
} OrvelConfigCtrl_t;

/* Constructs i2cCtrl and opens adapter i2cChannel on i2cAddress with 7-bit addressing:
 * the result of the open (5 bad record, 22 channel above 5, errno of the open, ...). */
int_t OrvelConfigInitialise(OrvelConfigCtrl_t* pCtrl, uint_t i2cChannel, uint16_t i2cAddress);

/* Closes i2cCtrl: the result of the close. */
int_t OrvelConfigClose(OrvelConfigCtrl_t* pCtrl);

/* Reads the information record (action 16), then the base address (action 7). Sets
 * boardFoundFlg and terminates both texts. When only the base-address read fails, its
 * error is returned and the information fields stay, with i2cBaseAddress 0. */
int_t OrvelConfigGetInfo(const OrvelConfigCtrl_t* pCtrl, OrvelBcInfoSettings_t* pSettings);

/* Reads the slave microcontroller's information record (action 17); i2cBaseAddress
 * stays 0. Ask for it with OrvelConfigSetInfoSlave first. */
int_t OrvelConfigGetInfoSlave(const OrvelConfigCtrl_t* pCtrl, OrvelBcInfoSettings_t* pSettings);

/* Asks the board to fetch its slave's information record: 32 zero bytes to action 17. */
int_t OrvelConfigSetInfoSlave(const OrvelConfigCtrl_t* pCtrl);

/* Reads the base address (action 7) into i2cBaseAddress; no other field is touched. */
int_t OrvelConfigGetI2cBase(const OrvelConfigCtrl_t* pCtrl, OrvelBcInfoSettings_t* pSettings);

/* Writes i2cBaseAddress as the board's base address (action 7). */
int_t OrvelConfigSetI2cBaseAddress(const OrvelConfigCtrl_t* pCtrl,
                                   const OrvelBcInfoSettings_t* pSettings);

/* Reads the chip-enable decoding of CE0 (action 18). */
int_t OrvelConfigGetCe0(const OrvelConfigCtrl_t* pCtrl, OrvelBcCeSettings_t* pSettings);

/* Reads the chip-enable decoding of CE1 (action 19). */
int_t OrvelConfigGetCe1(const OrvelConfigCtrl_t* pCtrl, OrvelBcCeSettings_t* pSettings);

/* Writes the chip-enable decoding of CE0 (action 18). */
int_t OrvelConfigSetCe0(const OrvelConfigCtrl_t* pCtrl, const OrvelBcCeSettings_t* pSettings);

/* Writes the chip-enable decoding of CE1 (action 19). */
int_t OrvelConfigSetCe1(const OrvelConfigCtrl_t* pCtrl, const OrvelBcCeSettings_t* pSettings);

/* Reads the interrupt routing (action 20). */
int_t OrvelConfigGetIrqs(const OrvelConfigCtrl_t* pCtrl, OrvelBcIrqSettings_t* pSettings);

/* Writes the interrupt routing (action 20). */
int_t OrvelConfigSetIrqs(const OrvelConfigCtrl_t* pCtrl, const OrvelBcIrqSettings_t* pSettings);

/* Reads the board-specific settings (action 21). */
int_t OrvelConfigGetBoardSpecific(const OrvelConfigCtrl_t* pCtrl,
                                  OrvelBcSpecificSettings_t* pSettings);

/* Writes the board-specific settings (action 21). */
int_t OrvelConfigSetBoardSpecific(const OrvelConfigCtrl_t* pCtrl,
                                  const OrvelBcSpecificSettings_t* pSettings);

#ifdef __cplusplus
}
#endif

#endif /* ORVEL_CONFIG_H */
