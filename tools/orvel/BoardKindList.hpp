// Every board type that orvel drives beyond the common records: its type code and the
// function of its family's <Family>Access.cpp that makes its access, one line each.
#pragma once

#include "OrvelBoardCommon.h"

#define ORVEL_BOARD_KINDS(KIND)                                                                    \
    KIND(OVBC_TYP_AIN8_AOUT2, makeAin8Aout2Access)                                                 \
    KIND(OVBC_TYP_PROBE4, makeProbeAccess)                                                         \
    KIND(OVBC_TYP_PROBE8, makeProbeAccess)                                                         \
    KIND(OVBC_TYP_LOOP_IN8, makeLoopInAccess)                                                      \
    KIND(OVBC_TYP_LOOP_IN16, makeLoopInAccess)                                                     \
    KIND(OVBC_TYP_LOOP_OUT8, makeLoopOutAccess)                                                    \
    KIND(OVBC_TYP_LOOP_OUT16, makeLoopOutAccess)                                                   \
    KIND(OVBC_TYP_LOGIC16_24V, makeLogic16_24VAccess)                                              \
    KIND(OVBC_TYP_ETH_POWER, makeEthPowerAccess)                                                   \
    KIND(OVBC_TYP_TWIN_CAN_ISO, makeTwinCanAccess)                                                 \
    KIND(OVBC_TYP_CAN_UART_ISO, makeCanUartAccess)
