/**
 * @file OrvelBoardAioGeneric.hpp
 * OrvelBoardAioGeneric: the common interface of the analogue boards (inputs, outputs or
 * both, with their calibration tables).
 *
 * Every operation that a board does not have answers 38 (ENOSYS) and touches nothing;
 * Close and the two-channel Initialise are provided by every analogue board. Raw
 * converter counts travel as int32_t, engineering values (volts, milliamps, degrees) as
 * double_t; an array argument holds as many elements as the board has inputs or outputs.
 * The order of the virtual operations is part of the interface.
 */
#ifndef ORVEL_BOARD_AIO_GENERIC_HPP
#define ORVEL_BOARD_AIO_GENERIC_HPP

#include "OrvelAnalogueIo.h"
#include "OrvelBoard.hpp"
#include "OrvelBoardCalib.hpp"
#include "OrvelBoardCommon.h"
#include "OrvelConvert.h"
#include "OrvelDataTypes.h"
#include "OrvelGpio.h"

#include <cerrno>

/** The common interface of the analogue boards. An operation a board does not have
 * answers 38 (ENOSYS) and touches nothing; the board classes document what theirs do. */
class OrvelBoardAioGeneric : public OrvelBoard, public OrvelBoardCalib
{
  public:
    /** Reads the inputs of one converter (boards with several): the converter's number, then
     * where to copy the raw counts and the engineering values (either may be null).
     * @return 38 (ENOSYS) unless the board has it; otherwise the board's result */
    virtual int_t AdcRead(uint8_t /*adcId*/, int32_t* /*pValues*/, double_t* /*pValuesEng*/)
    {
        return ENOSYS;
    }
    /** Reads every input: the raw counts into the first array and the engineering values
     * into the second (either may be null).
     * @return 38 (ENOSYS) unless the board has it; otherwise the board's result */
    virtual int_t AdcRead(int32_t* /*pValues*/, double_t* /*pValuesEng*/) { return ENOSYS; }
    /** Closes the board's SPI channels.
     * @return 0, or the first error of a close */
    virtual int_t Close() = 0;
    /** Reads the conversion-start source setting into the byte given.
     * @return 38 (ENOSYS) unless the board has it; otherwise the board's result */
    virtual int_t GetAdcConvstSource(uint8_t* /*pSrcValue*/) { return ENOSYS; }
    /** Reads the oversampling setting into the byte given.
     * @return 38 (ENOSYS) unless the board has it; otherwise the board's result */
    virtual int_t GetAdcOsBits(uint8_t* /*pOsValue*/) { return ENOSYS; }
    /** Reads the external port byte into the byte given.
     * @return 38 (ENOSYS) unless the board has it; otherwise the board's result */
    virtual int_t GetExtPort(uint8_t* /*pExtPort*/) { return ENOSYS; }
    /** Reads the input range as a number (1 for 10 V, 0 for 5 V) into the integer given.
     * @return 38 (ENOSYS) unless the board has it; otherwise the board's result */
    virtual int_t GetInputRange(int_t* /*pRange*/) { return ENOSYS; }
    /** Reads the input range as a range code into the code given.
     * @return 38 (ENOSYS) unless the board has it; otherwise the board's result */
    virtual int_t GetInputRange(OrvelBcRange_t* /*pRange*/) { return ENOSYS; }
    /** Reads the output range as a number (1 for 10 V, 0 for 5 V) into the integer given.
     * @return 38 (ENOSYS) unless the board has it; otherwise the board's result */
    virtual int_t GetOutputRange(int* /*pRange*/) { return ENOSYS; }
    /** Reads the output range as a range code into the code given.
     * @return 38 (ENOSYS) unless the board has it; otherwise the board's result */
    virtual int_t GetOutputRange(OrvelBcRange_t* /*pRange*/) { return ENOSYS; }
    /** Reads the timed-sampling interval (microseconds) and the Pi GPIO line it signals on.
     * @return 38 (ENOSYS) unless the board has it; otherwise the board's result */
    virtual int_t GetTimedAdc(uint32_t* /*pTimeBetweenUs*/, OrvelGpioPin_t* /*pGpioPin*/)
    {
        return ENOSYS;
    }
    /** Copies the last raw reading of one input: the input's number, then where to copy it.
     * @return 38 (ENOSYS) unless the board has it; otherwise the board's result */
    virtual int_t GetValue(uint8_t /*input*/, int32_t* /*pValue*/) { return ENOSYS; }
    /** Copies the last engineering reading of one input: the input's number, then where to
     * copy it.
     * @return 38 (ENOSYS) unless the board has it; otherwise the board's result */
    virtual int_t GetValue(uint8_t /*input*/, double_t* /*pValue*/) { return ENOSYS; }
    /** Copies the last raw readings of every input into the array given (one element per
     * input).
     * @return 38 (ENOSYS) unless the board has it; otherwise the board's result */
    virtual int_t GetValues(int32_t* /*pValues*/) { return ENOSYS; }
    /** Copies the last engineering readings of every input into the array given (one element
     * per input).
     * @return 38 (ENOSYS) unless the board has it; otherwise the board's result */
    virtual int_t GetValues(double_t* /*pValues*/) { return ENOSYS; }
    /** Opens the board's one SPI channel and sets its converter up: the chip-select channel,
     * then the clock rate in Hz.
     * @return 38 (ENOSYS) unless the board has it; otherwise the board's result */
    virtual int_t Initialise(uint8_t /*channel*/, uint32_t /*speedHz*/) { return ENOSYS; }
    /** Opens the board's two SPI channels and sets their converters up.
     * @param channel0 the first converter's chip-select channel
     * @param channel1 the second converter's chip-select channel
     * @param speedHz the clock rate in Hz
     * @return 0, or the board's error (38, ENOSYS, for a board with one channel) */
    virtual int_t Initialise(uint8_t channel0, uint8_t channel1, uint32_t speedHz) = 0;
    /** Tells whether one converter has a result ready: where to store the flag (1 ready),
     * then the converter's number.
     * @return 38 (ENOSYS) unless the board has it; otherwise the board's result */
    virtual int_t IsAdcReady(uint8_t* /*pReady*/, uint8_t /*adcId*/) { return ENOSYS; }
    /** Tells whether a result is ready from the level of a Pi GPIO line: where to store the
     * flag (1 ready), then the line.
     * @return 38 (ENOSYS) unless the board has it; otherwise the board's result */
    virtual int_t IsAdcReady(uint8_t* /*pReady*/, OrvelGpioPin_t /*gpioPin*/) { return ENOSYS; }
    /** Tells whether the board has a result ready, storing the flag (1 ready) where given.
     * @return 38 (ENOSYS) unless the board has it; otherwise the board's result */
    virtual int_t IsAdcReady(uint8_t* /*pReady*/) { return ENOSYS; }
    /** Stores the board's current settings in its EEPROM.
     * @return 38 (ENOSYS) unless the board has it; otherwise the board's result */
    virtual int_t SaveSettings() { return ENOSYS; }
    /** Sets the conversion-start source to the byte given.
     * @return 38 (ENOSYS) unless the board has it; otherwise the board's result */
    virtual int_t SetAdcConvstSource(uint8_t /*srcValue*/) { return ENOSYS; }
    /** Sets the oversampling to the byte given.
     * @return 38 (ENOSYS) unless the board has it; otherwise the board's result */
    virtual int_t SetAdcOsBits(uint8_t /*osValue*/) { return ENOSYS; }
    /** Sets the external port byte.
     * @return 38 (ENOSYS) unless the board has it; otherwise the board's result */
    virtual int_t SetExtPort(uint8_t /*extPort*/) { return ENOSYS; }
    /** Sets the input range from a number (1 for 10 V, any other for 5 V).
     * @return 38 (ENOSYS) unless the board has it; otherwise the board's result */
    virtual int_t SetInputRange(int /*range*/) { return ENOSYS; }
    /** Sets the input range from a range code.
     * @return 38 (ENOSYS) unless the board has it; otherwise the board's result */
    virtual int_t SetInputRange(OrvelBcRange_t /*range*/) { return ENOSYS; }
    /** Sets the sensor wired to a temperature input: the input's number, the sensor and the
     * thermocouple type.
     * @return 38 (ENOSYS) unless the board has it; otherwise the board's result */
    virtual int_t SetInputType(uint8_t /*inputId*/, OrvelAnlIpSensorType_t /*sensorType*/,
                               OrvelCvtTcType_t /*tcType*/)
    {
        return ENOSYS;
    }
    /** Sets the output range from a number (1 for 10 V, any other for 5 V).
     * @return 38 (ENOSYS) unless the board has it; otherwise the board's result */
    virtual int_t SetOutputRange(int /*range*/) { return ENOSYS; }
    /** Sets the output range from a range code.
     * @return 38 (ENOSYS) unless the board has it; otherwise the board's result */
    virtual int_t SetOutputRange(OrvelBcRange_t /*range*/) { return ENOSYS; }
    /** Sets timed sampling: the interval in microseconds, then the Pi GPIO line it signals on.
     * @return 38 (ENOSYS) unless the board has it; otherwise the board's result */
    virtual int_t SetTimedAdc(uint32_t /*timeBetweenUs*/, OrvelGpioPin_t /*gpioPin*/)
    {
        return ENOSYS;
    }
    /** Sets one output to a raw code: the output's number, then the code.
     * @return 38 (ENOSYS) unless the board has it; otherwise the board's result */
    virtual int_t SetValue(uint8_t /*outputId*/, int32_t /*value*/) { return ENOSYS; }
    /** Sets one output to an engineering value, converted with the output's calibration: the
     * output's number, then the value.
     * @return 38 (ENOSYS) unless the board has it; otherwise the board's result */
    virtual int_t SetValue(uint8_t /*outputId*/, double_t /*value*/) { return ENOSYS; }
    /** Sets every output to a raw code, from the array given (one element per output).
     * @return 38 (ENOSYS) unless the board has it; otherwise the board's result */
    virtual int_t SetValues(int32_t* /*pValues*/) { return ENOSYS; }
    /** Sets every output to an engineering value, from the array given (one element per
     * output).
     * @return 38 (ENOSYS) unless the board has it; otherwise the board's result */
    virtual int_t SetValues(double_t* /*pValues*/) { return ENOSYS; }
    /** Starts or stops conversions: the action, then the Pi GPIO line to pulse where the
     * action asks for one.
     * @return 38 (ENOSYS) unless the board has it; otherwise the board's result */
    virtual int_t SetSamplingMode(OrvelAdcStartAction_t /*action*/, OrvelGpioPin_t /*gpioPin*/)
    {
        return ENOSYS;
    }

  protected:
    /** A table of up to 16 entries, not yet attached. */
    OrvelBoardAioGeneric() : OrvelBoard(), OrvelBoardCalib(16) {}
    /** Board objects are deleted as their own class. */
    ~OrvelBoardAioGeneric() = default;
};

#endif /* ORVEL_BOARD_AIO_GENERIC_HPP */
