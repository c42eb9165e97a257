/**
 * @file OrvelBoardEthPower.hpp
 * OrvelBoardEthPower: the ETH-POWER board, the Pi's Power-over-Ethernet supply. Everything
 * is held and done by the board's management microcontroller on I2C: measurements (V1,
 * V2, VP, the 5 V rail's voltage and current, the board temperature), fans, the V2 switch,
 * power sequencing delays, the watchdog and the Pi GPIO lines of its signals.
 *
 * The object keeps the board's six GPIO assignment bytes (line in bits 0 to 6, bit 7 set
 * for an inverted signal), read when it is built, so that one assignment can be changed
 * at a time; the cache changes only when a write or a read of the board succeeds.
 * Calibration entries 0 to 5 scale the measurements; the table is read from the board the
 * first time it is needed, for a measurement too. The status signals and counts are not
 * scaled: reading them needs no table. An object whose board never answered (or another
 * type did) has no readings: its reads answer with the construct result.
 */
#ifndef ORVEL_BOARD_ETH_POWER_HPP
#define ORVEL_BOARD_ETH_POWER_HPP

#include "OrvelBoard.hpp"
#include "OrvelBoardCalib.hpp"
#include "OrvelDataTypes.h"
#include "OrvelEthPower.h"

/** The ETH-POWER board: the Pi's Power-over-Ethernet supply, reached over I2C only. */
class OrvelBoardEthPower : public OrvelBoard, public OrvelBoardCalib
{
  public:
    /** Checks the board and reads its GPIO assignments; the first failure is kept as the
     * construct result.
     * @param i2cChannel the board's I2C adapter, 0 to 5
     * @param i2cAddress the board's address */
    OrvelBoardEthPower(uint_t i2cChannel, uint_t i2cAddress)
        : OrvelBoard(), OrvelBoardCalib(kCalibCount), mV1Gpio(0), mPwrOnOffGpio(0), mWdogGpio(0),
          mSigWdogGpio(0), mCpuFanGpio(0), mPwrOffGpio(0), mI2cAddress(i2cAddress),
          mI2cChannel(i2cChannel), mBoardControl{}
    {
        SetCalibrationsPtr(&mBoardControl.calibrations);
        mConstructResult =
            OrvelEthPowerConstruct(&mBoardControl, i2cChannel, static_cast<uint16_t>(i2cAddress));
        const int_t result = getGpioPins();
        if (mConstructResult == 0)
        {
            mConstructResult = result;
        }
    }

    /** Ends the driver record; the board keeps its settings. */
    virtual ~OrvelBoardEthPower() { OrvelEthPowerDestroy(&mBoardControl); }

    /** Not copied: the mixin's table lives in this object. */
    OrvelBoardEthPower(const OrvelBoardEthPower&) = delete;
    /** Not assigned: the mixin's table lives in this object. */
    OrvelBoardEthPower& operator=(const OrvelBoardEthPower&) = delete;

    /** Fetches fresh readings from the board and scales them with the calibration table (read
     * from the board first when it is not loaded yet: without it every value would read 0).
     * @return 0; the construct result when the board never answered; otherwise the error of
     *         the table read or of the readings read */
    int_t GetValues()
    {
        int_t result = readingsResult(mBoardControl.constructedFlg);
        if (result == 0)
        {
            result = GetCalibrations();
        }
        if (result == 0)
        {
            result = OrvelEthPowerGetReadings(&mBoardControl);
        }
        if (result != 0)
        {
            return result;
        }
        return OrvelEthPowerRawToEng(&mBoardControl);
    }

    /** GetValues(), then copies the six raw counts in measurement order (OrvelEthPowerMeasure_t);
     * nothing is copied on failure.
     * @param pValues receives the six counts
     * @return as GetValues() */
    int_t GetValues(int32_t* pValues)
    {
        const int_t result = GetValues();
        if (result == 0)
        {
            for (int measure = 0; measure < OV_ETH_POWER_MEASURE_MAX; ++measure)
            {
                pValues[measure] = mBoardControl.readings.rawReading[measure];
            }
        }
        return result;
    }

    /** GetValues(), then copies the six engineering values (volts, amps, degrees Celsius) in
     * measurement order; nothing is copied on failure.
     * @param pValues receives the six values
     * @return as GetValues() */
    int_t GetValues(double_t* pValues)
    {
        const int_t result = GetValues();
        if (result == 0)
        {
            for (int measure = 0; measure < OV_ETH_POWER_MEASURE_MAX; ++measure)
            {
                pValues[measure] = mBoardControl.readings.engReading[measure];
            }
        }
        return result;
    }

