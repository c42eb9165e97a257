// Pi identification from the revision line of /proc/cpuinfo, and the library's identity.
#include "SimTest.hpp"

#include "OrvelInfo.h"

#include <cerrno>
#include <cstring>
#include <string>

using namespace orveltest;

namespace
{
// Feeds simulated /proc/cpuinfo texts to OrvelInfoRead and checks the decoded record, then the
// getters that turn it into megabytes and a model name. The parsing tests go through Read, which
// starts a new simulated Pi each time and passes on the library's result. The getters need nothing
// but the record, so two tests build one by hand to reach codes and flag values directly. A getter
// given a record that is not valid answers ENOENT for the memory size and "Unknown" for the name.
class InfoTest : public SimTest
{
  protected:
    // Reads the record on a Pi whose /proc/cpuinfo is the scenario's; the record is
    // filled with garbage first so that zeroing shows.
    static int Read(const std::string& piJson, OrvelInfo_t& info)
    {
        Start(R"({"pi": )" + piJson + "}");
        std::memset(&info, 0xA5, sizeof info);
        return OrvelInfoRead(&info);
    }
};

TEST_F(InfoTest, RevisionCodesDecodeIntoTheirFields)
{
    struct Case
    {
        const char* revision;
        uint_t code;
        bool_t valid;
        uint_t processor;
        int model;
        int maker;
        int memCode;
        uint_t boardRevision;
        uint_t warranty;
        int megabytes;
        const char* modelText;
    };
    // Traced for a22082: the last digit 2 is the board revision, 08 the model, the next 2 the
    // processor and the 2 before it the maker. The leading a is binary 1010: the top bit marks the
    // new style and the rest, 2, is the memory code for 1024 MB.
    const Case cases[] = {
        {"c03111", 0xc03111, 1, 3, 17, 0, 4, 1, 0, 4096, "Pi 4B"},
        {"a02082", 0xa02082, 1, 2, 8, 0, 2, 2, 0, 1024, "Pi 3"},
        {"a22082", 0xa22082, 1, 2, 8, 2, 2, 2, 0, 1024, "Pi 3"},
        {"9000c1", 0x9000c1, 1, 0, 12, 0, 1, 1, 0, 512, "Pi Zero-W"},
        {"2a02082", 0x2a02082, 1, 2, 8, 0, 2, 2, 1, 1024, "Pi 3"},   // warranty bit 25
        {"1a02082", 0x1a02082, 1, 2, 8, 0, 2, 2, 1, 1024, "Pi 3"},   // warranty bit 24
        {"c03130", 0xc03130, 1, 3, 19, 0, 4, 0, 0, 4096, "Unknown"}, // a later Pi
        {"d03140", 0xd03140, 1, 3, 20, 0, 5, 0, 0, 0, "Unknown"},    // memory code 5
        {"000e", 0x0e, 0, 0, 0, 0, 0, 0, 0, ENOENT, "Unknown"},      // old style
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.revision);
        OrvelInfo_t info;
        // An old-style code is still a successful read: 000e returns 0 and keeps the code in
        // cpuInfoRevision, but leaves validF and the decoded fields 0.
        ASSERT_EQ(0, Read(std::string(R"({"revision": ")") + c.revision + "\"}", info));
        EXPECT_EQ(c.code, info.cpuInfoRevision);
        EXPECT_EQ(c.valid, info.validF);
        EXPECT_EQ(c.processor, info.processor);
        EXPECT_EQ(c.model, info.model);
        EXPECT_EQ(c.maker, info.manufacture);
        EXPECT_EQ(c.memCode, info.memSize);
        EXPECT_EQ(c.boardRevision, info.revision);
        EXPECT_EQ(c.warranty, info.warranty);
        // There are three kinds of answer: a size, 0 for a code without a size on this processor
        // (d03140), and ENOENT when the record is not valid (000e).
        EXPECT_EQ(c.megabytes, OrvelInfoGetMemSize(&info));
        EXPECT_STREQ(c.modelText, OrvelInfoGetModelStr(&info));
    }
}

