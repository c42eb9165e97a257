/*
 * AD7193 sigma-delta ADC driver.
 *
 * Each operation is one chip-select frame on the converter's SPI channel: the
 * communications byte, then the register's bytes, most significant first. The chip
 * answers a read in the bytes that follow the communications byte (it drives nothing
 * useful while that byte goes in).
 */
#include "OrvelAd7193.h"

#include "OrvelInternal.h"

#include <errno.h>
#include <string.h>

/* Communications bytes: register number x 8, plus 0x40 to read it. */
#define ORVEL_AD7193_READ          0x40u
#define ORVEL_AD7193_REG_STATUS    (0u << 3)
#define ORVEL_AD7193_REG_MODE      (1u << 3)
#define ORVEL_AD7193_REG_CONFIG    (2u << 3)
#define ORVEL_AD7193_REG_DATA      (3u << 3)
#define ORVEL_AD7193_REG_ID        (4u << 3)
#define ORVEL_AD7193_REG_GPOCON    (5u << 3)
#define ORVEL_AD7193_REG_OFFSET    (6u << 3)
#define ORVEL_AD7193_REG_FULLSCALE (7u << 3)

/* More than the 40 consecutive ones that reset the whole chip. */
#define ORVEL_AD7193_RESET_BYTES 6u

/* The longest frame: the communications byte and five bytes of a raw access. */
#define ORVEL_AD7193_FRAME_MAX 6u

/* Mode register. */
#define ORVEL_AD7193_MODE_SELECT     (7u << 21)
#define ORVEL_AD7193_MODE_CONTINUOUS (0u << 21)
#define ORVEL_AD7193_MODE_SINGLE     (1u << 21)
#define ORVEL_AD7193_MODE_IDLE       (2u << 21)
#define ORVEL_AD7193_MODE_ZERO_SCALE (4u << 21)
#define ORVEL_AD7193_MODE_FULL_SCALE (5u << 21)
#define ORVEL_AD7193_MODE_DAT_STA    (1u << 20)
#define ORVEL_AD7193_MODE_AVG_SHIFT  16u
#define ORVEL_AD7193_MODE_AVG        (3u << ORVEL_AD7193_MODE_AVG_SHIFT)
#define ORVEL_AD7193_MODE_SINC3      (1u << 15)
#define ORVEL_AD7193_MODE_REJ60      (1u << 10)
#define ORVEL_AD7193_MODE_FILTER     0x3FFu

/* Configuration register. */
#define ORVEL_AD7193_CONFIG_CHOP        (1u << 23)
#define ORVEL_AD7193_CONFIG_GAIN        7u
#define ORVEL_AD7193_CONFIG_CHANNEL_MAX 10u /* CH0..CH9 are channels 1 to 10 here */

/* Status byte: clear while a new result waits in the data register. */
#define ORVEL_AD7193_STATUS_NOT_READY 0x80u

/* GPOCON: P0..P3 levels in bits 3..0; the driver keeps bits 6..0 of its shadow. */
#define ORVEL_AD7193_GPOCON_DATA 0x0Fu
#define ORVEL_AD7193_GPOCON_KEPT 0x7Fu

/* 0 when the SPI channel can carry a frame: constructed and open. */
static int_t orvelAd7193CheckSpi(const OrvelSpiCtrl_t* pSpi)
{
    if (pSpi == NULL || pSpi->constructedFlg != 1 || pSpi->handle < 0)
    {
        return EIO;
    }
    return 0;
}

/* One frame of `length` bytes, sent from and received into pFrame. */
static int_t orvelAd7193Frame(const OrvelSpiCtrl_t* pSpi, uint8_t* pFrame, uint_t length)
{
    const int_t result = orvelAd7193CheckSpi(pSpi);
    if (result != 0)
    {
        return result;
    }
    return orvelTransferResult(OrvelSpiWriteRead(pSpi, pFrame, pFrame, length), length);
}

