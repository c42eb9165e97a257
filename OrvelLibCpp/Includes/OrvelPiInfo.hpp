/**
 * @file OrvelPiInfo.hpp
 * OrvelPiInfo: which Raspberry Pi this is, read once from the revision line of
 * /proc/cpuinfo when the object is built, and the library's version and date.
 */
#ifndef ORVEL_PI_INFO_HPP
#define ORVEL_PI_INFO_HPP

#include "OrvelDataTypes.h"
#include "OrvelEnumCode.hpp"
#include "OrvelInfo.h"
#include "OrvelPi.h"

/** Which Raspberry Pi this is, and the library's version and date. */
class OrvelPiInfo
{
  public:
    /** Reads the revision line of /proc/cpuinfo once. */
    OrvelPiInfo() : mConstructResult(0), mPiInfo{} { mConstructResult = OrvelInfoRead(&mPiInfo); }

    /** The result of reading the identification.
     * @return 0 when a revision code was read, 2 (ENOENT) otherwise */
    int_t GetConstructResult() const { return mConstructResult; }

    /* The fields of the revision code; 0 where it was not read or not decoded (an
     * old-style code leaves everything but the code itself at 0). Maker and model are
     * the codes as read, also those that name no maker or model. */
    /** The revision code as read from /proc/cpuinfo.
     * @return the code; 0 when none was read */
    int_t GetCpuInfoRevision() const { return static_cast<int_t>(mPiInfo.cpuInfoRevision); }
    /** The processor (SoC) number, bits 12 to 15 of a new-style code.
     * @return the number; 0 when not decoded */
    int_t GetProcessor() const { return static_cast<int_t>(mPiInfo.processor); }
    /** The board revision, bits 0 to 3 of a new-style code.
     * @return the revision; 0 when not decoded */
    int_t GetRevision() const { return static_cast<int_t>(mPiInfo.revision); }
    /** The maker code (OrvelPiMaker_t), as read, also one that names no maker.
     * @return the code; 0 when not decoded */
    int_t GetManufacture() const { return static_cast<int_t>(orvelEnumCode(mPiInfo.manufacture)); }
    /** The model code (OrvelPiModel_t), as read, also one that names no model.
     * @return the code; 0 when not decoded */
    int_t GetModel() const { return static_cast<int_t>(orvelEnumCode(mPiInfo.model)); }

    /** The memory size.
     * @return megabytes; 2 when the code was not decoded */
    int_t GetMemSize() const { return OrvelInfoGetMemSize(&mPiInfo); }

    /** The model's name.
     * @return a static text such as "Pi 4B"; "Unknown" when not decoded or not named */
    const char_t* GetModelStr() const { return OrvelInfoGetModelStr(&mPiInfo); }

    /** The library's version.
     * @return the static text "1.4" */
    static const char_t* GetLibraryVersion()
    {
        char_t* pVersion = nullptr;
        char_t* pDate = nullptr;
        OrvelInfoGetLibraryInfo(&pVersion, &pDate);
        return pVersion;
    }
    /** The library's date.
     * @return the static text "5 Jan 2024" */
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
