#include "OrvelSerial.h"

#include "OrvelDescriptor.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <termios.h>

#define ORVEL_SERIAL_PATH_SIZE 32
#define ORVEL_SERIAL_SETTLE_US 10000 /* lets the line settle after it is set up */

/* The rates a port accepts, with the termios speed code of each. */
static const struct
{
    uint_t baudRate;
    /* A termios code need not equal the rate it stands for, so the pair is kept together. */
    speed_t code;
} orvelSerialSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

/* The speed code of baudRate; 0 (B0, which no entry uses) when it is not accepted. */
static speed_t orvelSerialSpeedCode(uint_t baudRate)
{
    for (size_t i = 0; i < sizeof orvelSerialSpeeds / sizeof orvelSerialSpeeds[0]; ++i)
    {
        /* Only an exact match counts: 9600 gives B9600, while 9601 falls through to B0 and makes
           the open fail with EINVAL. */
        if (orvelSerialSpeeds[i].baudRate == baudRate)
        {
            return orvelSerialSpeeds[i].code;
        }
    }
    return B0;
}

static bool_t orvelSerialIsConstructed(const OrvelSerialUartCtrl_t* pCtrl)
{
    return pCtrl != NULL && pCtrl->constructedFlg == 1;
}

static bool_t orvelSerialIsOpen(const OrvelSerialUartCtrl_t* pCtrl)
{
    return orvelSerialIsConstructed(pCtrl) && pCtrl->handle != -1;
}

/* Raw 8N1 without flow control, modem lines ignored, reads waiting at most timeout100mS
 * tenths of a second. */
static void orvelSerialMakeLine(struct termios* pSettings, speed_t speed, uint32_t timeout100mS)
{
    /* Has to come first, because it sets flags, character size and VMIN and VTIME itself and would
       undo the values chosen below. It also turns off software flow control. */
    cfmakeraw(pSettings);
    (void)cfsetispeed(pSettings, speed);
    (void)cfsetospeed(pSettings, speed);
    /* CSIZE is a field of several bits, so it is cleared before CS8 is put in. Stop bits and
       hardware flow control are not touched by cfmakeraw and would otherwise keep the port's
       earlier setting. */
    pSettings->c_cflag &= ~(tcflag_t)(CSIZE | CSTOPB | PARENB | CRTSCTS);
    pSettings->c_cflag |= CS8 | CREAD | CLOCAL;
    pSettings->c_lflag &= ~(tcflag_t)(ICANON | ECHO | ECHOE | ISIG);
    pSettings->c_oflag &= ~(tcflag_t)OPOST;
    /* With VMIN at 0 a read returns as soon as any byte is there, or with 0 bytes when VTIME runs
       out. */
    pSettings->c_cc[VMIN] = 0;
    /* cc_t holds one byte, so the usable range is 0 to 255: 5 waits up to half a second, 255 up to
       25.5 seconds, and 0 does not wait at all. */
    pSettings->c_cc[VTIME] = (cc_t)timeout100mS;
}

/* The device part of Open on the record's fresh descriptor. */
static int_t orvelSerialSetUp(OrvelSerialUartCtrl_t* pCtrl, speed_t speed, uint32_t timeout100mS,
                              bool_t rs485ModeFlg)
{
    /* Opened without blocking so that absent modem lines cannot hold the open; reads and
     * writes block as the time-out says. */
    (void)fcntl(pCtrl->handle, F_SETFL, 0);
    struct termios settings;
    if (tcgetattr(pCtrl->handle, &settings) != 0)
    {
        return orvelAbandonOpen(&pCtrl->handle, errno);
    }
    orvelSerialMakeLine(&settings, speed, timeout100mS);
    if (tcsetattr(pCtrl->handle, TCSANOW, &settings) != 0)
    {
        return orvelAbandonOpen(&pCtrl->handle, errno);
    }
    /* DTR is raised with the other lines written back as they were; when they cannot be
     * read, DTR alone is raised, so that RTS (raised by the open) is not dropped on an
     * unread state. */
    int modemLines = 0;
    int raised;
    if (ioctl(pCtrl->handle, TIOCMGET, &modemLines) == 0)
    {
        modemLines |= TIOCM_DTR;
        raised = ioctl(pCtrl->handle, TIOCMSET, &modemLines);
    }
    else
    {
        const int dtr = TIOCM_DTR;
        raised = ioctl(pCtrl->handle, TIOCMBIS, &dtr);
    }
    if (raised != 0)
    {
        return orvelAbandonOpen(&pCtrl->handle, errno);
    }
    if (rs485ModeFlg == 1)
    {
        struct serial_rs485 rs485 = {0};
        rs485.flags = SER_RS485_ENABLED;
        if (ioctl(pCtrl->handle, TIOCSRS485, &rs485) != 0)
        {
            return orvelAbandonOpen(&pCtrl->handle, errno);
        }
    }
    (void)usleep(ORVEL_SERIAL_SETTLE_US);
    return 0;
}

