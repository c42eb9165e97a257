/**
 * @file OrvelPi.h
 * Facts about the Raspberry Pi itself, shared by the bus modules: the model, maker and
 * memory-size codes that the board's revision code carries (see OrvelInfo.h for how they
 * are read from /proc/cpuinfo).
 */
#ifndef ORVEL_PI_H
#define ORVEL_PI_H

#include "OrvelDataTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Model codes: bits 4 to 11 of a new-style revision code. ORVEL_PI_MODEL_MAX counts the
 * codes of the first table of names; later Pis report codes from it upwards, which are kept
 * as read. Of those, the BCM2712 family (Pi 5, CM5, Pi 500, CM5 Lite) is named as well. */
typedef enum orvelPiModel_t
{
    ORVEL_PI_MODEL_A = 0,
    ORVEL_PI_MODEL_B = 1,
    ORVEL_PI_MODEL_AP = 2,
    ORVEL_PI_MODEL_BP = 3,
    ORVEL_PI_MODEL_2 = 4,
    ORVEL_PI_MODEL_ALPHA = 5,
    ORVEL_PI_MODEL_CM = 6,
    ORVEL_PI_MODEL_07 = 7,
    ORVEL_PI_MODEL_3B = 8,
    ORVEL_PI_MODEL_ZERO = 9,
    ORVEL_PI_MODEL_CM3 = 10,
    ORVEL_PI_MODEL_11 = 11,
    ORVEL_PI_MODEL_ZERO_W = 12,
    ORVEL_PI_MODEL_3BP = 13,
    ORVEL_PI_MODEL_3AP = 14,
    ORVEL_PI_MODEL_15 = 15,
    ORVEL_PI_MODEL_CM3P = 16,
    ORVEL_PI_MODEL_4B = 17,
    ORVEL_PI_MODEL_MAX = 18,     /**< number of codes in the first table of names */
    ORVEL_PI_MODEL_5 = 23,       /**< Pi 5 (type 0x17) */
    ORVEL_PI_MODEL_CM5 = 24,     /**< Compute Module 5 (type 0x18) */
    ORVEL_PI_MODEL_500 = 25,     /**< Pi 500 (type 0x19) */
    ORVEL_PI_MODEL_CM5_LITE = 26 /**< Compute Module 5 Lite (type 0x1a) */
} OrvelPiModel_t;

/** Processor (SoC) codes: bits 12 to 15 of a new-style revision code. */
typedef enum orvelPiProcessor_t
{
    ORVEL_PI_PROC_BCM2835 = 0, /**< Pi 1, Zero, CM1 */
    ORVEL_PI_PROC_BCM2836 = 1, /**< Pi 2 */
    ORVEL_PI_PROC_BCM2837 = 2, /**< Pi 3, CM3, Zero 2 W, later Pi 2 */
    ORVEL_PI_PROC_BCM2711 = 3, /**< Pi 4, Pi 400, CM4 */
    ORVEL_PI_PROC_BCM2712 = 4  /**< Pi 5, Pi 500, CM5: GPIO behind the RP1 I/O controller */
} OrvelPiProcessor_t;

/** Maker codes: bits 16 to 19 of a new-style revision code. */
typedef enum orvelPiMaker_t
{
    ORVEL_PI_MAKER_SONY = 0,
    ORVEL_PI_MAKER_EGOMAN = 1,
    ORVEL_PI_MAKER_EMBEST = 2,
    ORVEL_PI_MAKER_03 = 3,
    ORVEL_PI_MAKER_EMBEST1 = 4,
    ORVEL_PI_MAKER_MAX = 5
} OrvelPiMaker_t;

/** Memory sizes in megabytes, in the order of the 3-bit memory-size code (bits 20 to 22
 * of a new-style revision code); codes 5 to 7 have no size in that table. On a BCM2712
 * (processor 4) codes 5 and 6 mean 8 GB and 16 GB: ORVEL_PIMS_8G and ORVEL_PIMS_16G. */
typedef enum orvelPiMemSize_t
{
    ORVEL_PIMS_256M = 256,
    ORVEL_PIMS_512M = 512,
    ORVEL_PIMS_1G = 1024,
    ORVEL_PIMS_2G = 2048,
    ORVEL_PIMS_4G = 4096,
    ORVEL_PIMS_05 = 0,
    ORVEL_PIMS_06 = 0,
    ORVEL_PIMS_07 = 0,
    ORVEL_PIMS_MAX = 8,    /**< number of memory-size codes */
    ORVEL_PIMS_8G = 8192,  /**< code 5 on a BCM2712 */
    ORVEL_PIMS_16G = 16384 /**< code 6 on a BCM2712 */
} OrvelPiMemSize_t;

#ifdef __cplusplus
}
#endif

#endif /* ORVEL_PI_H */
