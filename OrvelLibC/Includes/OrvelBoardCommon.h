/**
 * @file OrvelBoardCommon.h
 * Vocabulary of the board-config protocol: the action codes (register numbers of every
 * board's management microcontroller), the board types, the analogue range codes, the
 * action codes that only some board types have, and the host-side records exchanged
 * with a board.
 *
 * On the wire every record is little-endian; the wire layouts are given with the
 * operations that exchange them (OrvelConfig.h).
 */
#ifndef ORVEL_BOARD_COMMON_H
#define ORVEL_BOARD_COMMON_H

#include "OrvelDataTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Action codes common to every board. Codes from OVBC_ACT_APP_START mean different
 * things on different board types (see the board-specific enumerations below). */
typedef enum orvelBcAction_t
{
    OVBC_ACT_PGM_UNLOCK = 0,            /**< bootloader: 10-byte unlock or relock */
    OVBC_ACT_PGM_BLOCK = 1,             /**< bootloader: 4-byte block-control command */
    OVBC_ACT_PGM_XFER_RX = 2,           /**< bootloader: 32-byte reads of the transfer buffer */
    OVBC_ACT_PGM_XFER_TX = 3,           /**< bootloader: 32-byte writes of the transfer buffer */
    OVBC_ACT_PGM_CONFIG = 4,            /**< bootloader: 12-byte configuration-fuse record */
    OVBC_ACT_PGM_APP_HEADER = 5,        /**< bootloader: 14-byte application header */
    OVBC_ACT_PGM_STATUS = 6,            /**< bootloader: 1-byte status, bit 0 = busy */
    OVBC_ACT_CAN_CONFIG = 7,            /**< same register as OVBC_ACT_I2C_ADDRESS */
    OVBC_ACT_I2C_ADDRESS = 7,           /**< 2-byte I2C base-address record */
    OVBC_ACT_I2C_READ = 8,              /**< defined; never sent by this library */
    OVBC_ACT_I2C_WRITE = 9,             /**< defined; never sent by this library */
    OVBC_ACT_PKT_NULL = 10,             /**< defined; never sent by this library */
    OVBC_ACT_PKT_FRAG = 11,             /**< defined; never sent by this library */
    OVBC_ACT_INFO = 16,                 /**< 32-byte information record */
    OVBC_ACT_SLAVE_INFO = 17,           /**< 32-byte record of the slave microcontroller */
    OVBC_ACT_CONFIG_CE0 = 18,           /**< 6-byte chip-enable decode record of SPI CE0 */
    OVBC_ACT_CONFIG_CE1 = 19,           /**< 6-byte chip-enable decode record of SPI CE1 */
    OVBC_ACT_CONFIG_IRQS = 20,          /**< 6-byte interrupt routing record */
    OVBC_ACT_CONFIG_SPECIFIC = 21,      /**< 8-byte board-specific settings record */
    OVBC_ACT_CONFIG_CALIB_NUMBER = 22,  /**< calibration number select */
    OVBC_ACT_CONFIG_CALIB_SETBITS = 23, /**< calibration set-bit mask */
    OVBC_ACT_CONFIG_CALIB_VALUES = 24,  /**< calibration values */
    OVBC_ACT_MAX = 25,                  /**< one past the last common action */
    OVBC_ACT_APP_START = 32,            /**< first board-specific action code */
    OVBC_ACT_INVALID = 255              /**< no action */
} OrvelBcAction_t;

/** Board types: the type byte of the information record carries the code in bits 0 to
 * 6 and OVBC_TYP_WITH_SLAVE in bit 7. */