TEST_F(InfoTest, TheBcm2712FamilyIsNamedWithItsMemory)
{
    // In d04170 the d is binary 1101, the new-style bit and memory code 5, the 4 is the processor
    // and 17 is hexadecimal for model 23. Memory code 5 means 8192 MB on this processor, while
    // d03140 in the test above gives 0 for the same code.
    const struct
    {
        const char* revision;
        int model;
        int memCode;
        int megabytes;
        const char* modelText;
    } cases[] = {
        {"c04170", ORVEL_PI_MODEL_5, 4, 4096, "Pi 5"},
        {"d04170", ORVEL_PI_MODEL_5, 5, 8192, "Pi 5"},
        {"e04171", ORVEL_PI_MODEL_5, 6, 16384, "Pi 5"},
        {"b04170", ORVEL_PI_MODEL_5, 3, 2048, "Pi 5"},
        {"d04180", ORVEL_PI_MODEL_CM5, 5, 8192, "CM5"},
        {"d04190", ORVEL_PI_MODEL_500, 5, 8192, "Pi 500"},
        {"c041a0", ORVEL_PI_MODEL_CM5_LITE, 4, 4096, "CM5 Lite"},
        {"f04170", ORVEL_PI_MODEL_5, 7, 0, "Pi 5"}, // a memory code not given yet
        {"d041b0", 27, 5, 8192, "Unknown"},         // a later BCM2712 board
        {"d04160", 22, 5, 8192, "Unknown"},         // an unnamed code before the family
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.revision);
        OrvelInfo_t info;
        ASSERT_EQ(0, Read(std::string(R"({"revision": ")") + c.revision + "\"}", info));
        EXPECT_EQ(1u, info.validF);
        EXPECT_EQ(uint_t{ORVEL_PI_PROC_BCM2712}, info.processor);
        EXPECT_EQ(c.model, info.model);
        EXPECT_EQ(c.memCode, info.memSize);
        EXPECT_EQ(c.megabytes, OrvelInfoGetMemSize(&info));
        EXPECT_STREQ(c.modelText, OrvelInfoGetModelStr(&info));
    }
}

TEST_F(InfoTest, EveryParseFailureGivesEnoentAndAZeroRecord)
{
    // The backslashes are doubled because each text is placed inside a JSON string: the scenario's
    // parser, not the compiler, turns \n and \t into the real characters.
    const std::string texts[] = {
        "Hardware\\t: BCM2835\\nSerial\\t: 100000000e5a0c2f\\n", // no Revision line
        "Revision 000e\\n",                                      // no colon
        "Revision 000e\\nRevision\\t: c03111\\n",                // only the first counts
        "Revision\\t: zz\\n",                                    // not hexadecimal
        "Revision\\t:\\n",                                       // nothing after the colon
        "Revision\\t: 0\\n",                                     // zero
        "revision\\t: c03111\\n",                                // the tag is case-sensitive
        "",                                                      // empty file
        // A piece of a long line that happens to start with "Revision" is not a line.
        std::string(127, 'y') + "Revision\\t: c03111\\n",
    };
    OrvelInfo_t zero;
    // memcmp also compares padding bytes, so the reference is cleared with memset. As Read fills
    // the record with 0xA5 first, the library has to clear all of it on failure.
    std::memset(&zero, 0, sizeof zero);
    for (const std::string& text : texts)
    {
        SCOPED_TRACE(text);
        OrvelInfo_t info;
        EXPECT_EQ(ENOENT, Read(R"({"cpuinfo": ")" + text + "\"}", info));
        EXPECT_EQ(0, std::memcmp(&zero, &info, sizeof info));
    }

    OrvelInfo_t info;
    EXPECT_EQ(ENOENT, Read(R"({"cpuinfo": null})", info));
    EXPECT_EQ(0, std::memcmp(&zero, &info, sizeof info));
    EXPECT_EQ(ENOENT, OrvelInfoRead(nullptr));

    // A long line before the revision line is read past.
    const std::string longLine(200, 'x');
    ASSERT_EQ(
        0, Read(R"({"cpuinfo": "Features\t: )" + longLine + R"(\nRevision\t: c03111\n"})", info));
    EXPECT_EQ(0xc03111u, info.cpuInfoRevision);
    EXPECT_EQ(17, info.model);
}

