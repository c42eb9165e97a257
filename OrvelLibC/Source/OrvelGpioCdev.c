#include "OrvelGpioCdev.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/gpio.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#define ORVEL_GPIO_CDEV_DIRECTORY "/dev"
#define ORVEL_GPIO_CDEV_PREFIX    "gpiochip"
#define ORVEL_GPIO_CDEV_CONSUMER  "OrvelIsr" /* shown as the line's user (gpioinfo) */

static const char_t* const orvelGpioSocLabels[] = {"pinctrl-bcm2835", "pinctrl-bcm2711",
                                                   "pinctrl-rp1"};

bool_t orvelGpioIsSocController(const char_t* pLabel)
{
    for (size_t i = 0; i < sizeof(orvelGpioSocLabels) / sizeof(orvelGpioSocLabels[0]); ++i)
    {
        if (strcmp(pLabel, orvelGpioSocLabels[i]) == 0)
        {
            return 1;
        }
    }
    return 0;
}

/* 1 when the directory entry is a "gpiochip<N>" node. */
static bool_t orvelGpioCdevIsChipNode(const char_t* pName)
{
    const size_t prefix = sizeof(ORVEL_GPIO_CDEV_PREFIX) - 1;
    if (strncmp(pName, ORVEL_GPIO_CDEV_PREFIX, prefix) != 0 || pName[prefix] == '\0')
    {
        return 0;
    }
    return strspn(pName + prefix, "0123456789") == strlen(pName + prefix) ? 1 : 0;
}

/* 1 when the open chip is the SoC's pin controller. */
static bool_t orvelGpioCdevIsSocChip(int fd)
{
    struct gpiochip_info info;
    memset(&info, 0, sizeof info);
    if (ioctl(fd, GPIO_GET_CHIPINFO_IOCTL, &info) != 0)
    {
        return 0;
    }
    char_t label[sizeof info.label + 1];
    memcpy(label, info.label, sizeof info.label);
    label[sizeof info.label] = '\0'; /* a label of the full 32 bytes carries no NUL */
    return orvelGpioIsSocController(label);
}

/* Opens the SoC's chip into *pFd. Returns 0, or the errno of the first chip that could
 * not be opened when none that opened is the SoC's, else ENOENT. */
static int_t orvelGpioCdevOpenSocChip(int* pFd)
{
    DIR* pDirectory = opendir(ORVEL_GPIO_CDEV_DIRECTORY);
    if (pDirectory == NULL)
    {
        return ENOENT;
    }
    int_t result = ENOENT;
    bool_t openFailedFlg = 0;
    const struct dirent* pEntry;
    while ((pEntry = readdir(pDirectory)) != NULL)
    {
        if (orvelGpioCdevIsChipNode(pEntry->d_name) != 1)
        {
            continue;
        }
        char_t path[sizeof(ORVEL_GPIO_CDEV_DIRECTORY) + NAME_MAX + 1];
        (void)snprintf(path, sizeof path, ORVEL_GPIO_CDEV_DIRECTORY "/%s", pEntry->d_name);
        const int fd = open(path, O_RDWR | O_CLOEXEC);
        if (fd < 0)
        {
            if (openFailedFlg == 0)
            {
                result = errno;
                openFailedFlg = 1;
            }
            continue;
        }
        if (orvelGpioCdevIsSocChip(fd) == 1)
        {
            *pFd = fd;
            result = 0;
            break;
        }
        (void)close(fd);
    }
    (void)closedir(pDirectory);
    return result;
}

int_t orvelGpioCdevRequestEdges(uint_t line, uint64_t edgeFlags, int* pFd)
{
    int chip = -1;
    int_t result = orvelGpioCdevOpenSocChip(&chip);
    if (result != 0)
    {
        return result;
    }
    struct gpio_v2_line_request request;
    memset(&request, 0, sizeof request);
    request.offsets[0] = line;
    request.num_lines = 1;
    (void)snprintf(request.consumer, sizeof request.consumer, "%s", ORVEL_GPIO_CDEV_CONSUMER);
    request.config.flags = GPIO_V2_LINE_FLAG_INPUT | edgeFlags;
    if (ioctl(chip, GPIO_V2_GET_LINE_IOCTL, &request) != 0)
    {
        result = errno;
    }
    else
    {
        *pFd = request.fd;
    }
    /* The line descriptor lives on without the chip's. */
    (void)close(chip);
    return result;
}

bool_t orvelGpioCdevTakeEvent(int fd)
{
    struct gpio_v2_line_event event;
    return read(fd, &event, sizeof event) == (ssize_t)sizeof event ? 1 : 0;
}
