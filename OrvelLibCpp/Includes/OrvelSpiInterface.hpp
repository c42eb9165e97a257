/**
 * @file OrvelSpiInterface.hpp
 * OrvelSpiInterface: one SPI channel through the Linux spidev driver, with plain spidev
 * chip selects (no sub-address lines). The board objects hold one per converter chip.
 */
#ifndef ORVEL_SPI_INTERFACE_HPP
#define ORVEL_SPI_INTERFACE_HPP

#include "OrvelDataTypes.h"
#include "OrvelSpi.h"

/** One SPI channel through the Linux spidev driver, with plain spidev chip selects. */
class OrvelSpiInterface
{
  public:
    /** Prepares a channel record; a bus above 1 leaves the construct result 22 (EINVAL).
     * @param busId the SPI bus, 0 or 1
     * @param usecsDelay the delay after each transfer, in microseconds */
    OrvelSpiInterface(uint8_t busId, uint16_t usecsDelay)
        : mChannel(ORVEL_SPI_CHAN_NONE), mConstructResult(0), mBusId(busId), mSpiControl{}
    {
        mConstructResult =
            OrvelSpiConstruct(&mSpiControl, static_cast<OrvelSpiBus_t>(busId), usecsDelay, nullptr);
    }

    /** Releases the record, closing the node if it is still open. */
    ~OrvelSpiInterface() { OrvelSpiDestroy(&mSpiControl); }

    /** Not copied: the object owns a descriptor. */
    OrvelSpiInterface(const OrvelSpiInterface&) = delete;
    /** Not assigned: the object owns a descriptor. */
    OrvelSpiInterface& operator=(const OrvelSpiInterface&) = delete;

    /** Opens "/dev/spidevB.C" of the channel, closing what the object had open.
     * @param channel the chip-select channel
     * @param speedHz the clock rate in Hz
     * @param mode the SPI mode, 0 to 3 (clock polarity and phase)
     * @return 0; after a failed construction the construct result, with nothing changed; 22
     *         (EINVAL) for a channel the bus does not have; otherwise the errno of the failed open
     *         or configuration (2 ENOENT: no such node) */
    int_t Open(uint8_t channel, uint32_t speedHz, uint8_t mode)
    {
        if (mConstructResult != 0)
        {
            return mConstructResult;
        }
        mChannel = channel;
        return OrvelSpiOpen(&mSpiControl, channel, speedHz, mode);
    }

    /** Closes the node if it is open.
     * @return 0, or the errno of a failed close */
    int_t Close() { return OrvelSpiClose(&mSpiControl); }

    /** One full-duplex transfer.
     * @param pDataIn receives length bytes
     * @param pDataOut the length bytes to send
     * @param length the byte count
     * @return the byte count, or a negated errno (-22 when the channel was not constructed or is
     *         not open) */
    int_t WriteRead(uint8_t* pDataIn, uint8_t* pDataOut, uint8_t length)
    {
        return OrvelSpiWriteRead(&mSpiControl, pDataIn, pDataOut, length);
    }

    /** The bus number given to the constructor, also one that names no bus.
     * @return the number */
    uint8_t GetBus() const { return mBusId; }

    /** The SPI control record, for drivers that take one.
     * @return the record inside this object */
    OrvelSpiCtrl_t* GetControl() { return &mSpiControl; }

    /** The result of the construction.
     * @return 0, or 22 (EINVAL) for a bus above 1 */
    int_t GetConstructResult() const { return mConstructResult; }

  protected:
    uint8_t mChannel;       /**< chip select of the last Open */
    int_t mConstructResult; /**< the result of the construction */
    uint8_t mBusId;         /**< as given: a number that names no bus does not fit OrvelSpiBus_t */
    OrvelSpiCtrl_t mSpiControl; /**< the library's channel record */
};

#endif /* ORVEL_SPI_INTERFACE_HPP */
