/**
 * @file OrvelBoardLogic16_24V.hpp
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

/** The LOGIC16-24V board: 16 digital inputs and 16 digital outputs at 24 V; bit n of every
 * value is channel n. */
class OrvelBoardLogic16_24V : public OrvelBoardDioGeneric
{
  public:
    /** Checks the board; a failure is kept as the construct result.
     * @param i2cChannel the board's I2C adapter, 0 to 5
     * @param i2cAddress the board's address
     * @param busId the SPI bus of the expanders
     * @param usecsDelay the delay after each SPI transfer, in microseconds */
    OrvelBoardLogic16_24V(uint_t i2cChannel, uint_t i2cAddress, uint8_t busId,
                          uint16_t usecsDelay = 1)
        : OrvelBoardDioGeneric(), mSpiControl(busId, usecsDelay), mBoardControl{}
    {
        mConstructResult = OrvelLogic16_24vConstruct(&mBoardControl, i2cChannel,
                                                     static_cast<uint16_t>(i2cAddress));
    }

    /** Closes the channel; the SPI record is released after the driver record. */
    virtual ~OrvelBoardLogic16_24V()
    {
        Close();
        OrvelLogic16_24vDestroy(&mBoardControl);
    }

    /** Not copied: the object owns a descriptor. */
    OrvelBoardLogic16_24V(const OrvelBoardLogic16_24V&) = delete;
    /** Not assigned: the object owns a descriptor. */
    OrvelBoardLogic16_24V& operator=(const OrvelBoardLogic16_24V&) = delete;

    /* The interface's two-channel form stays visible (and answers 38). */
    using OrvelBoardDioGeneric::Initialise;

    /** Closes the expanders' SPI channel; the outputs keep their levels.
     * @return 0, or the errno of a failed close */
    int_t Close() override { return mSpiControl.Close(); }

    /** Reads which inputs read inverted.
     * @param pPolarity receives bit n = 1 for an inverted channel n
     * @return 0; 5 (EIO) before Initialise or for a short transfer; otherwise the error of the
     *         transfer (see OrvelLogic16_24V.h) */
    int_t GetInputPolarity(uint16_t* pPolarity) override
    {
        return OrvelLogic16_24vGetInputPolarity(&mBoardControl, pPolarity);
    }

    /** Reads the 16 input levels, as the input polarity presents them.
     * @param pInputs receives the levels, bit n for channel n
     * @return 0; 5 (EIO) before Initialise or for a short transfer; otherwise the error of the
     *         transfer (see OrvelLogic16_24V.h) */
    int_t GetInputs(uint16_t* pInputs) override
    {
        return OrvelLogic16_24vGetInputs(&mBoardControl, pInputs);
    }

    /** Reads which inputs raise the interrupt when they change.
     * @param pEnables receives the enables, bit n for channel n
     * @return 0; 5 (EIO) before Initialise or for a short transfer; otherwise the error of the
     *         transfer (see OrvelLogic16_24V.h) */
    int_t GetInterruptEnable(uint16_t* pEnables) override
    {
        return OrvelLogic16_24vGetInterruptEnable(&mBoardControl, pEnables);
    }

    /** Reads which inputs raised the pending interrupt.
     * @param pFlags receives the flags, bit n for channel n
     * @return 0; 5 (EIO) before Initialise or for a short transfer; otherwise the error of the
     *         transfer (see OrvelLogic16_24V.h) */
    int_t GetInterruptFlags(uint16_t* pFlags) override
    {
        return OrvelLogic16_24vGetInterruptFlags(&mBoardControl, pFlags);
    }

    /** Reads the interrupt-on-change control and the default levels compared with.
     * @param pControl receives bit n = 1 where channel n is compared with its default level, 0
     *        where with its previous level
     * @param pDefValue receives the default levels
     * @return 0; 5 (EIO) before Initialise or for a short transfer; otherwise the error of the
     *         transfer (see OrvelLogic16_24V.h) */
    int_t GetIntOnChange(uint16_t* pControl, uint16_t* pDefValue) override
    {
        return OrvelLogic16_24vGetIntOnChange(&mBoardControl, pControl, pDefValue);
    }

