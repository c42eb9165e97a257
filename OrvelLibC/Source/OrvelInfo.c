#include "OrvelInfo.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#define ORVEL_INFO_CPUINFO_PATH  "/proc/cpuinfo"
#define ORVEL_INFO_LINE_SIZE     128
#define ORVEL_INFO_REVISION_TAG  "Revision"
#define ORVEL_INFO_REVISION_LEN  8
#define ORVEL_INFO_NEW_STYLE_FLG 0x800000u  /* bit 23: the code is a set of bit fields */
#define ORVEL_INFO_WARRANTY_MASK 0x3000000u /* bits 24 and 25: warranty voided */

static const char_t* const piModelStr[ORVEL_PI_MODEL_MAX] = {
    "Model A",   /* 0 */
    "Model B",   /* 1 */
    "Model A+",  /* 2 */
    "Model B+",  /* 3 */
    "Pi 2",      /* 4 */
    "Alpha",     /* 5 */
    "CM",        /* 6 */
    "Unknown",   /* 7 */
    "Pi 3",      /* 8 */
    "Pi Zero",   /* 9 */
    "CM3",       /* 10 */
    "Unknown",   /* 11 */
    "Pi Zero-W", /* 12 */
    "Pi 3B+",    /* 13 */
    "Pi 3A+",    /* 14 */
    "Unknown",   /* 15 */
    "CM3+",      /* 16 */
    "Pi 4B",     /* 17 */
};

/* The BCM2712 family, whose codes follow the first table's after a gap. */
static const char_t* const piBcm2712ModelStr[] = {
    "Pi 5",     /* 23 */
    "CM5",      /* 24 */
    "Pi 500",   /* 25 */
    "CM5 Lite", /* 26 */
};
#define ORVEL_INFO_BCM2712_MODELS (sizeof(piBcm2712ModelStr) / sizeof(piBcm2712ModelStr[0]))

/* Megabytes of each memory-size code. */
static const OrvelPiMemSize_t piMemSize[ORVEL_PIMS_MAX] = {
    ORVEL_PIMS_256M, ORVEL_PIMS_512M, ORVEL_PIMS_1G, ORVEL_PIMS_2G,
    ORVEL_PIMS_4G,   ORVEL_PIMS_05,   ORVEL_PIMS_06, ORVEL_PIMS_07,
};

/* The memory codes of a BCM2712 board's 8 GB and 16 GB. */
#define ORVEL_INFO_MEM_CODE_8G  5u
#define ORVEL_INFO_MEM_CODE_16G 6u

static const char_t orvelInfoVersion[] = "1.4";
static const char_t orvelInfoDate[] = "5 Jan 2024";
static const char_t orvelInfoUnknown[] = "Unknown";

/* Finds the first line of the stream that begins with "Revision" and parses the
 * hexadecimal code after its colon into *pCode. Returns 0, or ENOENT when there is no
 * such line, it has no colon, or its code does not parse or is zero. */
static int_t orvelInfoParseRevision(FILE* pStream, uint_t* pCode)
{
    char_t line[ORVEL_INFO_LINE_SIZE];
    bool_t lineStartFlg = 1;
    while (fgets(line, sizeof(line), pStream) != NULL)
    {
        /* A line longer than the buffer arrives in pieces; only the first piece is the
         * beginning of a line. */
        bool_t startsHereFlg = lineStartFlg;
        lineStartFlg = (strchr(line, '\n') != NULL) ? 1 : 0;
        if (startsHereFlg != 1 ||
            strncmp(line, ORVEL_INFO_REVISION_TAG, ORVEL_INFO_REVISION_LEN) != 0)
        {
            continue;
        }
        const char_t* pColon = strchr(line, ':');
        *pCode = 0;
        if (pColon == NULL)
        {
            return ENOENT;
        }
        unsigned int code = 0;
        if (sscanf(pColon + 1, "%x", &code) != 1 || code == 0)
        {
            return ENOENT;
        }
        *pCode = code;
        return 0;
    }
    return ENOENT;
}

int_t OrvelInfoRead(OrvelInfo_t* pInfo)
{
    if (pInfo == NULL)
    {
        return ENOENT;
    }
    memset(pInfo, 0, sizeof(*pInfo));

    FILE* pStream = fopen(ORVEL_INFO_CPUINFO_PATH, "r");
    if (pStream == NULL)
    {
        return ENOENT;
    }
    int_t result = orvelInfoParseRevision(pStream, &pInfo->cpuInfoRevision);
    fclose(pStream);
    if (result != 0)
    {
        return result;
    }

    const uint_t code = pInfo->cpuInfoRevision;
    if ((code & ORVEL_INFO_NEW_STYLE_FLG) == 0)
    {
        return 0; /* an old-style code: a first-generation Pi, nothing to decode */
    }
    pInfo->processor = (code >> 12) & 0xFu;
    pInfo->model = (OrvelPiModel_t)((code >> 4) & 0xFFu);
    pInfo->manufacture = (OrvelPiMaker_t)((code >> 16) & 0xFu);
    pInfo->memSize = (OrvelPiMemSize_t)((code >> 20) & 7u);
    pInfo->revision = code & 0xFu;
    pInfo->warranty = (code & ORVEL_INFO_WARRANTY_MASK) != 0 ? 1 : 0;
    pInfo->validF = 1;
    return 0;
}

int_t OrvelInfoGetMemSize(const OrvelInfo_t* pInfo)
{
    if (pInfo == NULL || pInfo->validF != 1 || (uint_t)pInfo->memSize >= ORVEL_PIMS_MAX)
    {
        return ENOENT;
    }
    /* The BCM2712 boards give codes 5 and 6 for their larger memories; on the older SoCs
     * those codes keep the table's size 0. */
    if (pInfo->processor == ORVEL_PI_PROC_BCM2712)
    {
        if ((uint_t)pInfo->memSize == ORVEL_INFO_MEM_CODE_8G)
        {
            return ORVEL_PIMS_8G;
        }
        if ((uint_t)pInfo->memSize == ORVEL_INFO_MEM_CODE_16G)
        {
            return ORVEL_PIMS_16G;
        }
    }
    return (int_t)piMemSize[pInfo->memSize];
}

const char_t* OrvelInfoGetModelStr(const OrvelInfo_t* pInfo)
{
    if (pInfo == NULL || pInfo->validF != 1)
    {
        return orvelInfoUnknown;
    }
    const uint_t model = (uint_t)pInfo->model;
    if (model < ORVEL_PI_MODEL_MAX)
    {
        return piModelStr[model];
    }
    if (model >= ORVEL_PI_MODEL_5 && model - ORVEL_PI_MODEL_5 < ORVEL_INFO_BCM2712_MODELS)
    {
        return piBcm2712ModelStr[model - ORVEL_PI_MODEL_5];
    }
    return orvelInfoUnknown;
}

int_t OrvelInfoGetLibraryInfo(char_t** ppVersion, char_t** ppDate)
{
    /* The texts are read-only; the signature hands them out without const for callers
     * that store them in plain character pointers. */
    if (ppVersion != NULL)
    {
        *ppVersion = (char_t*)orvelInfoVersion;
    }
    if (ppDate != NULL)
    {
        *ppDate = (char_t*)orvelInfoDate;
    }
    return 0;
}
