/*
 * Steps that the library's members share, above all its board drivers. Private to the
 * library: nothing here is installed or part of its interface.
 *
 * Every board of the family carries a management microcontroller on I2C that identifies
 * the board, holds its settings and stores its calibration entries; a driver reaches it
 * with one-shot block transfers on the board-config actions. The helpers below take the
 * board's I2C channel and address, its calibration table and entry count, rather than a
 * driver's control record, so that every driver calls them unchanged. A driver checks
 * its own record first (null, not constructed, no board address) and only then hands
 * the record's fields to them.
 *
 * Results follow the library's first convention: 0, or a positive errno.
 */
#ifndef ORVEL_INTERNAL_H
#define ORVEL_INTERNAL_H

#include "OrvelAnalogueIo.h"
#include "OrvelBoardCommon.h"
#include "OrvelBoardConfig.h"
#include "OrvelDataTypes.h"
#include "OrvelI2c.h"

#include <errno.h>
#include <linux/i2c.h>
#include <math.h>
#include <string.h>

/* ---- Byte-moving calls ---------------------------------------------------------------- */

/* The result of a byte-moving call (I2C register transfer, SPI transfer) that was asked
 * to move `expected` bytes: a negative count -e is the error e, and any count other than
 * the one asked is 5, as a record cut short (or overrun) is no record. */
static inline int_t orvelTransferResult(int_t count, uint_t expected)
{
    if (count < 0)
    {
        return -count;
    }
    return (uint_t)count == expected ? 0 : EIO;
}

/* ---- Byte order ------------------------------------------------------------------------ */

/* Records exchanged with a management microcontroller are little-endian; converter frames
 * on SPI are big-endian. These helpers assemble and split the numbers byte by byte, so
 * the host's own byte order never matters. */

static inline uint16_t orvelGetLe16(const uint8_t* pBytes)
{
    return (uint16_t)(pBytes[0] | (pBytes[1] << 8));
}

static inline void orvelPutLe16(uint8_t* pBytes, uint16_t value)
{
    pBytes[0] = (uint8_t)(value & 0xFFu);
    pBytes[1] = (uint8_t)(value >> 8);
}

static inline uint32_t orvelGetLe32(const uint8_t* pBytes)
{
    return (uint32_t)pBytes[0] | ((uint32_t)pBytes[1] << 8) | ((uint32_t)pBytes[2] << 16) |
           ((uint32_t)pBytes[3] << 24);
}

static inline void orvelPutLe32(uint8_t* pBytes, uint32_t value)
{
    pBytes[0] = (uint8_t)(value & 0xFFu);
    pBytes[1] = (uint8_t)((value >> 8) & 0xFFu);
    pBytes[2] = (uint8_t)((value >> 16) & 0xFFu);
    pBytes[3] = (uint8_t)((value >> 24) & 0xFFu);
}

