#include "OrvelIsr.h"

#include "OrvelGpioCdev.h"
#include "OrvelInternal.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/gpio.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define ORVEL_ISR_SYSFS_PATH    "/sys/class/gpio"
#define ORVEL_ISR_EXPORT_PATH   ORVEL_ISR_SYSFS_PATH "/export"
#define ORVEL_ISR_UNEXPORT_PATH ORVEL_ISR_SYSFS_PATH "/unexport"
#define ORVEL_ISR_PATH_SIZE     64
#define ORVEL_ISR_NUMBER_SIZE   16
#define ORVEL_ISR_VALUE_SIZE    64      /* read from the value file to re-arm it */
#define ORVEL_ISR_STACK_SIZE    0x40000 /* 256 KiB per dispatcher thread */
#define ORVEL_ISR_TIMED_OUT     2       /* handler state: the time-out expired */
#define ORVEL_ISR_NO_SYSFS      (-1)    /* no sysfs GPIO interface: not an errno */

static const char_t* const orvelIsrEdgeText[ORVEL_ISR_EDGE_MAX] = {"rising\n", "falling\n",
                                                                   "both\n"};

/* The same edges as the character device's line flags. */
static const uint64_t orvelIsrEdgeFlags[ORVEL_ISR_EDGE_MAX] = {
    GPIO_V2_LINE_FLAG_EDGE_RISING, GPIO_V2_LINE_FLAG_EDGE_FALLING,
    GPIO_V2_LINE_FLAG_EDGE_RISING | GPIO_V2_LINE_FLAG_EDGE_FALLING};

/* The entry whose dispatcher this thread is; null on every other thread, and on a
 * dispatcher whose entry was released from inside its handler. */
static _Thread_local OrvelIsrGpio_t* orvelIsrOwnEntry;

/* Reads /sys/class/gpio/<chip>/<name> into pText (size bytes) without its line end.
 * Returns 1 when something was read. */
static bool_t orvelIsrReadChipAttribute(const char_t* pChip, const char_t* pName, char_t* pText,
                                        size_t size)
{
    char_t path[ORVEL_ISR_PATH_SIZE + NAME_MAX];
    (void)snprintf(path, sizeof path, ORVEL_ISR_SYSFS_PATH "/%s/%s", pChip, pName);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        return 0;
    }
    const ssize_t count = read(fd, pText, size - 1);
    (void)close(fd);
    if (count <= 0)
    {
        return 0;
    }
    pText[count] = '\0';
    pText[strcspn(pText, "\n")] = '\0';
    return 1;
}

/* The kernel's GPIO number of the SoC's pin 0. Kernels before 6.6 put the SoC's lines
 * at 0 (a Pi 5's at 399); later Raspberry Pi kernels allocate every chip's numbers from a
 * dynamic base (512 and up, 571 on a Pi 5), so the base is read from the SoC controller's
 * gpiochipN entry. Without such an entry the numbering starts at 0. */
static int_t orvelIsrSysfsBase(void)
{
    DIR* pDirectory = opendir(ORVEL_ISR_SYSFS_PATH);
    if (pDirectory == NULL)
    {
        return 0;
    }
    int_t base = 0;
    const struct dirent* pEntry;
    while ((pEntry = readdir(pDirectory)) != NULL)
    {
        char_t label[64];
        char_t number[ORVEL_ISR_NUMBER_SIZE];
        if (strncmp(pEntry->d_name, "gpiochip", 8) != 0 ||
            orvelIsrReadChipAttribute(pEntry->d_name, "label", label, sizeof label) != 1 ||
            orvelGpioIsSocController(label) != 1 ||
            orvelIsrReadChipAttribute(pEntry->d_name, "base", number, sizeof number) != 1)
        {
            continue;
        }
        char_t* pEnd = NULL;
        const long value = strtol(number, &pEnd, 10);
        if (pEnd != number && *pEnd == '\0' && value >= 0 && value < 0x10000)
        {
            base = (int_t)value;
            break;
        }
    }
    (void)closedir(pDirectory);
    return base;
}

