/*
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
 * for a calibration number above 15 or not below the board's count, or no table.
 */
#ifndef ORVEL_BOARD_CALIB_HPP
#define ORVEL_BOARD_CALIB_HPP

#include "OrvelAnalogueIo.h"
#include "OrvelDataTypes.h"

#include <cerrno>

/* The public calibration operations, in the order of the board objects' tables. */
class OrvelBoardCalibBase
{
  public:
    /* Resets entry calibNumber to its default, on the host and on the board. */
    virtual int_t DefaultCalibration(uint8_t calibNumber) = 0;
    /* Resets every entry of the board to its default. */
    virtual int_t DefaultCalibrations() = 0;
    /* The zero and span of entry calibNumber, reading the table first if needed. */
    virtual int_t GetCalibration(uint8_t calibNumber, float_t* pZeroValue, float_t* pSpanValue) = 0;
    /* Reads the table from the board unless it is already valid. */
    virtual int_t GetCalibrations() = 0;
    /* Stores a user calibration as entry calibNumber, on the host and on the board. */
    virtual int_t SetCalibration(uint8_t calibNumber, float_t zeroValue, float_t spanValue) = 0;

  protected:
    OrvelBoardCalibBase() = default;
    ~OrvelBoardCalibBase() = default;
};

class OrvelBoardCalib : public OrvelBoardCalibBase
{
  public:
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

    int_t DefaultCalibrations() override final
    {
        mReadCalibsFlg = 0;
        return defaultCalibrations();
    }

    /* Nothing is written to the outputs when the checks or the table read fail. */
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

    int_t GetCalibrations() override final
    {
        if (mpCalibrations == nullptr)
        {
            return EINVAL;
        }
        return orvelBoardCalibLoad();
    }

    /* The board is not written when the table cannot be read first. */
    int_t SetCalibration(uint8_t calibNumber, float_t zeroValue, float_t spanValue) override final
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
        return setCalibration(calibNumber, zeroValue, spanValue);
    }

    /* The table the board class attached (its driver record's), or null. */
    OrvelAnlCalibs_t* GetCalibrationsPtr() const { return mpCalibrations; }

  protected:
    explicit OrvelBoardCalib(uint_t maxCalibs)
        : mReadCalibsFlg(0), mMaxCalibs(maxCalibs), mpCalibrations(nullptr)
    {
    }
    ~OrvelBoardCalib() = default;

    /* Hooks: each calls the board driver's operation of the same role. */
    virtual int_t defaultCalibration(uint8_t calibNumber) = 0;
    virtual int_t defaultCalibrations() = 0;
    /* Fills the driver's table from the board. */
    virtual int_t getCalibrations() = 0;
    /* A board whose driver cannot store calibrations answers 38 (ENOSYS). */
    virtual int_t setCalibration(uint8_t calibNumber, float_t zeroValue, float_t spanValue)
    {
        (void)calibNumber;
        (void)zeroValue;
        (void)spanValue;
        return ENOSYS;
    }

    /* Number of entries the board has: calibration numbers 0 to maxCalibs - 1. */
    void SetMaxCalibs(uint_t maxCalibs) { mMaxCalibs = maxCalibs; }
    /* Attaches the table of the board's driver record (not owned). */
    void SetCalibrationsPtr(OrvelAnlCalibs_t* pCalibrations) { mpCalibrations = pCalibrations; }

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
