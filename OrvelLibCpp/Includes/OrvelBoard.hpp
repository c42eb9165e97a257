/**
 * @file OrvelBoard.hpp
 * OrvelBoard: the part common to every board object, the result of its construction and
 * its board type.
 *
 * A board object's constructor never fails outward: it keeps the first error it met in
 * mConstructResult, and the object stays usable (later calls fail in the driver).
 */
#ifndef ORVEL_BOARD_HPP
#define ORVEL_BOARD_HPP

#include "OrvelBoardCommon.h"
#include "OrvelDataTypes.h"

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
    int_t mConstructResult; /**< the first error of the constructor, or 0 */

  private:
    OrvelBcType_t mBoardType;
};

#endif /* ORVEL_BOARD_HPP */
