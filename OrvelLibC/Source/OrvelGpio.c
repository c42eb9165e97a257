#include "OrvelGpio.h"

#include "OrvelGpioRp1.h"
#include "OrvelInfo.h"
#include "OrvelPi.h"

#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#define ORVEL_GPIO_MEM_PATH     "/dev/mem"
#define ORVEL_GPIO_GPIOMEM_PATH "/dev/gpiomem"
#define ORVEL_GPIO_BLOCK_SIZE   4096u

/* Peripheral bases: BCM2835 (first Pis, Zero), BCM2836/BCM2837 (Pi 2, Pi 3) and
 * BCM2711 (Pi 4 family, seen through its legacy "low peripheral" window). */
#define ORVEL_GPIO_BASE_BCM2835 0x20000000u
#define ORVEL_GPIO_BASE_BCM2837 0x3F000000u
#define ORVEL_GPIO_BASE_BCM2711 0xFE000000u

/* Word index of the pull-up/down control: GPPUD (byte 0x94) on the older SoCs,
 * GPIO_PUP_PDN_CNTRL_REG0 (byte 0xE4) on the BCM2711. */
#define ORVEL_GPIO_PUD_WORD_BCM2835 37u
#define ORVEL_GPIO_PUD_WORD_BCM2711 57u

/* Model codes of later Pis, beyond the named ones of OrvelPi.h. */
#define ORVEL_GPIO_MODEL_ZERO_2W 18 /* BCM2710, laid out as the BCM2837 */
#define ORVEL_GPIO_MODEL_400     19 /* BCM2711 */
#define ORVEL_GPIO_MODEL_CM4     20 /* BCM2711 */
#define ORVEL_GPIO_MODEL_CM4S    21 /* BCM2711 */

/* The SoC names of the device tree's root "compatible" property, NUL-separated. */
#define ORVEL_GPIO_COMPATIBLE_PATH "/proc/device-tree/compatible"
#define ORVEL_GPIO_COMPATIBLE_SIZE 512
#define ORVEL_GPIO_BCM2712_NAME    "brcm,bcm2712"

/* Block offsets from the peripheral base. */
#define ORVEL_GPIO_CLOCK_OFFSET 0x101000u
#define ORVEL_GPIO_GPIO_OFFSET  0x200000u
#define ORVEL_GPIO_PADS_OFFSET  0x100000u
#define ORVEL_GPIO_PWM_OFFSET   0x20C000u
#define ORVEL_GPIO_TIMER_OFFSET 0x00B000u

/* GPIO block word indices (BCM2835/BCM2711 register map). */
#define ORVEL_GPIO_GPSET0 7u  /* byte 0x1C */
#define ORVEL_GPIO_GPCLR0 10u /* byte 0x28 */
#define ORVEL_GPIO_GPLEV0 13u /* byte 0x34 */

/* ARM timer word indices and set-up values. */
#define ORVEL_GPIO_TIMER_CONTROL   (0x408u / 4u)
#define ORVEL_GPIO_TIMER_RAW_IRQ   (0x410u / 4u)
#define ORVEL_GPIO_TIMER_PREDIVIDE (0x41Cu / 4u)
#define ORVEL_GPIO_TIMER_ENABLE    0x280u /* timer enabled, free-running counter enabled */
#define ORVEL_GPIO_TIMER_DIVIDER   0xF9u  /* pre-divider 249: the timer clock divided by 250 */

#define ORVEL_GPIO_FSEL_MASK 7u /* one pin's function-select field */

/* The not-mapped marker: what mmap returns on failure. */
#define ORVEL_GPIO_UNMAPPED ((volatile uint32_t*)MAP_FAILED)

/* GPFSEL word of each pin: ten pins per word. */
static const uint8_t pinToGpfsReg[ORVEL_GPIO_PIN_MAX] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2,
};

/* First bit of each pin's 3-bit field in its GPFSEL word. */
static const uint8_t pinToGpfsBit[ORVEL_GPIO_PIN_MAX] = {
    0,  3,  6,  9,  12, 15, 18, 21, 24, 27, 0,  3,  6,  9,
    12, 15, 18, 21, 24, 27, 0,  3,  6,  9,  12, 15, 18, 21,
};