/* Writes pText to the sysfs file pPath. Returns 0 with *pWholeFlg 1 when the whole text
 * was written (0 when the write was short or failed), or the errno of the open. */
static int_t orvelIsrWriteAttribute(const char_t* pPath, const char_t* pText, bool_t* pWholeFlg)
{
    *pWholeFlg = 0;
    const int fd = open(pPath, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
    {
        return errno;
    }
    const size_t length = strlen(pText);
    const ssize_t count = write(fd, pText, length);
    (void)close(fd);
    *pWholeFlg = (count >= 0 && (size_t)count == length) ? 1 : 0;
    return 0;
}

/* As orvelIsrWriteAttribute, with a short write reported as ENOENT. */
static int_t orvelIsrWriteWholeAttribute(const char_t* pPath, const char_t* pText)
{
    bool_t wholeFlg = 0;
    const int_t result = orvelIsrWriteAttribute(pPath, pText, &wholeFlg);
    if (result != 0)
    {
        return result;
    }
    return wholeFlg == 1 ? 0 : ENOENT;
}

/* "/sys/class/gpio/gpio<number>/<name>" */
static void orvelIsrLinePath(char_t* pPath, size_t size, int_t number, const char_t* pName)
{
    (void)snprintf(pPath, size, ORVEL_ISR_SYSFS_PATH "/gpio%d/%s", number, pName);
}

/* The text that names a line to the export and unexport files. */
static void orvelIsrNumberText(char_t* pText, size_t size, int_t number)
{
    (void)snprintf(pText, size, "%d\n", number);
}

static int_t orvelIsrUnexport(int_t number)
{
    char_t text[ORVEL_ISR_NUMBER_SIZE];
    orvelIsrNumberText(text, sizeof text, number);
    return orvelIsrWriteWholeAttribute(ORVEL_ISR_UNEXPORT_PATH, text);
}

/* Takes the entry into use for the pin, watched through sysfs or (chardevFlg 1) the
 * character device. */
static void orvelIsrTakeUp(OrvelIsrGpio_t* pEntry, OrvelGpioCtrl_t* pGpio, int_t gpioPin,
                           bool_t chardevFlg)
{
    pEntry->timeout = -1;
    pEntry->edge = ORVEL_ISR_NONE;
    pEntry->pThread = NULL;
    pEntry->pGpio = pGpio;
    pEntry->gpioPin = gpioPin;
    pEntry->chardevFlg = chardevFlg;
    pEntry->configuredFlg = 1;
}

/* Exports the pin (kernel number `number`) as an input and takes the entry into use.
 * Returns 0, ORVEL_ISR_NO_SYSFS when the kernel has no export file (nothing done), or the
 * error of a step. */
static int_t orvelIsrExport(OrvelIsrGpio_t* pEntry, OrvelGpioCtrl_t* pGpio, int_t gpioPin,
                            int_t number)
{
    /* How the export itself went is not checked: a pin that an earlier run left exported
     * answers EBUSY and is simply taken over. Only a pin that this call exported is
     * unexported again when its set-up fails. */
    char_t text[ORVEL_ISR_NUMBER_SIZE];
    orvelIsrNumberText(text, sizeof text, number);
    bool_t exportedFlg = 0;
    int_t result = orvelIsrWriteAttribute(ORVEL_ISR_EXPORT_PATH, text, &exportedFlg);
    if (result != 0)
    {
        return result == ENOENT ? ORVEL_ISR_NO_SYSFS : result;
    }
    char_t path[ORVEL_ISR_PATH_SIZE];
    orvelIsrLinePath(path, sizeof path, number, "direction");
    result = orvelIsrWriteWholeAttribute(path, "in\n");
    if (result != 0)
    {
        if (exportedFlg == 1)
        {
            (void)orvelIsrUnexport(number);
        }
        return result;
    }
    orvelIsrTakeUp(pEntry, pGpio, gpioPin, 0);
    return 0;
}

/* Reads the value file from its start: this takes the pending edge notification, so
 * that the next poll waits for the next edge. */
static void orvelIsrRearm(int fd)
{
    char_t text[ORVEL_ISR_VALUE_SIZE];
    (void)lseek(fd, 0, SEEK_SET);
    const ssize_t count = read(fd, text, sizeof text);
    (void)count; /* the level is taken from the register, not from this text */
}

/* After a wake-up that was no failure: takes what woke the thread, so that the next poll
 * waits for the next edge. Returns 1 when the handler is to be called: always through
 * sysfs (an edge notification, or the time-out); through the character device after a
 * time-out, or when one edge event was taken (one call per edge, as the events are
 * queued one per edge). */
static bool_t orvelIsrTakeWakeUp(const OrvelIsrGpio_t* pEntry, int fd, int ready)
{
    if (pEntry->chardevFlg != 1)
    {
        orvelIsrRearm(fd);
        return 1;
    }
    return ready == 0 ? 1 : orvelGpioCdevTakeEvent(fd);
}

/* The dispatcher thread of one pin: waits on the value file or line descriptor (in
 * handle) for an edge (POLLPRI from sysfs, POLLIN from the character device) or the
 * time-out, and calls the handler with the level the GPIO registers show right after the
 * wake-up. It runs until it is cancelled (its blocking calls are its cancellation
 * points), or until its handler releases its entry. */
static void* orvelIsrDispatch(void* pArgument)
{
    OrvelIsrGpio_t* pEntry = pArgument;
    orvelIsrOwnEntry = pEntry;
    const int fd = pEntry->handle;
    struct pollfd waiter;
    waiter.fd = fd;
    waiter.events = pEntry->chardevFlg == 1 ? POLLIN : POLLPRI;
    waiter.revents = 0;
    for (;;)
    {
        const int ready = poll(&waiter, 1, __atomic_load_n(&pEntry->timeout, __ATOMIC_RELAXED));
        const uint32_t levels = OrvelGpioGetPinsValue(pEntry->pGpio);
        if (ready < 0 || orvelIsrTakeWakeUp(pEntry, fd, ready) != 1)
        {
            continue; /* interrupted by a signal, or no whole event: wait again */
        }
        const int_t state =
            ready == 0 ? ORVEL_ISR_TIMED_OUT : (int_t)((levels >> pEntry->gpioPin) & 1u);
        const pVoidFuncUnspec_t pFunction = __atomic_load_n(&pEntry->pFunction, __ATOMIC_ACQUIRE);
        if (pFunction != NULL)
        {
            pFunction(pEntry, state);
            if (orvelIsrOwnEntry != pEntry)
            {
                return NULL; /* the handler released the entry: it is not ours any more */
            }
        }
    }
}

/* Stops the entry's dispatcher thread, if one runs, and gives up its value file and id
 * cell. On that thread itself (its handler is changing its own pin) the thread cannot
 * wait for itself: it is detached instead and ends as soon as the handler returns. */
static void orvelIsrStopThread(OrvelIsrGpio_t* pEntry)
{
    if (pEntry->pThread == NULL)
    {
        return;
    }
    if (orvelIsrOwnEntry == pEntry)
    {
        (void)pthread_detach(pthread_self());
        orvelIsrOwnEntry = NULL;
    }
    else
    {
        (void)pthread_cancel(*pEntry->pThread);
        (void)pthread_join(*pEntry->pThread, NULL);
    }
    free(pEntry->pThread);
    pEntry->pThread = NULL;
    if (pEntry->handle >= 0)
    {
        (void)close(pEntry->handle);
        pEntry->handle = -1;
    }
}

/* Creates the dispatcher thread of an entry whose value file is open. Returns 0, or the
 * error of the allocation or of the thread's set-up (then pThread stays null). */
static int_t orvelIsrCreateThread(OrvelIsrGpio_t* pEntry)
{
    pthread_t* pThread = malloc(sizeof *pThread);
    if (pThread == NULL)
    {
        return ENOMEM;
    }
    pthread_attr_t attributes;
    int_t result = pthread_attr_init(&attributes);
    if (result != 0)
    {
        free(pThread);
        return result;
    }
    result = pthread_attr_setstacksize(&attributes, ORVEL_ISR_STACK_SIZE);
    if (result == 0)
    {
        /* The cell is in place before the thread runs: its handler may stop it at once. */
        pEntry->pThread = pThread;
        result = pthread_create(pThread, &attributes, orvelIsrDispatch, pEntry);
    }
    (void)pthread_attr_destroy(&attributes);
    if (result != 0)
    {
        pEntry->pThread = NULL;
        free(pThread);
    }
    return result;
}

/* Opens what the pin's thread waits on and starts the thread: through sysfs the value
 * file (kernel number `number`), whose pending notification is taken first; through the
 * character device a line request for the entry's edge. Either is armed before
 * SetHandler returns, so that an edge that comes at once is waiting for the thread, not
 * lost before it starts. Returns 0, the error of the open or request, or the error of
 * the thread's creation. */
static int_t orvelIsrStartThread(OrvelIsrGpio_t* pEntry, int_t number)
{
    int fd = -1;
    if (pEntry->chardevFlg == 1)
    {
        const int_t result = orvelGpioCdevRequestEdges((uint_t)pEntry->gpioPin,
                                                       orvelIsrEdgeFlags[pEntry->edge], &fd);
        if (result != 0)
        {
            return result;
        }
    }
    else
    {
        char_t path[ORVEL_ISR_PATH_SIZE];
        orvelIsrLinePath(path, sizeof path, number, "value");
        fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
        {
            return errno;
        }
        orvelIsrRearm(fd);
    }
    pEntry->handle = fd;
    const int_t result = orvelIsrCreateThread(pEntry);
    if (result != 0)
    {
        (void)close(fd);
        pEntry->handle = -1;
    }
    return result;
}

static int_t orvelIsrInstall(OrvelIsrGpio_t* pEntry, OrvelGpioCtrl_t* pGpio, int_t gpioPin,
                             OrvelIsrEdge_t edge, int_t timeout, pVoidFuncUnspec_t pFunction,
                             void* pArg)
{
    if (pEntry->configuredFlg != 1 && (pGpio == NULL || pGpio->configuredFlg != 1))
    {
        return ENOENT;
    }
    const int_t effectiveTimeout = timeout > 0 ? timeout : -1;
    /* Only a new handler for a running thread leaves the pin's files alone. */
    const bool_t filesFlg = (pEntry->configuredFlg != 1 || edge != pEntry->edge ||
                             effectiveTimeout != pEntry->timeout || pEntry->pThread == NULL)
                                ? 1
                                : 0;
    /* The sysfs number of the pin, where it takes one (a pin not yet in use may). */
    const bool_t sysfsFlg = (pEntry->configuredFlg != 1 || pEntry->chardevFlg != 1) ? 1 : 0;
    const int_t number = (filesFlg == 1 && sysfsFlg == 1) ? orvelIsrSysfsBase() + gpioPin : -1;
    int_t result = 0;
    if (pEntry->configuredFlg != 1)
    {
        result = orvelIsrExport(pEntry, pGpio, gpioPin, number);
        if (result == ORVEL_ISR_NO_SYSFS)
        {
            /* A kernel without sysfs GPIO: the character device's line request, which the
             * thread waits on, takes the line. */
            orvelIsrTakeUp(pEntry, pGpio, gpioPin, 1);
            result = 0;
        }
        if (result != 0)
        {
            return result;
        }
    }
    if (edge != pEntry->edge)
    {
        if (pEntry->chardevFlg != 1)
        {
            char_t path[ORVEL_ISR_PATH_SIZE];
            orvelIsrLinePath(path, sizeof path, number, "edge");
            result = orvelIsrWriteWholeAttribute(path, orvelIsrEdgeText[edge]);
            if (result != 0)
            {
                return result;
            }
        }
        pEntry->edge = edge;
        orvelIsrStopThread(pEntry); /* restarted below with the new edge */
    }
    if (effectiveTimeout != pEntry->timeout)
    {
        __atomic_store_n(&pEntry->timeout, effectiveTimeout, __ATOMIC_RELAXED);
        orvelIsrStopThread(pEntry); /* restarted below with the new time-out */
    }
    /* The argument goes first: a thread that sees the new handler sees its argument. */
    __atomic_store_n(&pEntry->pArg, pArg, __ATOMIC_RELEASE);
    __atomic_store_n(&pEntry->pFunction, pFunction, __ATOMIC_RELEASE);
    if (pEntry->pThread != NULL)
    {
        return 0; /* the running thread calls the new handler from its next event on */
    }
    return orvelIsrStartThread(pEntry, number);
}

static int_t orvelIsrRemove(OrvelIsrGpio_t* pEntry)
{
    orvelIsrStopThread(pEntry);
    __atomic_store_n(&pEntry->pFunction, NULL, __ATOMIC_RELEASE);
    if (pEntry->configuredFlg != 1)
    {
        return 0;
    }
    if (pEntry->chardevFlg == 1)
    {
        pEntry->configuredFlg = 0; /* the line went with its request */
        return 0;
    }
    const int_t result = orvelIsrUnexport(orvelIsrSysfsBase() + pEntry->gpioPin);
    if (result == 0)
    {
        pEntry->configuredFlg = 0;
    }
    return result;
}

int_t OrvelIsrGpioConstruct(OrvelIsrGpioCtrl_t* pCtrl)
{
    if (pCtrl == NULL)
    {
        return EIO;
    }
    if (pCtrl->configuredFlg != 0)
    {
        return 0;
    }
    for (size_t pin = 0; pin < ORVEL_GPIO_PIN_MAX; ++pin)
    {
        OrvelIsrGpio_t* pEntry = &pCtrl->gpioIsr[pin];
        pEntry->configuredFlg = 0;
        pEntry->handle = -1;
        pEntry->gpioPin = -1;
        pEntry->timeout = -1;
        pEntry->edge = ORVEL_ISR_NONE;
        pEntry->pThread = NULL;
        pEntry->chardevFlg = 0;
    }
    pCtrl->configuredFlg = 1;
    return 0;
}

int_t OrvelIsrGpioSetHandler(OrvelIsrGpioCtrl_t* pCtrl, OrvelGpioCtrl_t* pGpio, int_t gpioPin,
                             OrvelIsrEdge_t edge, int_t timeout, const void* pFunction, void* pArg)
{
    if (pCtrl == NULL)
    {
        return EIO;
    }
    const int_t result = orvelCheckConstructed(pCtrl->configuredFlg);
    if (result != 0)
    {
        return result;
    }
    if ((int_t)edge > ORVEL_ISR_BOTH || gpioPin < 0 || gpioPin > ORVEL_GPIO_PIN_27)
    {
        return EINVAL;
    }
    OrvelIsrGpio_t* pEntry = &pCtrl->gpioIsr[gpioPin];
    if (pFunction == NULL)
    {
        return orvelIsrRemove(pEntry);
    }
    if ((int_t)edge < ORVEL_ISR_RISE)
    {
        return EINVAL;
    }
    /* The handler arrives as a plain address; POSIX gives function and object pointers
     * the same representation. */
    return orvelIsrInstall(pEntry, pGpio, gpioPin, edge, timeout,
                           (pVoidFuncUnspec_t)(uintptr_t)pFunction, pArg);
}

int_t OrvelIsrGpioDestroy(OrvelIsrGpioCtrl_t* pCtrl)
{
    if (pCtrl == NULL)
    {
        return EIO;
    }
    if (pCtrl->configuredFlg != 1)
    {
        return 0;
    }
    for (size_t pin = 0; pin < ORVEL_GPIO_PIN_MAX; ++pin)
    {
        OrvelIsrGpio_t* pEntry = &pCtrl->gpioIsr[pin];
        (void)orvelIsrRemove(pEntry);
        pEntry->configuredFlg = 0;
    }
    pCtrl->configuredFlg = 0;
    return 0;
}
