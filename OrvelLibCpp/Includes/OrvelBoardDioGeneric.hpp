/**
 * @file OrvelBoardDioGeneric.hpp
 * OrvelBoardDioGeneric: the common interface of the 16-channel digital boards. Bit n of
 * every 16-bit value stands for channel n of the board. The order of the virtual
 * operations is part of the interface.
 */
#ifndef ORVEL_BOARD_DIO_GENERIC_HPP
#define ORVEL_BOARD_DIO_GENERIC_HPP

#include "OrvelBoard.hpp"
#include "OrvelDataTypes.h"

#include <cerrno>

/** The common interface of the 16-channel digital boards; bit n of every value is channel
 * n. */
class OrvelBoardDioGeneric : public OrvelBoard
{
  public:
    /** Closes the board's SPI channel.
     * @return 0, or the error of the close */
    virtual int_t Close() = 0;
    /** Reads which channels' inputs are inverted.
     * @param pPolarity receives the polarity, bit n for channel n
     * @return 0, or the board driver's error; 38 (ENOSYS) for a board without it */
    virtual int_t GetInputPolarity(uint16_t* pPolarity) = 0;
    /** Reads the input levels.
     * @param pInputs receives the levels, bit n for channel n
     * @return 0, or the board driver's error; 38 (ENOSYS) for a board without it */
    virtual int_t GetInputs(uint16_t* pInputs) = 0;
    /** Reads which channels' changes raise the interrupt.
     * @param pEnables receives the enables, bit n for channel n
     * @return 0, or the board driver's error; 38 (ENOSYS) for a board without it */
    virtual int_t GetInterruptEnable(uint16_t* pEnables) = 0;
    /** Reads which channels raised the interrupt.
     * @param pFlags receives the flags, bit n for channel n
     * @return 0, or the board driver's error; 38 (ENOSYS) for a board without it */
    virtual int_t GetInterruptFlags(uint16_t* pFlags) = 0;
    /** Reads the interrupt compare mode of each channel and the levels compared against.
     * @param pControl receives the compare modes: bit n = 1 compares channel n with its default
     *        level, 0 with its previous level
     * @param pDefValue receives the default levels
     * @return 0, or the board driver's error; 38 (ENOSYS) for a board without it */
    virtual int_t GetIntOnChange(uint16_t* pControl, uint16_t* pDefValue) = 0;
    /** Reads the output latches.
     * @param pOutputs receives the outputs, bit n for channel n
     * @return 0, or the board driver's error; 38 (ENOSYS) for a board without it */
    virtual int_t GetOutputs(uint16_t* pOutputs) = 0;
    /** Opens the board's SPI channel and sets the board up.
     * @param channel the chip-select channel
     * @param speedHz the clock rate in Hz
     * @return 0, or the board driver's error; 38 (ENOSYS) for a board without it */
    virtual int_t Initialise(uint8_t channel, uint32_t speedHz) = 0;
    /** Opens two SPI channels, which the digital boards do not have: the arguments are the
     * two chip-select channels and the clock rate.
     * @return 38 (ENOSYS) */
    virtual int_t Initialise(uint8_t /*channel0*/, uint8_t /*channel1*/, uint32_t /*speedHz*/)
    {
        return ENOSYS;
    }
    /** Sets which channels' inputs are inverted.
     * @param polarity bit n = 1 inverts channel n
     * @return 0, or the board driver's error; 38 (ENOSYS) for a board without it */
    virtual int_t SetInputPolarity(uint16_t polarity) = 0;
    /** Sets which channels' changes raise the interrupt.
     * @param enables bit n = 1 enables channel n
     * @return 0, or the board driver's error; 38 (ENOSYS) for a board without it */
    virtual int_t SetInterruptEnable(uint16_t enables) = 0;
    /** Sets the interrupt compare mode of each channel and the levels compared against.
     * @param control bit n = 1 compares channel n with its default level, 0 with its previous
     *        level
     * @param defValue the default levels
     * @return 0, or the board driver's error; 38 (ENOSYS) for a board without it */
    virtual int_t SetIntOnChange(uint16_t control, uint16_t defValue) = 0;
    /** Sets the outputs.
     * @param outputs bit n = 1 switches channel n on
     * @return 0, or the board driver's error; 38 (ENOSYS) for a board without it */
    virtual int_t SetOutputs(uint16_t outputs) = 0;

  protected:
    /** Only the board classes make one. */
    OrvelBoardDioGeneric() = default;
    /** Board objects are deleted as their own class. */
    ~OrvelBoardDioGeneric() = default;
};

#endif /* ORVEL_BOARD_DIO_GENERIC_HPP */
