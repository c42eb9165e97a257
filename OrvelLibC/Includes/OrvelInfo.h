/**
 * @file OrvelInfo.h
 * Which Raspberry Pi the library runs on, decoded from the revision code that Linux
 * reports in /proc/cpuinfo, and the library's own version and date.
 *
 * A new-style revision code (bit 23 set) packs the board's facts into bit fields:
 * revision in bits 0-3, model in 4-11, processor (SoC) in 12-15, maker in 16-19,
 * memory size in 20-22, warranty in 24-25. Old-style codes (the first Pis) are kept as
 * read but not decoded.
 */
#ifndef ORVEL_INFO_H
#define ORVEL_INFO_H

#include "OrvelDataTypes.h"
#include "OrvelPi.h"

#ifdef __cplusplus
extern "C" {
#endif

/** The decoded revision code. */
typedef struct orvelInfo_t
{
    bool_t validF;              /**< 1 when the fields below were decoded from a new-style code */
    uint_t cpuInfoRevision;     /**< the revision code as read */
    uint_t processor;           /**< bits 12 to 15: SoC number */
    uint_t revision;            /**< bits 0 to 3: board revision */
    uint_t warranty;            /**< 1 if either of bits 24 and 25 is set, else 0 */
    OrvelPiMaker_t manufacture; /**< bits 16 to 19: maker code */
    OrvelPiMemSize_t memSize;   /**< bits 20 to 22: memory-size code 0 to 7 (not megabytes) */
    OrvelPiModel_t model;       /**< bits 4 to 11: model code */
} OrvelInfo_t;

/** Zeroes *pInfo, then reads the "Revision" line of /proc/cpuinfo and decodes it.
 * @param pInfo receives the revision code and, for a new-style code, its fields
 * @return 0 when a non-zero revision code was read (decoded or not: validF tells); 2
 *         (ENOENT) when there is no /proc/cpuinfo, no "Revision" line, no colon on it, or
 *         no non-zero hexadecimal code after the colon, and also for a null pInfo */
int_t OrvelInfoRead(OrvelInfo_t* pInfo);

/** The memory size of the Pi.
 * @param pInfo a record filled by OrvelInfoRead()
 * @return the size in megabytes: 8192 and 16384 for memory codes 5 and 6 on a BCM2712
 *         (processor 4: Pi 5, Pi 500, CM5), 0 for codes 5 to 7 on the other SoCs and for
 *         code 7 on a BCM2712; 2 when validF is not 1 or the memory code is above 7 (so 2
 *         doubles as the error value) */
int_t OrvelInfoGetMemSize(const OrvelInfo_t* pInfo);

/** The name of the Pi model.
 * @param pInfo a record filled by OrvelInfoRead()
 * @return a static text such as "Pi 4B", or for model codes 23 to 26 "Pi 5", "CM5",
 *         "Pi 500" and "CM5 Lite"; "Unknown" when validF is not 1 or the model code has no
 *         name */
const char_t* OrvelInfoGetModelStr(const OrvelInfo_t* pInfo);

/** Gives the library's version and date texts.
 * @param ppVersion receives a pointer to the static version text ("1.4"); may be null
 * @param ppDate receives a pointer to the static date text ("5 Jan 2024"); may be null
 * @return 0 */
int_t OrvelInfoGetLibraryInfo(char_t** ppVersion, char_t** ppDate);

#ifdef __cplusplus
}
#endif

#endif /* ORVEL_INFO_H */
