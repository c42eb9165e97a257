/**
 * @file OrvelI2c.h
 * I2C bus access through the Linux i2c-dev nodes "/dev/i2c-N".
 *
 * Every register transfer is one SMBus I2C-block transaction (I2C_SMBUS ioctl): a write
 * sends the register byte and the data; a read sends the register byte, a repeated
 * start, and reads the data. At most 32 data bytes move in one transfer.
 *
 * Two styles: a control record opened on one adapter and slave address for any number
 * of transfers, and one-shot operations that open, transfer once and close.
 *
 * Results: Construct, Destroy, Open, Close and SetAddress give 0 or a positive errno;
 * ReadReg and WriteReg give a byte count or a negated errno; the one-shot Read and Write
 * give `length` or a negated errno (-5 when another byte count moved).
 */
#ifndef ORVEL_I2C_H
#define ORVEL_I2C_H

#include "OrvelDataTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/** The adapter number: channel n is "/dev/i2c-n". */
typedef enum orvelI2cChannel_t
{
    ORVEL_I2C_CHAN_0 = 0,
    ORVEL_I2C_CHAN_1 = 1,
    ORVEL_I2C_CHAN_2 = 2,
    ORVEL_I2C_CHAN_3 = 3,
    ORVEL_I2C_CHAN_4 = 4,
    ORVEL_I2C_CHAN_5 = 5,
    ORVEL_I2C_CHAN_MAX = 6 /**< number of adapters */
} OrvelI2cChannel_t;

/** An I2C adapter opened for one slave address. */
typedef struct orvelI2cCtrl_t
{
    bool_t configuredFlg; /**< 1 between Construct and Destroy */
    int_t handle;         /**< descriptor of the open adapter, -1 when none */
    uint_t address;       /**< slave address of the last successful Open */
    uint_t channel;       /**< adapter of the last successful Open */
    uint_t tenBitAddr;    /**< addressing mode the last successful Open selected (1 = 10-bit) */
    ulong_t functions;    /**< adapter functionality bits read during Open */
} OrvelI2cCtrl_t;

/** Prepares a record for Open (closing a descriptor that a constructed record still holds).
 * @param pCtrl the record
 * @return 0, or 5 (EIO) for a null record */
int_t OrvelI2cConstruct(OrvelI2cCtrl_t* pCtrl);

/** Closes the descriptor if one is open and unconstructs the record.
 * @param pCtrl the record
 * @return 0, 5 (EIO) for a null or unconstructed record, or the errno of a failed close */
int_t OrvelI2cDestroy(OrvelI2cCtrl_t* pCtrl);

/** Opens adapter `channel` and binds the slave address, closing the descriptor the record
 * held before. The adapter's functionality bits are kept in the record.
 * @param pCtrl a constructed record
 * @param channel the adapter, 0 to 5 ("/dev/i2c-<channel>")
 * @param address the slave address
 * @param tenBitAddr exactly 1 for 10-bit addressing; any other value selects 7-bit
 * @return 0; 5 (EIO) for a null or unconstructed record; 22 (EINVAL) for a channel above
 *         5 or an adapter that does not report its functionality; 95 (EOPNOTSUPP) when
 *         10-bit addressing is asked of an adapter without it; otherwise the errno of the
 *         failed open or ioctl (2 ENOENT: no such adapter). A failed open leaves the record
 *         closed. */
int_t OrvelI2cOpen(OrvelI2cCtrl_t* pCtrl, uint_t channel, uint16_t address, uint_t tenBitAddr);

/** Closes the descriptor if one is open; the record can be opened again.
 * @param pCtrl the record
 * @return 0, 5 (EIO) for a null or unconstructed record, or the errno of a failed close */
int_t OrvelI2cClose(OrvelI2cCtrl_t* pCtrl);

/** Re-targets the open descriptor to another slave address (the record keeps the address
 * of its Open).
 * @param pCtrl an open record
 * @param address the new slave address
 * @return 0, 22 (EINVAL) for a null, unconstructed or closed record, or the errno of the
 *         failed I2C_SLAVE request */
int_t OrvelI2cSetAddress(const OrvelI2cCtrl_t* pCtrl, uint16_t address);

/** One SMBus I2C-block read of min(length, 32) bytes from register devReg.
 * @param pCtrl an open record
 * @param devReg the register (for a board: the action code)
 * @param pData receives at most min(length, 32) bytes
 * @param length the bytes wanted
 * @return the byte count the adapter reports (compare it with what you asked for), -22
 *         (-EINVAL) for a null, unconstructed or closed record, or the negated errno of
 *         the failed transfer (-121 EREMOTEIO or -6 ENXIO when no device answers) */
int_t OrvelI2cReadReg(const OrvelI2cCtrl_t* pCtrl, uint8_t devReg, uint8_t* pData, uint_t length);

/** One SMBus I2C-block write of min(length, 32) bytes to register devReg.
 * @param pCtrl an open record
 * @param devReg the register (for a board: the action code)
 * @param pData the bytes to write; may be null when length is 0
 * @param length the bytes to write; 0 sends the register byte alone
 * @return the byte count written, -22 (-EINVAL) for a null, unconstructed or closed record,
 *         or the negated errno of the failed transfer */
int_t OrvelI2cWriteReg(const OrvelI2cCtrl_t* pCtrl, uint8_t devReg, const uint8_t* pData,
                       uint_t length);

/** One-shot read: opens the adapter for the address, makes one OrvelI2cReadReg() and
 * closes it again.
 * @param channel the adapter, 0 to 5
 * @param i2cAddress the slave address
 * @param devReg the register
 * @param pData receives the bytes read
 * @param length the bytes wanted, at most 32
 * @param tenBitAddr exactly 1 for 10-bit addressing
 * @return `length`; -5 (-EIO) when another byte count moved; -22 (-EINVAL) for a channel
 *         above 5 or an adapter that does not report its functionality; otherwise the
 *         negated errno of the failed open or transfer */
int_t OrvelI2cRead(OrvelI2cChannel_t channel, uint16_t i2cAddress, uint8_t devReg, uint8_t* pData,
                   uint_t length, uint_t tenBitAddr);

/** One-shot write: opens the adapter for the address, makes one OrvelI2cWriteReg() and
 * closes it again.
 * @param channel the adapter, 0 to 5
 * @param i2cAddress the slave address
 * @param devReg the register
 * @param pData the bytes to write (may be null when length is 0)
 * @param length the bytes to write, at most 32
 * @param tenBitAddr exactly 1 for 10-bit addressing
 * @return `length`; -5 (-EIO) when another byte count moved; -22 (-EINVAL) for a channel
 *         above 5 or an adapter that does not report its functionality; otherwise the
 *         negated errno of the failed open or transfer */
int_t OrvelI2cWrite(OrvelI2cChannel_t channel, uint16_t i2cAddress, uint8_t devReg,
                    const uint8_t* pData, uint_t length, uint_t tenBitAddr);

#ifdef __cplusplus
}
#endif

#endif /* ORVEL_I2C_H */
