/*
 * OrvelSpiInterface: one SPI channel through the Linux spidev driver, with plain spidev
 * chip selects (no sub-address lines). The board objects hold one per converter chip.
 */
#ifndef ORVEL_SPI_INTERFACE_HPP
#define ORVEL_SPI_INTERFACE_HPP

#include "OrvelDataTypes.h"
#include "OrvelSpi.h"

class OrvelSpiInterface
{
  public:
    /* Prepares a channel record on busId with a delay of usecsDelay after each transfer;
     * a bus above 1 leaves the construct result 22. */
    OrvelSpiInterface(uint8_t busId, uint16_t usecsDelay)
        : mChannel(ORVEL_SPI_CHAN_NONE), mConstructResult(0), mBusId(busId), mSpiControl{}
    {
        mConstructResult =
            OrvelSpiConstruct(&mSpiControl, static_cast<OrvelSpiBus_t>(busId), usecsDelay, nullptr);
    }

    /* Releases the record, closing the node if it is still open. */
    ~OrvelSpiInterface() { OrvelSpiDestroy(&mSpiControl); }

    /* The object owns a descriptor: it is not copied. */
    OrvelSpiInterface(const OrvelSpiInterface&) = delete;
    OrvelSpiInterface& operator=(const OrvelSpiInterface&) = delete;

    /* Opens "/dev/spidevB.C" of channel at speedHz in SPI mode (clock polarity and phase).
     * After a failed construction: the construct result, and nothing changes. */
    int_t Open(uint8_t channel, uint32_t speedHz, uint8_t mode)
    {
        if (mConstructResult != 0)
        {
            return mConstructResult;
        }
        mChannel = channel;
        return OrvelSpiOpen(&mSpiControl, channel, speedHz, mode);
    }

    /* Closes the node if it is open. */
    int_t Close() { return OrvelSpiClose(&mSpiControl); }

    /* One full-duplex transfer: pDataOut is sent while pDataIn receives. The byte count,
     * or a negated errno (-22 when the channel was not constructed or is not open). */
    int_t WriteRead(uint8_t* pDataIn, uint8_t* pDataOut, uint8_t length)
    {
        return OrvelSpiWriteRead(&mSpiControl, pDataIn, pDataOut, length);
    }

    /* The bus number given to the constructor, also one that names no bus. */
    uint8_t GetBus() const { return mBusId; }

    /* The SPI control record, for drivers that take one. */
    OrvelSpiCtrl_t* GetControl() { return &mSpiControl; }

    /* 0, or 22 for a bus above 1. */
    int_t GetConstructResult() const { return mConstructResult; }

  protected:
    uint8_t mChannel; /* chip select of the last Open */
    int_t mConstructResult;
    uint8_t mBusId; /* as given: a number that names no bus does not fit OrvelSpiBus_t */
    OrvelSpiCtrl_t mSpiControl;
};

#endif /* ORVEL_SPI_INTERFACE_HPP */
