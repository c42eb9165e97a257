/**
 * @file OrvelAd7193.h
 * AD7193 sigma-delta ADC driver: the converter of the temperature and current-loop input
 * boards, on one SPI channel of its own.
 *
 * Every access to the chip is one full-duplex transfer that starts with the chip's
 * communications byte (register number x 8, plus 0x40 for a read), followed by the
 * register's bytes, most significant first; on a read zeros are sent and the register
 * arrives in the received bytes at the same positions.
 *
 * <pre>
 *   register        number  bytes  used for
 *   status          0       1      ready bit (7, 0 = result ready), channel of the result (3..0)
 *   mode            1       3      mode select (23..21), status appended (20), averaging
 *                                  (17..16), sinc3 (15), 50/60 Hz rejection (10), filter (9..0)
 *   configuration   2       3      chopping (23), channel enables CH9..CH0 (17..8), gain (2..0)
 *   data            3       3      result; 4 with the status byte appended
 *   ID              4       1      chip identification
 *   GPOCON          5       1      general-purpose outputs P0..P3 (3..0)
 *   offset          6       3      zero-scale calibration coefficient
 *   full-scale      7       3      full-scale calibration coefficient
 * </pre>
 *
 * The driver keeps the configuration, mode and GPOCON registers in shadows: an operation
 * changes one field of a shadow, stores it, then writes the whole register from it (also
 * when the transfer then fails). It never reads those registers back.
 *
 * Results: 0 when the whole frame moved; e when the SPI layer reports -e; 5 when another
 * byte count moved or the record or its SPI channel is unusable (null, not constructed,
 * not open); 22 for an argument the operation refuses (nothing is sent). Outputs of a
 * failed read are 0.
 */
#ifndef ORVEL_AD7193_H
#define ORVEL_AD7193_H

#include "OrvelAnalogueIo.h"
#include "OrvelDataTypes.h"
#include "OrvelSpi.h"

