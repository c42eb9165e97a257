/*
 * OrvelBoardEthPower: the ETH-POWER board, the Pi's Power-over-Ethernet supply. Everything
 * is held and done by the board's management microcontroller on I2C: measurements (V1,
 * V2, VP, the 5 V rail's voltage and current, the board temperature), fans, the V2 switch,
 * power sequencing delays, the watchdog and the Pi GPIO lines of its signals.
 *
 * The object keeps the board's six GPIO assignment bytes (line in bits 0 to 6, bit 7 set
 * for an inverted signal), read when it is built, so that one assignment can be changed
 * at a time; the cache changes only when a write or a read of the board succeeds.
 * Calibration entries 0 to 5 scale the measurements; the table is read from the board the
 * first time it is needed, for a measurement too.
 */
#ifndef ORVEL_BOARD_ETH_POWER_HPP
#define ORVEL_BOARD_ETH_POWER_HPP

#include "OrvelBoard.hpp"
#include "OrvelBoardCalib.hpp"
#include "OrvelDataTypes.h"
#include "OrvelEthPower.h"

class OrvelBoardEthPower : public OrvelBoard, public OrvelBoardCalib
{
  public:
    /* Checks the board at i2cAddress on I2C channel i2cChannel and reads its GPIO
     * assignments; the first failure is kept as the construct result. */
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

    virtual ~OrvelBoardEthPower() { OrvelEthPowerDestroy(&mBoardControl); }

    /* The mixin's table lives in this object: it is not copied. */
    OrvelBoardEthPower(const OrvelBoardEthPower&) = delete;
    OrvelBoardEthPower& operator=(const OrvelBoardEthPower&) = delete;

    /* Fresh readings from the board, scaled with the calibration table (read from the
     * board first when it is not loaded yet: without it every value would read 0). */
    int_t GetValues()
    {
        int_t result = GetCalibrations();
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

    /* GetValues, then the six raw counts in measurement order; nothing copied on failure. */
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

    /* GetValues, then the six engineering values (volts, amps, degrees Celsius). */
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

    /* The readings of the last GetValues. */
    OrvelEthPowerReadings_t* GetValuesPtr() { return &mBoardControl.readings; }

    /* Fresh readings, then the power on/off, T2 and watchdog signals (status bits 0, 1 and
     * 4) and the power-cycle counts; nothing written on failure. */
    int_t GetStatus(uint8_t* pPwrOnOffSig, uint8_t* pT2Sig, uint8_t* pWdogSig,
                    uint16_t* pPowerCycles, uint8_t* pWdogCycles, uint8_t* pOverTempCycles)
    {
        const int_t result = GetValues();
        if (result != 0)
        {
            return result;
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

    int_t GetFanState(uint8_t* pCpuStateFlg, uint8_t* pBoardStateFlg)
    {
        return OrvelEthPowerGetFanState(&mBoardControl, pCpuStateFlg, pBoardStateFlg);
    }

    int_t SetFanState(uint8_t cpuStateFlg)
    {
        return OrvelEthPowerSetFanState(&mBoardControl, cpuStateFlg);
    }

    int_t SetPowerOnOff(uint32_t onDelaySecs, uint32_t offDelaySecs)
    {
        return OrvelEthPowerSetPowerOnOff(&mBoardControl, onDelaySecs, offDelaySecs);
    }

    int_t SetV2(uint8_t v2OnFlg, uint8_t v1GtV2OnFlg)
    {
        return OrvelEthPowerSetV2(&mBoardControl, v2OnFlg, v1GtV2OnFlg);
    }

    int_t SetWatchdog(uint8_t time, uint8_t signalTime)
    {
        return OrvelEthPowerSetWatchdog(&mBoardControl, time, signalTime);
    }

    int_t WatchdogReset() { return OrvelEthPowerWatchdogReset(&mBoardControl); }

    int_t SaveSettings() { return OrvelEthPowerSaveSettings(&mBoardControl); }

    /* Reads the assignments from the board into the cache, then copies them out. */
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

    /* Writes all six assignments; the cache takes them once the board has. */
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

    /* One assignment changed, all six written: the Pi GPIO line gpioPin (0 to 127), the
     * signal inverted when invertFlg is non-zero. */
    int_t SetGpioPinV1(uint8_t gpioPin, uint8_t invertFlg)
    {
        return setGpioPin(mV1Gpio, gpioPin, invertFlg);
    }
    int_t SetGpioPinPowerOnOff(uint8_t gpioPin, uint8_t invertFlg)
    {
        return setGpioPin(mPwrOnOffGpio, gpioPin, invertFlg);
    }
    int_t SetGpioPinWatchdog(uint8_t gpioPin, uint8_t invertFlg)
    {
        return setGpioPin(mWdogGpio, gpioPin, invertFlg);
    }
    int_t SetGpioPinWatchdogSignal(uint8_t gpioPin, uint8_t invertFlg)
    {
        return setGpioPin(mSigWdogGpio, gpioPin, invertFlg);
    }
    int_t SetGpioPinCpuFan(uint8_t gpioPin, uint8_t invertFlg)
    {
        return setGpioPin(mCpuFanGpio, gpioPin, invertFlg);
    }
    /* The power-off signal is never inverted. */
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

    /* A user calibration reaches the board as on the other calibrated boards. */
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
