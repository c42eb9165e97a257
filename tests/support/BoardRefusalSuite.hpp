// What a board driver refuses before any bus traffic: every operation on a null record,
// a record that is not constructed (flag 0, or anything but exactly 1), and, for the
// operations that talk to the management microcontroller, a record whose board address
// is 0, all with 5; and each operation's bad arguments with their own result. A refused
// call leaves the record and every output argument as they were. A driver joins with
//   INSTANTIATE_TYPED_TEST_SUITE_P(Name, BoardRefusalTest, NameDriver);
#pragma once

#include "BoardDriverTest.hpp"

#include <cerrno>

namespace orveltest
{
template <typename Driver> class BoardRefusalTest : public BoardDriverTest<Driver>
{
};

TYPED_TEST_SUITE_P(BoardRefusalTest);

TYPED_TEST_P(BoardRefusalTest, UnusableRecordsAreRefusedWithoutTraffic)
{
    using Ctrl = typename TypeParam::Ctrl;
    typename TypeParam::Outputs outputs;
    Ctrl destroyed;
    this->CopyBytes(destroyed, this->mCtrl);
    ASSERT_EQ(0, TypeParam::Destroy(&destroyed));
    Ctrl notExactlyOne;
    this->CopyBytes(notExactlyOne, this->mCtrl);
    notExactlyOne.constructedFlg = 2;
    Ctrl noAddress;
    this->CopyBytes(noAddress, this->mCtrl);
    noAddress.i2cAddress = 0;

    for (const BoardOperation<Ctrl>& operation : TypeParam::Operations(outputs))
    {
        SCOPED_TRACE(operation.name);
        EXPECT_EQ(EIO, operation.run(nullptr));
        for (const Ctrl* pUnusable : {&destroyed, &notExactlyOne, &noAddress})
        {
            if (pUnusable == &noAddress && !operation.needsAddress)
            {
                continue;
            }
            Ctrl record;
            this->CopyBytes(record, *pUnusable);
            EXPECT_EQ(EIO, operation.run(&record));
            EXPECT_TRUE(this->Same(*pUnusable, record)) << "the record was written";
        }
        EXPECT_EQ(0u, OrvelSimLogCount());
    }
    EXPECT_TRUE(outputs.Untouched());
}

TYPED_TEST_P(BoardRefusalTest, BadArgumentsAreRefusedWithoutTraffic)
{
    using Ctrl = typename TypeParam::Ctrl;
    typename TypeParam::Outputs outputs;
    for (const BadArgument<Ctrl>& bad : TypeParam::BadArguments(outputs))
    {
        SCOPED_TRACE(bad.name);
        Ctrl record;
        this->CopyBytes(record, this->mCtrl);
        EXPECT_EQ(bad.expected, bad.run(&record));
        EXPECT_TRUE(this->Same(this->mCtrl, record)) << "the record was written";
        EXPECT_EQ(0u, OrvelSimLogCount());
    }
    EXPECT_TRUE(outputs.Untouched());
}

REGISTER_TYPED_TEST_SUITE_P(BoardRefusalTest, UnusableRecordsAreRefusedWithoutTraffic,
                            BadArgumentsAreRefusedWithoutTraffic);
} // namespace orveltest
