/**
 * @file OrvelBoardProbe4.hpp
 * OrvelBoardProbe4: the PROBE4 temperature board, four inputs on one AD7193 converter on
 * a single chip select.
 */
#ifndef ORVEL_BOARD_PROBE4_HPP
#define ORVEL_BOARD_PROBE4_HPP

#include "OrvelBoardProbe48.hpp"
#include "OrvelDataTypes.h"

/** The PROBE4 board: four temperature inputs on one converter. */
class OrvelBoardProbe4 : public OrvelBoardProbe48
{
  public:
    /** Checks the board and reads its calibration table; the first failure is kept as the
     * construct result (see OrvelBoardProbe48).
     * @param i2cChannel the board's I2C adapter, 0 to 5
     * @param i2cAddress the board's address
     * @param busId the SPI bus of the converters
     * @param usecsDelay the delay after each SPI transfer, in microseconds */
    OrvelBoardProbe4(uint_t i2cChannel, uint_t i2cAddress, uint8_t busId, uint16_t usecsDelay = 1)
        : OrvelBoardProbe48(i2cChannel, i2cAddress, kInputs, busId, usecsDelay)
    {
    }
    /** Closes the channels (see the base). */
    ~OrvelBoardProbe4() override = default;

    /** Opens the converter's chip select, sets the converter up and runs its internal
     * calibrations; a failure after the open closes the channel.
     * @param channel the converter's chip-select channel
     * @param speedHz the clock rate in Hz
     * @return 0, or the error of the open, the set-up or the calibration */
    int_t Initialise(uint8_t channel, uint32_t speedHz) override
    {
        return OrvelBoardProbe48::Initialise(channel, speedHz);
    }

    /** Sets the chip-select decoding of the converter (CE0).
     * @param usedMask the decode entries in use
     * @param polMask the decode polarity
     * @param pAdrIds the four sub-address identifiers
     * @return 0, or the driver's error (see OrvelProbe48.h) */
    int_t SetCeDecode(uint8_t usedMask, uint8_t polMask, uint8_t* pAdrIds)
    {
        return OrvelBoardProbe48::SetCeDecode(usedMask, polMask, pAdrIds);
    }

    /** Sets the interrupt routing of IRQ0. The board's interrupt output is always push-pull:
     * the third argument, the open-drain flag, is not used.
     * @param usedMask the sources routed to IRQ0
     * @param activeLowFlg exactly 1 for an active-low output
     * @return 0, or the driver's error (see OrvelProbe48.h) */
    int_t SetIrq(uint16_t usedMask, bool_t activeLowFlg, bool_t /*openDrainFlg*/)
    {
        return OrvelBoardProbe48::SetIrq(usedMask, activeLowFlg);
    }

  private:
    static constexpr uint_t kInputs = 4;
};

#endif /* ORVEL_BOARD_PROBE4_HPP */
