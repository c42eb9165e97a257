#include "OrvelSpi.h"

#include "OrvelDescriptor.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/spi/spidev.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#define ORVEL_SPI_NODE_FORMAT   "/dev/spidev%u.%u"
#define ORVEL_SPI_NODE_SIZE     32
#define ORVEL_SPI_BITS_PER_WORD 8u
#define ORVEL_SPI_DEFAULT_HZ    100000u
#define ORVEL_SPI_CLOCK_MODE    (SPI_CPOL | SPI_CPHA) /* the only mode bits passed on */
#define ORVEL_SPI_ADDRESS_BITS  4u

/* Chip-enable lines of each bus: CE0 and CE1 on bus 0, CE0 to CE2 on bus 1. */
static const uint_t orvelSpiChipEnables[ORVEL_SPI_BUS_MAX] = {2u, 3u};

/* Highest channel of each bus: 16 sub-addresses of its chip-enables. */
static const uint_t orvelSpiLastChannel[ORVEL_SPI_BUS_MAX] = {31u, 47u};

/* The GPIO pins that may carry sub-address lines. */
static const OrvelGpioPin_t laSpiGpioMap[12] = {
    ORVEL_GPIO_PIN_5,  ORVEL_GPIO_PIN_6,  ORVEL_GPIO_PIN_12, ORVEL_GPIO_PIN_13,
    ORVEL_GPIO_PIN_19, ORVEL_GPIO_PIN_20, ORVEL_GPIO_PIN_21, ORVEL_GPIO_PIN_22,
    ORVEL_GPIO_PIN_23, ORVEL_GPIO_PIN_24, ORVEL_GPIO_PIN_25, ORVEL_GPIO_PIN_27,
};

/* 1 when the record is usable. */
static bool_t orvelSpiIsConstructed(const OrvelSpiCtrl_t* pCtrl)
{
    return (pCtrl != NULL && pCtrl->constructedFlg == 1) ? 1 : 0;
}

/* 1 when the record's sub-address control, if it has one, is usable: a control that was
 * never constructed (or whose construct failed) has no wiring to drive. */
static bool_t orvelSpiSubAddressUsable(const OrvelSpiCtrl_t* pCtrl)
{
    return (pCtrl->pSaGpio == NULL || pCtrl->pSaGpio->constructedFlg == 1) ? 1 : 0;
}

/* 1 when the pin may be a sub-address line or is 0 (the bit has no line). */
static bool_t orvelSpiIsLinePin(OrvelGpioPin_t pin)
{
    if (pin == ORVEL_GPIO_PIN_NONE)
    {
        return 1;
    }
    for (size_t i = 0; i < sizeof(laSpiGpioMap) / sizeof(laSpiGpioMap[0]); ++i)
    {
        if (laSpiGpioMap[i] == pin)
        {
            return 1;
        }
    }
    return 0;
}

/* Gives up a constructed control: destroys its mutex, returns the lines of its map to
 * input mode and forgets the wiring. */
static void orvelSpiReleaseControl(OrvelSpiSubAdrGpioCtrl_t* pCtrl)
{
    (void)pthread_mutex_destroy(&pCtrl->lock);
    for (uint_t bit = 0; bit < ORVEL_SPI_ADDRESS_BITS; ++bit)
    {
        OrvelGpioPin_t pin = pCtrl->pDesc->adrGpioMap[bit];
        if (pin != ORVEL_GPIO_PIN_NONE)
        {
            (void)OrvelGpioSetPinMode(pCtrl->pGpio, pin, ORVEL_GPIO_MODE_INPUT);
        }
    }
    pCtrl->pDesc = NULL;
    pCtrl->pGpio = NULL;
    pCtrl->constructedFlg = 0;
}

/* Drives each address bit, 0 to 3, onto its line (bits without a line are skipped).
 * Returns 0 or the GPIO module's error. */
static int_t orvelSpiDriveSubAddress(const OrvelSpiSubAdrGpioCtrl_t* pCtrl, uint_t subAddress)
{
    for (uint_t bit = 0; bit < ORVEL_SPI_ADDRESS_BITS; ++bit)
    {
        OrvelGpioPin_t pin = pCtrl->pDesc->adrGpioMap[bit];
        if (pin == ORVEL_GPIO_PIN_NONE)
        {
            continue;
        }
        int_t result = OrvelGpioSetPinValue(pCtrl->pGpio, pin, (subAddress >> bit) & 1u);
        if (result != 0)
        {
            return result;
        }
    }
    return 0;
}

