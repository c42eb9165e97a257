/* RP1's window sits above 4 GiB: a 32-bit userland needs 64-bit file offsets to reach it
 * through /dev/mem. */
#define _FILE_OFFSET_BITS 64

#include "OrvelGpioRp1.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

_Static_assert(sizeof(off_t) >= 8, "RP1's physical address needs 64-bit file offsets");

#define ORVEL_GPIO_RP1_GPIOMEM_PATH "/dev/gpiomem0"
#define ORVEL_GPIO_RP1_MEM_PATH     "/dev/mem"
#define ORVEL_GPIO_RP1_PHYSICAL     0x1f000d0000LL /* the window's physical address */

/* The blocks of bank 0 and the aliases of their registers (byte offsets in the window). */
#define ORVEL_GPIO_RP1_IO_BANK0   0x00000u
#define ORVEL_GPIO_RP1_SYS_RIO0   0x10000u
#define ORVEL_GPIO_RP1_PADS_BANK0 0x20000u
#define ORVEL_GPIO_RP1_SET        0x2000u
#define ORVEL_GPIO_RP1_CLR        0x3000u

/* SYS_RIO0 registers. */
#define ORVEL_GPIO_RP1_RIO_OUT     0x0u
#define ORVEL_GPIO_RP1_RIO_OE      0x4u
#define ORVEL_GPIO_RP1_RIO_SYNC_IN 0x8u

/* CTRL: FUNCSEL in bits 0 to 4 (5 selects the GPIO function through SYS_RIO); the output,
 * output-enable and input overrides in bits 12 to 17, 0 = "as the function drives it". */
#define ORVEL_GPIO_RP1_FUNCSEL_MASK 0x1Fu
#define ORVEL_GPIO_RP1_FUNCSEL_GPIO 5u
#define ORVEL_GPIO_RP1_OVERRIDES    (0x3Fu << 12)

/* Pad bits. */
#define ORVEL_GPIO_RP1_PAD_IN_ENABLE   (1u << 6)
#define ORVEL_GPIO_RP1_PAD_OUT_DISABLE (1u << 7)

#define ORVEL_GPIO_RP1_BANK0_PINS 0x0FFFFFFFu /* GPIOs 0 to 27 */

/* The word at a byte offset of the window. */
static volatile uint32_t* orvelGpioRp1Word(volatile uint32_t* pWindow, uint32_t byteOffset)
{
    return &pWindow[byteOffset / 4u];
}

static uint32_t orvelGpioRp1Ctrl(uint_t pin)
{
    return ORVEL_GPIO_RP1_IO_BANK0 + 8u * pin + 4u;
}

static uint32_t orvelGpioRp1Pad(uint_t pin)
{
    return ORVEL_GPIO_RP1_PADS_BANK0 + 4u + 4u * pin;
}

int_t orvelGpioRp1Map(volatile uint32_t** ppWindow)
{
    int fd = open(ORVEL_GPIO_RP1_GPIOMEM_PATH, O_RDWR | O_SYNC | O_CLOEXEC);
    off_t offset = 0; /* /dev/gpiomem0 ignores it */
    if (fd < 0)
    {
        const int_t gpiomemError = errno;
        fd = open(ORVEL_GPIO_RP1_MEM_PATH, O_RDWR | O_SYNC | O_CLOEXEC);
        if (fd < 0)
        {
            return gpiomemError;
        }
        offset = (off_t)ORVEL_GPIO_RP1_PHYSICAL;
    }
    void* pWindow =
        mmap(NULL, ORVEL_GPIO_RP1_WINDOW_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
    const int_t result = pWindow == MAP_FAILED ? errno : 0;
    /* The mapping outlives the descriptor. */
    (void)close(fd);
    if (result == 0)
    {
        *ppWindow = (volatile uint32_t*)pWindow;
    }
    return result;
}

void orvelGpioRp1SetDirection(volatile uint32_t* pWindow, uint_t pin, bool_t outputFlg)
{
    const uint32_t oeAlias = outputFlg != 0 ? ORVEL_GPIO_RP1_SET : ORVEL_GPIO_RP1_CLR;
    *orvelGpioRp1Word(pWindow, ORVEL_GPIO_RP1_SYS_RIO0 + oeAlias + ORVEL_GPIO_RP1_RIO_OE) = 1u
                                                                                            << pin;

    /* CTRL is the pin's own register: nothing else shares this read-modify-write. */
    volatile uint32_t* pCtrl = orvelGpioRp1Word(pWindow, orvelGpioRp1Ctrl(pin));
    uint32_t ctrl = *pCtrl;
    ctrl &= ~(ORVEL_GPIO_RP1_FUNCSEL_MASK | ORVEL_GPIO_RP1_OVERRIDES);
    ctrl |= ORVEL_GPIO_RP1_FUNCSEL_GPIO;
    *pCtrl = ctrl;

    *orvelGpioRp1Word(pWindow, orvelGpioRp1Pad(pin) + ORVEL_GPIO_RP1_SET) =
        ORVEL_GPIO_RP1_PAD_IN_ENABLE;
    *orvelGpioRp1Word(pWindow, orvelGpioRp1Pad(pin) + ORVEL_GPIO_RP1_CLR) =
        ORVEL_GPIO_RP1_PAD_OUT_DISABLE;
}

void orvelGpioRp1Drive(volatile uint32_t* pWindow, uint32_t bits, bool_t highFlg)
{
    const uint32_t alias = highFlg != 0 ? ORVEL_GPIO_RP1_SET : ORVEL_GPIO_RP1_CLR;
    *orvelGpioRp1Word(pWindow, ORVEL_GPIO_RP1_SYS_RIO0 + alias + ORVEL_GPIO_RP1_RIO_OUT) =
        bits & ORVEL_GPIO_RP1_BANK0_PINS;
}

uint32_t orvelGpioRp1GetLevels(const volatile uint32_t* pWindow)
{
    return pWindow[(ORVEL_GPIO_RP1_SYS_RIO0 + ORVEL_GPIO_RP1_RIO_SYNC_IN) / 4u] &
           ORVEL_GPIO_RP1_BANK0_PINS;
}
