// Every command of orvel, in the order that `orvel --help` lists them: one line each,
// naming the Command that its source file defines.
#pragma once

#define ORVEL_COMMANDS(COMMAND)                                                                    \
    COMMAND(kScanCommand)                                                                          \
    COMMAND(kInfoCommand)                                                                          \
    COMMAND(kReadCommand)                                                                          \
    COMMAND(kWriteCommand)                                                                         \
    COMMAND(kCalibrationCommand)                                                                   \
    COMMAND(kSettingsCommand)                                                                      \
    COMMAND(kSaveCommand)                                                                          \
    COMMAND(kProgramCommand)                                                                       \
    COMMAND(kGatewayCommand)