/* One SPI_IOC_MESSAGE(1) transfer. Returns the byte count or the negated errno. */
static int_t orvelSpiTransfer(const OrvelSpiCtrl_t* pCtrl, uint8_t* pDataIn,
                              const uint8_t* pDataOut, uint_t length)
{
    struct spi_ioc_transfer transfer;
    memset(&transfer, 0, sizeof(transfer));
    transfer.tx_buf = (uint64_t)(uintptr_t)pDataOut;
    transfer.rx_buf = (uint64_t)(uintptr_t)pDataIn;
    transfer.len = length;
    transfer.speed_hz = pCtrl->speedHz;
    transfer.delay_usecs = pCtrl->usecsDelay;
    transfer.bits_per_word = pCtrl->bitsPerWord;
    transfer.cs_change = 0;
    int result = ioctl(pCtrl->handle, SPI_IOC_MESSAGE(1), &transfer);
    return result < 0 ? -errno : result;
}

int_t OrvelSpiConstruct(OrvelSpiCtrl_t* pCtrl, OrvelSpiBus_t busId, uint16_t usecsDelay,
                        OrvelSpiSubAdrGpioCtrl_t* pSaGpio)
{
    if (pCtrl == NULL)
    {
        return EIO;
    }
    if (pCtrl->constructedFlg == 1)
    {
        (void)orvelCloseDescriptor(&pCtrl->handle);
        pCtrl->constructedFlg = 0;
    }
    if ((uint_t)busId > ORVEL_SPI_BUS_1)
    {
        return EINVAL;
    }
    pCtrl->bitsPerWord = ORVEL_SPI_BITS_PER_WORD;
    pCtrl->speedHz = ORVEL_SPI_DEFAULT_HZ;
    pCtrl->busId = busId;
    pCtrl->usecsDelay = usecsDelay;
    pCtrl->pSaGpio = pSaGpio;
    pCtrl->handle = -1;
    pCtrl->constructedFlg = 1;
    return 0;
}

int_t OrvelSpiOpen(OrvelSpiCtrl_t* pCtrl, uint_t channel, uint_t speedHz, uint_t mode)
{
    if (orvelSpiIsConstructed(pCtrl) != 1)
    {
        return EIO;
    }
    if (channel == ORVEL_SPI_CHAN_NONE || channel > orvelSpiLastChannel[pCtrl->busId] ||
        orvelSpiSubAddressUsable(pCtrl) != 1)
    {
        return EINVAL;
    }
    uint_t subAddress = 0;
    uint_t chipSelect = channel;
    if (pCtrl->pSaGpio != NULL)
    {
        const uint_t chipEnables = orvelSpiChipEnables[pCtrl->busId];
        subAddress = channel / chipEnables;
        chipSelect = channel % chipEnables;
    }

    /* Opening again must not lose the earlier descriptor. */
    (void)orvelCloseDescriptor(&pCtrl->handle);

    char_t node[ORVEL_SPI_NODE_SIZE];
    (void)snprintf(node, sizeof(node), ORVEL_SPI_NODE_FORMAT, (uint_t)pCtrl->busId, chipSelect);
    int fd = open(node, O_RDWR);
    if (fd < 0)
    {
        return errno;
    }

    /* Only clock polarity and phase are the caller's to choose; chip-select polarity
     * and the other flags belong to the board's decoding. */
    const uint8_t spiMode = (uint8_t)(mode & ORVEL_SPI_CLOCK_MODE);
    const uint8_t bits = ORVEL_SPI_BITS_PER_WORD;
    const uint32_t speed = speedHz;
    if (ioctl(fd, SPI_IOC_WR_MODE, &spiMode) < 0 ||
        ioctl(fd, SPI_IOC_WR_BITS_PER_WORD, &bits) < 0 ||
        ioctl(fd, SPI_IOC_WR_MAX_SPEED_HZ, &speed) < 0)
    {
        int_t error = errno;
        (void)close(fd);
        return error;
    }

    pCtrl->bitsPerWord = ORVEL_SPI_BITS_PER_WORD;
    pCtrl->channel = (uint8_t)channel;
    pCtrl->subAddress = (uint8_t)subAddress;
    pCtrl->handle = fd;
    pCtrl->speedHz = speedHz;
    return 0;
}

