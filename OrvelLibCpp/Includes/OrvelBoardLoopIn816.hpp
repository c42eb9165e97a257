/**
 * @file OrvelBoardLoopIn816.hpp
 * OrvelBoardLoopIn816: the current-loop input boards, 8 or 16 inputs on one or two AD7193
 * converters (LO: inputs 0 to 7, HI: inputs 8 to 15). Only a base: OrvelBoardLoopIn8 and
 * OrvelBoardLoopIn16 fix the number of inputs.
 *
 * Calibration number n belongs to input n; the engineering values are the calibrated loop
 * currents. Every bus access is a call of the board driver (OrvelLoopIn816.h).
 */
#ifndef ORVEL_BOARD_LOOP_IN_816_HPP
#define ORVEL_BOARD_LOOP_IN_816_HPP

#include "OrvelBoardAd7193Inputs.hpp"
#include "OrvelDataTypes.h"
#include "OrvelLoopIn816.h"

/** @cond INTERNAL */
/* The current-loop input driver as OrvelBoardAd7193Inputs uses it: plumbing of the class
 * template, not an interface of its own. */
struct OrvelLoopIn816Driver
{
    using Ctrl = OrvelLoopIn816Ctrl_t;
    using Adc = OrvelLoopIn816Adc_t;
    static constexpr Adc kLo = OV_LOOP_IN_816_ADC_LO;
    static constexpr Adc kHi = OV_LOOP_IN_816_ADC_HI;
    static constexpr Adc kAdcCount = OV_LOOP_IN_816_ADC_MAX;

    static int_t Construct(Ctrl* p, uint_t i2cChannel, uint16_t i2cAddress)
    {
        return OrvelLoopIn816Construct(p, i2cChannel, i2cAddress);
    }
    static int_t Destroy(Ctrl* p) { return OrvelLoopIn816Destroy(p); }
    static int_t Initialise(Ctrl* p, OrvelSpiCtrl_t* pSpi, Adc adcId)
    {
        return OrvelLoopIn816Initialise(p, pSpi, adcId);
    }
    static int_t CalibrateBoard(Ctrl* p) { return OrvelLoopIn816CalibrateBoard(p); }
    static int_t SelectInputs(Ctrl* p, uint32_t mask)
    {
        return OrvelLoopIn816SelectInputs(p, mask);
    }
    static int_t SetConfiguration(Ctrl* p, Adc adcId, uint8_t gain, uint16_t filter,
                                  uint8_t average, uint8_t chopFlg, uint8_t notchFlg,
                                  uint8_t sinc3Flg)
    {
        return OrvelLoopIn816SetConfiguration(p, adcId, gain, filter, average, chopFlg, notchFlg,
                                              sinc3Flg);
    }
    static int_t SetConfigurationBoard(Ctrl* p, uint8_t gain, uint16_t filter, uint8_t average,
                                       uint8_t chopFlg, uint8_t notchFlg, uint8_t sinc3Flg)
    {
        return OrvelLoopIn816SetConfigurationBoard(p, gain, filter, average, chopFlg, notchFlg,
                                                   sinc3Flg);
    }
    static int_t SetSamplingMode(Ctrl* p, Adc adcId, OrvelAdcStartAction_t action)
    {
        return OrvelLoopIn816SetSamplingMode(p, adcId, action);
    }
    static int_t SetSamplingModeBoard(Ctrl* p, OrvelAdcStartAction_t action)
    {
        return OrvelLoopIn816SetSamplingModeBoard(p, action);
    }
    static int_t IsReady(const Ctrl* p, Adc adcId, uint8_t* pReady)
    {
        return OrvelLoopIn816IsReady(p, adcId, pReady);
    }
    static int_t AdcRead(Ctrl* p, Adc adcId) { return OrvelLoopIn816AdcRead(p, adcId); }
    static void ReadingsTaken(Ctrl*) {}
    static void Scale(Ctrl* p) { (void)OrvelLoopIn816AdcToEng(p); }
    static int_t SetCeDecode1(const Ctrl* p, uint8_t usedMask, uint8_t polMask, uint8_t* pAdrIds)
    {
        return OrvelLoopIn816SetCeDecode8(p, usedMask, polMask, pAdrIds);
    }
    static int_t SetCeDecode2(const Ctrl* p, uint8_t usedLoMask, uint8_t polLoMask,
                              uint8_t usedHiMask, uint8_t polHiMask, uint8_t* pAdrIds)
    {
        return OrvelLoopIn816SetCeDecode16(p, usedLoMask, polLoMask, usedHiMask, polHiMask,
                                           pAdrIds);
    }
    static int_t GetCalibrations(Ctrl* p) { return OrvelLoopIn816GetCalibrations(p); }
    static int_t SetCalibration(Ctrl* p, uint8_t number, float_t zero, float_t span)
    {
        return OrvelLoopIn816SetCalibration(p, number, zero, span);
    }
    static int_t DefaultCalibration(Ctrl* p, uint8_t number)
    {
        return OrvelLoopIn816DefaultCalibration(p, number);
    }
    static int_t DefaultCalibrations(Ctrl* p) { return OrvelLoopIn816DefaultCalibrations(p); }
};
/** @endcond */