int_t OrvelSerialUartConstruct(OrvelSerialUartCtrl_t* pCtrl)
{
    if (pCtrl == NULL)
    {
        return EIO;
    }
    /* The flag is read before this function first sets it, so a new record must start with it
       cleared; otherwise a leftover value would be closed as a descriptor. */
    if (pCtrl->constructedFlg == 1)
    {
        (void)orvelCloseDescriptor(&pCtrl->handle);
    }
    pCtrl->handle = -1;
    pCtrl->constructedFlg = 1;
    return 0;
}

int_t OrvelSerialUartOpen(OrvelSerialUartCtrl_t* pCtrl, uint_t channel, uint_t baudRate,
                          uint32_t timeout100mS, bool_t rs485ModeFlg)
{
    if (!orvelSerialIsConstructed(pCtrl))
    {
        return EIO;
    }
    const speed_t speed = orvelSerialSpeedCode(baudRate);
    /* Checked before the earlier descriptor is closed, so refused arguments leave an open port as
       it was. */
    if (channel > ORVEL_SERIAL_CHAN_MAX || speed == B0)
    {
        return EINVAL;
    }
    /* A record opened twice would otherwise lose its first descriptor. */
    (void)orvelCloseDescriptor(&pCtrl->handle);
    pCtrl->channel = (uint8_t)channel;
    char_t path[ORVEL_SERIAL_PATH_SIZE];
    (void)snprintf(path, sizeof path, "/dev/ttySC%u", channel);
    /* O_NOCTTY keeps the port from becoming the controlling terminal of the process. */
    pCtrl->handle = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (pCtrl->handle < 0)
    {
        /* Restores the closed mark that orvelSerialIsOpen tests; the assignment leaves errno
           intact for the return. */
        pCtrl->handle = -1;
        return errno;
    }
    return orvelSerialSetUp(pCtrl, speed, timeout100mS, rs485ModeFlg);
}

int_t OrvelSerialUartRead(const OrvelSerialUartCtrl_t* pCtrl, uint8_t* pData, uint_t length)
{
    if (!orvelSerialIsOpen(pCtrl))
    {
        return -EINVAL;
    }
    /* A result of 0 means that the time-out passed without data, and fewer bytes than asked for is
       normal, so callers needing a fixed length must loop. */
    const ssize_t count = read(pCtrl->handle, pData, length);
    return count < 0 ? -errno : (int_t)count;
}

int_t OrvelSerialUartWrite(const OrvelSerialUartCtrl_t* pCtrl, uint8_t* pData, uint_t length)
{
    if (!orvelSerialIsOpen(pCtrl))
    {
        return -EINVAL;
    }
    /* May accept fewer bytes than length; the caller sends the rest. */
    const ssize_t count = write(pCtrl->handle, pData, length);
    return count < 0 ? -errno : (int_t)count;
}

int_t OrvelSerialUartRxAvailable(const OrvelSerialUartCtrl_t* pCtrl)
{
    if (!orvelSerialIsOpen(pCtrl))
    {
        return -EINVAL;
    }
    int waiting = 0;
    return ioctl(pCtrl->handle, FIONREAD, &waiting) != 0 ? -errno : (int_t)waiting;
}

int_t OrvelSerialUartFlush(const OrvelSerialUartCtrl_t* pCtrl)
{
    if (!orvelSerialIsConstructed(pCtrl))
    {
        return EIO;
    }
    /* Discards both input not yet read and output not yet sent. Only construction is checked
       above, so on a record never opened the handle is -1 and the result is EBADF. */
    return tcflush(pCtrl->handle, TCIOFLUSH) != 0 ? errno : 0;
}

int_t OrvelSerialUartClose(OrvelSerialUartCtrl_t* pCtrl)
{
    if (!orvelSerialIsConstructed(pCtrl))
    {
        return EIO;
    }
    /* The record stays constructed, so it can be opened again without another construct. */
    return orvelCloseDescriptor(&pCtrl->handle);
}

int_t OrvelSerialUartDestroy(OrvelSerialUartCtrl_t* pCtrl)
{
    if (!orvelSerialIsConstructed(pCtrl))
    {
        return EIO;
    }
    const int_t result = orvelCloseDescriptor(&pCtrl->handle);
    /* Cleared even when the close reports an error; from here on the other calls refuse the record
       until it is constructed again. */
    pCtrl->constructedFlg = 0;
    return result;
}