TEST_F(InfoTest, GettersNeedAValidFlagOfExactlyOneAndCodesInRange)
{
    OrvelInfo_t info{};
    info.validF = 1;
    info.model = ORVEL_PI_MODEL_4B;
    info.memSize = static_cast<OrvelPiMemSize_t>(3);
    EXPECT_EQ(2048, OrvelInfoGetMemSize(&info));
    EXPECT_STREQ("Pi 4B", OrvelInfoGetModelStr(&info));

    // validF is a number, not a C++ bool, so 2 is possible, and it must not count as valid.
    info.validF = 2;
    EXPECT_EQ(ENOENT, OrvelInfoGetMemSize(&info));
    EXPECT_STREQ("Unknown", OrvelInfoGetModelStr(&info));

    info.validF = 1;
    // Both codes are one past the end of their tables, where a missing range check would read
    // beyond the array.
    info.memSize = static_cast<OrvelPiMemSize_t>(8);
    info.model = ORVEL_PI_MODEL_MAX;
    EXPECT_EQ(ENOENT, OrvelInfoGetMemSize(&info));
    EXPECT_STREQ("Unknown", OrvelInfoGetModelStr(&info));

    EXPECT_EQ(ENOENT, OrvelInfoGetMemSize(nullptr));
    EXPECT_STREQ("Unknown", OrvelInfoGetModelStr(nullptr));
}

TEST_F(InfoTest, ModelAndMemoryTablesGiveTheirTexts)
{
    // The index is the model code, so 12 is the Pi Zero-W and 17 the Pi 4B. Codes without a name
    // of their own must give "Unknown", not a null pointer.
    const char* const names[ORVEL_PI_MODEL_MAX] = {
        "Model A",   "Model B", "Model A+", "Model B+", "Pi 2", "Alpha",
        "CM",        "Unknown", "Pi 3",     "Pi Zero",  "CM3",  "Unknown",
        "Pi Zero-W", "Pi 3B+",  "Pi 3A+",   "Unknown",  "CM3+", "Pi 4B"};
    // The record's processor stays 0 here, so codes 5 to 7 have no size, although a BCM2712 record
    // gives 8192 for code 5.
    const int megabytes[ORVEL_PIMS_MAX] = {256, 512, 1024, 2048, 4096, 0, 0, 0};
    OrvelInfo_t info{};
    info.validF = 1;
    for (int model = 0; model < ORVEL_PI_MODEL_MAX; ++model)
    {
        info.model = static_cast<OrvelPiModel_t>(model);
        EXPECT_STREQ(names[model], OrvelInfoGetModelStr(&info)) << model;
    }
    for (int code = 0; code < ORVEL_PIMS_MAX; ++code)
    {
        info.memSize = static_cast<OrvelPiMemSize_t>(code);
        EXPECT_EQ(megabytes[code], OrvelInfoGetMemSize(&info)) << code;
    }
}

TEST_F(InfoTest, LibraryInfoGivesVersionAndDate)
{
    char_t* version = nullptr;
    char_t* date = nullptr;
    EXPECT_EQ(0, OrvelInfoGetLibraryInfo(&version, &date));
    EXPECT_STREQ("1.4", version);
    EXPECT_STREQ("5 Jan 2024", date);
    char_t* again = nullptr;
    // Either output pointer may be null, or both: the call fills the ones it is given and still
    // returns 0.
    EXPECT_EQ(0, OrvelInfoGetLibraryInfo(&again, nullptr));
    EXPECT_EQ(version, again) << "static texts, the same each time";
    EXPECT_EQ(0, OrvelInfoGetLibraryInfo(nullptr, nullptr));
}
} // namespace
