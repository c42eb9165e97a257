/*
 * OrvelPiInfo: which Raspberry Pi this is, read once from the revision line of
 * /proc/cpuinfo when the object is built, and the library's version and date.
 */
#ifndef ORVEL_PI_INFO_HPP
#define ORVEL_PI_INFO_HPP

#include "OrvelDataTypes.h"
#include "OrvelEnumCode.hpp"
#include "OrvelInfo.h"
#include "OrvelPi.h"

class OrvelPiInfo
{
  public:
    OrvelPiInfo() : mConstructResult(0), mPiInfo{} { mConstructResult = OrvelInfoRead(&mPiInfo); }

    /* 0 when a revision code was read, 2 (ENOENT) otherwise. */
    int_t GetConstructResult() const { return mConstructResult; }

    /* The fields of the revision code; 0 where it was not read or not decoded (an
     * old-style code leaves everything but the code itself at 0). Maker and model are
     * the codes as read, also those that name no maker or model. */
    int_t GetCpuInfoRevision() const { return static_cast<int_t>(mPiInfo.cpuInfoRevision); }
    int_t GetProcessor() const { return static_cast<int_t>(mPiInfo.processor); }
    int_t GetRevision() const { return static_cast<int_t>(mPiInfo.revision); }
    int_t GetManufacture() const { return static_cast<int_t>(orvelEnumCode(mPiInfo.manufacture)); }
    int_t GetModel() const { return static_cast<int_t>(orvelEnumCode(mPiInfo.model)); }

    /* Memory in megabytes; 2 when the code was not decoded. */
    int_t GetMemSize() const { return OrvelInfoGetMemSize(&mPiInfo); }

    /* The model's name, "Unknown" when not decoded or not named. */
    const char_t* GetModelStr() const { return OrvelInfoGetModelStr(&mPiInfo); }

    /* The library's version and date texts (static). */
    static const char_t* GetLibraryVersion()
    {
        char_t* pVersion = nullptr;
        char_t* pDate = nullptr;
        OrvelInfoGetLibraryInfo(&pVersion, &pDate);
        return pVersion;
    }
    static const char_t* GetLibraryDate()
    {
        char_t* pVersion = nullptr;
        char_t* pDate = nullptr;
        OrvelInfoGetLibraryInfo(&pVersion, &pDate);
        return pDate;
    }

  private:
    int_t mConstructResult;
    OrvelInfo_t mPiInfo;
};

#endif /* ORVEL_PI_INFO_HPP */
