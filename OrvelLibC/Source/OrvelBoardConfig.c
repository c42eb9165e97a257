#include "OrvelBoardConfig.h"

#include "OrvelConfig.h"

#include <stddef.h>

/* The frame of every one-shot operation: a zero-filled configuration record opened on
 * the board, the record operation `operation(record, pSettings)` when the open
 * succeeded, and the record closed again in every case (harmless after a failed open;
 * its result is ignored). Returns from the enclosing function with the open's error or
 * the operation's result. */
#define ORVEL_BOARD_CONFIG_ONE_SHOT(i2cChannel, i2cAddress, operation, pSettings)                  \
    do                                                                                             \
    {                                                                                              \
        OrvelConfigCtrl_t oneShotCtrl = {0};                                                       \
        int_t oneShotResult = OrvelConfigInitialise(&oneShotCtrl, (i2cChannel), (i2cAddress));     \
        if (oneShotResult == 0)                                                                    \
        {                                                                                          \
            oneShotResult = (operation)(&oneShotCtrl, (pSettings));                                \
        }                                                                                          \
        (void)OrvelConfigClose(&oneShotCtrl);                                                      \
        return oneShotResult;                                                                      \
    } while (0)

/* OrvelConfigSetInfoSlave in the shape of the record operations that take a record. */
static int_t orvelBoardConfigSetInfoSlave(const OrvelConfigCtrl_t* pCtrl, const void* pUnused)
{
    (void)pUnused;
    return OrvelConfigSetInfoSlave(pCtrl);
}

int_t OrvelBoardConfigGetInfo(uint_t i2cChannel, uint16_t i2cAddress,
                              OrvelBcInfoSettings_t* pSettings)
{
    ORVEL_BOARD_CONFIG_ONE_SHOT(i2cChannel, i2cAddress, OrvelConfigGetInfo, pSettings);
}

int_t OrvelBoardConfigGetInfoSlave(uint_t i2cChannel, uint16_t i2cAddress,
                                   OrvelBcInfoSettings_t* pSettings)
{
    ORVEL_BOARD_CONFIG_ONE_SHOT(i2cChannel, i2cAddress, OrvelConfigGetInfoSlave, pSettings);
}

int_t OrvelBoardConfigRequestInfoSlave(uint_t i2cChannel, uint16_t i2cAddress)
{
    ORVEL_BOARD_CONFIG_ONE_SHOT(i2cChannel, i2cAddress, orvelBoardConfigSetInfoSlave, NULL);
}

int_t OrvelBoardConfigSetI2cBaseAddress(uint_t i2cChannel, uint16_t i2cAddress,
                                        const OrvelBcInfoSettings_t* pSettings)
{
    ORVEL_BOARD_CONFIG_ONE_SHOT(i2cChannel, i2cAddress, OrvelConfigSetI2cBaseAddress, pSettings);
}

int_t OrvelBoardConfigGetCe0(uint_t i2cChannel, uint16_t i2cAddress, OrvelBcCeSettings_t* pSettings)
{
    ORVEL_BOARD_CONFIG_ONE_SHOT(i2cChannel, i2cAddress, OrvelConfigGetCe0, pSettings);
}

int_t OrvelBoardConfigGetCe1(uint_t i2cChannel, uint16_t i2cAddress, OrvelBcCeSettings_t* pSettings)
{
    ORVEL_BOARD_CONFIG_ONE_SHOT(i2cChannel, i2cAddress, OrvelConfigGetCe1, pSettings);
}

int_t OrvelBoardConfigSetCe0(uint_t i2cChannel, uint16_t i2cAddress,
                             const OrvelBcCeSettings_t* pSettings)
{
    ORVEL_BOARD_CONFIG_ONE_SHOT(i2cChannel, i2cAddress, OrvelConfigSetCe0, pSettings);
}

int_t OrvelBoardConfigSetCe1(uint_t i2cChannel, uint16_t i2cAddress,
                             const OrvelBcCeSettings_t* pSettings)
{
    ORVEL_BOARD_CONFIG_ONE_SHOT(i2cChannel, i2cAddress, OrvelConfigSetCe1, pSettings);
}

int_t OrvelBoardConfigGetIrqs(uint_t i2cChannel, uint16_t i2cAddress,
                              OrvelBcIrqSettings_t* pSettings)
{
    ORVEL_BOARD_CONFIG_ONE_SHOT(i2cChannel, i2cAddress, OrvelConfigGetIrqs, pSettings);
}

int_t OrvelBoardConfigSetIrqs(uint_t i2cChannel, uint16_t i2cAddress,
                              const OrvelBcIrqSettings_t* pSettings)
{
    ORVEL_BOARD_CONFIG_ONE_SHOT(i2cChannel, i2cAddress, OrvelConfigSetIrqs, pSettings);
}

int_t OrvelBoardConfigGetBoardSpecific(uint_t i2cChannel, uint16_t i2cAddress,
                                       OrvelBcSpecificSettings_t* pSettings)
{
    ORVEL_BOARD_CONFIG_ONE_SHOT(i2cChannel, i2cAddress, OrvelConfigGetBoardSpecific, pSettings);
}

int_t OrvelBoardConfigSetBoardSpecific(uint_t i2cChannel, uint16_t i2cAddress,
                                       const OrvelBcSpecificSettings_t* pSettings)
{
    ORVEL_BOARD_CONFIG_ONE_SHOT(i2cChannel, i2cAddress, OrvelConfigSetBoardSpecific, pSettings);
}
