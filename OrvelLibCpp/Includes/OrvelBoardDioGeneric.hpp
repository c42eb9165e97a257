/*
 * OrvelBoardDioGeneric: the common interface of the 16-channel digital boards. Bit n of
 * every 16-bit value stands for channel n of the board. The order of the virtual
 * operations is part of the interface.
 */
#ifndef ORVEL_BOARD_DIO_GENERIC_HPP
#define ORVEL_BOARD_DIO_GENERIC_HPP

#include "OrvelBoard.hpp"
#include "OrvelDataTypes.h"

#include <cerrno>

class OrvelBoardDioGeneric : public OrvelBoard
{
  public:
    /* Closes the board's SPI channel. */
    virtual int_t Close() = 0;
    /* Channels whose input is inverted. */
    virtual int_t GetInputPolarity(uint16_t* pPolarity) = 0;
    /* Input levels. */
    virtual int_t GetInputs(uint16_t* pInputs) = 0;
    /* Channels whose change raises the interrupt. */
    virtual int_t GetInterruptEnable(uint16_t* pEnables) = 0;
    /* Channels that raised the interrupt. */
    virtual int_t GetInterruptFlags(uint16_t* pFlags) = 0;
    /* Interrupt compare mode per channel, and the levels compared against. */
    virtual int_t GetIntOnChange(uint16_t* pControl, uint16_t* pDefValue) = 0;
    /* Output latches. */
    virtual int_t GetOutputs(uint16_t* pOutputs) = 0;
    /* Opens the board's SPI channel. */
    virtual int_t Initialise(uint8_t channel, uint32_t speedHz) = 0;
    /* Opens two SPI channels; the digital boards have one (38, ENOSYS). */
    virtual int_t Initialise(uint8_t /*channel0*/, uint8_t /*channel1*/, uint32_t /*speedHz*/)
    {
        return ENOSYS;
    }
    virtual int_t SetInputPolarity(uint16_t polarity) = 0;
    virtual int_t SetInterruptEnable(uint16_t enables) = 0;
    virtual int_t SetIntOnChange(uint16_t control, uint16_t defValue) = 0;
    virtual int_t SetOutputs(uint16_t outputs) = 0;

  protected:
    OrvelBoardDioGeneric() = default;
    ~OrvelBoardDioGeneric() = default;
};

#endif /* ORVEL_BOARD_DIO_GENERIC_HPP */