typedef enum orvelBcType_t
{
    OVBC_TYP_NONE = 0,  /**< no board */
    OVBC_TYP_SLAVE = 1, /**< a slave microcontroller */
    OVBC_TYP_PROTO = 2, /**< a prototyping board */
    OVBC_TYP_AIN8_AOUT2 = 3,
    OVBC_TYP_CAN_UART_ISO = 4,
    OVBC_TYP_LOGIC16_24V = 5,
    OVBC_TYP_ETH_POWER = 6,
    OVBC_TYP_LOOP_IN8 = 7,
    OVBC_TYP_LOOP_IN16 = 8,
    OVBC_TYP_LOOP_OUT8 = 9,
    OVBC_TYP_LOOP_OUT16 = 10,
    OVBC_TYP_PROBE4 = 11,
    OVBC_TYP_PROBE8 = 12,
    OVBC_TYP_TWIN_CAN_ISO = 13,
    OVBC_TYP_CAN_STATION = 14, /**< CAN station board (no driver in this library) */
    OVBC_TYP_MAX = 15,         /**< one past the last type code */
    OVBC_TYP_WITH_SLAVE = 128  /**< flag: the board carries a slave microcontroller */
} OrvelBcType_t;

/** Analogue range selection. */
typedef enum orvelBcRange_t
{
    OVBC_RNG_5V = 0,  /**< the 5 V range */
    OVBC_RNG_10V = 1, /**< the 10 V range */
    OVBC_RNG_MAX = 2  /**< number of range codes */
} OrvelBcRange_t;

/** AIN8-AOUT2 actions. */
typedef enum orvelBcAin8Aout2Action_t
{
    OVBC_ACT_AIN8_AOUT2_ALL = 32,    /**< defined; not used by the driver */
    OVBC_ACT_AIN8_AOUT2_CONV = 33,   /**< 1 byte: conversion-start (CONVST) source */
    OVBC_ACT_AIN8_AOUT2_EXTP = 34,   /**< 1 byte: external port */
    OVBC_ACT_AIN8_AOUT2_OS = 35,     /**< 1 byte: ADC oversampling, 0 to 6 */
    OVBC_ACT_AIN8_AOUT2_ADC10V = 36, /**< 1 byte: 1 = inputs on the 10 V range */
    OVBC_ACT_AIN8_AOUT2_DAC10V = 37, /**< 1 byte: 1 = outputs on the 10 V range */
    OVBC_ACT_AIN8_AOUT2_TIMED = 38,  /**< 4 bytes: timed-sampling timebase */
    OVBC_ACT_AIN8_AOUT2_RUN = 39,    /**< 1 byte: 1 = start conversions, 0 = stop */
    OVBC_ACT_AIN8_AOUT2_SAVE = 40,   /**< no data: store the settings in EEPROM */
    OVBC_ACT_AIN8_AOUT2_STATUS = 41, /**< 1 byte: bit 0 = ADC busy */
    OVBC_ACT_AIN8_AOUT2_MAX = 42     /**< one past the last AIN8-AOUT2 action */
} OrvelBcAin8Aout2Action_t;

/** PROBE4 / PROBE8 actions. */
typedef enum orvelBcProbe48Action_t
{
    OVBC_ACT_PROBE48_CJ = 32, /**< cold-junction temperature */
    OVBC_ACT_PROBE48_MAX = 33 /**< one past the last PROBE action */
} OrvelBcProbe48Action_t;

/** ETH-POWER actions. */
typedef enum orvelBcEthPowerAction_t
{
    OVBC_ACT_ETHPOWER_READINGS = 32,       /**< read 17 bytes: readings record */
    OVBC_ACT_ETHPOWER_FAN_CTRL = 33,       /**< write 1 / read 1: fan control and state */
    OVBC_ACT_ETHPOWER_ON_OFF_PARAMS = 34,  /**< write 8: on and off delays, seconds */
    OVBC_ACT_ETHPOWER_V2_CTRL = 35,        /**< write 1: second output control */
    OVBC_ACT_ETHPOWER_WATCHDOG = 36,       /**< write 2: watchdog and signal times */
    OVBC_ACT_ETHPOWER_WATCHDOG_RESET = 37, /**< no data: restart the watchdog */
    OVBC_ACT_ETHPOWER_GPIO = 38,           /**< write 6 / read 6: Pi GPIO assignments */
    OVBC_ACT_ETHPOWER_SAVE = 39,           /**< no data: store the settings */
    OVBC_ACT_ETHPOWER_MAX = 40             /**< one past the last ETH-POWER action */
} OrvelBcEthPowerAction_t;