/* The big-endian number in `count` bytes. */
static uint32_t orvelAd7193GetBe(const uint8_t* pBytes, uint_t count)
{
    uint32_t value = 0;
    for (uint_t i = 0; i < count; ++i)
    {
        value = (value << 8) | pBytes[i];
    }
    return value;
}

/* `count` bytes of value, most significant first. */
static void orvelAd7193PutBe(uint8_t* pBytes, uint32_t value, uint_t count)
{
    for (uint_t i = 0; i < count; ++i)
    {
        pBytes[i] = (uint8_t)(value >> (8u * (count - 1u - i)));
    }
}

/* Reads a register of `count` bytes into *pValue, which is 0 unless the read succeeds. */
static int_t orvelAd7193ReadRegister(const OrvelAd7193Ctrl_t* pCtrl, uint8_t reg, uint_t count,
                                     uint32_t* pValue)
{
    *pValue = 0;
    if (pCtrl == NULL)
    {
        return EIO;
    }
    uint8_t frame[ORVEL_AD7193_FRAME_MAX] = {(uint8_t)(ORVEL_AD7193_READ | reg)};
    const int_t result = orvelAd7193Frame(pCtrl->pSpi, frame, 1u + count);
    if (result == 0)
    {
        *pValue = orvelAd7193GetBe(&frame[1], count);
    }
    return result;
}

/* Writes `count` bytes of value to a register. */
static int_t orvelAd7193WriteRegister(const OrvelSpiCtrl_t* pSpi, uint8_t reg, uint32_t value,
                                      uint_t count)
{
    uint8_t frame[ORVEL_AD7193_FRAME_MAX] = {reg};
    orvelAd7193PutBe(&frame[1], value, count);
    return orvelAd7193Frame(pSpi, frame, 1u + count);
}

/* Stores a new mode shadow, then writes the mode register from it. */
static int_t orvelAd7193WriteMode(OrvelAd7193Ctrl_t* pCtrl, uint32_t clearBits, uint32_t setBits)
{
    if (pCtrl == NULL)
    {
        return EIO;
    }
    pCtrl->modeValue = (pCtrl->modeValue & ~clearBits) | setBits;
    return orvelAd7193WriteRegister(pCtrl->pSpi, ORVEL_AD7193_REG_MODE, pCtrl->modeValue, 3);
}

/* Stores a new configuration shadow, then writes the configuration register from it. */
static int_t orvelAd7193WriteConfig(OrvelAd7193Ctrl_t* pCtrl, uint32_t clearBits, uint32_t setBits)
{
    if (pCtrl == NULL)
    {
        return EIO;
    }
    pCtrl->configValue = (pCtrl->configValue & ~clearBits) | setBits;
    return orvelAd7193WriteRegister(pCtrl->pSpi, ORVEL_AD7193_REG_CONFIG, pCtrl->configValue, 3);
}

int_t OrvelAd7193Initialise(OrvelAd7193Ctrl_t* pCtrl, OrvelSpiCtrl_t* pSpi, uint32_t configValue,
                            uint32_t modeValue, uint8_t gpoconValue)
{
    if (pCtrl == NULL)
    {
        return EIO;
    }
    pCtrl->pSpi = pSpi;
    pCtrl->configValue = configValue;
    pCtrl->modeValue = modeValue;
    pCtrl->gpoconValue = (uint8_t)(gpoconValue & ORVEL_AD7193_GPOCON_KEPT);
    uint8_t frame[ORVEL_AD7193_RESET_BYTES];
    memset(frame, 0xFF, sizeof frame);
    return orvelAd7193Frame(pSpi, frame, sizeof frame);
}

int_t OrvelAd7193IsReady(const OrvelAd7193Ctrl_t* pCtrl, uint8_t* pReady)
{
    *pReady = 0;
    uint8_t status = 0;
    const int_t result = OrvelAd7193ReadStatus(pCtrl, &status);
    if (result == 0 && (status & ORVEL_AD7193_STATUS_NOT_READY) == 0)
    {
        *pReady = 1;
    }
    return result;
}

