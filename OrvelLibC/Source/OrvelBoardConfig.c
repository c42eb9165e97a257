/*
 * Offers the configuration record operations as single calls that take a bus channel and a board
 * address. A public function picks an operation code and passes its record as either the read or
 * the write pointer; the shared frame then opens a control record on its own stack, and a switch
 * hands the pointer to the matching OrvelConfig call. No state is kept here between calls, so each
 * one pays for its own open and close. The operation code and the type of the record must agree,
 * because the void pointers hide a mismatch from the compiler.
 */
#include "OrvelBoardConfig.h"

#include "OrvelConfig.h"

#include <errno.h>
#include <string.h>

/* The record operations that have a one-shot form. */
typedef enum
{
    /* The values only select a case in orvelBoardConfigPerform and are not sent to the board, so
       their order is free. A new operation needs a code here and a case there. */
    ORVEL_BOARD_CONFIG_GET_INFO,
    ORVEL_BOARD_CONFIG_GET_INFO_SLAVE,
    ORVEL_BOARD_CONFIG_REQUEST_INFO_SLAVE,
    ORVEL_BOARD_CONFIG_SET_I2C_BASE,
    ORVEL_BOARD_CONFIG_GET_CE0,
    ORVEL_BOARD_CONFIG_GET_CE1,
    ORVEL_BOARD_CONFIG_SET_CE0,
    ORVEL_BOARD_CONFIG_SET_CE1,
    ORVEL_BOARD_CONFIG_GET_IRQS,
    ORVEL_BOARD_CONFIG_SET_IRQS,
    ORVEL_BOARD_CONFIG_GET_SPECIFIC,
    ORVEL_BOARD_CONFIG_SET_SPECIFIC
} orvelBoardConfigOperation_t;

/* Performs one record operation on an open record: a Get fills *pReadRecord, a Set
 * sends *pWriteRecord (each of the operation's own record type). */
static int_t orvelBoardConfigPerform(const OrvelConfigCtrl_t* pCtrl,
                                     orvelBoardConfigOperation_t operation, void* pReadRecord,
                                     const void* pWriteRecord)
{
    /* The void pointer takes on the record type of whichever call is chosen, with no check. The
       public functions fill the side that their operation uses and pass NULL for the other, so a
       Set case that used pReadRecord would still compile and hand on NULL. */
    switch (operation)
    {
    case ORVEL_BOARD_CONFIG_GET_INFO:
        return OrvelConfigGetInfo(pCtrl, pReadRecord);
    case ORVEL_BOARD_CONFIG_GET_INFO_SLAVE:
        return OrvelConfigGetInfoSlave(pCtrl, pReadRecord);
    /* Although the callee is named Set, it takes just the control record, so both record pointers
       go unused here. */
    case ORVEL_BOARD_CONFIG_REQUEST_INFO_SLAVE:
        return OrvelConfigSetInfoSlave(pCtrl);
    case ORVEL_BOARD_CONFIG_SET_I2C_BASE:
        return OrvelConfigSetI2cBaseAddress(pCtrl, pWriteRecord);
    case ORVEL_BOARD_CONFIG_GET_CE0:
        return OrvelConfigGetCe0(pCtrl, pReadRecord);
    case ORVEL_BOARD_CONFIG_GET_CE1:
        return OrvelConfigGetCe1(pCtrl, pReadRecord);
    case ORVEL_BOARD_CONFIG_SET_CE0:
        return OrvelConfigSetCe0(pCtrl, pWriteRecord);
    case ORVEL_BOARD_CONFIG_SET_CE1:
        return OrvelConfigSetCe1(pCtrl, pWriteRecord);
    case ORVEL_BOARD_CONFIG_GET_IRQS:
        return OrvelConfigGetIrqs(pCtrl, pReadRecord);
    case ORVEL_BOARD_CONFIG_SET_IRQS:
        return OrvelConfigSetIrqs(pCtrl, pWriteRecord);
    case ORVEL_BOARD_CONFIG_GET_SPECIFIC:
        return OrvelConfigGetBoardSpecific(pCtrl, pReadRecord);
    case ORVEL_BOARD_CONFIG_SET_SPECIFIC:
        return OrvelConfigSetBoardSpecific(pCtrl, pWriteRecord);
    }
    /* Reached with a value that has no case above. Leaving out a default label lets a compiler
       that checks enum switches point out a forgotten operation. */
    return EINVAL;
}

/* The frame of every one-shot operation: a zero-filled configuration record opened on
 * the board, the record operation when the open succeeded, and the record closed again
 * in every case (harmless after a failed open; its result is ignored). The open's error
 * or the operation's result. */
static int_t orvelBoardConfigOneShot(uint_t i2cChannel, uint16_t i2cAddress,
                                     orvelBoardConfigOperation_t operation, void* pReadRecord,
                                     const void* pWriteRecord)
{
    OrvelConfigCtrl_t ctrl;
    /* The record lives on the stack and the close below runs even after a failed open, so its
       content must be defined before the open touches it. */
    memset(&ctrl, 0, sizeof ctrl);
    int_t result = OrvelConfigInitialise(&ctrl, i2cChannel, i2cAddress);
    if (result == 0)
    {
        result = orvelBoardConfigPerform(&ctrl, operation, pReadRecord, pWriteRecord);
    }
    (void)OrvelConfigClose(&ctrl);
    /* Still the open's error if the operation was skipped; a failure in the close alone does not
       turn a completed operation into an error. */
    return result;
}