int_t OrvelSpiWriteRead(const OrvelSpiCtrl_t* pCtrl, uint8_t* pDataIn, uint8_t* pDataOut,
                        uint_t length)
{
    /* A byte-moving call: every refusal is negative, so that no caller can take it for a
     * byte count. */
    if (orvelSpiIsConstructed(pCtrl) != 1 || pDataIn == NULL || pDataOut == NULL ||
        pCtrl->handle < 0)
    {
        return -EINVAL;
    }
    if (length == 0)
    {
        return 0;
    }

    OrvelSpiSubAdrGpioCtrl_t* pSa = pCtrl->pSaGpio;
    if (pSa == NULL)
    {
        return orvelSpiTransfer(pCtrl, pDataIn, pDataOut, length);
    }
    if (orvelSpiSubAddressUsable(pCtrl) != 1)
    {
        return -EINVAL;
    }

    int error = pthread_mutex_lock(&pSa->lock);
    if (error != 0)
    {
        return -error;
    }
    /* The lines are driven before every transfer, not only when the channel changes:
     * another record of the bus may have driven its own sub-address since. A transfer
     * whose lines could not be driven would reach another chip, so it is not made. */
    int_t result = orvelSpiDriveSubAddress(pSa, pCtrl->subAddress);
    if (result != 0)
    {
        result = -result;
    }
    else
    {
        result = orvelSpiTransfer(pCtrl, pDataIn, pDataOut, length);
    }
    error = pthread_mutex_unlock(&pSa->lock);
    if (error != 0 && result >= 0)
    {
        result = -error;
    }
    return result;
}

int_t OrvelSpiClose(OrvelSpiCtrl_t* pCtrl)
{
    if (orvelSpiIsConstructed(pCtrl) != 1)
    {
        return EIO;
    }
    return orvelCloseDescriptor(&pCtrl->handle);
}

int_t OrvelSpiDestroy(OrvelSpiCtrl_t* pCtrl)
{
    if (orvelSpiIsConstructed(pCtrl) != 1)
    {
        return EIO;
    }
    int_t result = orvelCloseDescriptor(&pCtrl->handle);
    pCtrl->constructedFlg = 0;
    return result;
}

int_t OrvelSpiConstructGpioSA(OrvelSpiSubAdrGpioCtrl_t* pCtrl, const OrvelSpiDesc_t* pDesc,
                              const OrvelGpioCtrl_t* pGpio)
{
    if (pCtrl == NULL)
    {
        return EIO;
    }
    if (pGpio == NULL || pDesc == NULL || (uint_t)pDesc->busId > ORVEL_SPI_BUS_1)
    {
        return EINVAL;
    }
    if (pCtrl->constructedFlg == 1)
    {
        orvelSpiReleaseControl(pCtrl);
    }
    for (uint_t bit = 0; bit < ORVEL_SPI_ADDRESS_BITS; ++bit)
    {
        if (orvelSpiIsLinePin(pDesc->adrGpioMap[bit]) != 1)
        {
            return EINVAL;
        }
    }

    int error = pthread_mutex_init(&pCtrl->lock, NULL);
    if (error != 0)
    {
        return error;
    }
    /* Every line becomes an output driven low. */
    for (uint_t bit = 0; bit < ORVEL_SPI_ADDRESS_BITS; ++bit)
    {
        OrvelGpioPin_t pin = pDesc->adrGpioMap[bit];
        if (pin == ORVEL_GPIO_PIN_NONE)
        {
            continue;
        }
        int_t result = OrvelGpioSetPinMode(pGpio, pin, ORVEL_GPIO_MODE_OUTPUT);
        if (result != 0)
        {
            (void)pthread_mutex_destroy(&pCtrl->lock);
            return result;
        }
        (void)OrvelGpioSetPinValue(pGpio, pin, 0);
    }
    /* The wiring is kept only by a control that is usable. */
    pCtrl->pDesc = pDesc;
    pCtrl->pGpio = pGpio;
    pCtrl->constructedFlg = 1;
    return 0;
}

int_t OrvelSpiDestroyGpioSA(OrvelSpiSubAdrGpioCtrl_t* pCtrl)
{
    if (pCtrl == NULL || pCtrl->constructedFlg != 1)
    {
        return EIO;
    }
    orvelSpiReleaseControl(pCtrl);
    return 0;
}