int_t OrvelAd7193ReadStatus(const OrvelAd7193Ctrl_t* pCtrl, uint8_t* pStatus)
{
    uint32_t value;
    const int_t result = orvelAd7193ReadRegister(pCtrl, ORVEL_AD7193_REG_STATUS, 1, &value);
    *pStatus = (uint8_t)value;
    return result;
}

int_t OrvelAd7193ReadIdent(const OrvelAd7193Ctrl_t* pCtrl, uint8_t* pIdent)
{
    uint32_t value;
    const int_t result = orvelAd7193ReadRegister(pCtrl, ORVEL_AD7193_REG_ID, 1, &value);
    *pIdent = (uint8_t)value;
    return result;
}

int_t OrvelAd7193ReadValue(const OrvelAd7193Ctrl_t* pCtrl, uint32_t* pValue)
{
    *pValue = 0;
    if (pCtrl == NULL)
    {
        return EIO;
    }
    /* With the status appended the chip sends it after the 24 data bits. */
    const bool_t withStatus = (pCtrl->modeValue & ORVEL_AD7193_MODE_DAT_STA) != 0;
    uint32_t value;
    const int_t result =
        orvelAd7193ReadRegister(pCtrl, ORVEL_AD7193_REG_DATA, withStatus ? 4u : 3u, &value);
    if (result == 0)
    {
        *pValue = withStatus ? (value << 24) | (value >> 8) : value;
    }
    return result;
}

int_t OrvelAd7193ReadCalZeroOffset(const OrvelAd7193Ctrl_t* pCtrl, uint32_t* pOffset)
{
    return orvelAd7193ReadRegister(pCtrl, ORVEL_AD7193_REG_OFFSET, 3, pOffset);
}

int_t OrvelAd7193ReadCalFullScale(const OrvelAd7193Ctrl_t* pCtrl, uint32_t* pScale)
{
    return orvelAd7193ReadRegister(pCtrl, ORVEL_AD7193_REG_FULLSCALE, 3, pScale);
}

int_t OrvelAd7193SelectChannel(const OrvelAd7193Ctrl_t* pCtrl, uint_t channel)
{
    if (pCtrl == NULL)
    {
        return EIO;
    }
    /* Beyond channel 10 the shift would reach the configuration's other fields. */
    if (channel > ORVEL_AD7193_CONFIG_CHANNEL_MAX)
    {
        return EINVAL;
    }
    const uint32_t enable = channel != 0 ? 1u << (7u + channel) : 0u;
    return orvelAd7193WriteRegister(pCtrl->pSpi, ORVEL_AD7193_REG_CONFIG,
                                    pCtrl->configValue | enable, 3);
}

int_t OrvelAd7193SetGain(OrvelAd7193Ctrl_t* pCtrl, uint8_t gain)
{
    uint32_t code;
    switch (gain)
    {
    case 8:
        code = 3;
        break;
    case 16:
        code = 4;
        break;
    case 32:
        code = 5;
        break;
    case 64:
        code = 6;
        break;
    case 128:
        code = 7;
        break;
    default:
        code = 0; /* gain 1 */
        break;
    }
    return orvelAd7193WriteConfig(pCtrl, ORVEL_AD7193_CONFIG_GAIN, code);
}

int_t OrvelAd7193SetChop(OrvelAd7193Ctrl_t* pCtrl, uint8_t chopFlg)
{
    return orvelAd7193WriteConfig(pCtrl, ORVEL_AD7193_CONFIG_CHOP,
                                  chopFlg == 1 ? ORVEL_AD7193_CONFIG_CHOP : 0u);
}

int_t OrvelAd7193SetFilter(OrvelAd7193Ctrl_t* pCtrl, uint16_t filter)
{
    return orvelAd7193WriteMode(pCtrl, ORVEL_AD7193_MODE_FILTER, filter & ORVEL_AD7193_MODE_FILTER);
}