/* 1 when the device tree of the running Pi names the BCM2712 among its compatible
 * strings (each ended by a NUL; a string cut off by the buffer's end is not compared). */
static bool_t orvelGpioDeviceTreeNamesBcm2712(void)
{
    const int fd = open(ORVEL_GPIO_COMPATIBLE_PATH, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        return 0;
    }
    char_t text[ORVEL_GPIO_COMPATIBLE_SIZE];
    size_t length = 0;
    ssize_t count;
    while (length < sizeof text && (count = read(fd, text + length, sizeof text - length)) > 0)
    {
        length += (size_t)count;
    }
    (void)close(fd);
    for (size_t start = 0; start < length;)
    {
        const char_t* pEnd = memchr(text + start, '\0', length - start);
        if (pEnd == NULL)
        {
            break;
        }
        if (strcmp(text + start, ORVEL_GPIO_BCM2712_NAME) == 0)
        {
            return 1;
        }
        start = (size_t)(pEnd - text) + 1;
    }
    return 0;
}

/* 1 when the running Pi is a BCM2712 board: its revision code's processor field says so,
 * or its device tree does. */
static bool_t orvelGpioRunsOnBcm2712(void)
{
    OrvelInfo_t info;
    if (OrvelInfoRead(&info) == 0 && info.validF == 1 && info.processor == ORVEL_PI_PROC_BCM2712)
    {
        return 1;
    }
    return orvelGpioDeviceTreeNamesBcm2712();
}

/* Chooses the layout of a model code and, for the BCM layout, its peripheral base and
 * pull-up/down word. A code that names no known Pi is looked up on the running Pi: at the
 * older bases /dev/mem would reach ordinary RAM of a BCM2712 board, whose GPIO sits
 * behind its RP1 I/O controller. Other unknown codes take the BCM2837 base. */
static OrvelGpioLayout_t orvelGpioChooseLayout(int_t piModel, uint32_t* pBase, uint32_t* pPullUpDn)
{
    *pBase = 0;
    *pPullUpDn = 0;
    switch (piModel)
    {
    case ORVEL_PI_MODEL_A:
        /* Code 0 is also what a Pi whose revision could not be read (or that reports an
         * old-style code) is given: on a BCM2712 board the BCM2835 base is ordinary RAM,
         * which the ARM timer's set-up would write into, so the device tree decides. */
        if (orvelGpioDeviceTreeNamesBcm2712() == 1)
        {
            return ORVEL_GPIO_LAYOUT_RP1;
        }
        *pBase = ORVEL_GPIO_BASE_BCM2835;
        *pPullUpDn = ORVEL_GPIO_PUD_WORD_BCM2835;
        return ORVEL_GPIO_LAYOUT_BCM;
    case ORVEL_PI_MODEL_B:
    case ORVEL_PI_MODEL_AP:
    case ORVEL_PI_MODEL_BP:
    case ORVEL_PI_MODEL_ALPHA:
    case ORVEL_PI_MODEL_CM:
    case ORVEL_PI_MODEL_ZERO:
    case ORVEL_PI_MODEL_ZERO_W:
        *pBase = ORVEL_GPIO_BASE_BCM2835;
        *pPullUpDn = ORVEL_GPIO_PUD_WORD_BCM2835;
        return ORVEL_GPIO_LAYOUT_BCM;
    case ORVEL_PI_MODEL_4B:
    case ORVEL_GPIO_MODEL_400:
    case ORVEL_GPIO_MODEL_CM4:
    case ORVEL_GPIO_MODEL_CM4S:
        *pBase = ORVEL_GPIO_BASE_BCM2711;
        *pPullUpDn = ORVEL_GPIO_PUD_WORD_BCM2711;
        return ORVEL_GPIO_LAYOUT_BCM;
    case ORVEL_PI_MODEL_5:
    case ORVEL_PI_MODEL_CM5:
    case ORVEL_PI_MODEL_500:
    case ORVEL_PI_MODEL_CM5_LITE:
        return ORVEL_GPIO_LAYOUT_RP1;
    case ORVEL_PI_MODEL_2:
    case ORVEL_PI_MODEL_3B:
    case ORVEL_PI_MODEL_CM3:
    case ORVEL_PI_MODEL_3BP:
    case ORVEL_PI_MODEL_3AP:
    case ORVEL_PI_MODEL_CM3P:
    case ORVEL_GPIO_MODEL_ZERO_2W:
        break;
    default:
        if (orvelGpioRunsOnBcm2712() == 1)
        {
            return ORVEL_GPIO_LAYOUT_RP1;
        }
        break;
    }
    /* The Pi 2 and 3 families, and any other code without a known SoC. */
    *pBase = ORVEL_GPIO_BASE_BCM2837;
    *pPullUpDn = ORVEL_GPIO_PUD_WORD_BCM2835;
    return ORVEL_GPIO_LAYOUT_BCM;
}