/* The Get operations clear the caller's record before anything else, so that a record
 * reused after a failed open does not keep what an earlier board answered. */

int_t OrvelBoardConfigGetInfo(uint_t i2cChannel, uint16_t i2cAddress,
                              OrvelBcInfoSettings_t* pSettings)
{
    /* After a failed open the caller holds an all-zero record, so zeros do not prove that the
       board answered; only a 0 result does. The record is written without a check, so pSettings
       must not be NULL. */
    memset(pSettings, 0, sizeof *pSettings);
    return orvelBoardConfigOneShot(i2cChannel, i2cAddress, ORVEL_BOARD_CONFIG_GET_INFO, pSettings,
                                   NULL);
}

int_t OrvelBoardConfigGetInfoSlave(uint_t i2cChannel, uint16_t i2cAddress,
                                   OrvelBcInfoSettings_t* pSettings)
{
    memset(pSettings, 0, sizeof *pSettings);
    return orvelBoardConfigOneShot(i2cChannel, i2cAddress, ORVEL_BOARD_CONFIG_GET_INFO_SLAVE,
                                   pSettings, NULL);
}

/* Carries no record in either direction: the result tells whether the open and the request
   succeeded, and no information about the slave comes back through this call. */
int_t OrvelBoardConfigRequestInfoSlave(uint_t i2cChannel, uint16_t i2cAddress)
{
    return orvelBoardConfigOneShot(i2cChannel, i2cAddress, ORVEL_BOARD_CONFIG_REQUEST_INFO_SLAVE,
                                   NULL, NULL);
}

/* The board is opened under i2cAddress, whatever pSettings contains. The record is of the type
   that OrvelBoardConfigGetInfo fills. */
int_t OrvelBoardConfigSetI2cBaseAddress(uint_t i2cChannel, uint16_t i2cAddress,
                                        const OrvelBcInfoSettings_t* pSettings)
{
    return orvelBoardConfigOneShot(i2cChannel, i2cAddress, ORVEL_BOARD_CONFIG_SET_I2C_BASE, NULL,
                                   pSettings);
}

/* CE0 and CE1 share one record type, so a mixed-up operation code would compile and reach the
   other record. */
int_t OrvelBoardConfigGetCe0(uint_t i2cChannel, uint16_t i2cAddress, OrvelBcCeSettings_t* pSettings)
{
    memset(pSettings, 0, sizeof *pSettings);
    return orvelBoardConfigOneShot(i2cChannel, i2cAddress, ORVEL_BOARD_CONFIG_GET_CE0, pSettings,
                                   NULL);
}

int_t OrvelBoardConfigGetCe1(uint_t i2cChannel, uint16_t i2cAddress, OrvelBcCeSettings_t* pSettings)
{
    memset(pSettings, 0, sizeof *pSettings);
    return orvelBoardConfigOneShot(i2cChannel, i2cAddress, ORVEL_BOARD_CONFIG_GET_CE1, pSettings,
                                   NULL);
}

/* Nothing is merged with the board's present settings here, so a caller who wants to change one
   field reads the record first with OrvelBoardConfigGetCe0. */
int_t OrvelBoardConfigSetCe0(uint_t i2cChannel, uint16_t i2cAddress,
                             const OrvelBcCeSettings_t* pSettings)
{
    return orvelBoardConfigOneShot(i2cChannel, i2cAddress, ORVEL_BOARD_CONFIG_SET_CE0, NULL,
                                   pSettings);
}

int_t OrvelBoardConfigSetCe1(uint_t i2cChannel, uint16_t i2cAddress,
                             const OrvelBcCeSettings_t* pSettings)
{
    return orvelBoardConfigOneShot(i2cChannel, i2cAddress, ORVEL_BOARD_CONFIG_SET_CE1, NULL,
                                   pSettings);
}

int_t OrvelBoardConfigGetIrqs(uint_t i2cChannel, uint16_t i2cAddress,
                              OrvelBcIrqSettings_t* pSettings)
{
    memset(pSettings, 0, sizeof *pSettings);
    return orvelBoardConfigOneShot(i2cChannel, i2cAddress, ORVEL_BOARD_CONFIG_GET_IRQS, pSettings,
                                   NULL);
}

/* A read, change and write made of OrvelBoardConfigGetIrqs and this call opens the board twice,
   and another user of the board can get in between. */
int_t OrvelBoardConfigSetIrqs(uint_t i2cChannel, uint16_t i2cAddress,
                              const OrvelBcIrqSettings_t* pSettings)
{
    return orvelBoardConfigOneShot(i2cChannel, i2cAddress, ORVEL_BOARD_CONFIG_SET_IRQS, NULL,
                                   pSettings);
}

int_t OrvelBoardConfigGetBoardSpecific(uint_t i2cChannel, uint16_t i2cAddress,
                                       OrvelBcSpecificSettings_t* pSettings)
{
    memset(pSettings, 0, sizeof *pSettings);
    return orvelBoardConfigOneShot(i2cChannel, i2cAddress, ORVEL_BOARD_CONFIG_GET_SPECIFIC,
                                   pSettings, NULL);
}

int_t OrvelBoardConfigSetBoardSpecific(uint_t i2cChannel, uint16_t i2cAddress,
                                       const OrvelBcSpecificSettings_t* pSettings)
{
    return orvelBoardConfigOneShot(i2cChannel, i2cAddress, ORVEL_BOARD_CONFIG_SET_SPECIFIC, NULL,
                                   pSettings);
}
