/*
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

/* The adapter number: channel n is "/dev/i2c-n". */
typedef enum orvelI2cChannel_t
{
    ORVEL_I2C_CHAN_0 = 0,
    ORVEL_I2C_CHAN_1 = 1,
    ORVEL_I2C_CHAN_2 = 2,
    ORVEL_I2C_CHAN_3 = 3,
    ORVEL_I2C_CHAN_4 = 4,
    ORVEL_I2C_CHAN_5 = 5,
    ORVEL_I2C_CHAN_MAX = 6
} OrvelI2cChannel_t;

typedef struct orvelI2cCtrl_t
{
    bool_t configuredFlg; /* 1 between Construct and Destroy */
    int_t handle;         /* descriptor of the open adapter, -1 when none */
    uint_t address;       /* slave address of the last successful Open */
    uint_t channel;       /* adapter of the last successful Open */
    uint_t tenBitAddr;    /* addressing mode the last successful Open selected (1 = 10-bit) */
    ulong_t functions;    /* adapter functionality bits read during Open */
} OrvelI2cCtrl_t;

/* Prepares a record (closing a descriptor it still holds). 5 for a null record. */
int_t OrvelI2cConstruct(OrvelI2cCtrl_t* pCtrl);

/* Closes the descriptor if one is open and unconstructs the record. */
int_t OrvelI2cDestroy(OrvelI2cCtrl_t* pCtrl);

/* Opens adapter `channel` (0 to 5) and binds the slave address, with 10-bit addressing
 * when tenBitAddr is exactly 1 and 7-bit addressing for any other value. */
int_t OrvelI2cOpen(OrvelI2cCtrl_t* pCtrl, uint_t channel, uint16_t address, uint_t tenBitAddr);

/* Closes the descriptor if one is open; the record can be opened again. */
int_t OrvelI2cClose(OrvelI2cCtrl_t* pCtrl);

/* Re-targets the open descriptor to another slave address (the record keeps `address`). */
int_t OrvelI2cSetAddress(const OrvelI2cCtrl_t* pCtrl, uint16_t address);

/* One block read of min(length, 32) bytes from register devReg: the byte count. */
int_t OrvelI2cReadReg(const OrvelI2cCtrl_t* pCtrl, uint8_t devReg, uint8_t* pData, uint_t length);

/* One block write of min(length, 32) bytes to register devReg (length 0: the register
 * byte alone; pData may then be null): the byte count. */
int_t OrvelI2cWriteReg(const OrvelI2cCtrl_t* pCtrl, uint8_t devReg, const uint8_t* pData,
                       uint_t length);

/* One-shot read: open, one ReadReg, close. `length` on success. */
int_t OrvelI2cRead(OrvelI2cChannel_t channel, uint16_t i2cAddress, uint8_t devReg, uint8_t* pData,
                   uint_t length, uint_t tenBitAddr);

/* One-shot write: open, one WriteReg, close. `length` on success. */
int_t OrvelI2cWrite(OrvelI2cChannel_t channel, uint16_t i2cAddress, uint8_t devReg,
                    const uint8_t* pData, uint_t length, uint_t tenBitAddr);

#ifdef __cplusplus
}
#endif

#endif /* ORVEL_I2C_H */