/* Maps the 4096-byte block at physical address `physical` into *ppBlock. Returns 0 or
 * the errno of mmap (then *ppBlock stays unmapped). */
static int_t orvelGpioMapBlock(int fd, uint32_t physical, volatile uint32_t** ppBlock)
{
    void* pPage =
        mmap(NULL, ORVEL_GPIO_BLOCK_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, (off_t)physical);
    if (pPage == MAP_FAILED)
    {
        return errno;
    }
    *ppBlock = (volatile uint32_t*)pPage;
    return 0;
}

/* Marks every block of the record unmapped. */
static void orvelGpioMarkUnmapped(OrvelGpioCtrl_t* pCtrl)
{
    pCtrl->pClockMem = ORVEL_GPIO_UNMAPPED;
    pCtrl->pGpioMem = ORVEL_GPIO_UNMAPPED;
    pCtrl->pPadsMem = ORVEL_GPIO_UNMAPPED;
    pCtrl->pPwmMem = ORVEL_GPIO_UNMAPPED;
    pCtrl->pTimerMem = ORVEL_GPIO_UNMAPPED;
    pCtrl->pTimerRawIrq = ORVEL_GPIO_UNMAPPED;
}

/* Unmaps every mapped block of the record and marks all of them unmapped. */
static void orvelGpioUnmapAll(OrvelGpioCtrl_t* pCtrl)
{
    /* RP1's window is one mapping, in the GPIO block's place. */
    const size_t gpioLength =
        pCtrl->layout == ORVEL_GPIO_LAYOUT_RP1 ? ORVEL_GPIO_RP1_WINDOW_SIZE : ORVEL_GPIO_BLOCK_SIZE;
    const struct
    {
        volatile uint32_t* pBlock;
        size_t length;
    } blocks[] = {{pCtrl->pClockMem, ORVEL_GPIO_BLOCK_SIZE},
                  {pCtrl->pGpioMem, gpioLength},
                  {pCtrl->pPadsMem, ORVEL_GPIO_BLOCK_SIZE},
                  {pCtrl->pPwmMem, ORVEL_GPIO_BLOCK_SIZE},
                  {pCtrl->pTimerMem, ORVEL_GPIO_BLOCK_SIZE}};
    for (size_t i = 0; i < sizeof(blocks) / sizeof(blocks[0]); ++i)
    {
        if (blocks[i].pBlock != ORVEL_GPIO_UNMAPPED)
        {
            (void)munmap((void*)blocks[i].pBlock, blocks[i].length);
        }
    }
    orvelGpioMarkUnmapped(pCtrl);
}

/* 1 when the record is usable by the pin operations. */
static bool_t orvelGpioIsConfigured(const OrvelGpioCtrl_t* pCtrl)
{
    return (pCtrl != NULL && pCtrl->configuredFlg == 1) ? 1 : 0;
}

/* Maps the five blocks of a Pi 1 to 4 at `base` and starts the ARM timer. Returns 0, or
 * the errno of the failed open (of /dev/gpiomem, tried after /dev/mem) or mmap, with
 * nothing left mapped. */
