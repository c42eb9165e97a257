/**
 * @file OrvelBoardLoopIn16.hpp
 * OrvelBoardLoopIn16: the LOOP-IN16 current-loop input board, sixteen inputs on two
 * AD7193 converters, LO (inputs 0 to 7) on the first chip select and HI (inputs 8 to 15)
 * on the second.
 */
#ifndef ORVEL_BOARD_LOOP_IN16_HPP
#define ORVEL_BOARD_LOOP_IN16_HPP

#include "OrvelBoardLoopIn816.hpp"
#include "OrvelDataTypes.h"

/** The LOOP-IN16 board: sixteen current-loop inputs on two converters. */
class OrvelBoardLoopIn16 : public OrvelBoardLoopIn816
{
  public:
    /** Checks the board and reads its calibration table; the first failure is kept as the
     * construct result (see OrvelBoardLoopIn816).
     * @param i2cChannel the board's I2C adapter, 0 to 5
     * @param i2cAddress the board's address
     * @param busId the SPI bus of the converters
     * @param usecsDelay the delay after each SPI transfer, in microseconds */
    OrvelBoardLoopIn16(uint_t i2cChannel, uint_t i2cAddress, uint8_t busId, uint16_t usecsDelay = 1)
        : OrvelBoardLoopIn816(i2cChannel, i2cAddress, kInputs, busId, usecsDelay)
    {
    }
    /** Closes the channels (see the base). */
    ~OrvelBoardLoopIn16() override = default;

    /** Opens LO and HI, sets both up and runs their internal calibrations; a failure after
     * the first open closes the channels.
     * @param channel0 LO's chip-select channel
     * @param channel1 HI's chip-select channel
     * @param speedHz the clock rate in Hz
     * @return 0, or the error of an open, the set-up or the calibration */
    int_t Initialise(uint8_t channel0, uint8_t channel1, uint32_t speedHz) override
    {
        return OrvelBoardLoopIn816::Initialise(channel0, channel1, speedHz);
    }

    /** Sets the chip-select decoding of LO (CE0) and HI (CE1).
     * @param usedLoMask the decode entries LO uses
     * @param polLoMask LO's decode polarity
     * @param usedHiMask the decode entries HI uses
     * @param polHiMask HI's decode polarity
     * @param pAdrIds the four sub-address identifiers
     * @return 0, or the driver's error (see OrvelLoopIn816.h) */
    int_t SetCeDecode(uint8_t usedLoMask, uint8_t polLoMask, uint8_t usedHiMask, uint8_t polHiMask,
                      uint8_t* pAdrIds)
    {
        return OrvelBoardLoopIn816::SetCeDecode(usedLoMask, polLoMask, usedHiMask, polHiMask,
                                                pAdrIds);
    }

    /** Sets the interrupt routing of IRQ0 (LO) and IRQ1 (HI).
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
        return OrvelBoardLoopIn816::SetIrq(usedLoMask, activeLowLoFlg, openDrainLoFlg, usedHiMask,
                                           activeLowHiFlg, openDrainHiFlg);
    }

  private:
    static constexpr uint_t kInputs = 16;
};

#endif /* ORVEL_BOARD_LOOP_IN16_HPP */