    /** The readings of the last GetValues() or GetStatus(); a status read before the
     * calibration table was first loaded leaves the engineering values 0.
     * @return the record inside this object */
    OrvelEthPowerReadings_t* GetValuesPtr() { return &mBoardControl.readings; }

    /** Fetches fresh readings, then gives the status signals and the power-cycle counts;
     * nothing is written on failure. The calibration table is not read for them: once it is
     * loaded, the measurements of the readings are scaled as by GetValues().
     * @param pPwrOnOffSig receives the power on/off signal (status bit 0)
     * @param pT2Sig receives the T2 signal (bit 1)
     * @param pWdogSig receives the watchdog signal (bit 4)
     * @param pPowerCycles receives the count of all power cycles
     * @param pWdogCycles receives the power cycles the watchdog caused
     * @param pOverTempCycles receives the power cycles over-temperature caused
     * @return 0; the construct result when the board never answered; otherwise the error of
     *         the readings read */
    int_t GetStatus(uint8_t* pPwrOnOffSig, uint8_t* pT2Sig, uint8_t* pWdogSig,
                    uint16_t* pPowerCycles, uint8_t* pWdogCycles, uint8_t* pOverTempCycles)
    {
        int_t result = readingsResult(mBoardControl.constructedFlg);
        if (result == 0)
        {
            result = OrvelEthPowerGetReadings(&mBoardControl);
        }
        if (result != 0)
        {
            return result;
        }
        if (calibrationsValid())
        {
            (void)OrvelEthPowerRawToEng(&mBoardControl);
        }
        const OrvelEthPowerReadings_t& readings = mBoardControl.readings;
        *pPwrOnOffSig = readings.supplyStatus & kStatusPowerOnOff;
        *pT2Sig = (readings.supplyStatus >> kStatusT2Bit) & 1u;
        *pWdogSig = (readings.supplyStatus >> kStatusWatchdogBit) & 1u;
        *pPowerCycles = readings.powerCycles;
        *pWdogCycles = readings.powerCyclesWdog;
        *pOverTempCycles = readings.powerCyclesOverTemp;
        return 0;
    }

    /** Reads the fan states.
     * @param pCpuStateFlg receives 1 while the CPU fan runs
     * @param pBoardStateFlg receives 1 while the board fan runs
     * @return 0, or the driver's error (see OrvelEthPower.h) */
    int_t GetFanState(uint8_t* pCpuStateFlg, uint8_t* pBoardStateFlg)
    {
        return OrvelEthPowerGetFanState(&mBoardControl, pCpuStateFlg, pBoardStateFlg);
    }

    /** Sets the CPU fan.
     * @param cpuStateFlg the CPU fan state byte, sent as given
     * @return 0, or the driver's error (see OrvelEthPower.h) */
    int_t SetFanState(uint8_t cpuStateFlg)
    {
        return OrvelEthPowerSetFanState(&mBoardControl, cpuStateFlg);
    }

    /** Sets the delays of switching the Pi on and off.
     * @param onDelaySecs the power-on delay in seconds
     * @param offDelaySecs the power-off delay in seconds
     * @return 0, or the driver's error (see OrvelEthPower.h) */
    int_t SetPowerOnOff(uint32_t onDelaySecs, uint32_t offDelaySecs)
    {
        return OrvelEthPowerSetPowerOnOff(&mBoardControl, onDelaySecs, offDelaySecs);
    }

    /** Controls the second output V2.
     * @param v2OnFlg exactly 1 switches V2 on
     * @param v1GtV2OnFlg exactly 1 switches V2 on while V1 is above V2
     * @return 0, or the driver's error (see OrvelEthPower.h) */
    int_t SetV2(uint8_t v2OnFlg, uint8_t v1GtV2OnFlg)
    {
        return OrvelEthPowerSetV2(&mBoardControl, v2OnFlg, v1GtV2OnFlg);
    }

    /** Sets the watchdog.
     * @param time the watchdog time in seconds, as the board takes it
     * @param signalTime the length of its signal in seconds
     * @return 0, or the driver's error (see OrvelEthPower.h) */
    int_t SetWatchdog(uint8_t time, uint8_t signalTime)
    {
        return OrvelEthPowerSetWatchdog(&mBoardControl, time, signalTime);
    }