static int_t orvelGpioMapBcm(OrvelGpioCtrl_t* pCtrl, uint32_t base)
{
    /* /dev/mem needs root; /dev/gpiomem is open to the gpio group and maps the GPIO
     * block whatever offset is asked for. */
    int fd = open(ORVEL_GPIO_MEM_PATH, O_RDWR | O_SYNC | O_CLOEXEC);
    if (fd < 0)
    {
        fd = open(ORVEL_GPIO_GPIOMEM_PATH, O_RDWR | O_SYNC | O_CLOEXEC);
        if (fd < 0)
        {
            return errno;
        }
    }

    orvelGpioMarkUnmapped(pCtrl);
    const struct
    {
        uint32_t offset;
        volatile uint32_t** ppBlock;
    } blocks[] = {
        {ORVEL_GPIO_CLOCK_OFFSET, &pCtrl->pClockMem}, {ORVEL_GPIO_GPIO_OFFSET, &pCtrl->pGpioMem},
        {ORVEL_GPIO_PADS_OFFSET, &pCtrl->pPadsMem},   {ORVEL_GPIO_PWM_OFFSET, &pCtrl->pPwmMem},
        {ORVEL_GPIO_TIMER_OFFSET, &pCtrl->pTimerMem},
    };
    for (size_t i = 0; i < sizeof(blocks) / sizeof(blocks[0]); ++i)
    {
        const int_t result = orvelGpioMapBlock(fd, base + blocks[i].offset, blocks[i].ppBlock);
        if (result != 0)
        {
            orvelGpioUnmapAll(pCtrl);
            (void)close(fd);
            return result;
        }
    }

    pCtrl->pTimerMem[ORVEL_GPIO_TIMER_CONTROL] = ORVEL_GPIO_TIMER_ENABLE;
    pCtrl->pTimerMem[ORVEL_GPIO_TIMER_PREDIVIDE] = ORVEL_GPIO_TIMER_DIVIDER;
    pCtrl->pTimerRawIrq = &pCtrl->pTimerMem[ORVEL_GPIO_TIMER_RAW_IRQ];

    /* The mappings outlive the descriptor. */
    (void)close(fd);
    return 0;
}

/* Maps RP1's GPIO window of a BCM2712 board into the GPIO block's place; the blocks of
 * the older layout stay unmapped, as nothing there answers at their addresses. */
static int_t orvelGpioMapRp1(OrvelGpioCtrl_t* pCtrl)
{
    orvelGpioMarkUnmapped(pCtrl);
    return orvelGpioRp1Map(&pCtrl->pGpioMem);
}

int_t OrvelGpioConstruct(OrvelGpioCtrl_t* pCtrl, const OrvelGpioDesc_t* pDesc, int_t piModel)
{
    if (pCtrl == NULL)
    {
        return EIO;
    }
    if (pCtrl->configuredFlg != 0)
    {
        return EBUSY;
    }
    if (pDesc != NULL)
    {
        pCtrl->descriptor.dummy = pDesc->dummy;
    }

    /* The layout is chosen before anything is opened, so that no register block is ever
     * looked for where the Pi has none. */
    uint32_t base = 0;
    uint32_t pullUpDn = 0;
    pCtrl->layout = orvelGpioChooseLayout(piModel, &base, &pullUpDn);
    pCtrl->baseOffset = base;
    pCtrl->pullUpDnOffset = pullUpDn;
    const int_t result = pCtrl->layout == ORVEL_GPIO_LAYOUT_RP1 ? orvelGpioMapRp1(pCtrl)
                                                                : orvelGpioMapBcm(pCtrl, base);
    if (result != 0)
    {
        return result;
    }
    pCtrl->configuredFlg = 1;
    return 0;
}

int_t OrvelGpioDestroy(OrvelGpioCtrl_t* pCtrl)
{
    if (pCtrl == NULL)
    {
        return EIO;
    }
    if (pCtrl->configuredFlg != 1)
    {
        return 0;
    }
    orvelGpioUnmapAll(pCtrl);
    pCtrl->configuredFlg = 0;
    return 0;
}

/* 1 when the record maps RP1's window rather than the BCM blocks. */
static bool_t orvelGpioIsRp1(const OrvelGpioCtrl_t* pCtrl)
{
    return pCtrl->layout == ORVEL_GPIO_LAYOUT_RP1 ? 1 : 0;
}

