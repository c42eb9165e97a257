/*
 * OrvelBoardLogic16_24V: the LOGIC16-24V board, 16 digital inputs and 16 digital outputs
 * at 24 V on two SPI port expanders behind one chip select, with the chip-select decoding
 * and interrupt routing held by the board's management microcontroller on I2C. Bit n of
 * every 16-bit value is channel n.
 *
 * Every bus access is a call of the board driver (OrvelLogic16_24V.h); the object owns
 * the driver record and the expanders' SPI channel.
 */
#ifndef ORVEL_BOARD_LOGIC16_24V_HPP
#define ORVEL_BOARD_LOGIC16_24V_HPP

#include "OrvelBoardDioGeneric.hpp"
#include "OrvelDataTypes.h"
#include "OrvelLogic16_24V.h"
#include "OrvelSpiInterface.hpp"

class OrvelBoardLogic16_24V : public OrvelBoardDioGeneric
{
  public:
    /* Checks the board at i2cAddress on I2C channel i2cChannel; the expanders are on SPI
     * bus busId, each transfer followed by usecsDelay. A failure is kept as the construct
     * result. */
    OrvelBoardLogic16_24V(uint_t i2cChannel, uint_t i2cAddress, uint8_t busId,
                          uint16_t usecsDelay = 1)
        : OrvelBoardDioGeneric(), mSpiControl(busId, usecsDelay), mBoardControl{}
    {
        mConstructResult = OrvelLogic16_24vConstruct(&mBoardControl, i2cChannel,
                                                     static_cast<uint16_t>(i2cAddress));
    }

    /* Closes the channel; the SPI record is released after the driver record. */
    virtual ~OrvelBoardLogic16_24V()
    {
        Close();
        OrvelLogic16_24vDestroy(&mBoardControl);
    }

    /* The object owns a descriptor: it is not copied. */
    OrvelBoardLogic16_24V(const OrvelBoardLogic16_24V&) = delete;
    OrvelBoardLogic16_24V& operator=(const OrvelBoardLogic16_24V&) = delete;

    /* The interface's two-channel form stays visible (and answers 38). */
    using OrvelBoardDioGeneric::Initialise;

    int_t Close() override { return mSpiControl.Close(); }

    int_t GetInputPolarity(uint16_t* pPolarity) override
    {
        return OrvelLogic16_24vGetInputPolarity(&mBoardControl, pPolarity);
    }

    int_t GetInputs(uint16_t* pInputs) override
    {
        return OrvelLogic16_24vGetInputs(&mBoardControl, pInputs);
    }

    int_t GetInterruptEnable(uint16_t* pEnables) override
    {
        return OrvelLogic16_24vGetInterruptEnable(&mBoardControl, pEnables);
    }

    int_t GetInterruptFlags(uint16_t* pFlags) override
    {
        return OrvelLogic16_24vGetInterruptFlags(&mBoardControl, pFlags);
    }

    int_t GetIntOnChange(uint16_t* pControl, uint16_t* pDefValue) override
    {
        return OrvelLogic16_24vGetIntOnChange(&mBoardControl, pControl, pDefValue);
    }

    int_t GetOutputs(uint16_t* pOutputs) override
    {
        return OrvelLogic16_24vGetOutputs(&mBoardControl, pOutputs);
    }

    /* Opens the expanders' chip select `channel` at speedHz, SPI mode 0, and sets both
     * expanders up. A failed open is returned at once; the channel stays open when the
     * set-up fails. */
    int_t Initialise(uint8_t channel, uint32_t speedHz) override
    {
        const int_t result = mSpiControl.Open(channel, speedHz, kSpiMode);
        if (result != 0)
        {
            return result;
        }
        return OrvelLogic16_24vInitialise(&mBoardControl, mSpiControl.GetControl());
    }

    int_t SetInputPolarity(uint16_t polarity) override
    {
        return OrvelLogic16_24vSetInputPolarity(&mBoardControl, polarity);
    }

    int_t SetInterruptEnable(uint16_t enables) override
    {
        return OrvelLogic16_24vSetInterruptEnable(&mBoardControl, enables);
    }

    int_t SetIntOnChange(uint16_t control, uint16_t defValue) override
    {
        return OrvelLogic16_24vSetIntOnChange(&mBoardControl, control, defValue);
    }

    int_t SetOutputs(uint16_t outputs) override
    {
        return OrvelLogic16_24vSetOutputs(&mBoardControl, outputs);
    }

    /* Chip-select decoding of the expanders (CE0); pAdrIds: 4 identifiers. */
    int_t SetCeDecode(uint8_t usedMask, uint8_t polMask, uint8_t* pAdrIds)
    {
        return OrvelLogic16_24vSetCeDecode(&mBoardControl, usedMask, polMask, pAdrIds);
    }

    /* Interrupt routing of the board's outputs IRQ0 and IRQ1. */
    int_t SetIrq(uint16_t used0Mask, bool_t activeLow0Flg, bool_t openDrain0Flg, uint16_t used1Mask,
                 bool_t activeLow1Flg, bool_t openDrain1Flg)
    {
        return OrvelLogic16_24vSetIrq(&mBoardControl, used0Mask, activeLow0Flg, openDrain0Flg,
                                      used1Mask, activeLow1Flg, openDrain1Flg);
    }

  private:
    static constexpr uint8_t kSpiMode = 0u; /* the expanders clock in SPI mode 0 */

    OrvelSpiInterface mSpiControl;
    OrvelLogic16_24vCtrl_t mBoardControl;
};

#endif /* ORVEL_BOARD_LOGIC16_24V_HPP */