/** The current-loop input boards LOOP-IN8 and LOOP-IN16: the engineering values are the
 * calibrated loop currents. */
class OrvelBoardLoopIn816 : public OrvelBoardAd7193Inputs<OrvelLoopIn816Driver>
{
  public:
    /** The readings record of the last AdcRead(); from now on every AdcRead scales its
     * readings into it at once, for a caller that keeps the record and reads it.
     * @return the record inside this object */
    OrvelLoopIn816Readings_t* GetValuesPtr()
    {
        scalesEveryRead();
        return &mBoardControl.readings;
    }

  protected:
    /** Checks the board and reads its calibration table; the first failure is kept as the
     * construct result.
     * @param i2cChannel the board's I2C adapter, 0 to 5
     * @param i2cAddress the board's address
     * @param maxInputs 8 or 16
     * @param busId the SPI bus of the converters
     * @param usecsDelay the delay after each SPI transfer, in microseconds */
    OrvelBoardLoopIn816(uint_t i2cChannel, uint_t i2cAddress, uint_t maxInputs, uint8_t busId,
                        uint16_t usecsDelay)
        : OrvelBoardAd7193Inputs(i2cChannel, i2cAddress, maxInputs, busId, usecsDelay)
    {
    }
    /** Closes the channels (see the base). */
    ~OrvelBoardLoopIn816() override = default;

    /** Sets the interrupt routing of LO (IRQ0).
     * @param usedMask the sources routed to IRQ0
     * @param activeLowFlg exactly 1 for an active-low output
     * @param openDrainFlg exactly 1 for an open-drain output
     * @return 0, or the driver's error (see OrvelLoopIn816.h) */
    int_t SetIrq(uint16_t usedMask, bool_t activeLowFlg, bool_t openDrainFlg)
    {
        return OrvelLoopIn816SetIrq8(&mBoardControl, usedMask, activeLowFlg, openDrainFlg);
    }

    /** Sets the interrupt routing of LO (IRQ0) and HI (IRQ1), with each output's polarity and
     * drive.
     * @param usedLoMask the sources routed to IRQ0
     * @param activeLowLoFlg exactly 1 for an active-low IRQ0
     * @param openDrainLoFlg exactly 1 for an open-drain IRQ0
     * @param usedHiMask the sources routed to IRQ1
     * @param activeLowHiFlg exactly 1 for an active-low IRQ1
     * @param openDrainHiFlg exactly 1 for an open-drain IRQ1
     * @return 0, or the driver's error (see OrvelLoopIn816.h) */
    int_t SetIrq(uint16_t usedLoMask, bool_t activeLowLoFlg, bool_t openDrainLoFlg,
                 uint16_t usedHiMask, bool_t activeLowHiFlg, bool_t openDrainHiFlg)
    {
        return OrvelLoopIn816SetIrq16(&mBoardControl, usedLoMask, activeLowLoFlg, openDrainLoFlg,
                                      usedHiMask, activeLowHiFlg, openDrainHiFlg);
    }
};

#endif /* ORVEL_BOARD_LOOP_IN_816_HPP */