    /** Reads the 16 output levels.
     * @param pOutputs receives the levels, bit n for channel n
     * @return 0; 5 (EIO) before Initialise or for a short transfer; otherwise the error of the
     *         transfer (see OrvelLogic16_24V.h) */
    int_t GetOutputs(uint16_t* pOutputs) override
    {
        return OrvelLogic16_24vGetOutputs(&mBoardControl, pOutputs);
    }

    /** Opens the expanders' chip select in SPI mode 0 and sets both expanders up: inputs with
     * pull-ups and true polarity, outputs all off. A failed open is returned at once; the
     * channel stays open when the set-up fails.
     * @param channel the chip-select channel
     * @param speedHz the clock rate in Hz
     * @return 0, or the error of the open or the set-up */
    int_t Initialise(uint8_t channel, uint32_t speedHz) override
    {
        const int_t result = mSpiControl.Open(channel, speedHz, kSpiMode);
        if (result != 0)
        {
            return result;
        }
        return OrvelLogic16_24vInitialise(&mBoardControl, mSpiControl.GetControl());
    }

    /** Sets which inputs read inverted.
     * @param polarity bit n = 1 inverts channel n
     * @return 0; 5 (EIO) before Initialise or for a short transfer; otherwise the error of the
     *         transfer (see OrvelLogic16_24V.h) */
    int_t SetInputPolarity(uint16_t polarity) override
    {
        return OrvelLogic16_24vSetInputPolarity(&mBoardControl, polarity);
    }

    /** Sets which inputs raise the interrupt when they change.
     * @param enables bit n = 1 enables channel n
     * @return 0; 5 (EIO) before Initialise or for a short transfer; otherwise the error of the
     *         transfer (see OrvelLogic16_24V.h) */
    int_t SetInterruptEnable(uint16_t enables) override
    {
        return OrvelLogic16_24vSetInterruptEnable(&mBoardControl, enables);
    }

    /** Sets the interrupt-on-change control and the default levels compared with.
     * @param control bit n = 1 compares channel n with its default level, 0 with its previous level
     * @param defValue the default levels
     * @return 0; 5 (EIO) before Initialise or for a short transfer; otherwise the error of the
     *         transfer (see OrvelLogic16_24V.h) */
    int_t SetIntOnChange(uint16_t control, uint16_t defValue) override
    {
        return OrvelLogic16_24vSetIntOnChange(&mBoardControl, control, defValue);
    }

    /** Sets the 16 outputs.
     * @param outputs bit n = 1 switches channel n on
     * @return 0; 5 (EIO) before Initialise or for a short transfer; otherwise the error of the
     *         transfer (see OrvelLogic16_24V.h) */
    int_t SetOutputs(uint16_t outputs) override
    {
        return OrvelLogic16_24vSetOutputs(&mBoardControl, outputs);
    }

    /** Sets the chip-select decoding of the expanders (CE0).
     * @param usedMask the decode entries in use
     * @param polMask the decode polarity
     * @param pAdrIds the four sub-address identifiers
     * @return 0, or the driver's error (see OrvelLogic16_24V.h) */
    int_t SetCeDecode(uint8_t usedMask, uint8_t polMask, uint8_t* pAdrIds)
    {
        return OrvelLogic16_24vSetCeDecode(&mBoardControl, usedMask, polMask, pAdrIds);
    }

    /** Sets the interrupt routing of the board's outputs IRQ0 and IRQ1.
     * @param used0Mask the sources routed to IRQ0
     * @param activeLow0Flg exactly 1 for an active-low IRQ0
     * @param openDrain0Flg exactly 1 for an open-drain IRQ0
     * @param used1Mask the sources routed to IRQ1
     * @param activeLow1Flg exactly 1 for an active-low IRQ1
     * @param openDrain1Flg exactly 1 for an open-drain IRQ1
     * @return 0, or the driver's error (see OrvelLogic16_24V.h) */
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