/* Drives the pins of `bits` high or low through the layout's set or clear register. */
static void orvelGpioDrive(const OrvelGpioCtrl_t* pCtrl, uint32_t bits, bool_t highFlg)
{
    if (orvelGpioIsRp1(pCtrl) == 1)
    {
        orvelGpioRp1Drive(pCtrl->pGpioMem, bits, highFlg);
        return;
    }
    pCtrl->pGpioMem[highFlg != 0 ? ORVEL_GPIO_GPSET0 : ORVEL_GPIO_GPCLR0] = bits;
}

/* The levels of the pins of a configured record, bit n for GPIO n. */
static uint32_t orvelGpioLevels(const OrvelGpioCtrl_t* pCtrl)
{
    if (orvelGpioIsRp1(pCtrl) == 1)
    {
        return orvelGpioRp1GetLevels(pCtrl->pGpioMem);
    }
    return pCtrl->pGpioMem[ORVEL_GPIO_GPLEV0];
}

int_t OrvelGpioSetPinMode(const OrvelGpioCtrl_t* pCtrl, OrvelGpioPin_t pin, OrvelGpioMode_t mode)
{
    if (orvelGpioIsConfigured(pCtrl) != 1)
    {
        return ENXIO;
    }
    if ((uint_t)mode > ORVEL_GPIO_MODE_ALT3 || (uint_t)pin > ORVEL_GPIO_PIN_27)
    {
        return EINVAL;
    }
    if (orvelGpioIsRp1(pCtrl) == 1)
    {
        /* RP1's function numbers are its own: the BCM alternate codes select nothing
         * meaningful there, so they are refused rather than written. */
        if (mode != ORVEL_GPIO_MODE_INPUT && mode != ORVEL_GPIO_MODE_OUTPUT)
        {
            return EOPNOTSUPP;
        }
        orvelGpioRp1SetDirection(pCtrl->pGpioMem, (uint_t)pin,
                                 mode == ORVEL_GPIO_MODE_OUTPUT ? 1 : 0);
        return 0;
    }
    /* Every mode, the alternate functions included, is written as its code: the
     * enumeration values are the SoC's function-select codes, so ALT0 selects ALT0. */
    volatile uint32_t* pSelect = &pCtrl->pGpioMem[pinToGpfsReg[pin]];
    const uint32_t shift = pinToGpfsBit[pin];
    uint32_t word = *pSelect;
    word &= ~(ORVEL_GPIO_FSEL_MASK << shift);
    word |= ((uint32_t)mode & ORVEL_GPIO_FSEL_MASK) << shift;
    *pSelect = word;
    return 0;
}

int_t OrvelGpioSetPinValue(const OrvelGpioCtrl_t* pCtrl, OrvelGpioPin_t pin, bool_t stateFlg)
{
    if (orvelGpioIsConfigured(pCtrl) != 1)
    {
        return ENXIO;
    }
    if ((uint_t)pin > ORVEL_GPIO_PIN_27)
    {
        return EINVAL;
    }
    orvelGpioDrive(pCtrl, 1u << pin, stateFlg != 0 ? 1 : 0);
    return 0;
}

int_t OrvelGpioSetPinsValue(const OrvelGpioCtrl_t* pCtrl, uint32_t clearBits, uint32_t setBits)
{
    if (orvelGpioIsConfigured(pCtrl) != 1)
    {
        return ENXIO;
    }
    orvelGpioDrive(pCtrl, clearBits, 0);
    orvelGpioDrive(pCtrl, setBits, 1);
    return 0;
}

bool_t OrvelGpioGetPinValue(const OrvelGpioCtrl_t* pCtrl, OrvelGpioPin_t pin)
{
    if (orvelGpioIsConfigured(pCtrl) != 1 || (uint_t)pin > ORVEL_GPIO_PIN_27)
    {
        return 0;
    }
    return (orvelGpioLevels(pCtrl) >> pin) & 1u;
}

uint32_t OrvelGpioGetPinsValue(const OrvelGpioCtrl_t* pCtrl)
{
    if (orvelGpioIsConfigured(pCtrl) != 1)
    {
        return 0;
    }
    return orvelGpioLevels(pCtrl);
}
