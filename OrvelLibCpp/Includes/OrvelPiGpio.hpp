/**
 * @file OrvelPiGpio.hpp
 * OrvelPiGpio: the Pi's GPIO pins 0 to 27 through the SoC's registers, mapped when the
 * object is built (the register blocks at the base of the Pi model read from /proc/cpuinfo,
 * or on a Pi 5 RP1's GPIO window) and unmapped when it is destroyed. The pin operations are
 * plain register accesses.
 */
#ifndef ORVEL_PI_GPIO_HPP
#define ORVEL_PI_GPIO_HPP

#include "OrvelDataTypes.h"
#include "OrvelGpio.h"
#include "OrvelPiInfo.hpp"

/** The Pi's GPIO pins 0 to 27 through the SoC's registers. */
class OrvelPiGpio
{
  public:
    /** Maps the registers of the Pi model; a Pi whose identification cannot be read counts
     * as model 0. A failure is kept as the construct result. */
    OrvelPiGpio() : mConstructResult(0), mPiGpio{}
    {
        OrvelPiInfo piInfo;
        mConstructResult = OrvelGpioConstruct(&mPiGpio, nullptr, piInfo.GetModel());
    }
    /** Unmaps the registers. */
    ~OrvelPiGpio() { OrvelGpioDestroy(&mPiGpio); }

    /** Not copied: the object owns a mapping. */
    OrvelPiGpio(const OrvelPiGpio&) = delete;
    /** Not assigned: the object owns a mapping. */
    OrvelPiGpio& operator=(const OrvelPiGpio&) = delete;

    /** The result of the mapping.
     * @return 0, or the errno of the failed open or mapping (13 without permission for
     *         /dev/gpiomem, on a Pi 5 /dev/gpiomem0) */
    int_t GetConstructResult() const { return mConstructResult; }

    /** The GPIO control record, for library operations that take one.
     * @return the record inside this object */
    OrvelGpioCtrl_t* GetControl() { return &mPiGpio; }

    /** Reads the levels of GPIO 0 to 31.
     * @return bit n for GPIO n; 0 when not mapped */
    uint32_t GetPinsValue() const { return OrvelGpioGetPinsValue(&mPiGpio); }

    /** Reads the level of one pin.
     * @param pin the pin, 0 to 27
     * @return 1 high or 0 low; 0 for a pin above 27 or when not mapped */
    int_t GetPinValue(int_t pin) const
    {
        return static_cast<int_t>(OrvelGpioGetPinValue(&mPiGpio, static_cast<OrvelGpioPin_t>(pin)));
    }

    /** Sets a pin's function.
     * @param pin the pin, 0 to 27
     * @param mode an OrvelGpioMode_t code (0 input, 1 output)
     * @return 0; 6 (ENXIO) when not mapped; 22 (EINVAL) for a pin above 27 or a mode above 7;
     *         95 (EOPNOTSUPP) for modes 2 to 7 on a Pi 5 */
    int_t SetPinMode(int_t pin, int_t mode)
    {
        return OrvelGpioSetPinMode(&mPiGpio, static_cast<OrvelGpioPin_t>(pin),
                                   static_cast<OrvelGpioMode_t>(mode));
    }

    /** Drives an output pin high or low.
     * @param pin the pin, 0 to 27
     * @param stateFlg non-zero for high, 0 for low
     * @return 0; 6 (ENXIO) when not mapped; 22 (EINVAL) for a pin above 27 */
    int_t SetPinValue(int_t pin, int_t stateFlg)
    {
        return OrvelGpioSetPinValue(&mPiGpio, static_cast<OrvelGpioPin_t>(pin),
                                    static_cast<bool_t>(stateFlg));
    }

    /** Drives the output pins of clearBits low, then those of setBits high.
     * @param clearBits bit n for GPIO n
     * @param setBits bit n for GPIO n
     * @return 0, or 6 (ENXIO) when not mapped */
    int_t SetPinsValue(uint32_t clearBits, uint32_t setBits)
    {
        return OrvelGpioSetPinsValue(&mPiGpio, clearBits, setBits);
    }

  private:
    int_t mConstructResult;
    OrvelGpioCtrl_t mPiGpio;
};

#endif /* ORVEL_PI_GPIO_HPP */
