/*
 * Lists every board on the Pi's I2C adapters: each board's management microcontroller
 * answers the 32-byte information record at register 16.
 *
 * Plain i2c-dev calls, so it runs unchanged on a Pi and on the simulated Pi.
 */
#include <errno.h>
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#define INFO_ACTION 16
#define INFO_SIZE   32

static const char* const typeNames[] = {
    "none",        "SLAVE",     "PROTO",     "AIN8-AOUT2", "CAN-UART-ISO",
    "LOGIC16-24V", "ETH-POWER", "LOOP-IN8",  "LOOP-IN16",  "LOOP-OUT8",
    "LOOP-OUT16",  "PROBE4",    "PROBE8",    "TWIN-CAN-ISO", "CAN-STATION"};

static int readInfo(int fd, uint8_t address, uint8_t* pRecord)
{
    union i2c_smbus_data block;
    struct i2c_smbus_ioctl_data request = {I2C_SMBUS_READ, INFO_ACTION,
                                           I2C_SMBUS_I2C_BLOCK_DATA, &block};
    block.block[0] = INFO_SIZE;
    if (ioctl(fd, I2C_SLAVE, address) != 0 || ioctl(fd, I2C_SMBUS, &request) != 0 ||
        block.block[0] != INFO_SIZE)
    {
        return -1;
    }
    memcpy(pRecord, &block.block[1], INFO_SIZE);
    return 0;
}

int main(void)
{
    int found = 0;
    printf("%-7s  %-7s  %-12s  %-4s  %-8s  %-16s  %-8s  %s\n", "adapter", "address", "type",
           "code", "revision", "serial", "firmware", "date");
    for (unsigned adapter = 0; adapter <= 5; ++adapter)
    {
        char node[32];
        snprintf(node, sizeof node, "/dev/i2c-%u", adapter);
        int fd = open(node, O_RDWR);
        if (fd < 0)
        {
            continue;
        }
        for (uint8_t address = 0x03; address <= 0x77; ++address)
        {
            uint8_t record[INFO_SIZE];
            if (readInfo(fd, address, record) != 0)
            {
                continue;
            }
            unsigned code = record[1] & 0x7Fu;
            char serial[17] = {0};
            char date[12] = {0};
            memcpy(serial, &record[3], 16);
            memcpy(date, &record[21], 11);
            printf("%-7u  0x%02x     %-12s  %-4u  %-8u  %-16s  0x%04x    %s%s\n", adapter,
                   address, code < sizeof typeNames / sizeof typeNames[0] ? typeNames[code] : "?",
                   code, record[2], serial, record[19] | record[20] << 8, date,
                   (record[1] & 0x80u) ? "  (with slave)" : "");
            ++found;
        }
        close(fd);
    }
    if (found == 0)
    {
        fprintf(stderr, "identify_stack: no board answered on /dev/i2c-0 to /dev/i2c-5\n");
        return 1;
    }
    return 0;
}
