/*
 * Gives the flash range that application firmware may occupy on a board's master and slave
 * microcontrollers.
 */
#include "BoardFlash.hpp"

#include "OrvelBoardCommon.h"

namespace orvel
{
namespace
{
constexpr uint32_t kMasterBootloaderBytes = 0x1000;
constexpr uint64_t kDefaultFlashBytes = 0x10000;

struct TypeFlash
{
    unsigned typeCode;
    uint64_t flashBytes;
};

// Board types whose microcontroller carries other than 64 KiB of flash.
const TypeFlash kTypeFlash[] = {
    {OVBC_TYP_PROTO, 0x8000},
    {OVBC_TYP_AIN8_AOUT2, 0x20000},
    {OVBC_TYP_LOGIC16_24V, 0x8000},
    {OVBC_TYP_CAN_STATION, 0x20000},
};
} // namespace

std::optional<ApplicationArea> masterApplicationArea(unsigned typeCode)
{
    // Codes inside these bounds but without a row in kTypeFlash get the 64 KiB default.
    if (typeCode < OVBC_TYP_PROTO || typeCode >= OVBC_TYP_MAX)
    {
        return std::nullopt;
    }
    uint64_t flashBytes = kDefaultFlashBytes;
    for (const TypeFlash& entry : kTypeFlash)
    {
        if (entry.typeCode == typeCode)
        {
            flashBytes = entry.flashBytes;
        }
    }
    // For OVBC_TYP_AIN8_AOUT2 this is 0x1000 up to but not including 0x20000, which leaves 124 KiB
    // for the application.
    return ApplicationArea{kMasterBootloaderBytes, flashBytes};
}

ApplicationArea slaveApplicationArea()
{
    return ApplicationArea{0x0400, 0x4000};
}
} // namespace orvel
