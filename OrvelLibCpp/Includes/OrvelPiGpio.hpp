/*
 * OrvelPiGpio: the Pi's GPIO pins 0 to 27 through the SoC's register blocks, mapped when
 * the object is built (at the base of the Pi model read from /proc/cpuinfo) and unmapped
 * when it is destroyed. The pin operations are plain register accesses.
 */
#ifndef ORVEL_PI_GPIO_HPP
#define ORVEL_PI_GPIO_HPP

#include "OrvelDataTypes.h"
#include "OrvelGpio.h"
#include "OrvelPiInfo.hpp"

class OrvelPiGpio
{
  public:
    /* Maps the blocks; a Pi whose identification cannot be read counts as model 0. */
    OrvelPiGpio() : mConstructResult(0), mPiGpio{}
    {
        OrvelPiInfo piInfo;
        mConstructResult = OrvelGpioConstruct(&mPiGpio, nullptr, piInfo.GetModel());
    }
    ~OrvelPiGpio() { OrvelGpioDestroy(&mPiGpio); }

    /* The object owns a mapping: it is not copied. */
    OrvelPiGpio(const OrvelPiGpio&) = delete;
    OrvelPiGpio& operator=(const OrvelPiGpio&) = delete;

    /* 0, or the errno of the failed open or mapping. */
    int_t GetConstructResult() const { return mConstructResult; }

    /* The GPIO control record, for library operations that take one. */
    OrvelGpioCtrl_t* GetControl() { return &mPiGpio; }

    /* Levels of GPIO 0 to 31, bit n for GPIO n; 0 when not mapped. */
    uint32_t GetPinsValue() const { return OrvelGpioGetPinsValue(&mPiGpio); }

    /* Level of one pin, 1 high or 0 low; 0 for a pin above 27 or when not mapped. */
    int_t GetPinValue(int_t pin) const
    {
        return static_cast<int_t>(OrvelGpioGetPinValue(&mPiGpio, static_cast<OrvelGpioPin_t>(pin)));
    }

    /* Sets a pin's function (an OrvelGpioMode_t code). 6 when not mapped; 22 for a pin
     * above 27 or a mode above 7. */
    int_t SetPinMode(int_t pin, int_t mode)
    {
        return OrvelGpioSetPinMode(&mPiGpio, static_cast<OrvelGpioPin_t>(pin),
                                   static_cast<OrvelGpioMode_t>(mode));
    }

    /* Drives an output pin high (stateFlg non-zero) or low. 6 when not mapped; 22 for a
     * pin above 27. */
    int_t SetPinValue(int_t pin, int_t stateFlg)
    {
        return OrvelGpioSetPinValue(&mPiGpio, static_cast<OrvelGpioPin_t>(pin),
                                    static_cast<bool_t>(stateFlg));
    }

    /* Drives the pins of clearBits low, then those of setBits high. 6 when not mapped. */
    int_t SetPinsValue(uint32_t clearBits, uint32_t setBits)
    {
        return OrvelGpioSetPinsValue(&mPiGpio, clearBits, setBits);
    }

  private:
    int_t mConstructResult;
    OrvelGpioCtrl_t mPiGpio;
};

#endif /* ORVEL_PI_GPIO_HPP */