#ifdef __cplusplus
extern "C" {
#endif

/** One converter: the shadows of its registers and its SPI channel (borrowed, opened by
 * the caller). */
typedef struct orvelAd7193Ctrl_t
{
    uint8_t gpoconValue;  /**< shadow of the general-purpose-output control (7 bits kept) */
    uint32_t configValue; /**< shadow of the 24-bit configuration register */
    uint32_t modeValue;   /**< shadow of the 24-bit mode register */
    OrvelSpiCtrl_t* pSpi; /**< the chip's SPI channel */
} OrvelAd7193Ctrl_t;

/** Stores the channel and the three shadows, then resets the chip with 48 ones. No
 * register is written: each shadow reaches the chip with the first write of its register.
 * @param pCtrl the converter record
 * @param pSpi the chip's SPI channel, opened by the caller; borrowed
 * @param configValue the configuration register's starting value
 * @param modeValue the mode register's starting value
 * @param gpoconValue the GPOCON register's starting value (7 bits kept)
 * @return 0, or an error (see OrvelAd7193.h) */
int_t OrvelAd7193Initialise(OrvelAd7193Ctrl_t* pCtrl, OrvelSpiCtrl_t* pSpi, uint32_t configValue,
                            uint32_t modeValue, uint8_t gpoconValue);

/** Reads the status register and tells whether a result is ready (bit 7 clear).
 * @param pCtrl an initialised converter record
 * @param pReady receives 1 when a result is ready, else 0
 * @return 0, or an error (see OrvelAd7193.h) */
int_t OrvelAd7193IsReady(const OrvelAd7193Ctrl_t* pCtrl, uint8_t* pReady);
/** Reads the status register.
 * @param pCtrl an initialised converter record
 * @param pStatus receives the register: ready bit 7 (0 = result ready), channel of the
 *        result in bits 3..0
 * @return 0, or an error (see OrvelAd7193.h) */
int_t OrvelAd7193ReadStatus(const OrvelAd7193Ctrl_t* pCtrl, uint8_t* pStatus);
/** Reads the ID register.
 * @param pCtrl an initialised converter record
 * @param pIdent receives the chip identification
 * @return 0, or an error (see OrvelAd7193.h) */
int_t OrvelAd7193ReadIdent(const OrvelAd7193Ctrl_t* pCtrl, uint8_t* pIdent);
/** Reads the data register.
 * @param pCtrl an initialised converter record
 * @param pValue receives the conversion code in bits 23..0 and, when the mode shadow has
 *        the status appended (bit 20), the status byte in bits 31..24
 * @return 0, or an error (see OrvelAd7193.h) */
int_t OrvelAd7193ReadValue(const OrvelAd7193Ctrl_t* pCtrl, uint32_t* pValue);
/** Reads the offset register.
 * @param pCtrl an initialised converter record
 * @param pOffset receives the zero-scale calibration coefficient (24 bits)
 * @return 0, or an error (see OrvelAd7193.h) */
int_t OrvelAd7193ReadCalZeroOffset(const OrvelAd7193Ctrl_t* pCtrl, uint32_t* pOffset);
/** Reads the full-scale register.
 * @param pCtrl an initialised converter record
 * @param pScale receives the full-scale calibration coefficient (24 bits)
 * @return 0, or an error (see OrvelAd7193.h) */
int_t OrvelAd7193ReadCalFullScale(const OrvelAd7193Ctrl_t* pCtrl, uint32_t* pScale);

/** Writes the configuration shadow with one more channel enabled, leaving the shadow
 * itself unchanged.
 * @param pCtrl an initialised converter record
 * @param channel 1 to 10 enables channel enable bit 7 + channel as well; 0 writes the
 *        shadow as it is
 * @return 0; 22 (EINVAL) for a channel above 10; otherwise an error (see OrvelAd7193.h) */
int_t OrvelAd7193SelectChannel(const OrvelAd7193Ctrl_t* pCtrl, uint_t channel);

/** Sets the programmable gain (configuration bits 2..0).
 * @param pCtrl an initialised converter record
 * @param gain 1, 8, 16, 32, 64 or 128; any other value sets gain 1
 * @return 0, or an error (see OrvelAd7193.h) */
int_t OrvelAd7193SetGain(OrvelAd7193Ctrl_t* pCtrl, uint8_t gain);
/** Switches chopping (configuration bit 23).
 * @param pCtrl an initialised converter record
 * @param chopFlg exactly 1 for on, anything else for off
 * @return 0, or an error (see OrvelAd7193.h) */
int_t OrvelAd7193SetChop(OrvelAd7193Ctrl_t* pCtrl, uint8_t chopFlg);
/** Sets the filter word FS (mode bits 9..0): the output data rate is 4.92 MHz /
 * (1024 x FS) for sinc4, or sinc3 without chopping.
 * @param pCtrl an initialised converter record
 * @param filter FS; its low 10 bits are used
 * @return 0, or an error (see OrvelAd7193.h) */
int_t OrvelAd7193SetFilter(OrvelAd7193Ctrl_t* pCtrl, uint16_t filter);
/** Sets the averaging of the fast-settling filter (mode bits 17..16).
 * @param pCtrl an initialised converter record
 * @param average 2, 8 or 16 results; any other value switches averaging off
 * @return 0, or an error (see OrvelAd7193.h) */
int_t OrvelAd7193SetAverage(OrvelAd7193Ctrl_t* pCtrl, uint8_t average);
/** Switches the simultaneous 50/60 Hz rejection (mode bit 10).
 * @param pCtrl an initialised converter record
 * @param notchFlg exactly 1 for on, anything else for off
 * @return 0, or an error (see OrvelAd7193.h) */
int_t OrvelAd7193SetNotch(OrvelAd7193Ctrl_t* pCtrl, uint8_t notchFlg);
/** Chooses the sinc3 or the sinc4 filter (mode bit 15).
 * @param pCtrl an initialised converter record
 * @param sinc3Flg exactly 1 for sinc3, anything else for sinc4
 * @return 0, or an error (see OrvelAd7193.h) */
int_t OrvelAd7193SetSinc34(OrvelAd7193Ctrl_t* pCtrl, uint8_t sinc3Flg);
/** Sets the mode select field (mode bits 23..21).
 * @param pCtrl an initialised converter record
 * @param action OVAD_ADC_START: one conversion; OVAD_ADC_STOP: idle; OVAD_ADC_CONTINUOUS:
 *        continuous conversion
 * @return 0; 22 (EINVAL) for any other action, with nothing sent and the shadow
 *         unchanged; otherwise an error (see OrvelAd7193.h) */
int_t OrvelAd7193SetSamplingMode(OrvelAd7193Ctrl_t* pCtrl, OrvelAdcStartAction_t action);
/** Sets the general-purpose outputs P0..P3 (GPOCON bits 3..0).
 * @param pCtrl an initialised converter record
 * @param mask the outputs to change, bits 3..0
 * @param state their levels, bits 3..0 (a bit of state outside mask is set as well)
 * @return 0, or an error (see OrvelAd7193.h) */
int_t OrvelAd7193SetGpOutput(OrvelAd7193Ctrl_t* pCtrl, uint8_t mask, uint8_t state);
/** Starts the internal zero-scale calibration. The chip keeps its ready bit set until
 * the calibration is done, then goes idle by itself.
 * @param pCtrl an initialised converter record
 * @return 0, or an error (see OrvelAd7193.h) */
int_t OrvelAd7193CalibrateZeroScale(OrvelAd7193Ctrl_t* pCtrl);
/** Starts the internal full-scale calibration. The chip keeps its ready bit set until
 * the calibration is done, then goes idle by itself.
 * @param pCtrl an initialised converter record
 * @return 0, or an error (see OrvelAd7193.h) */
int_t OrvelAd7193CalibrateFullScale(OrvelAd7193Ctrl_t* pCtrl);

/** One raw register access: the communications byte creg, then `length` bytes of value,
 * most significant first.
 * @param pCtrl the chip's open SPI channel
 * @param creg the communications byte (register number x 8, plus 0x40 for a read)
 * @param value the bytes to send: bits 7..0 for length 1, bits 23..0 for 3, bits 31..0
 *        and then bits 7..0 again for 5
 * @param pValue when not null, receives received byte 1, or bytes 1..3 for lengths 3 and
 *        5; 0 on failure
 * @param length 1, 3 or 5
 * @return 0; 22 (EINVAL) for any other length; otherwise an error (see OrvelAd7193.h) */
int_t OrvelAd7193WriteReadRegister(const OrvelSpiCtrl_t* pCtrl, uint_t creg, uint32_t value,
                                   uint32_t* pValue, uint_t length);

#ifdef __cplusplus
}
#endif

#endif /* ORVEL_AD7193_H */
