/**
 * @file OrvelBoardCalib.hpp
 * The calibration interface of the analogue boards and the mixin that implements it.
 *
 * A board keeps its calibration entries (a zero and a span each) in its management
 * microcontroller; the host copy lives in the board driver's control record, and
 * mpCalibrations points at it. The mixin only decides when that copy must be read: at
 * most once while it stays valid, on the first GetCalibration, GetCalibrations or
 * SetCalibration after construction or after a default was written. Resetting entries to
 * their defaults invalidates the copy (whatever the board answered), so the next read
 * fetches what the board now holds; SetCalibration leaves it valid, as the driver updates
 * the host entry and the board together.
 *
 * The board classes supply the four hooks that call their driver; the five public
 * operations are the same for every board. Results: 0, or a positive errno; 22 (EINVAL)
 * for a calibration number above 15 or not below the board's count, no table, or a zero
 * or span that is NaN or infinite (every value scaled with it would be too).
 */
#ifndef ORVEL_BOARD_CALIB_HPP
#define ORVEL_BOARD_CALIB_HPP

#include "OrvelAnalogueIo.h"
#include "OrvelDataTypes.h"

#include <cerrno>
#include <cmath>

/** The public calibration operations, in the order of the board objects' tables. */
class OrvelBoardCalibBase
{
  public:
    /** Resets one entry to its default, on the host and on the board.
     * @param calibNumber the entry, 0 to the board's count - 1 (at most 15)
     * @return 0, or an error (see OrvelBoardCalib.hpp) */
    virtual int_t DefaultCalibration(uint8_t calibNumber) = 0;
    /** Resets every entry of the board to its default.
     * @return 0, or an error (see OrvelBoardCalib.hpp) */
    virtual int_t DefaultCalibrations() = 0;
    /** The zero and span of one entry, reading the table first if needed.
     * @param calibNumber the entry, 0 to the board's count - 1 (at most 15)
     * @param pZeroValue receives the zero constant
     * @param pSpanValue receives the span constant
     * @return 0, or an error (see OrvelBoardCalib.hpp) */
    virtual int_t GetCalibration(uint8_t calibNumber, float_t* pZeroValue, float_t* pSpanValue) = 0;
    /** Reads the table from the board unless it is already valid.
     * @return 0, or an error (see OrvelBoardCalib.hpp) */
    virtual int_t GetCalibrations() = 0;
    /** Stores a user calibration as one entry, on the host and on the board.
     * @param calibNumber the entry, 0 to the board's count - 1 (at most 15)
     * @param zeroValue the zero constant
     * @param spanValue the span constant
     * @return 0, or an error (see OrvelBoardCalib.hpp) */
    virtual int_t SetCalibration(uint8_t calibNumber, float_t zeroValue, float_t spanValue) = 0;

  protected:
    /** Only the board classes make one. */
    OrvelBoardCalibBase() = default;
    /** Board objects are deleted as their own class. */
    ~OrvelBoardCalibBase() = default;
};

/** The calibration mixin: the public operations over the board class's hooks, reading the
 * table at most once while it stays valid. */
class OrvelBoardCalib : public OrvelBoardCalibBase
{
  public:
    /** Resets one entry to its default, on the host and on the board; the host copy is read
     * again at its next use.
     * @param calibNumber the entry, 0 to the board's count - 1 (at most 15)
     * @return 0; 22 (EINVAL) for a number the board does not have or without a table; otherwise
     *         the driver's error */
    int_t DefaultCalibration(uint8_t calibNumber) override final
    {
        int_t result = orvelBoardCalibCheck(calibNumber);
        if (result != 0)
        {
            return result;
        }
        mReadCalibsFlg = 0;
        return defaultCalibration(calibNumber);
    }

    /** Resets every entry of the board to its default; the host copy is read again at its
     * next use.
     * @return 0, or the driver's first error */
    int_t DefaultCalibrations() override final
    {
        mReadCalibsFlg = 0;
        return defaultCalibrations();
    }

    /** The zero and span of one entry, reading the table first if it is not valid. Nothing
     * is written to the outputs when the checks or the table read fail.
     * @param calibNumber the entry, 0 to the board's count - 1 (at most 15)
     * @param pZeroValue receives the zero constant
     * @param pSpanValue receives the span constant
     * @return 0; 22 (EINVAL) for a number the board does not have or without a table; otherwise
     *         the error of the table read */
    int_t GetCalibration(uint8_t calibNumber, float_t* pZeroValue,
                         float_t* pSpanValue) override final
    {
        int_t result = orvelBoardCalibCheck(calibNumber);
        if (result == 0)
        {
            result = orvelBoardCalibLoad();
        }
        if (result != 0)
        {
            return result;
        }
        const OrvelAnlCalib_t& entry = mpCalibrations->calibration[calibNumber];
        *pZeroValue = entry.zero;
        *pSpanValue = entry.span;
        return 0;
    }

