/*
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

class OrvelBoardAioGeneric : public OrvelBoard, public OrvelBoardCalib
{
  public:
    /* Reads the inputs of one converter (boards with several). */
    virtual int_t AdcRead(uint8_t /*adcId*/, int32_t* /*pValues*/, double_t* /*pValuesEng*/)
    {
        return ENOSYS;
    }
    /* Reads every input: raw counts to pValues, engineering values to pValuesEng. */
    virtual int_t AdcRead(int32_t* /*pValues*/, double_t* /*pValuesEng*/) { return ENOSYS; }
    /* Closes the board's SPI channels. */
    virtual int_t Close() = 0;
    /* Conversion-start source setting. */
    virtual int_t GetAdcConvstSource(uint8_t* /*pSrcValue*/) { return ENOSYS; }
    /* Oversampling setting. */
    virtual int_t GetAdcOsBits(uint8_t* /*pOsValue*/) { return ENOSYS; }
    /* External port byte. */
    virtual int_t GetExtPort(uint8_t* /*pExtPort*/) { return ENOSYS; }
    /* Input range, as a number or as a range code. */
    virtual int_t GetInputRange(int_t* /*pRange*/) { return ENOSYS; }
    virtual int_t GetInputRange(OrvelBcRange_t* /*pRange*/) { return ENOSYS; }
    /* Output range, as a number or as a range code. */
    virtual int_t GetOutputRange(int* /*pRange*/) { return ENOSYS; }
    virtual int_t GetOutputRange(OrvelBcRange_t* /*pRange*/) { return ENOSYS; }
    /* Timed-sampling interval and the Pi GPIO line it signals on. */
    virtual int_t GetTimedAdc(uint32_t* /*pTimeBetweenUs*/, OrvelGpioPin_t* /*pGpioPin*/)
    {
        return ENOSYS;
    }
    /* Last reading of one input, raw or in engineering units. */
    virtual int_t GetValue(uint8_t /*input*/, int32_t* /*pValue*/) { return ENOSYS; }
    virtual int_t GetValue(uint8_t /*input*/, double_t* /*pValue*/) { return ENOSYS; }
    /* Last readings of every input, raw or in engineering units. */
    virtual int_t GetValues(int32_t* /*pValues*/) { return ENOSYS; }
    virtual int_t GetValues(double_t* /*pValues*/) { return ENOSYS; }
    /* Opens the board's one SPI channel. */
    virtual int_t Initialise(uint8_t /*channel*/, uint32_t /*speedHz*/) { return ENOSYS; }
    /* Opens the board's two SPI channels. */
    virtual int_t Initialise(uint8_t channel0, uint8_t channel1, uint32_t speedHz) = 0;
    /* Whether a result is ready: of one converter, on a Pi GPIO line, or of the board. */
    virtual int_t IsAdcReady(uint8_t* /*pReady*/, uint8_t /*adcId*/) { return ENOSYS; }
    virtual int_t IsAdcReady(uint8_t* /*pReady*/, OrvelGpioPin_t /*gpioPin*/) { return ENOSYS; }
    virtual int_t IsAdcReady(uint8_t* /*pReady*/) { return ENOSYS; }
    /* Stores the board's current settings in its EEPROM. */
    virtual int_t SaveSettings() { return ENOSYS; }
    /* Conversion-start source setting. */
    virtual int_t SetAdcConvstSource(uint8_t /*srcValue*/) { return ENOSYS; }
    /* Oversampling setting. */
    virtual int_t SetAdcOsBits(uint8_t /*osValue*/) { return ENOSYS; }
    /* External port byte. */
    virtual int_t SetExtPort(uint8_t /*extPort*/) { return ENOSYS; }
    /* Input range, as a number or as a range code. */
    virtual int_t SetInputRange(int /*range*/) { return ENOSYS; }
    virtual int_t SetInputRange(OrvelBcRange_t /*range*/) { return ENOSYS; }
    /* Sensor wired to a temperature input. */
    virtual int_t SetInputType(uint8_t /*inputId*/, OrvelAnlIpSensorType_t /*sensorType*/,
                               OrvelCvtTcType_t /*tcType*/)
    {
        return ENOSYS;
    }
    /* Output range, as a number or as a range code. */
    virtual int_t SetOutputRange(int /*range*/) { return ENOSYS; }
    virtual int_t SetOutputRange(OrvelBcRange_t /*range*/) { return ENOSYS; }
    /* Timed sampling every timeBetweenUs, signalled on a Pi GPIO line. */
    virtual int_t SetTimedAdc(uint32_t /*timeBetweenUs*/, OrvelGpioPin_t /*gpioPin*/)
    {
        return ENOSYS;
    }
    /* Sets one output, from a raw code or from an engineering value. */
    virtual int_t SetValue(uint8_t /*outputId*/, int32_t /*value*/) { return ENOSYS; }
    virtual int_t SetValue(uint8_t /*outputId*/, double_t /*value*/) { return ENOSYS; }
    /* Sets every output, from raw codes or from engineering values. */
    virtual int_t SetValues(int32_t* /*pValues*/) { return ENOSYS; }
    virtual int_t SetValues(double_t* /*pValues*/) { return ENOSYS; }
    /* Starts or stops conversions (a GPIO pulse where the action asks for one). */
    virtual int_t SetSamplingMode(OrvelAdcStartAction_t /*action*/, OrvelGpioPin_t /*gpioPin*/)
    {
        return ENOSYS;
    }

  protected:
    /* A table of up to 16 entries, not yet attached. */
    OrvelBoardAioGeneric() : OrvelBoard(), OrvelBoardCalib(16) {}
    ~OrvelBoardAioGeneric() = default;
};

#endif /* ORVEL_BOARD_AIO_GENERIC_HPP */
