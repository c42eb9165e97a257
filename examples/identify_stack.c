/*
 * Lists the Pi and every board on its I2C adapters: each board's management
 * microcontroller answers its information record.
 */
#include "OrvelBoardCommon.h"
#include "OrvelBoardConfig.h"
#include "OrvelI2c.h"
#include "OrvelInfo.h"

#include <stdio.h>

/* The scan includes both ends, so each adapter is probed at 0x77 - 0x03 + 1 = 117 addresses. */
#define FIRST_ADDRESS 0x03
#define LAST_ADDRESS  0x77

/* Indexed by the board type code, so the order must match the enumeration that ends in
   OVBC_TYP_MAX. A type added there without a name here would leave a null pointer for printf's %s. */
static const char* const typeNames[OVBC_TYP_MAX] = {
    "none",        "SLAVE",     "PROTO",    "AIN8-AOUT2",   "CAN-UART-ISO",
    "LOGIC16-24V", "ETH-POWER", "LOOP-IN8", "LOOP-IN16",    "LOOP-OUT8",
    "LOOP-OUT16",  "PROBE4",    "PROBE8",   "TWIN-CAN-ISO", "CAN-STATION"};

static void printPi(void)
{
    OrvelInfo_t info = {0};
    char_t* pVersion = NULL;
    char_t* pDate = NULL;
    (void)OrvelInfoGetLibraryInfo(&pVersion, &pDate);
    /* A failed read is only reported. The caller gets no result and goes on to scan the adapters. */
    if (OrvelInfoRead(&info) != 0)
    {
        printf("Pi: no revision code in /proc/cpuinfo (library %s, %s)\n", pVersion, pDate);
        return;
    }
    printf("Pi: %s, revision code %06x, %d MB (library %s, %s)\n", OrvelInfoGetModelStr(&info),
           info.cpuInfoRevision, OrvelInfoGetMemSize(&info), pVersion, pDate);
}

int main(void)
{
    printPi();
    printf("%-7s  %-7s  %-12s  %-4s  %-8s  %-16s  %-8s  %s\n", "adapter", "address", "type", "code",
           "revision", "serial", "firmware", "date");
    int found = 0;
    for (uint_t adapter = ORVEL_I2C_CHAN_0; adapter < ORVEL_I2C_CHAN_MAX; ++adapter)
    {
        for (uint16_t address = FIRST_ADDRESS; address <= LAST_ADDRESS; ++address)
        {
            /* Declared inside the loop so that every address starts from a zeroed record and
               nothing of the previous board can be printed. */
            OrvelBcInfoSettings_t board = {0};
            int_t result = OrvelBoardConfigGetInfo(adapter, address, &board);
            /* 2 is ENOENT. The break leaves only the address loop, so later adapters are still
               tried. */
            if (result == 2)
            {
                break; /* this Pi has no such adapter */
            }
            if (result != 0 || board.boardFoundFlg != 1)
            {
                continue; /* nothing acknowledges at this address */
            }
            /* The mask drops bit 7, so a boardType of 0x86 gives code 6, "ETH-POWER". The slave
               flag is therefore tested on the unmasked value below, and a code beyond the table
               prints "?". */
            const unsigned code = board.boardType & 0x7Fu;
            printf("%-7u  0x%02x     %-12s  %-4u  %-8u  %-16s  0x%04x    %s%s\n", adapter, address,
                   code < OVBC_TYP_MAX ? typeNames[code] : "?", code, board.boardRevision,
                   (const char*)board.serialNumber, board.swVersion, (const char*)board.swDate,
                   (board.boardType & OVBC_TYP_WITH_SLAVE) ? "  (with slave)" : "");
            ++found;
        }
    }
    if (found == 0)
    {
        fprintf(stderr, "identify_stack: no board answered on /dev/i2c-0 to /dev/i2c-5\n");
        return 1;
    }
    return 0;
}
