// A board driver gives back every descriptor it opens: each of its operations, when it
// succeeds and when the adapter, the board or a transfer fails at any of its steps,
// leaves as many descriptors closed on the I2C adapter as it opened. A driver joins with
//   INSTANTIATE_TYPED_TEST_SUITE_P(Name, BoardDescriptorTest, NameDriver);
#pragma once

#include "BoardDriverTest.hpp"

#include <cerrno>
#include <linux/i2c-dev.h>

namespace orveltest
{
template <typename Driver> class BoardDescriptorTest : public BoardDriverTest<Driver>
{
};

TYPED_TEST_SUITE_P(BoardDescriptorTest);

TYPED_TEST_P(BoardDescriptorTest, EveryOperationGivesBackWhatItOpens)
{
    using Ctrl = typename TypeParam::Ctrl;
    struct Failure
    {
        const char* what;
        int op;
        unsigned long request;
        int kind;
        long value;
        int skip; // matching calls that pass first
    };
    const char* const node = this->kI2c;
    const Failure failures[] = {
        {"succeeding", 0, 0, 0, 0, 0},
        {"adapter open refused", ORVELSIM_OP_OPEN, 0, ORVELSIM_FAULT_ERRNO, EACCES, 0},
        {"slave address refused", ORVELSIM_OP_IOCTL, I2C_SLAVE, ORVELSIM_FAULT_ERRNO, EBUSY, 0},
        {"first transfer not acknowledged", ORVELSIM_OP_TRANSFER, 0, ORVELSIM_FAULT_NACK, 0, 0},
        {"second transfer fails", ORVELSIM_OP_TRANSFER, 0, ORVELSIM_FAULT_ERRNO, ETIMEDOUT, 1},
        {"first read short", ORVELSIM_OP_TRANSFER, 0, ORVELSIM_FAULT_COUNT, 0, 0},
    };
    typename TypeParam::Outputs outputs;
    for (const BoardOperation<Ctrl>& operation : TypeParam::Operations(outputs))
    {
        for (const Failure& f : failures)
        {
            SCOPED_TRACE(testing::Message() << operation.name << ", " << f.what);
            OrvelSimLogClear();
            if (f.op != 0)
            {
                this->Fault(node, f.op, f.kind, f.value, 1, -1, -1, f.request, f.skip);
            }
            Ctrl record;
            this->CopyBytes(record, this->mCtrl);
            (void)operation.run(&record);
            OrvelSimFaultClear();
            this->ExpectAllClosed(node);
        }
    }
}

REGISTER_TYPED_TEST_SUITE_P(BoardDescriptorTest, EveryOperationGivesBackWhatItOpens);
} // namespace orveltest
