/**
 * @file OrvelDac80508.h
 * Driver of the DAC80508, an eight-output 16-bit DAC on SPI. It keeps no state: every
 * operation takes the chip's opened SPI record, and every access is one register write
 * of one 3-byte frame (the register address, then 16 data bits, most significant first).
 *
 * Every operation returns 0 when its frames moved completely, e when the SPI layer
 * reports -e, 5 for an SPI record that is null, not constructed or not open, or for a
 * frame that moved a different number of bytes, and 22 for a rejected argument.
 */
#ifndef ORVEL_DAC80508_H
#define ORVEL_DAC80508_H

#include "OrvelDataTypes.h"
#include "OrvelSpi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The chip's registers. */
#define ORVEL_DAC80508_REG_NOP       0x0u /**< no operation */
#define ORVEL_DAC80508_REG_DEVICE_ID 0x1u /**< device identification */
#define ORVEL_DAC80508_REG_SYNC      0x2u /**< synchronous or immediate update per output */
#define ORVEL_DAC80508_REG_CONFIG    0x3u /**< power-down and reference configuration */
#define ORVEL_DAC80508_REG_GAIN      0x4u /**< reference divider and output buffer gains */
#define ORVEL_DAC80508_REG_TRIGGER   0x5u /**< soft reset and update trigger */
#define ORVEL_DAC80508_REG_BRDCAST   0x6u /**< broadcast value to every output */
#define ORVEL_DAC80508_REG_STATUS    0x7u /**< reference alarm status */
#define ORVEL_DAC80508_REG_DAC0      0x8u /**< DAC0 to DAC7: 0x8 to 0xF */
#define ORVEL_DAC80508_REG_MAX       0xFu /**< the last register */

/** The chip's outputs. */
#define ORVEL_DAC80508_OUTPUTS 8u

/** Resets the chip and sets it up: all eight outputs and the internal reference powered,
 * the reference undivided and every output buffer at gain 1 (whatever the part's reset
 * gain), each output taking its writes at once.
 * @param pCtrl the chip's open SPI record
 * @return 0, or an error (see OrvelDac80508.h) */
int_t OrvelDac80508Initialise(OrvelSpiCtrl_t* pCtrl);

/** Writes one register.
 * @param pCtrl the chip's open SPI record
 * @param reg the register, 0 to 15
 * @param value the data; its low 16 bits are sent
 * @return 0; 22 (EINVAL) for a register above 15; otherwise an error (see
 *         OrvelDac80508.h) */
int_t OrvelDac80508WriteRegister(const OrvelSpiCtrl_t* pCtrl, uint_t reg, uint32_t value);

/** Sets one output.
 * @param pCtrl the chip's open SPI record
 * @param dacId the output, 0 to 7
 * @param value the code; its low 16 bits are sent
 * @return 0; 22 (EINVAL) for an output above 7; otherwise an error (see OrvelDac80508.h) */
int_t OrvelDac80508WriteValue(OrvelSpiCtrl_t* pCtrl, uint_t dacId, uint32_t value);

/** Sets outputs 0 to 7 one after another; the first failure stops the sequence (the
 * outputs before it keep their new values).
 * @param pCtrl the chip's open SPI record
 * @param pValues the eight codes, pValues[n] for output n (low 16 bits sent)
 * @return 0, or an error (see OrvelDac80508.h) */
int_t OrvelDac80508WriteValues(OrvelSpiCtrl_t* pCtrl, uint32_t* pValues);

#ifdef __cplusplus
}
#endif

#endif /* ORVEL_DAC80508_H */
