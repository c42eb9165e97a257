/**
 * @file OrvelBoardProbe8.hpp
 * OrvelBoardProbe8: the PROBE8 temperature board, eight inputs on two AD7193 converters,
 * LO (inputs 0 to 3) on the first chip select and HI (inputs 4 to 7) on the second.
 */
#ifndef ORVEL_BOARD_PROBE8_HPP
#define ORVEL_BOARD_PROBE8_HPP

#include "OrvelBoardProbe48.hpp"
#include "OrvelDataTypes.h"

/** The PROBE8 board: eight temperature inputs on two converters. */
class OrvelBoardProbe8 : public OrvelBoardProbe48
{
  public:
    /** Checks the board and reads its calibration table; the first failure is kept as the
     * construct result (see OrvelBoardProbe48).
     * @param i2cChannel the board's I2C adapter, 0 to 5
     * @param i2cAddress the board's address
     * @param busId the SPI bus of the converters
     * @param usecsDelay the delay after each SPI transfer, in microseconds */
    OrvelBoardProbe8(uint_t i2cChannel, uint_t i2cAddress, uint8_t busId, uint16_t usecsDelay = 1)
        : OrvelBoardProbe48(i2cChannel, i2cAddress, kInputs, busId, usecsDelay)
    {
    }
    /** Closes the channels (see the base). */
    ~OrvelBoardProbe8() override = default;

    /** Opens LO and HI, sets both up and runs their internal calibrations; a failure after
     * the first open closes the channels.
     * @param channel0 LO's chip-select channel
     * @param channel1 HI's chip-select channel
     * @param speedHz the clock rate in Hz
     * @return 0, or the error of an open, the set-up or the calibration */
    int_t Initialise(uint8_t channel0, uint8_t channel1, uint32_t speedHz) override
    {
        return OrvelBoardProbe48::Initialise(channel0, channel1, speedHz);
    }

    /** Sets the chip-select decoding of LO (CE0) and HI (CE1).
     * @param usedLoMask the decode entries LO uses
     * @param polLoMask LO's decode polarity
     * @param usedHiMask the decode entries HI uses
     * @param polHiMask HI's decode polarity
     * @param pAdrIds the four sub-address identifiers
     * @return 0, or the driver's error (see OrvelProbe48.h) */
    int_t SetCeDecode(uint8_t usedLoMask, uint8_t polLoMask, uint8_t usedHiMask, uint8_t polHiMask,
                      uint8_t* pAdrIds)
    {
        return OrvelBoardProbe48::SetCeDecode(usedLoMask, polLoMask, usedHiMask, polHiMask,
                                              pAdrIds);
    }

    /** Sets the interrupt routing of IRQ0 (LO) and IRQ1 (HI). The board's interrupt outputs
     * are always push-pull: the open-drain flags (third and sixth arguments) are not used.
     * @param usedLoMask the sources routed to IRQ0
     * @param activeLowLoFlg exactly 1 for an active-low IRQ0
     * @param usedHiMask the sources routed to IRQ1
     * @param activeLowHiFlg exactly 1 for an active-low IRQ1
     * @return 0, or the driver's error (see OrvelProbe48.h) */
    int_t SetIrq(uint16_t usedLoMask, bool_t activeLowLoFlg, bool_t /*openDrainLoFlg*/,
                 uint16_t usedHiMask, bool_t activeLowHiFlg, bool_t /*openDrainHiFlg*/)
    {
        return OrvelBoardProbe48::SetIrq(usedLoMask, activeLowLoFlg, usedHiMask, activeLowHiFlg);
    }

  private:
    static constexpr uint_t kInputs = 8;
};

#endif /* ORVEL_BOARD_PROBE8_HPP */