/* A float travels as its IEEE-754 single bit pattern, little-endian. */
static inline float_t orvelGetFloatLe(const uint8_t* pBytes)
{
    const uint32_t bits = orvelGetLe32(pBytes);
    float_t value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

static inline void orvelPutFloatLe(uint8_t* pBytes, float_t value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    orvelPutLe32(pBytes, bits);
}

static inline uint16_t orvelGetBe16(const uint8_t* pBytes)
{
    return (uint16_t)((pBytes[0] << 8) | pBytes[1]);
}

static inline void orvelPutBe16(uint8_t* pBytes, uint16_t value)
{
    pBytes[0] = (uint8_t)(value >> 8);
    pBytes[1] = (uint8_t)(value & 0xFFu);
}

/* A 16-bit two's complement count widened to 32 bits, without relying on how the
 * compiler converts out-of-range unsigned values. */
static inline int32_t orvelSignExtend16(uint16_t value)
{
    return value <= (uint16_t)INT16_MAX ? (int32_t)value : (int32_t)value - 65536;
}

/* A 32-bit count read as two's complement, by the same rule. */
static inline int32_t orvelSigned32(uint32_t value)
{
    if (value <= (uint32_t)INT32_MAX)
    {
        return (int32_t)value;
    }
    return -(int32_t)(~value) - 1;
}

/* ---- Record and board checks ---------------------------------------------------------- */

/* A record counts as constructed only when its flag is exactly 1: 0, else 5. A driver
 * checks for a null record itself, before it reads the flag. */
static inline int_t orvelCheckConstructed(bool_t constructedFlg)
{
    return constructedFlg == 1 ? 0 : EIO;
}

/* As orvelCheckConstructed, and 5 when the record has no board address: address 0
 * disables every exchange with the management microcontroller. */
static inline int_t orvelCheckBoard(bool_t constructedFlg, uint16_t i2cAddress)
{
    const int_t result = orvelCheckConstructed(constructedFlg);
    if (result != 0)
    {
        return result;
    }
    return i2cAddress != 0 ? 0 : EIO;
}

/* ---- Board actions -------------------------------------------------------------------- */

/* The management microcontroller is always addressed with 7-bit addresses. */
#define ORVEL_BOARD_SEVEN_BIT 0u

/* Writes `length` bytes (0: the action alone, as a command) to a board action, one
 * one-shot I2C block write. */
static inline int_t orvelBoardWriteAction(uint_t i2cChannel, uint16_t i2cAddress, uint8_t action,
                                          const uint8_t* pData, uint_t length)
{
    const int_t count = OrvelI2cWrite((OrvelI2cChannel_t)i2cChannel, i2cAddress, action, pData,
                                      length, ORVEL_BOARD_SEVEN_BIT);
    return orvelTransferResult(count, length);
}

/* Reads `length` bytes from a board action, one one-shot I2C block read. *pData is written
 * only by a complete read: a failed or short one leaves it as it was. */
static inline int_t orvelBoardReadAction(uint_t i2cChannel, uint16_t i2cAddress, uint8_t action,
                                         uint8_t* pData, uint_t length)
{
    /* No block carries more than the I2C block limit; a longer record fails as short. */
    uint8_t record[I2C_SMBUS_BLOCK_MAX];
    const int_t count = OrvelI2cRead((OrvelI2cChannel_t)i2cChannel, i2cAddress, action, record,
                                     length, ORVEL_BOARD_SEVEN_BIT);
    const int_t result = orvelTransferResult(count, length);
    if (result == 0)
    {
        memcpy(pData, record, length);
    }
    return result;
}

/* Reads a one-byte setting into *pValue, which is 0 unless the read succeeds. */
static inline int_t orvelBoardGetByte(uint_t i2cChannel, uint16_t i2cAddress, uint8_t action,
                                      uint8_t* pValue)
{
    *pValue = 0;
    return orvelBoardReadAction(i2cChannel, i2cAddress, action, pValue, 1);
}

/* Reads the board's information record and checks that a board of the driver's type
 * answers: 0 when the type code is firstType to lastType, 19 (ENODEV) for any other
 * board, else the error of the read. Bit 7 of the type byte only tells that the board
 * also carries a slave microcontroller, so it is masked off. */
static inline int_t orvelBoardCheckType(uint_t i2cChannel, uint16_t i2cAddress,
                                        OrvelBcType_t firstType, OrvelBcType_t lastType)
{
    OrvelBcInfoSettings_t info;
    memset(&info, 0, sizeof info);
    const int_t result = OrvelBoardConfigGetInfo(i2cChannel, i2cAddress, &info);
    if (result != 0)
    {
        return result;
    }
    const uint_t type = info.boardType & (uint8_t)~OVBC_TYP_WITH_SLAVE;
    return type >= (uint_t)firstType && type <= (uint_t)lastType ? 0 : ENODEV;
}

/* The end of a driver's construct, once it has stored the channel and address in its
 * record: reads the board's information record and sets *pConstructedFlg to 1 when a
 * board of a type from firstType to lastType answers; the error otherwise. */
static inline int_t orvelBoardConstructed(bool_t* pConstructedFlg, uint_t i2cChannel,
                                          uint16_t i2cAddress, OrvelBcType_t firstType,
                                          OrvelBcType_t lastType)
{
    const int_t result = orvelBoardCheckType(i2cChannel, i2cAddress, firstType, lastType);
    if (result == 0)
    {
        *pConstructedFlg = 1;
    }
    return result;
}

/* A driver's destroy: 5 for a record that is not constructed, else its flag cleared. */
static inline int_t orvelRecordDestroy(bool_t* pConstructedFlg)
{
    const int_t result = orvelCheckConstructed(*pConstructedFlg);
    if (result == 0)
    {
        *pConstructedFlg = 0;
    }
    return result;
}

/* ---- Chip-enable decoding and interrupt routing ------------------------------------------ */

/* A board decodes the Pi's chip enables CE0 and CE1, each with a sub-address, into the
 * select lines of its chips. The polarity byte always carries bit 7 above the four
 * polarity bits, and bit 7 of the used byte, when either chip enable asks for it, is set
 * in both records. */
#define ORVEL_BOARD_CE_POL_FIXED 0x80u
#define ORVEL_BOARD_CE_POL_MASK  0x0Fu
#define ORVEL_BOARD_CE_SHARED    0x80u

/* The decode record of one chip enable. */
static inline OrvelBcCeSettings_t orvelBoardCeRecord(uint8_t usedMask, uint8_t polMask,
                                                     const uint8_t* pAdrIds)
{
    OrvelBcCeSettings_t ce;
    ce.ceDecodePol = (uint8_t)(ORVEL_BOARD_CE_POL_FIXED | (polMask & ORVEL_BOARD_CE_POL_MASK));
    ce.ceDecodeUsed = usedMask;
    memcpy(ce.ceDecodeAdrId, pAdrIds, sizeof ce.ceDecodeAdrId);
    return ce;
}

/* Sends the decoding of a board with one chip on CE0. */
static inline int_t orvelBoardSetCeDecode1(uint_t i2cChannel, uint16_t i2cAddress, uint8_t usedMask,
                                           uint8_t polMask, const uint8_t* pAdrIds)
{
    const OrvelBcCeSettings_t ce = orvelBoardCeRecord(usedMask, polMask, pAdrIds);
    return OrvelBoardConfigSetCe0(i2cChannel, i2cAddress, &ce);
}

/* Sends the decoding of a board with chips on CE0 and CE1: the CE0 record first, the CE1
 * record only once that succeeded; the same four sub-address identifiers in both. */
static inline int_t orvelBoardSetCeDecode2(uint_t i2cChannel, uint16_t i2cAddress,
                                           uint8_t usedCe0Mask, uint8_t polCe0Mask,
                                           uint8_t usedCe1Mask, uint8_t polCe1Mask,
                                           const uint8_t* pAdrIds)
{
    const OrvelBcCeSettings_t ce0 = orvelBoardCeRecord(
        (uint8_t)(usedCe0Mask | (usedCe1Mask & ORVEL_BOARD_CE_SHARED)), polCe0Mask, pAdrIds);
    const int_t result = OrvelBoardConfigSetCe0(i2cChannel, i2cAddress, &ce0);
    if (result != 0)
    {
        return result;
    }
    const OrvelBcCeSettings_t ce1 = orvelBoardCeRecord(
        (uint8_t)(usedCe1Mask | (usedCe0Mask & ORVEL_BOARD_CE_SHARED)), polCe1Mask, pAdrIds);
    return OrvelBoardConfigSetCe1(i2cChannel, i2cAddress, &ce1);
}

/* Output control bits of the interrupt routing record. */
#define ORVEL_BOARD_IRQ0_ACTIVE_HIGH 0x01u
#define ORVEL_BOARD_IRQ1_ACTIVE_HIGH 0x02u
#define ORVEL_BOARD_IRQ0_OPEN_DRAIN  0x04u
#define ORVEL_BOARD_IRQ1_OPEN_DRAIN  0x08u

/* One interrupt output as a driver's caller asks for it: the sources routed to it, and
 * its electrical options (each counts only when exactly 1). */
typedef struct
{
    uint16_t usedMask;
    bool_t activeLowFlg;
    bool_t openDrainFlg;
} orvelBoardIrqOutput_t;

/* Sends the interrupt routing of IRQ0 and, on a board that has it, IRQ1 (pIrq1 null: the
 * board has one output, and its fields and bits stay 0). An output is active high unless
 * asked to be active low. */
static inline int_t orvelBoardSetIrqs(uint_t i2cChannel, uint16_t i2cAddress,
                                      const orvelBoardIrqOutput_t* pIrq0,
                                      const orvelBoardIrqOutput_t* pIrq1)
{
    OrvelBcIrqSettings_t irqs;
    memset(&irqs, 0, sizeof irqs);
    irqs.irq0Used = pIrq0->usedMask;
    irqs.irqOutControl = (uint8_t)((pIrq0->activeLowFlg != 1 ? ORVEL_BOARD_IRQ0_ACTIVE_HIGH : 0u) |
                                   (pIrq0->openDrainFlg == 1 ? ORVEL_BOARD_IRQ0_OPEN_DRAIN : 0u));
    if (pIrq1 != NULL)
    {
        irqs.irq1Used = pIrq1->usedMask;
        irqs.irqOutControl |=
            (uint8_t)((pIrq1->activeLowFlg != 1 ? ORVEL_BOARD_IRQ1_ACTIVE_HIGH : 0u) |
                      (pIrq1->openDrainFlg == 1 ? ORVEL_BOARD_IRQ1_OPEN_DRAIN : 0u));
    }
    return OrvelBoardConfigSetIrqs(i2cChannel, i2cAddress, &irqs);
}

/* ---- Calibration table ------------------------------------------------------------------ */

/* A driver's default entry for a calibration number (its GetDefaultCalibration). */
typedef void (*orvelCalibDefault_t)(uint8_t calibNumber, OrvelAnlCalib_t* pCalibration);

/* The identity entry: set bit 0, zero 0.0, span 1.0. */
static inline void orvelCalibIdentity(uint8_t calibNumber, OrvelAnlCalib_t* pCalibration)
{
    (void)calibNumber;
    pCalibration->setFlg = 0;
    pCalibration->zero = 0.0f;
    pCalibration->span = 1.0f;
}

/* Whether an entry's constants are numbers: a NaN or infinite zero or span makes every
 * value scaled with the entry NaN or infinite. */
static inline bool_t orvelCalibIsNumber(float_t zero, float_t span)
{
    return isfinite(zero) && isfinite(span);
}

/* The code of an output value for a 16-bit DAC as a driver's EngToDac gives it:
 * OrvelAnlIoEngToRaw32() (unsigned) saturated at OVANL_DAC_CODE_MAX, so that a value beyond
 * full scale asks for full scale, not for a code whose low 16 bits set another level. */
static inline uint32_t orvelDacCodeSaturated(float_t engValue, const OrvelAnlCalib_t* pEntry)
{
    const uint32_t code = OrvelAnlIoEngToRaw32(engValue, 0, pEntry);
    return code < OVANL_DAC_CODE_MAX ? code : OVANL_DAC_CODE_MAX;
}

/* Reads entries 0 to entryCount - 1 from the board, in order, into a fresh table whose
 * other entries are all zero. The table is taken, and *pLoadedFlg (when given) set to 1,
 * only once every entry has been read: the first failure is returned with *pTable and
 * *pLoadedFlg as they were, so that a reload cut short never leaves a mixture of board
 * values and placeholders behind a loaded flag. */
static inline int_t orvelCalibLoad(uint_t i2cChannel, uint16_t i2cAddress, OrvelAnlCalibs_t* pTable,
                                   uint8_t entryCount, bool_t* pLoadedFlg)
{
    OrvelAnlCalibs_t loaded;
    memset(&loaded, 0, sizeof loaded);
    for (uint8_t number = 0; number < entryCount; ++number)
    {
        const int_t result =
            OrvelAnlIoGetCalibration(i2cChannel, i2cAddress, number, &loaded.calibration[number]);
        if (result != 0)
        {
            return result;
        }
    }
    *pTable = loaded;
    if (pLoadedFlg != NULL)
    {
        *pLoadedFlg = 1;
    }
    return 0;
}

/* Stores a user calibration (set bit 1, zero, span) in the host entry, then writes that
 * entry to the board. A number from entryCount up, or a zero or span that is not a number,
 * gives 22 and changes nothing. The host entry keeps the new values even when the board
 * cannot be written. */
static inline int_t orvelCalibSet(uint_t i2cChannel, uint16_t i2cAddress, OrvelAnlCalibs_t* pTable,
                                  uint8_t entryCount, uint8_t calibNumber, float_t zeroValue,
                                  float_t spanValue)
{
    if (calibNumber >= entryCount || !orvelCalibIsNumber(zeroValue, spanValue))
    {
        return EINVAL;
    }
    OrvelAnlCalib_t* pEntry = &pTable->calibration[calibNumber];
    pEntry->setFlg = 1;
    pEntry->zero = zeroValue;
    pEntry->span = spanValue;
    return OrvelAnlIoSetCalibration(i2cChannel, i2cAddress, calibNumber, pEntry);
}

/* Resets one entry to the driver's default on the host, sets *pLoadedFlg (when given) to
 * 1, and stores the same default on the board with its set bit cleared. A number from
 * entryCount up gives 22 and changes nothing. The host entry keeps the default even when
 * the board cannot be written. */
static inline int_t orvelCalibDefault(uint_t i2cChannel, uint16_t i2cAddress,
                                      OrvelAnlCalibs_t* pTable, uint8_t entryCount,
                                      uint8_t calibNumber, orvelCalibDefault_t pGetDefault,
                                      bool_t* pLoadedFlg)
{
    if (calibNumber >= entryCount)
    {
        return EINVAL;
    }
    OrvelAnlCalib_t* pEntry = &pTable->calibration[calibNumber];
    pGetDefault(calibNumber, pEntry);
    if (pLoadedFlg != NULL)
    {
        *pLoadedFlg = 1;
    }
    return OrvelAnlIoSetCalibration(i2cChannel, i2cAddress, calibNumber, pEntry);
}

/* orvelCalibDefault for entries 0 to entryCount - 1 in order, stopping at the first
 * failure, which is returned; entries after it are left as they were. */
static inline int_t orvelCalibDefaultAll(uint_t i2cChannel, uint16_t i2cAddress,
                                         OrvelAnlCalibs_t* pTable, uint8_t entryCount,
                                         orvelCalibDefault_t pGetDefault, bool_t* pLoadedFlg)
{
    for (uint8_t number = 0; number < entryCount; ++number)
    {
        const int_t result = orvelCalibDefault(i2cChannel, i2cAddress, pTable, entryCount, number,
                                               pGetDefault, pLoadedFlg);
        if (result != 0)
        {
            return result;
        }
    }
    return 0;
}

#endif /* ORVEL_INTERNAL_H */