    /** Reads the table from the board unless it is already valid.
     * @return 0; 22 (EINVAL) without a table; otherwise the error of the table read */
    int_t GetCalibrations() override final
    {
        if (mpCalibrations == nullptr)
        {
            return EINVAL;
        }
        return orvelBoardCalibLoad();
    }

    /** Stores a user calibration as one entry, on the host and on the board. The board is
     * not written when the table cannot be read first.
     * @param calibNumber the entry, 0 to the board's count - 1 (at most 15)
     * @param zeroValue the zero constant
     * @param spanValue the span constant
     * @return 0; 22 (EINVAL) for a number the board does not have, without a table, or for a
     *         constant that is NaN or infinite (before any traffic); 38 (ENOSYS) for a board
     *         that cannot store calibrations; otherwise the driver's error */
    int_t SetCalibration(uint8_t calibNumber, float_t zeroValue, float_t spanValue) override final
    {
        int_t result = orvelBoardCalibCheck(calibNumber);
        if (result == 0 && !(std::isfinite(zeroValue) && std::isfinite(spanValue)))
        {
            result = EINVAL;
        }
        if (result == 0)
        {
            result = orvelBoardCalibLoad();
        }
        if (result != 0)
        {
            return result;
        }
        return setCalibration(calibNumber, zeroValue, spanValue);
    }

    /** The table the board class attached.
     * @return the driver record's table, or null */
    OrvelAnlCalibs_t* GetCalibrationsPtr() const { return mpCalibrations; }

  protected:
    /** No table attached yet, and not read.
     * @param maxCalibs the number of entries the board has */
    explicit OrvelBoardCalib(uint_t maxCalibs)
        : mReadCalibsFlg(0), mMaxCalibs(maxCalibs), mpCalibrations(nullptr)
    {
    }
    /** Board objects are deleted as their own class. */
    ~OrvelBoardCalib() = default;

    /* Hooks: each calls the board driver's operation of the same role. */
    /** Hook: the driver's reset of one entry to its default.
     * @param calibNumber the entry, already checked
     * @return the driver's result */
    virtual int_t defaultCalibration(uint8_t calibNumber) = 0;
    /** Hook: the driver's reset of every entry.
     * @return the driver's result */
    virtual int_t defaultCalibrations() = 0;
    /** Hook: fills the driver's table from the board.
     * @return the driver's result */
    virtual int_t getCalibrations() = 0;
    /** Hook: the driver's user calibration of one entry. A board whose driver cannot store
     * calibrations keeps this default.
     * @param calibNumber the entry, already checked
     * @param zeroValue the zero constant
     * @param spanValue the span constant
     * @return the driver's result; 38 (ENOSYS) here */
    virtual int_t setCalibration(uint8_t calibNumber, float_t zeroValue, float_t spanValue)
    {
        (void)calibNumber;
        (void)zeroValue;
        (void)spanValue;
        return ENOSYS;
    }

    /** Sets the number of entries the board has: calibration numbers 0 to maxCalibs - 1.
     * @param maxCalibs the count */
    void SetMaxCalibs(uint_t maxCalibs) { mMaxCalibs = maxCalibs; }
    /** Attaches the table of the board's driver record (not owned).
     * @param pCalibrations the table */
    void SetCalibrationsPtr(OrvelAnlCalibs_t* pCalibrations) { mpCalibrations = pCalibrations; }
    /** Whether the table holds the board's entries: read from it and not invalidated since.
     * @return true once read */
    bool calibrationsValid() const { return mReadCalibsFlg == 1; }

  private:
    /* 22 unless calibNumber names an entry of an attached table; the table holds 16
     * entries whatever the board's count says. */
    int_t orvelBoardCalibCheck(uint8_t calibNumber) const
    {
        if (calibNumber > 15u || calibNumber >= mMaxCalibs || mpCalibrations == nullptr)
        {
            return EINVAL;
        }
        return 0;
    }

    /* Reads the table unless it is valid; only a successful read makes it valid. */
    int_t orvelBoardCalibLoad()
    {
        if (mReadCalibsFlg != 1)
        {
            int_t result = getCalibrations();
            if (result != 0)
            {
                return result;
            }
            mReadCalibsFlg = 1;
        }
        return 0;
    }

    bool_t mReadCalibsFlg;
    uint_t mMaxCalibs;
    OrvelAnlCalibs_t* mpCalibrations;
};

#endif /* ORVEL_BOARD_CALIB_HPP */
