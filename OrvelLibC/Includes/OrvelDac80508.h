/*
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
#define ORVEL_DAC80508_REG_NOP       0x0u
#define ORVEL_DAC80508_REG_DEVICE_ID 0x1u
#define ORVEL_DAC80508_REG_SYNC      0x2u
#define ORVEL_DAC80508_REG_CONFIG    0x3u
#define ORVEL_DAC80508_REG_GAIN      0x4u
#define ORVEL_DAC80508_REG_TRIGGER   0x5u
#define ORVEL_DAC80508_REG_BRDCAST   0x6u
#define ORVEL_DAC80508_REG_STATUS    0x7u
#define ORVEL_DAC80508_REG_DAC0      0x8u /* DAC0 to DAC7: 0x8 to 0xF */
#define ORVEL_DAC80508_REG_MAX       0xFu

#define ORVEL_DAC80508_OUTPUTS 8u

/* Resets the chip and sets it up: all eight outputs and the internal reference powered,
 * the reference undivided and every output buffer at gain 1 (whatever the part's reset
 * gain), each output taking its writes at once. */
int_t OrvelDac80508Initialise(OrvelSpiCtrl_t* pCtrl);

/* Writes the low 16 bits of value to register reg (0 to 15; 22 above). */
int_t OrvelDac80508WriteRegister(const OrvelSpiCtrl_t* pCtrl, uint_t reg, uint32_t value);

/* Sets output dacId (0 to 7; 22 above) to the low 16 bits of value. */
int_t OrvelDac80508WriteValue(OrvelSpiCtrl_t* pCtrl, uint_t dacId, uint32_t value);

/* Sets outputs 0 to 7 from pValues[0..7], one after another; the first failure stops
 * the sequence (the outputs before it keep their new values). */
int_t OrvelDac80508WriteValues(OrvelSpiCtrl_t* pCtrl, uint32_t* pValues);

#ifdef __cplusplus
}
#endif

#endif /* ORVEL_DAC80508_H */
