/**
 * @file OrvelBoardLoopIn8.hpp
 * OrvelBoardLoopIn8: the LOOP-IN8 current-loop input board, eight inputs on one AD7193
 * converter on a single chip select.
 */
#ifndef ORVEL_BOARD_LOOP_IN8_HPP
#define ORVEL_BOARD_LOOP_IN8_HPP

#include "OrvelBoardLoopIn816.hpp"
#include "OrvelDataTypes.h"

/** The LOOP-IN8 board: eight current-loop inputs on one converter. */
class OrvelBoardLoopIn8 : public OrvelBoardLoopIn816
{
  public:
    /** Checks the board and reads its calibration table; the first failure is kept as the
     * construct result (see OrvelBoardLoopIn816).
     * @param i2cChannel the board's I2C adapter, 0 to 5
     * @param i2cAddress the board's address
     * @param busId the SPI bus of the converters
     * @param usecsDelay the delay after each SPI transfer, in microseconds */
    OrvelBoardLoopIn8(uint_t i2cChannel, uint_t i2cAddress, uint8_t busId, uint16_t usecsDelay = 1)
        : OrvelBoardLoopIn816(i2cChannel, i2cAddress, kInputs, busId, usecsDelay)
    {
    }
    /** Closes the channels (see the base). */
    ~OrvelBoardLoopIn8() override = default;

    /** Opens the converter's chip select, sets the converter up and runs its internal
     * calibrations; a failure after the open closes the channel.
     * @param channel the converter's chip-select channel
     * @param speedHz the clock rate in Hz
     * @return 0, or the error of the open, the set-up or the calibration */
    int_t Initialise(uint8_t channel, uint32_t speedHz) override
    {
        return OrvelBoardLoopIn816::Initialise(channel, speedHz);
    }

    /** Sets the chip-select decoding of the converter (CE0).
     * @param usedMask the decode entries in use
     * @param polMask the decode polarity
     * @param pAdrIds the four sub-address identifiers
     * @return 0, or the driver's error (see OrvelLoopIn816.h) */
    int_t SetCeDecode(uint8_t usedMask, uint8_t polMask, uint8_t* pAdrIds)
    {
        return OrvelBoardLoopIn816::SetCeDecode(usedMask, polMask, pAdrIds);
    }

    /** Sets the interrupt routing of IRQ0.
     * @param usedMask the sources routed to IRQ0
     * @param activeLowFlg exactly 1 for an active-low output
     * @param openDrainFlg exactly 1 for an open-drain output
     * @return 0, or the driver's error (see OrvelLoopIn816.h) */
    int_t SetIrq(uint16_t usedMask, bool_t activeLowFlg, bool_t openDrainFlg)
    {
        return OrvelBoardLoopIn816::SetIrq(usedMask, activeLowFlg, openDrainFlg);
    }

  private:
    static constexpr uint_t kInputs = 8;
};

#endif /* ORVEL_BOARD_LOOP_IN8_HPP */