    /** Restarts the watchdog.
     * @return 0, or the driver's error (see OrvelEthPower.h) */
    int_t WatchdogReset() { return OrvelEthPowerWatchdogReset(&mBoardControl); }

    /** Makes the board store its settings.
     * @return 0, or the driver's error (see OrvelEthPower.h) */
    int_t SaveSettings() { return OrvelEthPowerSaveSettings(&mBoardControl); }

    /** Reads the GPIO assignments from the board into the cache, then copies them out (each a
     * line in bits 0 to 6, bit 7 set for an inverted signal); nothing is copied on failure.
     * @param pV1Gpio receives the V1-present output line
     * @param pPwrOnOffGpio receives the power on/off line
     * @param pWdogGpio receives the watchdog reset input line
     * @param pSigWdogGpio receives the watchdog signal output line
     * @param pCpuFanGpio receives the CPU fan control input line
     * @param pPwrOffGpio receives the power-off input line
     * @return 0, or the driver's error (see OrvelEthPower.h) */
    int_t GetGpioPins(uint8_t* pV1Gpio, uint8_t* pPwrOnOffGpio, uint8_t* pWdogGpio,
                      uint8_t* pSigWdogGpio, uint8_t* pCpuFanGpio, uint8_t* pPwrOffGpio)
    {
        const int_t result = getGpioPins();
        if (result == 0)
        {
            *pV1Gpio = mV1Gpio;
            *pPwrOnOffGpio = mPwrOnOffGpio;
            *pWdogGpio = mWdogGpio;
            *pSigWdogGpio = mSigWdogGpio;
            *pCpuFanGpio = mCpuFanGpio;
            *pPwrOffGpio = mPwrOffGpio;
        }
        return result;
    }

    /** Writes all six GPIO assignments (each a line in bits 0 to 6, bit 7 set for an inverted
     * signal); the cache takes them once the board has.
     * @param v1Gpio the V1-present output line
     * @param pwrOnOffGpio the power on/off line
     * @param wdogGpio the watchdog reset input line
     * @param sigWdogGpio the watchdog signal output line
     * @param cpuFanGpio the CPU fan control input line
     * @param pwrOffGpio the power-off input line
     * @return 0, or the driver's error (see OrvelEthPower.h) */
    int_t SetGpioPins(uint8_t v1Gpio, uint8_t pwrOnOffGpio, uint8_t wdogGpio, uint8_t sigWdogGpio,
                      uint8_t cpuFanGpio, uint8_t pwrOffGpio)
    {
        const int_t result = OrvelEthPowerSetGpioPins(
            &mBoardControl, v1Gpio, pwrOnOffGpio, wdogGpio, sigWdogGpio, cpuFanGpio, pwrOffGpio);
        if (result == 0)
        {
            mV1Gpio = v1Gpio;
            mPwrOnOffGpio = pwrOnOffGpio;
            mWdogGpio = wdogGpio;
            mSigWdogGpio = sigWdogGpio;
            mCpuFanGpio = cpuFanGpio;
            mPwrOffGpio = pwrOffGpio;
        }
        return result;
    }

    /* One assignment changed, all six written. */
    /** Sets the V1-present output line; all six assignments are written.
     * @param gpioPin the Pi GPIO line, 0 to 127
     * @param invertFlg non-zero for an inverted signal
     * @return 0, or the driver's error; a refused write leaves the cached assignment as it was */
    int_t SetGpioPinV1(uint8_t gpioPin, uint8_t invertFlg)
    {
        return setGpioPin(mV1Gpio, gpioPin, invertFlg);
    }
    /** Sets the power on/off line; all six assignments are written.
     * @param gpioPin the Pi GPIO line, 0 to 127
     * @param invertFlg non-zero for an inverted signal
     * @return 0, or the driver's error; a refused write leaves the cached assignment as it was */
    int_t SetGpioPinPowerOnOff(uint8_t gpioPin, uint8_t invertFlg)
    {
        return setGpioPin(mPwrOnOffGpio, gpioPin, invertFlg);
    }
    /** Sets the watchdog reset input line; all six assignments are written.
     * @param gpioPin the Pi GPIO line, 0 to 127
     * @param invertFlg non-zero for an inverted signal
     * @return 0, or the driver's error; a refused write leaves the cached assignment as it was */
    int_t SetGpioPinWatchdog(uint8_t gpioPin, uint8_t invertFlg)
    {
        return setGpioPin(mWdogGpio, gpioPin, invertFlg);
    }
    /** Sets the watchdog signal output line; all six assignments are written.
     * @param gpioPin the Pi GPIO line, 0 to 127
     * @param invertFlg non-zero for an inverted signal
     * @return 0, or the driver's error; a refused write leaves the cached assignment as it was */
    int_t SetGpioPinWatchdogSignal(uint8_t gpioPin, uint8_t invertFlg)
    {
        return setGpioPin(mSigWdogGpio, gpioPin, invertFlg);
    }
    /** Sets the CPU fan control input line; all six assignments are written.
     * @param gpioPin the Pi GPIO line, 0 to 127
     * @param invertFlg non-zero for an inverted signal
     * @return 0, or the driver's error; a refused write leaves the cached assignment as it was */
    int_t SetGpioPinCpuFan(uint8_t gpioPin, uint8_t invertFlg)
    {
        return setGpioPin(mCpuFanGpio, gpioPin, invertFlg);
    }
    /** Sets the power-off input line, which is never inverted; all six assignments are written.
     * @param gpioPin the Pi GPIO line, 0 to 127
     * @return 0, or the driver's error; a refused write leaves the cached assignment as it was */
    int_t SetGpioPinPowerOff(uint8_t gpioPin) { return setGpioPin(mPwrOffGpio, gpioPin, 0); }

