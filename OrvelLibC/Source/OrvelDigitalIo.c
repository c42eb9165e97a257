/*
 * Register access of the digital boards' SPI port expanders.
 *
 * A frame is at most six bytes: opcode, register address and up to four data bytes. An
 * expander drives its output line only during the data bytes of a read; what it clocks
 * out during the opcode and address bytes is not used.
 */
#include "OrvelDigitalIo.h"

#include "OrvelInternal.h"

#include <errno.h>
#include <string.h>

#define ORVEL_DIGITAL_IO_WRITE_OPCODE 0x40u
#define ORVEL_DIGITAL_IO_READ_OPCODE  0x41u
#define ORVEL_DIGITAL_IO_HEADER       2u /* opcode and register address */
#define ORVEL_DIGITAL_IO_DATA_MAX     4
#define ORVEL_DIGITAL_IO_FRAME_MAX    (ORVEL_DIGITAL_IO_HEADER + ORVEL_DIGITAL_IO_DATA_MAX)

/* The opcode of an access: hardware address bit A0 sits in bit 1; A1 and A2 are 0 on
 * these boards. */
static uint8_t orvelDigitalIoOpcode(uint8_t command, uint_t devAddress)
{
    return (uint8_t)(command | ((devAddress & 1u) << 1));
}

/* Whether `length` data bytes fit the frame. A frame longer than six bytes would run past
 * it, and a negative length would become a huge transfer. */
static bool_t orvelDigitalIoLengthFits(int_t length)
{
    return length >= 0 && length <= ORVEL_DIGITAL_IO_DATA_MAX ? 1u : 0u;
}

int_t OrvelDigitalIoSpiWrite(const OrvelSpiCtrl_t* pCtrl, uint_t devAddress, uint_t regAddress,
                             uint32_t value, int_t length)
{
    if (orvelDigitalIoLengthFits(length) != 1)
    {
        return -EINVAL;
    }
    uint8_t frame[ORVEL_DIGITAL_IO_FRAME_MAX];
    frame[0] = orvelDigitalIoOpcode(ORVEL_DIGITAL_IO_WRITE_OPCODE, devAddress);
    frame[1] = (uint8_t)regAddress;
    orvelPutLe32(&frame[ORVEL_DIGITAL_IO_HEADER], value);
    return OrvelSpiWriteRead(pCtrl, frame, frame, ORVEL_DIGITAL_IO_HEADER + (uint_t)length);
}

int_t OrvelDigitalIoSpiRead(const OrvelSpiCtrl_t* pCtrl, uint_t devAddress, uint_t regAddress,
                            uint32_t* pValue, int_t length)
{
    if (orvelDigitalIoLengthFits(length) != 1)
    {
        return -EINVAL;
    }
    uint8_t frame[ORVEL_DIGITAL_IO_FRAME_MAX];
    memset(frame, 0, sizeof frame);
    frame[0] = orvelDigitalIoOpcode(ORVEL_DIGITAL_IO_READ_OPCODE, devAddress);
    frame[1] = (uint8_t)regAddress;
    const int_t result =
        OrvelSpiWriteRead(pCtrl, frame, frame, ORVEL_DIGITAL_IO_HEADER + (uint_t)length);
    if (length > 0)
    {
        /* The bytes after the `length` clocked in still hold the zeros that were sent. */
        *pValue = orvelGetLe32(&frame[ORVEL_DIGITAL_IO_HEADER]);
    }
    return result;
}
