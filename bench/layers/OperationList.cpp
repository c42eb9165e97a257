/*
 * Gathers the rows of each board or job family into one table, in the order the families are
 * listed, and finds a variant there by its joined name.
 */
#include "Operation.hpp"

namespace orvelbench
{
std::vector<Operation> allOperations()
{
    std::vector<Operation> operations;
    for (auto family : {i2cOperations, ain8Aout2Operations, logic16_24vOperations, probe8Operations,
                        loopIn16Operations, canOperations, conversionOperations})
    {
        for (Operation& op : family())
        {
            operations.push_back(std::move(op));
        }
    }
    return operations;
}

// Both pointers refer into `operations`, so they hold only while that vector lives unchanged. With
// no match, *ppOperation keeps the caller's value.
const Variant* findVariant(const std::vector<Operation>& operations, const std::string& name,
                           const Operation** ppOperation)
{
    for (const Operation& op : operations)
    {
        for (const Variant& variant : op.variants)
        {
            if (op.key + "/" + variant.layer == name)
            {
                *ppOperation = &op;
                return &variant;
            }
        }
    }
    return nullptr;
}
} // namespace orvelbench
