// A board driver's construct: it reads the board's information record and nothing else,
// takes only its own board types (the slave-microcontroller bit 7 ignored), refuses any
// other with 19, and passes on the error of a failed read. A driver joins with
//   INSTANTIATE_TYPED_TEST_SUITE_P(Name, BoardConstructTest, NameDriver);
#pragma once

#include "BoardDriverTest.hpp"

#include "OrvelBoardCommon.h"

#include <algorithm>
#include <cerrno>

namespace orveltest
{
template <typename Driver> class BoardConstructTest : public BoardDriverTest<Driver>
{
};

TYPED_TEST_SUITE_P(BoardConstructTest);

TYPED_TEST_P(BoardConstructTest, TakesOnlyItsBoardTypesWithOrWithoutTheSlaveBit)
{
    using Ctrl = typename TypeParam::Ctrl;
    const std::vector<uint8_t> accepted = TypeParam::Types();
    for (int code = OVBC_TYP_NONE; code < OVBC_TYP_MAX; ++code)
    {
        for (int slave : {0, int{OVBC_TYP_WITH_SLAVE}})
        {
            const int type = code | slave;
            SCOPED_TRACE(testing::Message() << "type byte 0x" << std::hex << type);
            this->SetValue("type", type);
            OrvelSimLogClear();
            const bool ours = std::count(accepted.begin(), accepted.end(), code) != 0;

            // A record left over from earlier use, constructed or not.
            Ctrl ctrl;
            Scribble(ctrl);
            EXPECT_EQ(ours ? 0 : ENODEV, TypeParam::Construct(&ctrl, this->kChannel, this->kBoard));
            EXPECT_EQ(ours ? 1u : 0u, ctrl.constructedFlg);
            EXPECT_EQ(this->kChannel, ctrl.i2cChannel);
            EXPECT_EQ(this->kBoard, ctrl.i2cAddress);

            // The information record and its base address, nothing more.
            std::vector<Logged> transfers = this->Transfers(this->kI2c);
            ASSERT_EQ(2u, transfers.size());
            EXPECT_TRUE(transfers[0].read);
            EXPECT_EQ(OVBC_ACT_INFO, transfers[0].reg);
            ASSERT_EQ(32u, transfers[0].in.size());
            EXPECT_EQ(type, transfers[0].in[1]);
            EXPECT_TRUE(transfers[1].read);
            EXPECT_EQ(OVBC_ACT_I2C_ADDRESS, transfers[1].reg);
            this->ExpectAllClosed(this->kI2c);
        }
    }
}

TYPED_TEST_P(BoardConstructTest, PassesOnTheErrorOfTheInformationRead)
{
    struct Case
    {
        const char* what;
        uint_t channel;
        uint16_t address;
        int reg; // register of an ETIMEDOUT fault, -1: none
        int expected;
    };
    const Case cases[] = {
        {"no board at the address", this->kChannel, 0x21, -1, EREMOTEIO},
        {"information read fails", this->kChannel, this->kBoard, OVBC_ACT_INFO, ETIMEDOUT},
        {"base address read fails", this->kChannel, this->kBoard, OVBC_ACT_I2C_ADDRESS, ETIMEDOUT},
        {"no adapter node", 2, this->kBoard, -1, ENOENT},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.reg >= 0)
        {
            this->FailTransfers(ORVELSIM_FAULT_ERRNO, ETIMEDOUT, c.reg);
        }
        // The record was constructed before: a failed construct leaves it unusable.
        EXPECT_EQ(c.expected, TypeParam::Construct(&this->mCtrl, c.channel, c.address));
        EXPECT_EQ(0u, this->mCtrl.constructedFlg);
        ASSERT_EQ(0, TypeParam::Construct(&this->mCtrl, this->kChannel, this->kBoard));
    }
    EXPECT_EQ(EIO, TypeParam::Construct(nullptr, this->kChannel, this->kBoard));
}

TYPED_TEST_P(BoardConstructTest, DestroyEndsTheRecordsUse)
{
    EXPECT_EQ(0, TypeParam::Destroy(&this->mCtrl));
    EXPECT_EQ(0u, this->mCtrl.constructedFlg);
    EXPECT_EQ(EIO, TypeParam::Destroy(&this->mCtrl));
    EXPECT_EQ(EIO, TypeParam::Destroy(nullptr));
    EXPECT_EQ(0u, OrvelSimLogCount());
    ASSERT_EQ(0, TypeParam::Construct(&this->mCtrl, this->kChannel, this->kBoard));
    EXPECT_EQ(1u, this->mCtrl.constructedFlg) << "a destroyed record constructs again";
}

REGISTER_TYPED_TEST_SUITE_P(BoardConstructTest, TakesOnlyItsBoardTypesWithOrWithoutTheSlaveBit,
                            PassesOnTheErrorOfTheInformationRead, DestroyEndsTheRecordsUse);
} // namespace orveltest
