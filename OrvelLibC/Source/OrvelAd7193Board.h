/*
 * Steps that the drivers of the boards with one or two AD7193 converters share (the
 * temperature and the current-loop input boards). Private to the library.
 *
 * Such a board has a LO converter and, on the larger model, a HI converter, each on its
 * own SPI channel; numAdc counts the converters in use. An operation of the whole board
 * runs on LO and then, once LO succeeded and the board has two, on HI.
 */
#ifndef ORVEL_AD7193_BOARD_H
#define ORVEL_AD7193_BOARD_H

#include "OrvelAd7193.h"
#include "OrvelDataTypes.h"
#include "OrvelSys.h"

#include <errno.h>
#include <unistd.h>

#define ORVEL_AD7193_BOARD_LO  0u
#define ORVEL_AD7193_BOARD_HI  1u
#define ORVEL_AD7193_BOARD_MAX 2u

/* Set-up both boards start their converters from: status appended to every result, the
 * internal clock, filter word 96 (50 Hz), continuous conversion; outputs P0..P3 enabled
 * and low. */
#define ORVEL_AD7193_BOARD_MODE   0x180060u
#define ORVEL_AD7193_BOARD_GPOCON 0x30u

/* The channel enables CH9..CH0 of the configuration register; CH8 is the internal
 * temperature sensor, CH9 the shorted input. */
#define ORVEL_AD7193_BOARD_CHANNELS    0x3FF00u
#define ORVEL_AD7193_BOARD_INTERNAL    0x30000u /* CH8 and CH9, in place */
#define ORVEL_AD7193_BOARD_TEMPERATURE 8u
#define ORVEL_AD7193_BOARD_SHORTED     9u

/* Each phase of the board calibration may take 100 ms; the converters are asked every
 * 10 ms whether they are done. */
#define ORVEL_AD7193_BOARD_CALIB_MS 100
#define ORVEL_AD7193_BOARD_POLL_US  10000u

/* The converter settings of SetConfiguration. */
typedef struct
{
    uint8_t gain;
    uint16_t filter;
    uint8_t average;
    uint8_t chopFlg;
    uint8_t notchFlg;
    uint8_t sinc3Flg;
} orvelAd7193Settings_t;

/* Sets up converter adcId on its opened SPI channel with the board's configuration and
 * resets it. The board counts two converters once its HI converter has been set up,
 * else one: setting up LO again (as after a close) keeps what HI made it. */
static inline int_t orvelAd7193BoardInitialise(OrvelAd7193Ctrl_t* pControls, int_t* pNumAdc,
                                               OrvelSpiCtrl_t* pSpi, uint_t adcId,
                                               uint32_t configValue)
{
    if (adcId >= ORVEL_AD7193_BOARD_MAX)
    {
        return EINVAL;
    }
    if (adcId == ORVEL_AD7193_BOARD_HI)
    {
        *pNumAdc = 2;
    }
    else if (*pNumAdc == 0)
    {
        *pNumAdc = 1;
    }
    return OrvelAd7193Initialise(&pControls[adcId], pSpi, configValue, ORVEL_AD7193_BOARD_MODE,
                                 ORVEL_AD7193_BOARD_GPOCON);
}

/* An operation on LO and then, when it succeeded and the board has two, on HI. */
typedef int_t (*orvelAd7193Step_t)(OrvelAd7193Ctrl_t* pCtrl);

static inline int_t orvelAd7193BoardEach(OrvelAd7193Ctrl_t* pControls, int_t numAdc,
                                         orvelAd7193Step_t step)
{
    int_t result = step(&pControls[ORVEL_AD7193_BOARD_LO]);
    if (result == 0 && numAdc > 1)
    {
        result = step(&pControls[ORVEL_AD7193_BOARD_HI]);
    }
    return result;
}

/* 16 (EBUSY) while the converter is still calibrating, 0 once it is done, else the
 * error of the status read. Only the status is read: nothing that would start the
 * calibration again is written. */
static inline int_t orvelAd7193BoardPoll(const OrvelAd7193Ctrl_t* pCtrl)
{
    uint8_t ready = 0;
    const int_t result = OrvelAd7193IsReady(pCtrl, &ready);
    if (result != 0)
    {
        return result;
    }
    return ready == 1 ? 0 : EBUSY;
}

/* Waits until every converter in use has finished the calibration just started: 0 once
 * all are done, 62 (ETIME) when one is still busy after the deadline, else the error of
 * a poll or of the clock. A poll that fails ends the wait with its error. */
static inline int_t orvelAd7193BoardAwaitCalibration(const OrvelAd7193Ctrl_t* pControls,
                                                     int_t numAdc)
{
    struct timespec deadline;
    int_t result = OrvelSysRtcCalculateTimeout(ORVEL_AD7193_BOARD_CALIB_MS, &deadline);
    if (result != 0)
    {
        return result;
    }
    for (;;)
    {
        (void)usleep(ORVEL_AD7193_BOARD_POLL_US);
        const int_t loResult = orvelAd7193BoardPoll(&pControls[ORVEL_AD7193_BOARD_LO]);
        if (loResult != 0 && loResult != EBUSY)
        {
            return loResult;
        }
        const int_t hiResult =
            numAdc > 1 ? orvelAd7193BoardPoll(&pControls[ORVEL_AD7193_BOARD_HI]) : 0;
        if (hiResult != 0 && hiResult != EBUSY)
        {
            return hiResult;
        }
        if (loResult == 0 && hiResult == 0)
        {
            return 0;
        }
        /* Still calibrating: give up once the deadline has passed. */
        result = OrvelSysRtcCheckTimeout(&deadline);
        if (result != 0)
        {
            return result;
        }
    }
}