  protected:
    int_t defaultCalibration(uint8_t calibNumber) override
    {
        return OrvelEthPowerDefaultCalibration(&mBoardControl, calibNumber);
    }

    int_t defaultCalibrations() override
    {
        return OrvelEthPowerDefaultCalibrations(&mBoardControl);
    }

    int_t getCalibrations() override { return OrvelEthPowerGetCalibrations(&mBoardControl); }

    /** Hook: the driver's user calibration of one entry; it reaches the board as on the other
     * calibrated boards.
     * @param calibNumber the entry, already checked
     * @param zeroValue the zero constant
     * @param spanValue the span constant
     * @return the driver's result */
    int_t setCalibration(uint8_t calibNumber, float_t zeroValue, float_t spanValue) override
    {
        return OrvelEthPowerSetCalibration(&mBoardControl, calibNumber, zeroValue, spanValue);
    }

  private:
    static constexpr uint_t kCalibCount = OV_ETH_POWER_MEASURE_MAX;
    static constexpr uint8_t kStatusPowerOnOff = 0x01u;
    static constexpr uint8_t kStatusT2Bit = 1u;
    static constexpr uint8_t kStatusWatchdogBit = 4u;
    static constexpr uint8_t kGpioLineMask = 0x7Fu;
    static constexpr uint8_t kGpioInverted = 0x80u;

    /* The board's assignments into the cache. A failed read leaves the cache as it was,
     * so that a later single change does not write zeros for the others. */
    int_t getGpioPins()
    {
        uint8_t pins[6] = {};
        const int_t result = OrvelEthPowerGetGpioPins(&mBoardControl, &pins[0], &pins[1], &pins[2],
                                                      &pins[3], &pins[4], &pins[5]);
        if (result == 0)
        {
            mV1Gpio = pins[0];
            mPwrOnOffGpio = pins[1];
            mWdogGpio = pins[2];
            mSigWdogGpio = pins[3];
            mCpuFanGpio = pins[4];
            mPwrOffGpio = pins[5];
        }
        return result;
    }

    /* The six cached assignments to the board. */
    int_t setGpioPins()
    {
        return OrvelEthPowerSetGpioPins(&mBoardControl, mV1Gpio, mPwrOnOffGpio, mWdogGpio,
                                        mSigWdogGpio, mCpuFanGpio, mPwrOffGpio);
    }

    /* Stores one assignment in the cache and writes all six; a refused write restores it. */
    int_t setGpioPin(uint8_t& cached, uint8_t gpioPin, uint8_t invertFlg)
    {
        const uint8_t previous = cached;
        cached =
            static_cast<uint8_t>((gpioPin & kGpioLineMask) | (invertFlg != 0 ? kGpioInverted : 0u));
        const int_t result = setGpioPins();
        if (result != 0)
        {
            cached = previous;
        }
        return result;
    }

    uint8_t mV1Gpio;
    uint8_t mPwrOnOffGpio;
    uint8_t mWdogGpio;
    uint8_t mSigWdogGpio;
    uint8_t mCpuFanGpio;
    uint8_t mPwrOffGpio;
    uint_t mI2cAddress;
    uint_t mI2cChannel;
    OrvelEthPowerCtrl_t mBoardControl;
};

#endif /* ORVEL_BOARD_ETH_POWER_HPP */
