/*
 * AD7193 sigma-delta ADC driver: the converter of the temperature and current-loop input
 * boards, on one SPI channel of its own.
 *
 * Every access to the chip is one full-duplex transfer that starts with the chip's
 * communications byte (register number x 8, plus 0x40 for a read), followed by the
 * register's bytes, most significant first; on a read zeros are sent and the register
 * arrives in the received bytes at the same positions.
 *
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

/* One converter: the shadows of its registers and its SPI channel (borrowed, opened by
 * the caller). */
typedef struct orvelAd7193Ctrl_t
{
    uint8_t gpoconValue;  /* shadow of the general-purpose-output control (7 bits kept) */
    uint32_t configValue; /* shadow of the 24-bit configuration register */
    uint32_t modeValue;   /* shadow of the 24-bit mode register */
    OrvelSpiCtrl_t* pSpi; /* the chip's SPI channel */
} OrvelAd7193Ctrl_t;

/* Stores the channel and the three shadows (gpoconValue AND 0x7F), then resets the chip
 * with 48 ones. No register is written: each shadow reaches the chip with the first
 * write of its register. */
int_t OrvelAd7193Initialise(OrvelAd7193Ctrl_t* pCtrl, OrvelSpiCtrl_t* pSpi, uint32_t configValue,
                            uint32_t modeValue, uint8_t gpoconValue);

/* *pReady = 1 when the status register reports a result ready (bit 7 clear). */
int_t OrvelAd7193IsReady(const OrvelAd7193Ctrl_t* pCtrl, uint8_t* pReady);
int_t OrvelAd7193ReadStatus(const OrvelAd7193Ctrl_t* pCtrl, uint8_t* pStatus);
int_t OrvelAd7193ReadIdent(const OrvelAd7193Ctrl_t* pCtrl, uint8_t* pIdent);
/* The conversion code in bits 23..0 and, when the mode shadow has the status appended
 * (bit 20), the status byte in bits 31..24. */
int_t OrvelAd7193ReadValue(const OrvelAd7193Ctrl_t* pCtrl, uint32_t* pValue);
int_t OrvelAd7193ReadCalZeroOffset(const OrvelAd7193Ctrl_t* pCtrl, uint32_t* pOffset);
int_t OrvelAd7193ReadCalFullScale(const OrvelAd7193Ctrl_t* pCtrl, uint32_t* pScale);

/* Writes the configuration shadow with channel 1 to 10 also enabled (bit 7 + channel;
 * 0: the shadow as it is), leaving the shadow itself unchanged. 22 above 10. */
int_t OrvelAd7193SelectChannel(const OrvelAd7193Ctrl_t* pCtrl, uint_t channel);

/* Gain 1, 8, 16, 32, 64 or 128 (any other value: gain 1). */
int_t OrvelAd7193SetGain(OrvelAd7193Ctrl_t* pCtrl, uint8_t gain);
int_t OrvelAd7193SetChop(OrvelAd7193Ctrl_t* pCtrl, uint8_t chopFlg);
/* Filter word FS (low 10 bits): the output data rate is 4.92 MHz / (1024 x FS) for sinc4
 * or sinc3 without chopping. */
int_t OrvelAd7193SetFilter(OrvelAd7193Ctrl_t* pCtrl, uint16_t filter);
/* Averaging of the fast-settling filter: 2, 8 or 16 results; any other value: off. */
int_t OrvelAd7193SetAverage(OrvelAd7193Ctrl_t* pCtrl, uint8_t average);
int_t OrvelAd7193SetNotch(OrvelAd7193Ctrl_t* pCtrl, uint8_t notchFlg);
int_t OrvelAd7193SetSinc34(OrvelAd7193Ctrl_t* pCtrl, uint8_t sinc3Flg);
/* OVAD_ADC_START: one conversion; OVAD_ADC_STOP: idle; OVAD_ADC_CONTINUOUS: continuous
 * conversion. Any other action: 22, nothing sent and the shadow unchanged. */
int_t OrvelAd7193SetSamplingMode(OrvelAd7193Ctrl_t* pCtrl, OrvelAdcStartAction_t action);
/* Outputs P0..P3: the bits of mask take the levels of state (bits 3..0; a bit of state
 * outside mask is set as well). */
int_t OrvelAd7193SetGpOutput(OrvelAd7193Ctrl_t* pCtrl, uint8_t mask, uint8_t state);
/* Start the internal zero-scale or full-scale calibration. The chip keeps its ready bit
 * set until the calibration is done, then goes idle by itself. */
int_t OrvelAd7193CalibrateZeroScale(OrvelAd7193Ctrl_t* pCtrl);
int_t OrvelAd7193CalibrateFullScale(OrvelAd7193Ctrl_t* pCtrl);

/* One raw register access: communications byte creg, then `length` bytes of value
 * (1: bits 7..0; 3: bits 23..0; 5: bits 31..0, then bits 7..0 again), most significant
 * first. *pValue (when not null) receives received byte 1, or bytes 1..3 for lengths 3
 * and 5. 22 for any other length. */
int_t OrvelAd7193WriteReadRegister(const OrvelSpiCtrl_t* pCtrl, uint_t creg, uint32_t value,
                                   uint32_t* pValue, uint_t length);

#ifdef __cplusplus
}
#endif

#endif /* ORVEL_AD7193_H */