/* The converters' internal zero-scale calibration, then their full-scale calibration,
 * each started on every converter in use and awaited before the next. */
static inline int_t orvelAd7193BoardCalibrate(OrvelAd7193Ctrl_t* pControls, int_t numAdc)
{
    int_t result = orvelAd7193BoardEach(pControls, numAdc, OrvelAd7193CalibrateZeroScale);
    if (result == 0)
    {
        result = orvelAd7193BoardAwaitCalibration(pControls, numAdc);
    }
    if (result == 0)
    {
        result = orvelAd7193BoardEach(pControls, numAdc, OrvelAd7193CalibrateFullScale);
    }
    if (result == 0)
    {
        result = orvelAd7193BoardAwaitCalibration(pControls, numAdc);
    }
    return result;
}

/* Gain, filter, averaging, chopping, rejection and sinc order of one converter, in that
 * order; the first failure stops the sequence. */
static inline int_t orvelAd7193BoardConfigure(OrvelAd7193Ctrl_t* pCtrl,
                                              const orvelAd7193Settings_t* pSettings)
{
    int_t result = OrvelAd7193SetGain(pCtrl, pSettings->gain);
    if (result == 0)
    {
        result = OrvelAd7193SetFilter(pCtrl, pSettings->filter);
    }
    if (result == 0)
    {
        result = OrvelAd7193SetAverage(pCtrl, pSettings->average);
    }
    if (result == 0)
    {
        result = OrvelAd7193SetChop(pCtrl, pSettings->chopFlg);
    }
    if (result == 0)
    {
        result = OrvelAd7193SetNotch(pCtrl, pSettings->notchFlg);
    }
    if (result == 0)
    {
        result = OrvelAd7193SetSinc34(pCtrl, pSettings->sinc3Flg);
    }
    return result;
}

/* The settings on LO and then, when every step on LO succeeded and the board has two,
 * on HI. */
static inline int_t orvelAd7193BoardConfigureAll(OrvelAd7193Ctrl_t* pControls, int_t numAdc,
                                                 const orvelAd7193Settings_t* pSettings)
{
    int_t result = orvelAd7193BoardConfigure(&pControls[ORVEL_AD7193_BOARD_LO], pSettings);
    if (result == 0 && numAdc > 1)
    {
        result = orvelAd7193BoardConfigure(&pControls[ORVEL_AD7193_BOARD_HI], pSettings);
    }
    return result;
}

/* The sampling action on LO and then, when it succeeded and the board has two, on HI. */
static inline int_t orvelAd7193BoardSetSampling(OrvelAd7193Ctrl_t* pControls, int_t numAdc,
                                                OrvelAdcStartAction_t action)
{
    int_t result = OrvelAd7193SetSamplingMode(&pControls[ORVEL_AD7193_BOARD_LO], action);
    if (result == 0 && numAdc > 1)
    {
        result = OrvelAd7193SetSamplingMode(&pControls[ORVEL_AD7193_BOARD_HI], action);
    }
    return result;
}

/* Replaces the channel enables of one converter's configuration shadow with `enables`
 * (already in place, bits 17..8) and writes the configuration register. */
static inline int_t orvelAd7193BoardEnable(OrvelAd7193Ctrl_t* pCtrl, uint32_t enables)
{
    pCtrl->configValue = (pCtrl->configValue & ~ORVEL_AD7193_BOARD_CHANNELS) |
                         (enables & ORVEL_AD7193_BOARD_CHANNELS);
    return OrvelAd7193WriteReadRegister(pCtrl->pSpi, 0x10u, pCtrl->configValue, NULL, 3);
}

/* The channel enables of LO and then, when that succeeded and the board has two, of HI. */
static inline int_t orvelAd7193BoardSelect(OrvelAd7193Ctrl_t* pControls, int_t numAdc,
                                           uint32_t loEnables, uint32_t hiEnables)
{
    int_t result = orvelAd7193BoardEnable(&pControls[ORVEL_AD7193_BOARD_LO], loEnables);
    if (result == 0 && numAdc > 1)
    {
        result = orvelAd7193BoardEnable(&pControls[ORVEL_AD7193_BOARD_HI], hiEnables);
    }
    return result;
}

/* Reads one result of converter adcId and files its code by the channel in the status
 * byte appended to it: channels below inputsPerAdc are the converter's inputs (into
 * pRaw[adcId x inputsPerAdc + channel]), 8 its temperature sensor, 9 its shorted input.
 * 22 for any other channel, with nothing stored. */
static inline int_t orvelAd7193BoardRead(const OrvelAd7193Ctrl_t* pControls, uint_t adcId,
                                         uint_t inputsPerAdc, int32_t* pRaw, int32_t* pTemperature,
                                         int32_t* pShorted)
{
    uint32_t value = 0;
    const int_t result = OrvelAd7193ReadValue(&pControls[adcId], &value);
    if (result != 0)
    {
        return result;
    }
    const uint_t channel = (value >> 24) & 0x0Fu;
    const int32_t code = (int32_t)(value & 0xFFFFFFu);
    if (channel < inputsPerAdc)
    {
        pRaw[adcId * inputsPerAdc + channel] = code;
    }
    else if (channel == ORVEL_AD7193_BOARD_TEMPERATURE)
    {
        pTemperature[adcId] = code;
    }
    else if (channel == ORVEL_AD7193_BOARD_SHORTED)
    {
        pShorted[adcId] = code;
    }
    else
    {
        return EINVAL;
    }
    return 0;
}

#endif /* ORVEL_AD7193_BOARD_H */