int_t OrvelAd7193SetAverage(OrvelAd7193Ctrl_t* pCtrl, uint8_t average)
{
    /* The fast-settling filter averages 2, 8 or 16 results (codes 1 to 3); 0 is off. */
    uint32_t code;
    switch (average)
    {
    case 2:
        code = 1;
        break;
    case 8:
        code = 2;
        break;
    case 16:
        code = 3;
        break;
    default:
        code = 0;
        break;
    }
    return orvelAd7193WriteMode(pCtrl, ORVEL_AD7193_MODE_AVG, code << ORVEL_AD7193_MODE_AVG_SHIFT);
}

int_t OrvelAd7193SetNotch(OrvelAd7193Ctrl_t* pCtrl, uint8_t notchFlg)
{
    return orvelAd7193WriteMode(pCtrl, ORVEL_AD7193_MODE_REJ60,
                                notchFlg == 1 ? ORVEL_AD7193_MODE_REJ60 : 0u);
}

int_t OrvelAd7193SetSinc34(OrvelAd7193Ctrl_t* pCtrl, uint8_t sinc3Flg)
{
    return orvelAd7193WriteMode(pCtrl, ORVEL_AD7193_MODE_SINC3,
                                sinc3Flg == 1 ? ORVEL_AD7193_MODE_SINC3 : 0u);
}

int_t OrvelAd7193SetSamplingMode(OrvelAd7193Ctrl_t* pCtrl, OrvelAdcStartAction_t action)
{
    uint32_t select;
    switch (action)
    {
    case OVAD_ADC_START:
        select = ORVEL_AD7193_MODE_SINGLE;
        break;
    case OVAD_ADC_STOP:
        select = ORVEL_AD7193_MODE_IDLE;
        break;
    case OVAD_ADC_CONTINUOUS:
        select = ORVEL_AD7193_MODE_CONTINUOUS;
        break;
    default:
        /* The chip has no conversion-start line of the Pi. */
        return EINVAL;
    }
    return orvelAd7193WriteMode(pCtrl, ORVEL_AD7193_MODE_SELECT, select);
}

int_t OrvelAd7193SetGpOutput(OrvelAd7193Ctrl_t* pCtrl, uint8_t mask, uint8_t state)
{
    if (pCtrl == NULL)
    {
        return EIO;
    }
    pCtrl->gpoconValue = (uint8_t)((pCtrl->gpoconValue & ~(mask & ORVEL_AD7193_GPOCON_DATA)) |
                                   (state & ORVEL_AD7193_GPOCON_DATA));
    return orvelAd7193WriteRegister(pCtrl->pSpi, ORVEL_AD7193_REG_GPOCON, pCtrl->gpoconValue, 1);
}

int_t OrvelAd7193CalibrateZeroScale(OrvelAd7193Ctrl_t* pCtrl)
{
    return orvelAd7193WriteMode(pCtrl, ORVEL_AD7193_MODE_SELECT, ORVEL_AD7193_MODE_ZERO_SCALE);
}

int_t OrvelAd7193CalibrateFullScale(OrvelAd7193Ctrl_t* pCtrl)
{
    return orvelAd7193WriteMode(pCtrl, ORVEL_AD7193_MODE_SELECT, ORVEL_AD7193_MODE_FULL_SCALE);
}

int_t OrvelAd7193WriteReadRegister(const OrvelSpiCtrl_t* pCtrl, uint_t creg, uint32_t value,
                                   uint32_t* pValue, uint_t length)
{
    if (pValue != NULL)
    {
        *pValue = 0;
    }
    uint8_t frame[ORVEL_AD7193_FRAME_MAX] = {(uint8_t)creg};
    uint_t received;
    switch (length)
    {
    case 1:
        orvelAd7193PutBe(&frame[1], value, 1);
        received = 1;
        break;
    case 3:
        orvelAd7193PutBe(&frame[1], value, 3);
        received = 3;
        break;
    case 5:
        orvelAd7193PutBe(&frame[1], value, 4);
        frame[5] = (uint8_t)value;
        received = 3;
        break;
    default:
        return EINVAL;
    }
    const int_t result = orvelAd7193Frame(pCtrl, frame, 1u + length);
    if (result == 0 && pValue != NULL)
    {
        *pValue = orvelAd7193GetBe(&frame[1], received);
    }
    return result;
}
