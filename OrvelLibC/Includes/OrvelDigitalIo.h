/**
 * @file OrvelDigitalIo.h
 * Register access of the SPI port expanders of the digital boards (16-bit expanders in
 * their default register layout, IOCON.BANK = 0).
 *
 * Every access is one full-duplex transfer on the expanders' chip select: an opcode byte
 * (0x40 for a write, 0x41 for a read, with the expander's hardware address bit A0 in bit
 * 1), the register address, then `length` data bytes (0 to 4), the register's and those
 * after it, least significant byte of `value` first. Several expanders share one chip
 * select and are told apart by that hardware address.
 *
 * Results are those of a byte-moving call: the SPI layer's byte count (length + 2 on
 * success), or a negated errno: -22 for a length outside 0 to 4 (nothing is sent) and
 * for a null, unconstructed or closed SPI record.
 */
#ifndef ORVEL_DIGITAL_IO_H
#define ORVEL_DIGITAL_IO_H

#include "OrvelDataTypes.h"
#include "OrvelSpi.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Writes the low `length` bytes of value to regAddress and the registers after it, least
 * significant byte first.
 * @param pCtrl the expanders' open SPI channel
 * @param devAddress the expander's hardware address (bit A0 is sent)
 * @param regAddress the first register
 * @param value the bytes to write
 * @param length the byte count, 0 to 4
 * @return length + 2 (the bytes moved); -22 (-EINVAL) for a length outside 0 to 4 (nothing is
 *         sent) or a null, unconstructed or closed SPI record; otherwise the negated errno
 *         of the transfer */
int_t OrvelDigitalIoSpiWrite(const OrvelSpiCtrl_t* pCtrl, uint_t devAddress, uint_t regAddress,
                             uint32_t value, int_t length);

/** Reads `length` bytes from regAddress on.
 * @param pCtrl the expanders' open SPI channel
 * @param devAddress the expander's hardware address (bit A0 is sent)
 * @param regAddress the first register
 * @param pValue receives the bytes, the first one lowest, whatever the transfer
 *        gave; length 0 leaves it as it was
 * @param length the byte count, 0 to 4
 * @return length + 2 (the bytes moved); -22 (-EINVAL) for a length outside 0 to 4 (nothing is
 *         sent) or a null, unconstructed or closed SPI record; otherwise the negated errno
 *         of the transfer */
int_t OrvelDigitalIoSpiRead(const OrvelSpiCtrl_t* pCtrl, uint_t devAddress, uint_t regAddress,
                            uint32_t* pValue, int_t length);

#ifdef __cplusplus
}
#endif

#endif /* ORVEL_DIGITAL_IO_H */
