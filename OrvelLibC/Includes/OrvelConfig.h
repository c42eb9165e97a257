/**
 * @file OrvelConfig.h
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

/** A configuration record: the I2C connection to one board. */
typedef struct orvelConfigCtrl_t
{
    OrvelI2cCtrl_t i2cCtrl; /**< opened on the board's address by OrvelConfigInitialise */
} OrvelConfigCtrl_t;

/** Constructs i2cCtrl and opens adapter i2cChannel on i2cAddress with 7-bit addressing.
 * @param pCtrl the record
 * @param i2cChannel the adapter, 0 to 5
 * @param i2cAddress the board's address
 * @return the result of OrvelI2cOpen(): 0, 5 (EIO) for a null record, 22 (EINVAL) for a
 *         channel above 5, or the errno of the failed open */
int_t OrvelConfigInitialise(OrvelConfigCtrl_t* pCtrl, uint_t i2cChannel, uint16_t i2cAddress);

/** Closes i2cCtrl.
 * @param pCtrl the record
 * @return the result of OrvelI2cClose() */
int_t OrvelConfigClose(OrvelConfigCtrl_t* pCtrl);

/** Reads the information record (action 16), then the base address (action 7).
 * @param pCtrl a record opened by OrvelConfigInitialise()
 * @param pSettings receives the identity; boardFoundFlg is set and both texts are zero-terminated
 * @return 0, or a protocol error (see OrvelConfig.h); when only the base-address read fails, its
 * error is returned and the information fields stay, with i2cBaseAddress 0 */
int_t OrvelConfigGetInfo(const OrvelConfigCtrl_t* pCtrl, OrvelBcInfoSettings_t* pSettings);

/** Reads the slave microcontroller's information record (action 17); ask for it with
 * OrvelConfigSetInfoSlave() first.
 * @param pCtrl a record opened by OrvelConfigInitialise()
 * @param pSettings receives the slave's identity; i2cBaseAddress stays 0
 * @return 0, or a protocol error (see OrvelConfig.h) */
int_t OrvelConfigGetInfoSlave(const OrvelConfigCtrl_t* pCtrl, OrvelBcInfoSettings_t* pSettings);

/** Asks the board to fetch its slave's information record: 32 zero bytes to action 17.
 * @param pCtrl a record opened by OrvelConfigInitialise()
 * @return 0, or a protocol error (see OrvelConfig.h) */
int_t OrvelConfigSetInfoSlave(const OrvelConfigCtrl_t* pCtrl);

/** Reads the base address (action 7).
 * @param pCtrl a record opened by OrvelConfigInitialise()
 * @param pSettings receives it in i2cBaseAddress; no other field is touched
 * @return 0, or a protocol error (see OrvelConfig.h) */
int_t OrvelConfigGetI2cBase(const OrvelConfigCtrl_t* pCtrl, OrvelBcInfoSettings_t* pSettings);

/** Writes the board's base address (action 7).
 * @param pCtrl a record opened by OrvelConfigInitialise()
 * @param pSettings holds the address in i2cBaseAddress
 * @return 0, or a protocol error (see OrvelConfig.h) */
int_t OrvelConfigSetI2cBaseAddress(const OrvelConfigCtrl_t* pCtrl,
                                   const OrvelBcInfoSettings_t* pSettings);

/** Reads the chip-enable decoding of CE0 (action 18).
 * @param pCtrl a record opened by OrvelConfigInitialise()
 * @param pSettings receives the record
 * @return 0, or a protocol error (see OrvelConfig.h) */
int_t OrvelConfigGetCe0(const OrvelConfigCtrl_t* pCtrl, OrvelBcCeSettings_t* pSettings);

/** Reads the chip-enable decoding of CE1 (action 19).
 * @param pCtrl a record opened by OrvelConfigInitialise()
 * @param pSettings receives the record
 * @return 0, or a protocol error (see OrvelConfig.h) */
int_t OrvelConfigGetCe1(const OrvelConfigCtrl_t* pCtrl, OrvelBcCeSettings_t* pSettings);

/** Writes the chip-enable decoding of CE0 (action 18).
 * @param pCtrl a record opened by OrvelConfigInitialise()
 * @param pSettings the record to send
 * @return 0, or a protocol error (see OrvelConfig.h) */
int_t OrvelConfigSetCe0(const OrvelConfigCtrl_t* pCtrl, const OrvelBcCeSettings_t* pSettings);

/** Writes the chip-enable decoding of CE1 (action 19).
 * @param pCtrl a record opened by OrvelConfigInitialise()
 * @param pSettings the record to send
 * @return 0, or a protocol error (see OrvelConfig.h) */
int_t OrvelConfigSetCe1(const OrvelConfigCtrl_t* pCtrl, const OrvelBcCeSettings_t* pSettings);

/** Reads the interrupt routing (action 20).
 * @param pCtrl a record opened by OrvelConfigInitialise()
 * @param pSettings receives the record
 * @return 0, or a protocol error (see OrvelConfig.h) */
int_t OrvelConfigGetIrqs(const OrvelConfigCtrl_t* pCtrl, OrvelBcIrqSettings_t* pSettings);

/** Writes the interrupt routing (action 20).
 * @param pCtrl a record opened by OrvelConfigInitialise()
 * @param pSettings the record to send
 * @return 0, or a protocol error (see OrvelConfig.h) */
int_t OrvelConfigSetIrqs(const OrvelConfigCtrl_t* pCtrl, const OrvelBcIrqSettings_t* pSettings);

/** Reads the board-specific settings (action 21).
 * @param pCtrl a record opened by OrvelConfigInitialise()
 * @param pSettings receives the record
 * @return 0, or a protocol error (see OrvelConfig.h) */
int_t OrvelConfigGetBoardSpecific(const OrvelConfigCtrl_t* pCtrl,
                                  OrvelBcSpecificSettings_t* pSettings);

/** Writes the board-specific settings (action 21).
 * @param pCtrl a record opened by OrvelConfigInitialise()
 * @param pSettings the record to send
 * @return 0, or a protocol error (see OrvelConfig.h) */
int_t OrvelConfigSetBoardSpecific(const OrvelConfigCtrl_t* pCtrl,
                                  const OrvelBcSpecificSettings_t* pSettings);

#ifdef __cplusplus
}
#endif

#endif /* ORVEL_CONFIG_H */
