/**
 * @file OrvelBoard.hpp
 * OrvelBoard: the part common to every board object, the result of its construction and
 * its board type.
 *
 * A board object's constructor never fails outward: it keeps the first error it met in
 * mConstructResult, and the object stays usable (later calls fail in the driver). A
 * board whose driver record was never constructed has no readings: its reads answer with
 * the construct result (readingsResult()).
 */
#ifndef ORVEL_BOARD_HPP
#define ORVEL_BOARD_HPP

#include "OrvelBoardCommon.h"
#include "OrvelDataTypes.h"

#include <cerrno>

/** The part common to every board object: the result of its construction and its board
 * type. */
class OrvelBoard
{
  public:
    /** A construct result of 0 and no board type. */
    OrvelBoard() : mConstructResult(0), mBoardType(OVBC_TYP_NONE) {}

    /** The result of the object's construction.
     * @return 0, or the first error met by the concrete class's constructor */
    int_t GetConstructResult() const { return mConstructResult; }

    /** The board type stored with SetType().
     * @return the type; OVBC_TYP_NONE unless set */
    OrvelBcType_t GetType() const { return mBoardType; }

    /** Stores the board type.
     * @param boardType the type */
    void SetType(OrvelBcType_t boardType) { mBoardType = boardType; }

  protected:
    /** What a read of the board's readings answers before it looks at them: a board object
     * whose driver record was never constructed (no board answered, or one of another
     * type) has no readings to give, only the reason.
     * @param driverConstructedFlg the constructedFlg of the board driver's record
     * @return 0 once the record was constructed, else the construct result */
    int_t readingsResult(bool_t driverConstructedFlg) const
    {
        if (driverConstructedFlg == 1)
        {
            return 0;
        }
        return mConstructResult != 0 ? mConstructResult : EIO;
    }

    /** One of the readings stored in the driver's record.
     * @tparam Value the reading's type
     * @param driverConstructedFlg the constructedFlg of the driver's record
     * @param pReadings the stored readings
     * @param count the board's inputs (at most the readings stored)
     * @param input the input, from 0
     * @param pValue receives the reading; untouched on a failure
     * @return readingsResult(); then 22 (EINVAL) for an input from count up; else 0 */
    template <typename Value>
    int_t storedReading(bool_t driverConstructedFlg, const Value* pReadings, uint_t count,
                        uint8_t input, Value* pValue) const
    {
        int_t result = readingsResult(driverConstructedFlg);
        if (result == 0 && input >= count)
        {
            result = EINVAL;
        }
        if (result == 0)
        {
            *pValue = pReadings[input];
        }
        return result;
    }

    /** The readings stored in the driver's record for every input of the board.
     * @tparam Value the readings' type
     * @param driverConstructedFlg the constructedFlg of the driver's record
     * @param pReadings the stored readings
     * @param count the board's inputs (at most the readings stored)
     * @param pValues receives count readings; untouched on a failure
     * @return readingsResult() */
    template <typename Value>
    int_t storedReadings(bool_t driverConstructedFlg, const Value* pReadings, uint_t count,
                         Value* pValues) const
    {
        const int_t result = readingsResult(driverConstructedFlg);
        for (uint_t input = 0; result == 0 && input < count; ++input)
        {
            pValues[input] = pReadings[input];
        }
        return result;
    }

    int_t mConstructResult; /**< the first error of the constructor, or 0 */

  private:
    OrvelBcType_t mBoardType;
};

#endif /* ORVEL_BOARD_HPP */
