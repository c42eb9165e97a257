/**
 * @file OrvelConverterChannels.hpp
 * The SPI channels of a board whose converters sit on one or two chip selects of one bus:
 * the Lo converter's channel and, on the models with twice the channels, the Hi
 * converter's (the PROBE, LOOP-IN and LOOP-OUT families). Every converter of these boards
 * is clocked in SPI mode 0. Opening runs the board's own set-up of its converters once
 * the channels are open, and a failure after the first open closes every channel again
 * through the board's Close, so that a failed Initialise leaves nothing open.
 */
#ifndef ORVEL_CONVERTER_CHANNELS_HPP
#define ORVEL_CONVERTER_CHANNELS_HPP

#include "OrvelDataTypes.h"
#include "OrvelSpiInterface.hpp"

/** The clock mode of every converter channel. */
constexpr uint8_t kOrvelConverterSpiMode = 0u;

/** Opens the Lo channel (its failure is returned at once), then runs setUp(); when that
 * fails, close() runs and setUp's result is returned.
 * @tparam SetUp a callable returning int_t
 * @tparam Close a callable returning int_t
 * @param lo the Lo converter's channel
 * @param channel its chip-select channel
 * @param speedHz the clock rate in Hz
 * @param setUp the board's set-up of its converters, returning a result code
 * @param close the board's Close
 * @return 0, the error of the open, or setUp's result */
template <typename SetUp, typename Close>
int_t orvelOpenConverter(OrvelSpiInterface& lo, uint8_t channel, uint32_t speedHz, SetUp setUp,
                         Close close)
{
    int_t result = lo.Open(channel, speedHz, kOrvelConverterSpiMode);
    if (result != 0)
    {
        return result;
    }
    result = setUp();
    if (result != 0)
    {
        (void)close();
    }
    return result;
}

/** As orvelOpenConverter() for the Lo and the Hi channel: a Hi channel that cannot be opened
 * closes the board as a failed set-up does.
 * @tparam SetUp a callable returning int_t
 * @tparam Close a callable returning int_t
 * @param lo the Lo converter's channel
 * @param channel0 its chip-select channel
 * @param hi the Hi converter's channel
 * @param channel1 its chip-select channel
 * @param speedHz the clock rate in Hz
 * @param setUp the board's set-up of its converters
 * @param close the board's Close
 * @return 0, the error of an open, or setUp's result */
template <typename SetUp, typename Close>
int_t orvelOpenConverters(OrvelSpiInterface& lo, uint8_t channel0, OrvelSpiInterface& hi,
                          uint8_t channel1, uint32_t speedHz, SetUp setUp, Close close)
{
    return orvelOpenConverter(
        lo, channel0, speedHz,
        [&]() -> int_t {
            const int_t result = hi.Open(channel1, speedHz, kOrvelConverterSpiMode);
            return result != 0 ? result : setUp();
        },
        close);
}

/** Closes the Lo channel, then the Hi channel (both always).
 * @param lo the Lo converter's channel
 * @param hi the Hi converter's channel
 * @return Lo's error if it had one, else Hi's result */
inline int_t orvelCloseConverters(OrvelSpiInterface& lo, OrvelSpiInterface& hi)
{
    const int_t loResult = lo.Close();
    const int_t hiResult = hi.Close();
    return loResult != 0 ? loResult : hiResult;
}

#endif /* ORVEL_CONVERTER_CHANNELS_HPP */