/** CAN-UART-ISO actions. */
typedef enum orvelBcCanUartAction_t
{
    OVBC_ACT_CAN_UART_FH = 32,   /**< 1 byte: UART full/half-duplex flag */
    OVBC_ACT_CAN_UART_SAVE = 33, /**< no data: store the settings */
    OVBC_ACT_CAN_UART_MAX = 34   /**< one past the last CAN-UART-ISO action */
} OrvelBcCanUartAction_t;

/** A board's identity, from its information record (and base-address record). */
typedef struct orvelBcInfoSettings_t
{
    bool_t boardFoundFlg;     /**< 1 once an information record was read */
    uint8_t boardMode;        /**< wire byte 0 */
    uint8_t boardRevision;    /**< wire byte 2 */
    uint8_t boardType;        /**< wire byte 1: OrvelBcType_t code plus the slave flag */
    uint16_t i2cBaseAddress;  /**< from the 2-byte record of OVBC_ACT_I2C_ADDRESS */
    uint16_t swVersion;       /**< wire bytes 19 and 20 */
    uint8_t swDate[12];       /**< up to 11 characters, always zero-terminated */
    uint8_t serialNumber[17]; /**< up to 16 characters, always zero-terminated */
    uint16_t canSamplePoint; /**< CAN sample point: exchanged by no operation; 0 after every read */
    uint32_t canConfigMsg;   /**< exchanged by no operation; 0 after every read */
    uint32_t canSpeed;       /**< exchanged by no operation; 0 after every read */
} OrvelBcInfoSettings_t;

/** Chip-enable decoding of one SPI chip enable. The wire record sends ceDecodeUsed
 * first, then ceDecodePol, then the four identifiers. */
typedef struct orvelBcCeSettings_t
{
    uint8_t ceDecodePol;      /**< decode polarity bits */
    uint8_t ceDecodeUsed;     /**< mask of the decode entries in use */
    uint8_t ceDecodeAdrId[4]; /**< the four sub-address identifiers */
} OrvelBcCeSettings_t;

/** Interrupt routing of the board's two interrupt outputs. */
typedef struct orvelBcIrqSettings_t
{
    uint16_t irq0Used;     /**< sources routed to IRQ0 */
    uint16_t irq1Used;     /**< sources routed to IRQ1 */
    uint8_t irqInControl;  /**< input control: 0 from every driver */
    uint8_t irqOutControl; /**< bit 0/1: IRQ0/IRQ1 active high; bit 2/3: open drain */
} OrvelBcIrqSettings_t;

/** Board-specific settings, passed through byte for byte. */
typedef struct orvelBcSpecificSettings_t
{
    uint8_t boardSpecific[8]; /**< the record's eight bytes */
} OrvelBcSpecificSettings_t;

/** The six configuration words of a board's microcontroller, as its bootloader reads and
 * writes them (OVBC_ACT_PGM_CONFIG). */
typedef struct orvelBcPgmConfigFuses_t
{
    uint16_t configFuses[6]; /**< the words in the order of the record */
} OrvelBcPgmConfigFuses_t;

/** The application header that a board's bootloader keeps beside the application
 * (OVBC_ACT_PGM_APP_HEADER). Only the low 16 bits of appSize travel on the wire. */
typedef struct orvelBcPgmAppHeader_t
{
    uint16_t appCrc;       /**< CRC of the application as supplied */
    uint16_t appCrcCalc;   /**< CRC as the board calculated it from its flash */
    uint32_t appSize;      /**< bytes from appStart */
    uint32_t appStart;     /**< start address */
    uint32_t appSignature; /**< marks a header that a programming tool wrote */
} OrvelBcPgmAppHeader_t;

#ifdef __cplusplus
}
#endif

#endif /**< ORVEL_BOARD_COMMON_H */
