/*
 * Checks the temperature conversions declared in OrvelConvert.h with googletest: thermocouple EMF
 * to and from degrees Celsius, cold-junction compensation, a 100 ohm RTD and NTC thermistors. The
 * larger tests walk a local table of inputs with expected results, and a SCOPED_TRACE in the loop
 * names the row, so a failure can be traced to its input. Thermocouple tests reach the function
 * pair of a type through kTcTypes, either by looping over it or by looking a type up with
 * tcFunctions. Input that is out of range or unusable is expected to come back as NaN, and
 * expectResult lets one table mix such rows with numeric ones. The tests share only constants, so
 * they do not depend on the order in which they run.
 */
#include "OrvelConvert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

using ConvertFn = double_t (*)(double_t);

// Ties a type code to its two conversion functions, so that a table row can name a type and a
// direction as data. The two functions of a type do not cover the same span: type B forward starts
// at 0 degC, while its inverse starts at 0.291 mV, which is about 250 degC.
struct TcFunctions
{
    OrvelCvtTcType_t type;
    // Goes only into trace messages; lookups compare the type field.
    const char* name;
    // Takes degC and returns mV, or NaN outside the type's temperature range.
    ConvertFn degCToMv;
    // Takes mV and returns degC, or NaN outside the type's EMF range. It is a separate polynomial
    // fit, not an exact inverse of degCToMv, so a round trip comes back with a small error.
    ConvertFn mvToDegC;
};

// Tests that loop over this table cover a new type as soon as it has a row here. The limit,
// reference and round-trip tests list their cases by type code, so a new type needs rows of its
// own there, and those rows need an entry here for tcFunctions to find.
const TcFunctions kTcTypes[] = {
    {OVCVT_TC_TYPE_B, "B", OrvelConvertDegCtoTypeB, OrvelConvertTypeBtoDegC},
    {OVCVT_TC_TYPE_E, "E", OrvelConvertDegCtoTypeE, OrvelConvertTypeEtoDegC},
    {OVCVT_TC_TYPE_J, "J", OrvelConvertDegCtoTypeJ, OrvelConvertTypeJtoDegC},
    {OVCVT_TC_TYPE_K, "K", OrvelConvertDegCtoTypeK, OrvelConvertTypeKtoDegC},
    {OVCVT_TC_TYPE_N, "N", OrvelConvertDegCtoTypeN, OrvelConvertTypeNtoDegC},
    {OVCVT_TC_TYPE_R, "R", OrvelConvertDegCtoTypeR, OrvelConvertTypeRtoDegC},
    {OVCVT_TC_TYPE_S, "S", OrvelConvertDegCtoTypeS, OrvelConvertTypeStoDegC},
    {OVCVT_TC_TYPE_T, "T", OrvelConvertDegCtoTypeT, OrvelConvertTypeTtoDegC},
};

// Finds the entry by comparing type codes, not by using the code as an index, so the order of
// kTcTypes is free and the enumeration may have gaps. The reference points into the static table
// and stays valid after the call.
const TcFunctions& tcFunctions(OrvelCvtTcType_t type)
{
    for (const TcFunctions& entry : kTcTypes)
    {
        if (entry.type == type)
        {
            return entry;
        }
    }
    // ADD_FAILURE records the failure and carries on. The fatal googletest macros return without a
    // value, so they cannot be used in a function that returns a reference.
    ADD_FAILURE() << "no functions for type " << static_cast<int>(type);
    // A reference has to be returned even after a failed lookup. The first entry keeps the caller
    // running, and the test is already marked as failed, so results computed with the wrong type
    // cannot turn it green.
    return kTcTypes[0];
}

// Expected NaN is written as NAN in the tables; any other expectation is a value with
// an absolute tolerance.
void expectResult(double_t actual, double_t expected, double_t tolerance)
{
    // NaN is unequal to everything, itself included, so EXPECT_NEAR could not pass for an expected
    // NaN. The tolerance plays no part on this path, which is why the NaN rows in the tables carry
    // 0.
    if (std::isnan(expected))
    {
        EXPECT_TRUE(std::isnan(actual)) << "got " << actual;
    }
    else
    {
        // A NaN result fails here as well: the difference is then NaN, and NaN is not within any
        // tolerance. A conversion that wrongly rejects a valid input is therefore caught.
        EXPECT_NEAR(actual, expected, tolerance);
    }
}

// Serves both as an argument under test and as the target that tells std::nextafter which way to
// step.
const double_t kInf = std::numeric_limits<double_t>::infinity();
const double_t kNaN = std::numeric_limits<double_t>::quiet_NaN();

// ------------------------------------------------------------------ Thermocouples

TEST(ConvertThermocouple, TypeKForwardAddsExponentialOnlyAboveZero)
{
    // 0 degC belongs to the first interval, which has c0 = 0 and no exponential
    // term; the second interval's c0 (-0.0176 mV) would show if it were chosen, and
    // the exponential term (+0.0176 mV near 0 degC) if it were added.
    EXPECT_EQ(OrvelConvertDegCtoTypeK(0.0), 0.0);
    // The type K curve rises by about 0.04 mV per degC near 0, so the true value here is about
    // -4e-11 mV. That is well inside the tolerance, while a stray offset of 0.0176 mV would miss
    // it by seven orders of magnitude.
    EXPECT_NEAR(OrvelConvertDegCtoTypeK(-1e-9), 0.0, 1e-9);
    // Just above 0 the second interval's polynomial plus the exponential term
    // continues the curve.
    EXPECT_NEAR(OrvelConvertDegCtoTypeK(1e-9), 0.0, 1e-8);

    // 1372 degC is the top end of the type K range and still converts. The row 0.001 degC above it
    // must give NaN and not a value extrapolated from the last polynomial.
    struct
    {
        double_t degC;
        double_t mv;
    } const cases[] = {
        {25.0, 1.000242},
        {100.0, 4.096230},
        {1372.0, 54.886364},
        {1372.001, NAN},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.degC << " degC");
        // The expected EMFs are written to six decimals, so 5e-7 mV is half a unit of the last
        // digit. A result that rounds to the printed value passes.
        expectResult(OrvelConvertDegCtoTypeK(c.degC), c.mv, 5e-7);
    }
}

// Spot checks with hand-picked inputs. The first row shows that the inverse is only an
// approximation: 4.096 mV is the rounded EMF for 100 degC, yet 99.963 is the right answer. The two
// type J rows show the switch of coefficient sets, as the larger EMF gives the slightly lower
// temperature, 759.99130 against 759.99594. With a tolerance of 1e-6 and sets about 0.067 degC
// apart, using the wrong set cannot pass.
TEST(ConvertThermocouple, WorkedValuesAtRangeEndsAndIntervalSwitches)
{
    struct
    {
        const char* what;
        // Rows may mix types and directions, so the units of x and expected follow from this
        // function: degC in and mV out for the forward ones, the reverse for the inverse ones.
        ConvertFn fn;
        double_t x;
        double_t expected;
        double_t tolerance;
    } const cases[] = {
        {"K inverse, table value", OrvelConvertTypeKtoDegC, 4.096, 99.963, 5e-4},
        {"K inverse above 54.886 mV", OrvelConvertTypeKtoDegC, 54.887, NAN, 0},
        {"K inverse below -5.891 mV", OrvelConvertTypeKtoDegC, -5.892, NAN, 0},
        {"B inverse under 250 degC", OrvelConvertTypeBtoDegC, 0.290, NAN, 0},
        {"B inverse at 0 mV", OrvelConvertTypeBtoDegC, 0.0, NAN, 0},
        {"B forward below 0 degC", OrvelConvertDegCtoTypeB, -0.001, NAN, 0},
        // The second and third type J inverse sets differ by about 0.067 degC here,
        // so each value shows which set was used.
        {"J inverse 42.916 mV, second set", OrvelConvertTypeJtoDegC, 42.916, 759.99594164, 1e-6},
        {"J inverse 42.92 mV, third set", OrvelConvertTypeJtoDegC, 42.92, 759.99130178, 1e-6},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Rows that expect NaN and rows that expect a number go through the same call;
        // expectResult tells them apart by the expected value.
        expectResult(c.fn(c.x), c.expected, c.tolerance);
    }
}

// Chooses which function pointer of TcFunctions a row exercises, and with it the units of the
// row's numbers.
enum Direction
{
    // Input in degC, expected result in mV.
    kForward,
    // Input in mV, expected result in degC.
    kInverse
};

enum Side
{
    kBelow, // the largest double below the limit
    kAt,    // the limit itself
    kAbove  // the smallest double above the limit
};

// Every limit of every interval, in both directions: the outer limits of a function
// belong to it and the next double outside does not; an inner limit belongs to the
// interval below it. Inner limits are listed where the two neighbouring polynomials
// differ measurably there (values of the polynomial that owns the point; tolerances a
// quarter of the difference or tighter).
TEST(ConvertThermocouple, IntervalLimitsBelongToExactlyOneInterval)
{
    struct
    {
        OrvelCvtTcType_t type;
        Direction direction;
        // In degC for kForward rows and in mV for kInverse rows. The neighbouring values are
        // computed at run time, so the table needs to hold only the limit.
        double_t limit;
        Side side;
        // NAN marks an argument that lies outside the function's range. At an inner limit, the kAt
        // row holds the value of the lower polynomial and the kAbove row that of the upper one.
        double_t expected;
        // Has to be smaller than the gap between the two polynomials, or the row could not tell
        // them apart. For type B forward at 630.615 degC the two values, 1.97837352210 and
        // 1.97837351993 mV, differ by about 2.2e-9, and the tolerance is 5e-10.
        double_t tolerance;
    } const cases[] = {
        {OVCVT_TC_TYPE_B, kForward, 0.0, kBelow, NAN, 0},
        {OVCVT_TC_TYPE_B, kForward, 0.0, kAt, 0.0, 1e-9},
        {OVCVT_TC_TYPE_B, kForward, 630.615, kAt, 1.9783735220998648, 5e-10},
        {OVCVT_TC_TYPE_B, kForward, 630.615, kAbove, 1.9783735199318864, 5e-10},
        {OVCVT_TC_TYPE_B, kForward, 1820.0, kAt, 13.820279215146215, 1e-9},
        {OVCVT_TC_TYPE_B, kForward, 1820.0, kAbove, NAN, 0},
        {OVCVT_TC_TYPE_B, kInverse, 0.291, kBelow, NAN, 0},
        {OVCVT_TC_TYPE_B, kInverse, 0.291, kAt, 249.91607472378212, 1e-9},
        {OVCVT_TC_TYPE_B, kInverse, 2.431, kAt, 700.0404390967174, 1e-06},
        {OVCVT_TC_TYPE_B, kInverse, 2.431, kAbove, 700.0671421185838, 1e-06},
        {OVCVT_TC_TYPE_B, kInverse, 13.82, kAt, 1819.9640350047707, 1e-9},
        {OVCVT_TC_TYPE_B, kInverse, 13.82, kAbove, NAN, 0},
        {OVCVT_TC_TYPE_E, kForward, -270.0, kBelow, NAN, 0},
        {OVCVT_TC_TYPE_E, kForward, -270.0, kAt, -9.834950856192563, 1e-9},
        {OVCVT_TC_TYPE_E, kForward, 1000.0, kAt, 76.37282645399978, 1e-9},
        {OVCVT_TC_TYPE_E, kForward, 1000.0, kAbove, NAN, 0},
        {OVCVT_TC_TYPE_E, kInverse, -8.825, kBelow, NAN, 0},
        {OVCVT_TC_TYPE_E, kInverse, -8.825, kAt, -199.99485683824145, 1e-9},
        {OVCVT_TC_TYPE_E, kInverse, 76.373, kAt, 1000.0178289936657, 1e-9},
        {OVCVT_TC_TYPE_E, kInverse, 76.373, kAbove, NAN, 0},
        {OVCVT_TC_TYPE_J, kForward, -210.0, kBelow, NAN, 0},
        {OVCVT_TC_TYPE_J, kForward, -210.0, kAt, -8.09537964930343, 1e-9},
        {OVCVT_TC_TYPE_J, kForward, 760.0, kAt, 42.918641333416524, 2e-08},
        {OVCVT_TC_TYPE_J, kForward, 760.0, kAbove, 42.91864140834579, 2e-08},
        {OVCVT_TC_TYPE_J, kForward, 1200.0, kAt, 69.55317978838161, 1e-9},
        {OVCVT_TC_TYPE_J, kForward, 1200.0, kAbove, NAN, 0},
        {OVCVT_TC_TYPE_J, kInverse, -8.095, kBelow, NAN, 0},
        {OVCVT_TC_TYPE_J, kInverse, -8.095, kAt, -209.95473286759398, 1e-9},
        {OVCVT_TC_TYPE_J, kInverse, 42.919, kAt, 760.0431040129167, 1e-06},
        {OVCVT_TC_TYPE_J, kInverse, 42.919, kAbove, 759.9756054684368, 1e-06},
        {OVCVT_TC_TYPE_J, kInverse, 69.553, kAt, 1199.9602861207968, 1e-9},
        {OVCVT_TC_TYPE_J, kInverse, 69.553, kAbove, NAN, 0},
        {OVCVT_TC_TYPE_K, kForward, -270.0, kBelow, NAN, 0},
        {OVCVT_TC_TYPE_K, kForward, -270.0, kAt, -6.4577379527383485, 1e-9},
        {OVCVT_TC_TYPE_K, kForward, 1372.0, kAt, 54.886364025304545, 1e-9},
        {OVCVT_TC_TYPE_K, kForward, 1372.0, kAbove, NAN, 0},
        {OVCVT_TC_TYPE_K, kInverse, -5.891, kBelow, NAN, 0},
        {OVCVT_TC_TYPE_K, kInverse, -5.891, kAt, -199.93307683474234, 1e-9},
        {OVCVT_TC_TYPE_K, kInverse, 20.644, kAt, 499.9804895547586, 1e-06},
        {OVCVT_TC_TYPE_K, kInverse, 20.644, kAbove, 499.94737296922193, 1e-06},
        {OVCVT_TC_TYPE_K, kInverse, 54.886, kAt, 1372.042734747465, 1e-9},
        {OVCVT_TC_TYPE_K, kInverse, 54.886, kAbove, NAN, 0},
        {OVCVT_TC_TYPE_N, kForward, -270.0, kBelow, NAN, 0},
        {OVCVT_TC_TYPE_N, kForward, -270.0, kAt, -4.345135447177455, 1e-9},
        {OVCVT_TC_TYPE_N, kForward, 1300.0, kAt, 47.51277218083777, 1e-9},
        {OVCVT_TC_TYPE_N, kForward, 1300.0, kAbove, NAN, 0},
        {OVCVT_TC_TYPE_N, kInverse, -3.99, kBelow, NAN, 0},
        {OVCVT_TC_TYPE_N, kInverse, -3.99, kAt, -199.93602026747772, 1e-9},
        {OVCVT_TC_TYPE_N, kInverse, 20.613, kAt, 599.9835939432454, 1e-06},
        {OVCVT_TC_TYPE_N, kInverse, 20.613, kAbove, 599.9953861966053, 1e-06},
        {OVCVT_TC_TYPE_N, kInverse, 47.513, kAt, 1299.9676066769619, 1e-9},
        {OVCVT_TC_TYPE_N, kInverse, 47.513, kAbove, NAN, 0},
        {OVCVT_TC_TYPE_R, kForward, -50.0, kBelow, NAN, 0},
        {OVCVT_TC_TYPE_R, kForward, -50.0, kAt, -0.22646518817383332, 1e-9},
        {OVCVT_TC_TYPE_R, kForward, 1664.5, kAt, 19.738829103951726, 4e-10},
        {OVCVT_TC_TYPE_R, kForward, 1664.5, kAbove, 19.738829102237254, 4e-10},
        {OVCVT_TC_TYPE_R, kForward, 1768.1, kAt, 21.10270234785328, 1e-9},
        {OVCVT_TC_TYPE_R, kForward, 1768.1, kAbove, NAN, 0},
        {OVCVT_TC_TYPE_R, kInverse, -0.226, kBelow, NAN, 0},
        {OVCVT_TC_TYPE_R, kInverse, -0.226, kAt, -49.8565920095421, 1e-9},
        {OVCVT_TC_TYPE_R, kInverse, 1.923, kAt, 249.9497814705469, 1e-06},
        {OVCVT_TC_TYPE_R, kInverse, 1.923, kAbove, 249.95852803020347, 1e-06},
        {OVCVT_TC_TYPE_R, kInverse, 11.361, kAt, 1063.975034118981, 1e-06},
        {OVCVT_TC_TYPE_R, kInverse, 11.361, kAbove, 1063.9773607671966, 1e-06},
        {OVCVT_TC_TYPE_R, kInverse, 19.739, kAt, 1664.5125950265829, 1e-06},
        {OVCVT_TC_TYPE_R, kInverse, 19.739, kAbove, 1664.5134281027713, 1e-06},
        {OVCVT_TC_TYPE_R, kInverse, 21.103, kAt, 1768.12323108672, 1e-9},
        {OVCVT_TC_TYPE_R, kInverse, 21.103, kAbove, NAN, 0},
        {OVCVT_TC_TYPE_S, kForward, -50.0, kBelow, NAN, 0},
        {OVCVT_TC_TYPE_S, kForward, -50.0, kAt, -0.23555507149267138, 1e-9},
        {OVCVT_TC_TYPE_S, kForward, 1664.5, kAt, 17.5359572017049, 7e-11},
        {OVCVT_TC_TYPE_S, kForward, 1664.5, kAbove, 17.535957201431444, 7e-11},
        {OVCVT_TC_TYPE_S, kForward, 1768.1, kAt, 18.693541326999537, 1e-9},
        {OVCVT_TC_TYPE_S, kForward, 1768.1, kAbove, NAN, 0},
        {OVCVT_TC_TYPE_S, kInverse, -0.235, kBelow, NAN, 0},
        {OVCVT_TC_TYPE_S, kInverse, -0.235, kAt, -49.840663632274946, 1e-9},
        {OVCVT_TC_TYPE_S, kInverse, 1.874, kAt, 250.0563714375504, 1e-06},
        {OVCVT_TC_TYPE_S, kInverse, 1.874, kAbove, 250.05448997972738, 1e-06},
        {OVCVT_TC_TYPE_S, kInverse, 10.332, kAt, 1063.9895326251774, 1e-06},
        {OVCVT_TC_TYPE_S, kInverse, 10.332, kAbove, 1063.9923863430258, 1e-06},
        {OVCVT_TC_TYPE_S, kInverse, 17.536, kAt, 1664.5034899407647, 1e-06},
        {OVCVT_TC_TYPE_S, kInverse, 17.536, kAbove, 1664.5047895191674, 1e-06},
        {OVCVT_TC_TYPE_S, kInverse, 18.693, kAt, 1768.0459199095494, 1e-9},
        {OVCVT_TC_TYPE_S, kInverse, 18.693, kAbove, NAN, 0},
        {OVCVT_TC_TYPE_T, kForward, -270.0, kBelow, NAN, 0},
        {OVCVT_TC_TYPE_T, kForward, -270.0, kAt, -6.257505037881856, 1e-9},
        {OVCVT_TC_TYPE_T, kForward, 400.0, kAt, 20.87197005052673, 1e-9},
        {OVCVT_TC_TYPE_T, kForward, 400.0, kAbove, NAN, 0},
        {OVCVT_TC_TYPE_T, kInverse, -5.603, kBelow, NAN, 0},
        {OVCVT_TC_TYPE_T, kInverse, -5.603, kAt, -199.96408325077493, 1e-9},
        {OVCVT_TC_TYPE_T, kInverse, 20.872, kAt, 399.9750719047774, 1e-9},
        {OVCVT_TC_TYPE_T, kInverse, 20.872, kAbove, NAN, 0},
    };
    // Each row makes one call: look up the type, move the limit by one step if the row asks for
    // it, pick the direction, then compare.
    for (const auto& c : cases)
    {
        const TcFunctions& fns = tcFunctions(c.type);
        // kAt rows use the limit exactly as written, so only the other two sides change x below.
        double_t x = c.limit;
        if (c.side == kBelow)
        {
            // At a limit of 0.0 this gives the negative number closest to zero. Type B forward
            // must already answer NaN for it, so a check that allows some slack around 0 would
            // fail.
            x = std::nextafter(c.limit, -kInf);
        }
        else if (c.side == kAbove)
        {
            // With a 64-bit double_t, 1372.0 moves up by only about 2.3e-13 here, and type K
            // forward must switch from 54.886 mV to NaN across that step.
            x = std::nextafter(c.limit, kInf);
        }
        // The trace prints the listed limit and the side, not x, because at the stream's default
        // precision x would look the same as the limit.
        SCOPED_TRACE(testing::Message()
                     << "type " << fns.name << (c.direction == kForward ? " forward " : " inverse ")
                     << (c.side == kBelow ? "just below "
                         : c.side == kAt  ? "at "
                                          : "just above ")
                     << c.limit);
        // fns was chosen by type alone; the direction picks the function that reads x in the right
        // unit.
        ConvertFn fn = (c.direction == kForward) ? fns.degCToMv : fns.mvToDegC;
        expectResult(fn(x), c.expected, c.tolerance);
    }
}

// The reference functions at the reference points of the published tables: every 100
// degC of each type's range and its ends, and the inverse function at the table's value
// there (the EMF to the microvolt) wherever an inverse interval holds it. Expected values
// are the published polynomials evaluated in exact decimal arithmetic (60 digits, the
// type K exponential term included), to 17 significant digits.
TEST(ConvertThermocouple, ReferenceFunctionsMatchTheirExactValuesAtTheTablesPoints)
{
    // Rows come in pairs where possible: a forward row at a temperature, then an inverse row at
    // that EMF rounded to 0.001 mV. Type B at 300 degC gives 0.43065 mV, so the inverse row uses
    // 0.431 and expects 300.117 degC, not 300. A forward row stands alone where the rounded EMF
    // has no inverse interval: type B at 200 degC gives 0.178 mV, below the 0.291 mV where the
    // inverse begins, and type S at 1768.1 degC gives 18.694 mV, above its end at 18.693.
    struct
    {
        OrvelCvtTcType_t type;
        Direction direction;
        // In degC for kForward rows, and in mV for kInverse rows. Some inverse arguments fall
        // exactly on an inner limit: 20.644 mV for type K belongs to the lower interval, which
        // gives 499.98049 and not the 499.94737 of the interval above.
        double_t x;
        // The inverse rows hold what the inverse polynomial yields, including its approximation
        // error, and not the round temperature of the forward row before them.
        double_t expected;
    } const cases[] = {
        {OVCVT_TC_TYPE_B, kForward, 0.0, 0},
        {OVCVT_TC_TYPE_B, kForward, 100.0, 0.033204177954640937},
        {OVCVT_TC_TYPE_B, kForward, 200.0, 0.17825871827382017},
        {OVCVT_TC_TYPE_B, kForward, 300.0, 0.43064791554860526},
        {OVCVT_TC_TYPE_B, kInverse, 0.431, 300.11665096173067},
        {OVCVT_TC_TYPE_B, kForward, 400.0, 0.78653241682337027},
        {OVCVT_TC_TYPE_B, kInverse, 0.787, 400.10365607414025},
        {OVCVT_TC_TYPE_B, kForward, 500.0, 1.2418497043346874},
        {OVCVT_TC_TYPE_B, kInverse, 1.242, 500.03406064195349},
        {OVCVT_TC_TYPE_B, kForward, 600.0, 1.7918681087492967},
        {OVCVT_TC_TYPE_B, kInverse, 1.792, 600.029572110461},
        {OVCVT_TC_TYPE_B, kForward, 700.0, 2.4306259445760352},
        {OVCVT_TC_TYPE_B, kInverse, 2.431, 700.04043909671918},
        {OVCVT_TC_TYPE_B, kForward, 800.0, 3.1536096875914765},
        {OVCVT_TC_TYPE_B, kInverse, 3.154, 800.04851427497726},
        {OVCVT_TC_TYPE_B, kForward, 900.0, 3.9569465069639791},
        {OVCVT_TC_TYPE_B, kInverse, 3.957, 900.01166273238323},
        {OVCVT_TC_TYPE_B, kForward, 1000.0, 4.8343386991099999},
        {OVCVT_TC_TYPE_B, kInverse, 4.834, 999.95927101957022},
        {OVCVT_TC_TYPE_B, kForward, 1100.0, 5.7795173508887165},
        {OVCVT_TC_TYPE_B, kInverse, 5.78, 1100.0468132337005},
        {OVCVT_TC_TYPE_B, kForward, 1200.0, 6.7864269711304326},
        {OVCVT_TC_TYPE_B, kInverse, 6.786, 1199.9631163051438},
        {OVCVT_TC_TYPE_B, kForward, 1300.0, 7.8482398609478166},
        {OVCVT_TC_TYPE_B, kInverse, 7.848, 1299.9785288380347},
        {OVCVT_TC_TYPE_B, kForward, 1400.0, 8.9562178453682275},
        {OVCVT_TC_TYPE_B, kInverse, 8.956, 1399.9760660697018},
        {OVCVT_TC_TYPE_B, kForward, 1500.0, 10.099060822181679},
        {OVCVT_TC_TYPE_B, kInverse, 10.099, 1499.9962766563785},
        {OVCVT_TC_TYPE_B, kForward, 1600.0, 11.263003417255243},
        {OVCVT_TC_TYPE_B, kInverse, 11.263, 1600.0016094729312},
        {OVCVT_TC_TYPE_B, kForward, 1700.0, 12.432542868920985},
        {OVCVT_TC_TYPE_B, kInverse, 12.433, 1700.0334289110588},
        {OVCVT_TC_TYPE_B, kForward, 1800.0, 13.591303097400802},
        {OVCVT_TC_TYPE_B, kInverse, 13.591, 1799.9754021420749},
        {OVCVT_TC_TYPE_B, kForward, 1820.0, 13.820279215145964},
        {OVCVT_TC_TYPE_B, kInverse, 13.82, 1819.9640350047605},
        {OVCVT_TC_TYPE_E, kForward, -270.0, -9.8349508561917798},
        {OVCVT_TC_TYPE_E, kForward, -200.0, -8.8245810518463994},
        {OVCVT_TC_TYPE_E, kInverse, -8.825, -199.9948568382415},
        {OVCVT_TC_TYPE_E, kForward, -100.0, -5.2371843318596998},
        {OVCVT_TC_TYPE_E, kInverse, -5.237, -99.991744026781817},
        {OVCVT_TC_TYPE_E, kForward, 0.0, 0},
        {OVCVT_TC_TYPE_E, kInverse, 0.0, 0},
        {OVCVT_TC_TYPE_E, kForward, 100.0, 6.3189303231212799},
        {OVCVT_TC_TYPE_E, kInverse, 6.319, 99.999619503562002},
        {OVCVT_TC_TYPE_E, kForward, 200.0, 13.421295917168774},
        {OVCVT_TC_TYPE_E, kInverse, 13.421, 199.99735358205263},
        {OVCVT_TC_TYPE_E, kForward, 300.0, 21.036237814643602},
        {OVCVT_TC_TYPE_E, kInverse, 21.036, 299.99334986776034},
        {OVCVT_TC_TYPE_E, kForward, 400.0, 28.945964165597793},
        {OVCVT_TC_TYPE_E, kInverse, 28.946, 400.00555639984731},
        {OVCVT_TC_TYPE_E, kForward, 500.0, 37.005353816931638},
        {OVCVT_TC_TYPE_E, kInverse, 37.005, 499.99215657384246},
        {OVCVT_TC_TYPE_E, kForward, 600.0, 45.09335746752437},
        {OVCVT_TC_TYPE_E, kInverse, 45.093, 599.99450383361727},
        {OVCVT_TC_TYPE_E, kForward, 700.0, 53.112391812930774},
        {OVCVT_TC_TYPE_E, kInverse, 53.112, 700.00020118568102},
        {OVCVT_TC_TYPE_E, kForward, 800.0, 61.017371905323166},
        {OVCVT_TC_TYPE_E, kInverse, 61.017, 799.98810543876516},
        {OVCVT_TC_TYPE_E, kForward, 900.0, 68.786590610284335},
        {OVCVT_TC_TYPE_E, kInverse, 68.787, 900.01354151155476},
        {OVCVT_TC_TYPE_E, kForward, 1000.0, 76.372826454000005},
        {OVCVT_TC_TYPE_E, kInverse, 76.373, 1000.0178289936659},
        {OVCVT_TC_TYPE_J, kForward, -210.0, -8.0953796493034318},
        {OVCVT_TC_TYPE_J, kInverse, -8.095, -209.95473286759423},
        {OVCVT_TC_TYPE_J, kForward, -200.0, -7.8904832587747276},
        {OVCVT_TC_TYPE_J, kInverse, -7.89, -200.02582279950403},
        {OVCVT_TC_TYPE_J, kForward, -100.0, -4.6325236797317366},
        {OVCVT_TC_TYPE_J, kInverse, -4.633, -100.00021767132888},
        {OVCVT_TC_TYPE_J, kForward, 0.0, 0},
        {OVCVT_TC_TYPE_J, kInverse, 0.0, 0},
        {OVCVT_TC_TYPE_J, kForward, 100.0, 5.2689160833701907},
        {OVCVT_TC_TYPE_J, kInverse, 5.269, 100.02123219439241},
        {OVCVT_TC_TYPE_J, kForward, 200.0, 10.778746053142456},
        {OVCVT_TC_TYPE_J, kInverse, 10.779, 199.99439957770463},
        {OVCVT_TC_TYPE_J, kForward, 300.0, 16.327205533170179},
        {OVCVT_TC_TYPE_J, kInverse, 16.327, 299.9899854036359},
        {OVCVT_TC_TYPE_J, kForward, 400.0, 21.848065024048083},
        {OVCVT_TC_TYPE_J, kInverse, 21.848, 400.0175054248644},
        {OVCVT_TC_TYPE_J, kForward, 500.0, 27.392630968347657},
        {OVCVT_TC_TYPE_J, kInverse, 27.393, 499.98992399835868},
        {OVCVT_TC_TYPE_J, kForward, 600.0, 33.10241041244555},
        {OVCVT_TC_TYPE_J, kInverse, 33.102, 599.99919029924865},
        {OVCVT_TC_TYPE_J, kForward, 700.0, 39.131825243755095},
        {OVCVT_TC_TYPE_J, kInverse, 39.132, 699.99256904054459},
        {OVCVT_TC_TYPE_J, kForward, 800.0, 45.494394255939199},
        {OVCVT_TC_TYPE_J, kInverse, 45.494, 800.01535097817123},
        {OVCVT_TC_TYPE_J, kForward, 900.0, 51.877283124765597},
        {OVCVT_TC_TYPE_J, kInverse, 51.877, 899.98204929055544},
        {OVCVT_TC_TYPE_J, kForward, 1000.0, 57.953410349999999},
        {OVCVT_TC_TYPE_J, kInverse, 57.953, 1000.0079648622644},
        {OVCVT_TC_TYPE_J, kForward, 1100.0, 63.792217842754397},
        {OVCVT_TC_TYPE_J, kInverse, 63.792, 1099.9801883133973},
        {OVCVT_TC_TYPE_J, kForward, 1200.0, 69.553179788380803},
        {OVCVT_TC_TYPE_J, kInverse, 69.553, 1199.960286120795},
        {OVCVT_TC_TYPE_K, kForward, -270.0, -6.4577379527383343},
        {OVCVT_TC_TYPE_K, kForward, -200.0, -5.8914035923504002},
        {OVCVT_TC_TYPE_K, kInverse, -5.891, -199.9330768347433},
        {OVCVT_TC_TYPE_K, kForward, -100.0, -3.5536313365806},
        {OVCVT_TC_TYPE_K, kInverse, -3.554, -100.00368485805821},
        {OVCVT_TC_TYPE_K, kForward, 0.0, 0},
        {OVCVT_TC_TYPE_K, kInverse, 0.0, 0},
        {OVCVT_TC_TYPE_K, kForward, 100.0, 4.096230218723254},
        {OVCVT_TC_TYPE_K, kInverse, 4.096, 99.963285626044041},
        {OVCVT_TC_TYPE_K, kForward, 200.0, 8.1384733264869489},
        {OVCVT_TC_TYPE_K, kInverse, 8.138, 199.97206368507125},
        {OVCVT_TC_TYPE_K, kForward, 300.0, 12.208565529996958},
        {OVCVT_TC_TYPE_K, kInverse, 12.209, 300.02428179037673},
        {OVCVT_TC_TYPE_K, kForward, 400.0, 16.397141850276256},
        {OVCVT_TC_TYPE_K, kInverse, 16.397, 400.00171111764865},
        {OVCVT_TC_TYPE_K, kForward, 500.0, 20.644286390043519},
        {OVCVT_TC_TYPE_K, kInverse, 20.644, 499.9804895547685},
        {OVCVT_TC_TYPE_K, kForward, 600.0, 24.90546697856956},
        {OVCVT_TC_TYPE_K, kInverse, 24.905, 599.99382812525914},
        {OVCVT_TC_TYPE_K, kForward, 700.0, 29.128973851335061},
        {OVCVT_TC_TYPE_K, kInverse, 29.129, 699.98099557161072},
        {OVCVT_TC_TYPE_K, kForward, 800.0, 33.275379808513428},
        {OVCVT_TC_TYPE_K, kInverse, 33.275, 800.00752839221661},
        {OVCVT_TC_TYPE_K, kForward, 900.0, 37.325915370853863},
        {OVCVT_TC_TYPE_K, kInverse, 37.326, 900.01273555932983},
        {OVCVT_TC_TYPE_K, kForward, 1000.0, 41.275606456314001},
        {OVCVT_TC_TYPE_K, kInverse, 41.276, 999.98717951823187},
        {OVCVT_TC_TYPE_K, kForward, 1100.0, 45.118735840020321},
        {OVCVT_TC_TYPE_K, kInverse, 45.119, 1100.0025913984207},
        {OVCVT_TC_TYPE_K, kForward, 1200.0, 48.838237932820242},
        {OVCVT_TC_TYPE_K, kInverse, 48.838, 1200.0216637510966},
        {OVCVT_TC_TYPE_K, kForward, 1300.0, 52.410274713272365},
        {OVCVT_TC_TYPE_K, kInverse, 52.41, 1299.9593569222741},
        {OVCVT_TC_TYPE_K, kForward, 1372.0, 54.886364025304779},
        {OVCVT_TC_TYPE_K, kInverse, 54.886, 1372.0427347474645},
        {OVCVT_TC_TYPE_N, kForward, -270.0, -4.345135447177455},
        {OVCVT_TC_TYPE_N, kForward, -200.0, -3.9903760792752001},
        {OVCVT_TC_TYPE_N, kInverse, -3.99, -199.93602026747919},
        {OVCVT_TC_TYPE_N, kForward, -100.0, -2.4068111932281502},
        {OVCVT_TC_TYPE_N, kInverse, -2.407, -100.00908993115748},
        {OVCVT_TC_TYPE_N, kForward, 0.0, 0},
        {OVCVT_TC_TYPE_N, kInverse, 0.0, 0},
        {OVCVT_TC_TYPE_N, kForward, 100.0, 2.7741240355635051},
        {OVCVT_TC_TYPE_N, kInverse, 2.774, 99.980396312690104},
        {OVCVT_TC_TYPE_N, kForward, 200.0, 5.9134154112559667},
        {OVCVT_TC_TYPE_N, kInverse, 5.913, 199.99864230177906},
        {OVCVT_TC_TYPE_N, kForward, 300.0, 9.3411517272310949},
        {OVCVT_TC_TYPE_N, kInverse, 9.341, 299.98672959976426},
        {OVCVT_TC_TYPE_N, kForward, 400.0, 12.973685593177398},
        {OVCVT_TC_TYPE_N, kInverse, 12.974, 400.01614363238843},
        {OVCVT_TC_TYPE_N, kForward, 500.0, 16.747856854450195},
        {OVCVT_TC_TYPE_N, kInverse, 16.748, 499.99567916032851},
        {OVCVT_TC_TYPE_N, kForward, 600.0, 20.61310681312176},
        {OVCVT_TC_TYPE_N, kInverse, 20.613, 599.9835939432453},
        {OVCVT_TC_TYPE_N, kForward, 700.0, 24.526651663838635},
        {OVCVT_TC_TYPE_N, kInverse, 24.527, 700.01152402802666},
        {OVCVT_TC_TYPE_N, kForward, 800.0, 28.454519530628538},
        {OVCVT_TC_TYPE_N, kInverse, 28.455, 800.0099613666207},
        {OVCVT_TC_TYPE_N, kForward, 900.0, 32.371257541451349},
        {OVCVT_TC_TYPE_N, kInverse, 32.371, 899.99021912474063},
        {OVCVT_TC_TYPE_N, kForward, 1000.0, 36.255538356999999},
        {OVCVT_TC_TYPE_N, kInverse, 36.256, 1000.0193711013704},
        {OVCVT_TC_TYPE_N, kForward, 1100.0, 40.086605523688625},
        {OVCVT_TC_TYPE_N, kInverse, 40.087, 1100.0065926891491},
        {OVCVT_TC_TYPE_N, kForward, 1200.0, 43.846359992577469},
        {OVCVT_TC_TYPE_N, kInverse, 43.846, 1199.9859222061634},
        {OVCVT_TC_TYPE_N, kForward, 1300.0, 47.512772180837977},
        {OVCVT_TC_TYPE_N, kInverse, 47.513, 1299.9676066769621},
        {OVCVT_TC_TYPE_R, kForward, -50.0, -0.22646518817383329},
        {OVCVT_TC_TYPE_R, kInverse, -0.226, -49.856592009542098},
        {OVCVT_TC_TYPE_R, kForward, 0.0, 0},
        {OVCVT_TC_TYPE_R, kInverse, 0.0, 0},
        {OVCVT_TC_TYPE_R, kForward, 100.0, 0.64739606418096962},
        {OVCVT_TC_TYPE_R, kInverse, 0.647, 99.941588517501344},
        {OVCVT_TC_TYPE_R, kForward, 200.0, 1.4685830356829619},
        {OVCVT_TC_TYPE_R, kInverse, 1.469, 200.05179912926639},
        {OVCVT_TC_TYPE_R, kForward, 300.0, 2.4005519148662993},
        {OVCVT_TC_TYPE_R, kInverse, 2.401, 300.04392404924232},
        {OVCVT_TC_TYPE_R, kForward, 400.0, 3.4076850256439468},
        {OVCVT_TC_TYPE_R, kInverse, 3.408, 400.03150085343793},
        {OVCVT_TC_TYPE_R, kForward, 500.0, 4.4712605234290823},
        {OVCVT_TC_TYPE_R, kInverse, 4.471, 499.97445963379533},
        {OVCVT_TC_TYPE_R, kForward, 600.0, 5.5834510064905807},
        {OVCVT_TC_TYPE_R, kInverse, 5.583, 599.96162325886053},
        {OVCVT_TC_TYPE_R, kForward, 700.0, 6.7427247158627761},
        {OVCVT_TC_TYPE_R, kInverse, 6.743, 700.02330052384332},
        {OVCVT_TC_TYPE_R, kForward, 800.0, 7.9498376056716493},
        {OVCVT_TC_TYPE_R, kInverse, 7.95, 800.011783691044},
        {OVCVT_TC_TYPE_R, kForward, 900.0, 9.2048645294920828},
        {OVCVT_TC_TYPE_R, kInverse, 9.205, 900.01229706482252},
        {OVCVT_TC_TYPE_R, kForward, 1000.0, 10.50595791914},
        {OVCVT_TC_TYPE_R, kInverse, 10.506, 1000.0018653486846},
        {OVCVT_TC_TYPE_R, kForward, 1100.0, 11.849642338629526},
        {OVCVT_TC_TYPE_R, kInverse, 11.85, 1100.0257606372368},
        {OVCVT_TC_TYPE_R, kForward, 1200.0, 13.227965116788145},
        {OVCVT_TC_TYPE_R, kInverse, 13.228, 1200.0028463934359},
        {OVCVT_TC_TYPE_R, kForward, 1300.0, 14.628716036971166},
        {OVCVT_TC_TYPE_R, kInverse, 14.629, 1300.0199824830536},
        {OVCVT_TC_TYPE_R, kForward, 1400.0, 16.040095056789788},
        {OVCVT_TC_TYPE_R, kInverse, 16.04, 1399.9932330479462},
        {OVCVT_TC_TYPE_R, kForward, 1500.0, 17.450653050016282},
        {OVCVT_TC_TYPE_R, kInverse, 17.451, 1500.0248361900435},
        {OVCVT_TC_TYPE_R, kForward, 1600.0, 18.848939774982188},
        {OVCVT_TC_TYPE_R, kInverse, 18.849, 1600.0041785563265},
        {OVCVT_TC_TYPE_R, kForward, 1700.0, 20.221696099435366},
        {OVCVT_TC_TYPE_R, kInverse, 20.222, 1700.0233034538242},
        {OVCVT_TC_TYPE_R, kForward, 1768.1, 21.102702347853317},
        {OVCVT_TC_TYPE_R, kInverse, 21.103, 1768.1232310866792},
        {OVCVT_TC_TYPE_S, kForward, -50.0, -0.23555507149267135},
        {OVCVT_TC_TYPE_S, kForward, 0.0, 0},
        {OVCVT_TC_TYPE_S, kInverse, 0.0, 0},
        {OVCVT_TC_TYPE_S, kForward, 100.0, 0.64591297541685333},
        {OVCVT_TC_TYPE_S, kInverse, 0.646, 100.00799815776418},
        {OVCVT_TC_TYPE_S, kForward, 200.0, 1.4407827506734687},
        {OVCVT_TC_TYPE_S, kInverse, 1.441, 200.02053154709253},
        {OVCVT_TC_TYPE_S, kForward, 300.0, 2.3230419156350361},
        {OVCVT_TC_TYPE_S, kInverse, 2.323, 299.99254312063385},
        {OVCVT_TC_TYPE_S, kForward, 400.0, 3.2593567882659245},
        {OVCVT_TC_TYPE_S, kInverse, 3.259, 399.96460637477117},
        {OVCVT_TC_TYPE_S, kForward, 500.0, 4.2332941700098825},
        {OVCVT_TC_TYPE_S, kInverse, 4.233, 499.96769443404594},
        {OVCVT_TC_TYPE_S, kForward, 600.0, 5.2386899536537452},
        {OVCVT_TC_TYPE_S, kInverse, 5.239, 600.03231191571035},
        {OVCVT_TC_TYPE_S, kForward, 700.0, 6.275246718658182},
        {OVCVT_TC_TYPE_S, kInverse, 6.275, 699.97725808814187},
        {OVCVT_TC_TYPE_S, kForward, 800.0, 7.3449819078252698},
        {OVCVT_TC_TYPE_S, kInverse, 7.345, 799.99839226900065},
        {OVCVT_TC_TYPE_S, kForward, 900.0, 8.4492426380588697},
        {OVCVT_TC_TYPE_S, kInverse, 8.449, 899.98210481859292},
        {OVCVT_TC_TYPE_S, kForward, 1000.0, 9.5870976568599993},
        {OVCVT_TC_TYPE_S, kInverse, 9.587, 999.98819960865671},
        {OVCVT_TC_TYPE_S, kForward, 1100.0, 10.756544666753536},
        {OVCVT_TC_TYPE_S, kInverse, 10.757, 1100.0383896141554},
        {OVCVT_TC_TYPE_S, kForward, 1200.0, 11.95054943895456},
        {OVCVT_TC_TYPE_S, kInverse, 11.951, 1200.0375114893561},
        {OVCVT_TC_TYPE_S, kForward, 1300.0, 13.159067563258215},
        {OVCVT_TC_TYPE_S, kInverse, 13.159, 1299.9943578392915},
        {OVCVT_TC_TYPE_S, kForward, 1400.0, 14.372597632927484},
        {OVCVT_TC_TYPE_S, kInverse, 14.373, 1400.0332460673228},
        {OVCVT_TC_TYPE_S, kForward, 1500.0, 15.581669438730588},
        {OVCVT_TC_TYPE_S, kInverse, 15.582, 1500.0274138658449},
        {OVCVT_TC_TYPE_S, kForward, 1600.0, 16.776843968940991},
        {OVCVT_TC_TYPE_S, kInverse, 16.777, 1600.0132226349758},
        {OVCVT_TC_TYPE_S, kForward, 1700.0, 17.947302099513294},
        {OVCVT_TC_TYPE_S, kInverse, 17.947, 1699.9744336595054},
        {OVCVT_TC_TYPE_S, kForward, 1768.1, 18.69354132699948},
        {OVCVT_TC_TYPE_T, kForward, -270.0, -6.2575050378408639},
        {OVCVT_TC_TYPE_T, kForward, -200.0, -5.6029606995631998},
        {OVCVT_TC_TYPE_T, kInverse, -5.603, -199.96408325077493},
        {OVCVT_TC_TYPE_T, kForward, -100.0, -3.3785820563072999},
        {OVCVT_TC_TYPE_T, kInverse, -3.379, -100.01036221949964},
        {OVCVT_TC_TYPE_T, kForward, 0.0, 0},
        {OVCVT_TC_TYPE_T, kInverse, 0.0, 0},
        {OVCVT_TC_TYPE_T, kForward, 100.0, 4.2785186158002704},
        {OVCVT_TC_TYPE_T, kInverse, 4.279, 100.0149558411041},
        {OVCVT_TC_TYPE_T, kForward, 200.0, 9.2881020039411197},
        {OVCVT_TC_TYPE_T, kInverse, 9.288, 199.98850225655082},
        {OVCVT_TC_TYPE_T, kForward, 300.0, 14.86192801162947},
        {OVCVT_TC_TYPE_T, kInverse, 14.862, 300.00357407381017},
        {OVCVT_TC_TYPE_T, kForward, 400.0, 20.87197005052672},
        {OVCVT_TC_TYPE_T, kInverse, 20.872, 399.97507190477734},
    };
    // Leaves room for rounding in floating-point evaluation but not for a wrong digit in a
    // coefficient that matters. For type B at 1820 degC the exact value ends in ...5145964, while
    // the limit test above lists ...5146215; the two differ by about 2.5e-13 mV, far below this
    // bound.
    const double_t tolerance = 1e-10; // mV forward, degC inverse
    for (const auto& c : cases)
    {
        const TcFunctions& fns = tcFunctions(c.type);
        SCOPED_TRACE(testing::Message()
                     << "type " << fns.name
                     << (c.direction == kForward ? " forward at " : " inverse at ") << c.x);
        ConvertFn fn = (c.direction == kForward) ? fns.degCToMv : fns.mvToDegC;
        // No row in this table expects NaN, so the plain comparison is enough, and a conversion
        // that returns NaN fails it.
        EXPECT_NEAR(fn(c.x), c.expected, tolerance);
    }
}

// NaN needs its own check because comparisons with it are false: a range test written as "below
// the minimum or above the maximum" does not catch it. Infinities lie outside the range of every
// type and must not reach a polynomial, where terms of opposite sign could combine in unexpected
// ways.
TEST(ConvertThermocouple, NaNAndInfiniteArgumentsGiveNaN)
{
    for (const TcFunctions& fns : kTcTypes)
    {
        SCOPED_TRACE(fns.name);
        for (double_t x : {kNaN, kInf, -kInf})
        {
            // The failing argument is streamed into the message because the trace names only the
            // type.
            EXPECT_TRUE(std::isnan(fns.degCToMv(x))) << x;
            EXPECT_TRUE(std::isnan(fns.mvToDegC(x))) << x;
        }
    }
}

// t(E(t)) - t must stay inside the error band published for the inverse polynomial
// that E(t) falls into (plus 1e-4 degC for the rounding of the band). Temperatures sit
// inside every inverse interval, next to each inner limit, and near the range ends.
TEST(ConvertThermocouple, InverseUndoesForwardWithinPublishedError)
{
    // The bands belong to intervals of the inverse function, so they change where that function
    // changes polynomial. Type K has -0.05 to 0.04 at 490 degC but -0.05 to 0.06 at 510, since its
    // inverse switches at 20.644 mV, which is about 500 degC. A row has to carry the band of the
    // interval that its EMF falls into.
    struct
    {
        OrvelCvtTcType_t type;
        double_t degC;
        // Lower end of the band for the signed error in degC. The bands are often lopsided, so the
        // two ends are kept apart and not folded into one absolute tolerance.
        double_t errMin;
        double_t errMax;
    } const cases[] = {
        {OVCVT_TC_TYPE_B, 300, -0.02, 0.03},      {OVCVT_TC_TYPE_B, 690, -0.02, 0.03},
        {OVCVT_TC_TYPE_B, 710, -0.01, 0.02},      {OVCVT_TC_TYPE_B, 1500, -0.01, 0.02},
        {OVCVT_TC_TYPE_B, 1810, -0.01, 0.02},     {OVCVT_TC_TYPE_E, -190, -0.01, 0.03},
        {OVCVT_TC_TYPE_E, -20, -0.01, 0.03},      {OVCVT_TC_TYPE_E, 20, -0.02, 0.02},
        {OVCVT_TC_TYPE_E, 700, -0.02, 0.02},      {OVCVT_TC_TYPE_E, 990, -0.02, 0.02},
        {OVCVT_TC_TYPE_J, -200, -0.05, 0.03},     {OVCVT_TC_TYPE_J, -20, -0.05, 0.03},
        {OVCVT_TC_TYPE_J, 20, -0.04, 0.04},       {OVCVT_TC_TYPE_J, 750, -0.04, 0.04},
        {OVCVT_TC_TYPE_J, 770, -0.04, 0.03},      {OVCVT_TC_TYPE_J, 1190, -0.04, 0.03},
        {OVCVT_TC_TYPE_K, -190, -0.02, 0.04},     {OVCVT_TC_TYPE_K, -20, -0.02, 0.04},
        {OVCVT_TC_TYPE_K, 20, -0.05, 0.04},       {OVCVT_TC_TYPE_K, 126, -0.05, 0.04},
        {OVCVT_TC_TYPE_K, 490, -0.05, 0.04},      {OVCVT_TC_TYPE_K, 510, -0.05, 0.06},
        {OVCVT_TC_TYPE_K, 1360, -0.05, 0.06},     {OVCVT_TC_TYPE_N, -190, -0.02, 0.03},
        {OVCVT_TC_TYPE_N, -20, -0.02, 0.03},      {OVCVT_TC_TYPE_N, 20, -0.02, 0.03},
        {OVCVT_TC_TYPE_N, 590, -0.02, 0.03},      {OVCVT_TC_TYPE_N, 610, -0.04, 0.02},
        {OVCVT_TC_TYPE_N, 1290, -0.04, 0.02},     {OVCVT_TC_TYPE_R, -40, -0.02, 0.02},
        {OVCVT_TC_TYPE_R, 240, -0.02, 0.02},      {OVCVT_TC_TYPE_R, 260, -0.005, 0.005},
        {OVCVT_TC_TYPE_R, 1060, -0.005, 0.005},   {OVCVT_TC_TYPE_R, 1070, -0.0005, 0.001},
        {OVCVT_TC_TYPE_R, 1200, -0.0005, 0.001},  {OVCVT_TC_TYPE_R, 1660, -0.0005, 0.001},
        {OVCVT_TC_TYPE_R, 1670, -0.001, 0.002},   {OVCVT_TC_TYPE_R, 1760, -0.001, 0.002},
        {OVCVT_TC_TYPE_S, -40, -0.02, 0.02},      {OVCVT_TC_TYPE_S, 240, -0.02, 0.02},
        {OVCVT_TC_TYPE_S, 260, -0.01, 0.01},      {OVCVT_TC_TYPE_S, 1060, -0.01, 0.01},
        {OVCVT_TC_TYPE_S, 1070, -0.0002, 0.0002}, {OVCVT_TC_TYPE_S, 1200, -0.0002, 0.0002},
        {OVCVT_TC_TYPE_S, 1660, -0.0002, 0.0002}, {OVCVT_TC_TYPE_S, 1670, -0.002, 0.002},
        {OVCVT_TC_TYPE_S, 1760, -0.002, 0.002},   {OVCVT_TC_TYPE_T, -190, -0.02, 0.04},
        {OVCVT_TC_TYPE_T, -20, -0.02, 0.04},      {OVCVT_TC_TYPE_T, 20, -0.03, 0.03},
        {OVCVT_TC_TYPE_T, 390, -0.03, 0.03},
    };
    // Widens the band at both ends. For type R at 1070 degC the listed band of -0.0005 to 0.001
    // becomes -0.0006 to 0.0011.
    const double_t rounding = 1e-4;
    for (const auto& c : cases)
    {
        const TcFunctions& fns = tcFunctions(c.type);
        SCOPED_TRACE(testing::Message() << "type " << fns.name << " at " << c.degC << " degC");
        // Signed, so that a positive value means the round trip reads too hot. If either
        // conversion returned NaN, the error would be NaN and both comparisons below would fail.
        // This is why the temperatures must stay inside the inverse range as well; type B starts
        // at 300 degC for that reason.
        double_t error = fns.mvToDegC(fns.degCToMv(c.degC)) - c.degC;
        EXPECT_GE(error, c.errMin - rounding);
        EXPECT_LE(error, c.errMax + rounding);
    }
}

// ------------------------------------------------------------------ Cold junction

TEST(ConvertTcToDegC, CompensatesColdJunctionOnlyWhenFlagIsExactlyOne)
{
    // 1.000 mV measured against a 25 degC cold junction: 1.000 + E_K(25) = 2.000242 mV.
    EXPECT_NEAR(OrvelConvertTcToDegC(1.0, 25.0, OVCVT_TC_TYPE_K, 1), 49.480, 5e-4);
    // Exact equality pins down the method: the cold-junction temperature is turned into an EMF,
    // added in mV, and only then is the sum converted. Adding temperatures instead would give
    // about 24.984 + 25 = 49.984 degC and not 49.480, because the curve is not a straight line.
    EXPECT_EQ(OrvelConvertTcToDegC(1.0, 25.0, OVCVT_TC_TYPE_K, 1),
              OrvelConvertTypeKtoDegC(1.0 + OrvelConvertDegCtoTypeK(25.0)));

    // Baseline for the loop below: the plain inverse of 1.0 mV, as if the cold junction were at 0
    // degC.
    double_t uncompensated = OrvelConvertTypeKtoDegC(1.0);
    EXPECT_NEAR(uncompensated, 24.984, 5e-4);
    // bool_t can hold values other than 0 and 1. The values 2 and 0xFFFFFFFF are non-zero but must
    // still leave compensation off; a plain truth test of the flag would give 49.480 for them and
    // not 24.984.
    for (bool_t flag : {0u, 2u, 0xFFFFFFFFu})
    {
        SCOPED_TRACE(testing::Message() << "flag " << flag);
        EXPECT_EQ(OrvelConvertTcToDegC(1.0, 25.0, OVCVT_TC_TYPE_K, flag), uncompensated);
        // Without compensation the cold-junction temperature is not looked at.
        EXPECT_EQ(OrvelConvertTcToDegC(1.0, kNaN, OVCVT_TC_TYPE_K, flag), uncompensated);
    }
}

// Builds the reading from the type's own forward function and asks for the temperature back, so a
// dispatch that picked another type's functions for either step would be expected to miss the
// tolerance or the exact comparison.
TEST(ConvertTcToDegC, UsesTheFunctionsOfTheGivenType)
{
    // A junction at t read against a cold junction at 25 degC measures E(t) - E(25);
    // compensation must give t back within the inverse's error band (largest 0.06 degC).
    const double_t coldJunction = 25.0;
    for (const TcFunctions& fns : kTcTypes)
    {
        SCOPED_TRACE(fns.name);
        // The temperature must be such that the measured EMF lies in the type's inverse range even
        // without the cold-junction term. Otherwise both sides of the EXPECT_EQ below would be
        // NaN, and NaN never compares equal. Type B is read at 1000 degC, about 4.8 mV, well
        // inside its range of 0.291 to 13.82 mV.
        double_t hot = (fns.type == OVCVT_TC_TYPE_B) ? 1000.0 : 300.0;
        double_t measured = fns.degCToMv(hot) - fns.degCToMv(coldJunction);
        // 0.0601 is the widest band of 0.06 degC plus the same 1e-4 that the round-trip test
        // allows for rounding of the band.
        EXPECT_NEAR(OrvelConvertTcToDegC(measured, coldJunction, fns.type, 1), hot, 0.0601);
        // With the flag at 0 the result must be that of the bare inverse function, bit for bit.
        // This ties the dispatch to the right entry without depending on polynomial accuracy.
        EXPECT_EQ(OrvelConvertTcToDegC(measured, coldJunction, fns.type, 0),
                  fns.mvToDegC(measured));
    }
}

// Covers the ways in which the combined conversion must refuse: a type without functions, a cold
// junction that the forward function cannot convert, and a reading that is NaN itself.
TEST(ConvertTcToDegC, UnknownTypeOrColdJunctionOutOfRangeGivesNaN)
{
    // Casting further out (100, -1) is undefined behaviour in C++ for this enumeration,
    // whose values fit in 4 bits; 15 is the largest value a C++ caller can pass.
    const OrvelCvtTcType_t badTypes[] = {OVCVT_TC_TYPE_NONE, OVCVT_TC_TYPE_MAX,
                                         static_cast<OrvelCvtTcType_t>(15)};
    for (OrvelCvtTcType_t type : badTypes)
    {
        // The type has to be rejected whatever the flag says, so the refusal must not sit only on
        // the compensation path.
        for (bool_t flag : {0u, 1u, 2u})
        {
            SCOPED_TRACE(testing::Message()
                         << "type " << static_cast<int>(type) << " flag " << flag);
            // 1.0 mV and 25 degC are valid for type K, as used in the compensation test, so the
            // type code is the only thing wrong with the call.
            EXPECT_TRUE(std::isnan(OrvelConvertTcToDegC(1.0, 25.0, type, flag)));
        }
    }

    // Type R is defined from -50 degC; type B from 0 degC.
    EXPECT_TRUE(std::isnan(OrvelConvertTcToDegC(1.0, -60.0, OVCVT_TC_TYPE_R, 1)));
    // 1.0 mV lies inside the inverse range of both types, -0.226 to 21.103 mV for type R and 0.291
    // to 13.82 for type B. The NaN can therefore come only from the cold junction and has to carry
    // through the sum.
    EXPECT_TRUE(std::isnan(OrvelConvertTcToDegC(1.0, -1.0, OVCVT_TC_TYPE_B, 1)));
    // The same NaN cold junction is ignored when the flag is not 1; with compensation on it must
    // show in the result.
    EXPECT_TRUE(std::isnan(OrvelConvertTcToDegC(1.0, kNaN, OVCVT_TC_TYPE_K, 1)));
    // Here the cold junction is valid and the reading is not, so the offset must not hide the bad
    // reading.
    EXPECT_TRUE(std::isnan(OrvelConvertTcToDegC(kNaN, 25.0, OVCVT_TC_TYPE_K, 1)));
}

// ------------------------------------------------------------------ RTD

TEST(ConvertRtd, QuadraticFormAtEveryResistance)
{
    // The resistance follows R = 100 * (1 + A*t + B*t*t), and the conversion solves it for t. With
    // the usual platinum coefficients, 100 degC gives 100 * (1 + 0.39083 - 0.005775) = 138.5055
    // ohm, which is the second row. B is negative, so the parabola has a highest resistance. Above
    // it the square root has a negative argument and there is no temperature to return. Zero ohms
    // still yields a number here, -246.861, unlike the NTC conversion, where it must give NaN.
    struct
    {
        double_t ohms;
        double_t degC;
        // Follows the number of decimals in the expected value. The row at 761.247 ohm sits where
        // the curve is almost flat, so a tiny change in resistance moves the temperature a long
        // way: 0.003 ohm more and no root is left.
        double_t tolerance;
    } const cases[] = {
        {100.0, 0.0, 1e-9},
        {138.5055, 100.000, 5e-4},
        // Below 0 degC the quadratic form is kept (no C term): -50.02, where the full
        // equation would give -50.00.
        {80.306, -50.02, 5e-3},
        {0.0, -246.861, 5e-4},
        // Just below the vertex of the parabola the root still exists.
        {761.247, 3382.26, 5e-3},
        {761.25, NAN, 0},
        {800.0, NAN, 0},
        // A negative resistance cannot be measured; without the check it would come
        // out as a temperature, below absolute zero from about -11 ohm down.
        {-0.001, NAN, 0},
        {-50.0, NAN, 0},
        {NAN, NAN, 0},
        {INFINITY, NAN, 0},
        {-INFINITY, NAN, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.ohms << " ohm");
        // The NaN rows must come back as NaN whether the input is negative, beyond the vertex,
        // infinite or NaN already.
        expectResult(OrvelConvertRtd100OhmsToDegC(c.ohms), c.degC, c.tolerance);
    }
}

// Solving the quadratic at 100 ohm puts an exact zero in the numerator, and the denominator 2*B is
// negative. IEEE division then gives -0.0 unless the sign is dealt with.
TEST(ConvertRtd, ExactlyTheNominalResistanceIsPositiveZero)
{
    // A -0.0 prints as "-0" and divides to -infinity; 0 degC is +0.0.
    const double_t degC = OrvelConvertRtd100OhmsToDegC(100.0);
    // This comparison treats -0.0 and +0.0 as equal, so it checks only that the result is zero,
    // with no rounding residue.
    EXPECT_EQ(0.0, degC);
    // Looks at the sign bit itself, which is the only check of the two that a -0.0 would fail.
    EXPECT_FALSE(std::signbit(degC));
}

// ------------------------------------------------------------------ NTC

TEST(ConvertNtc, BetaFormValues)
{
    // The arguments are the measured resistance, the resistance at 25 degC, and the coefficients
    // a, b and c. When a and c are 0, b is taken as beta. At the 25 degC resistance the logarithm
    // of the ratio is 0, so the answer is 25 whatever beta is.
    EXPECT_NEAR(OrvelConvertNtcOhmsToDegC(10000.0, 10000.0, 0.0, 3950.0, 0.0), 25.0, 1e-9);
    // Another nominal resistance and another beta give the same 25 degC, which shows that neither
    // value is fixed in the conversion.
    EXPECT_NEAR(OrvelConvertNtcOhmsToDegC(2200.0, 2200.0, 0.0, 3435.0, 0.0), 25.0, 1e-9);
    // Half the nominal resistance: 1/T = 1/298.15 + ln(0.5)/3950 = 0.003354016 - 0.000175480 =
    // 0.003178536, so T is 314.610 K, which is 41.460 degC.
    EXPECT_NEAR(OrvelConvertNtcOhmsToDegC(5000.0, 10000.0, 0.0, 3950.0, 0.0), 41.460, 5e-4);
    // Resistance falls as temperature rises.
    EXPECT_LT(OrvelConvertNtcOhmsToDegC(20000.0, 10000.0, 0.0, 3950.0, 0.0), 25.0);
}

// Uses one form of the equation to check the other. Both describe the same curve when a and b are
// derived from r25 and beta, so no outside reference values are needed.
TEST(ConvertNtc, SteinhartHartFormWithBetaEquivalentCoefficientsMatchesBetaForm)
{
    // 1/T = 1/T25 + ln(R/R25)/beta is the Steinhart-Hart form with
    // a = 1/T25 - ln(R25)/beta, b = 1/beta, c = 0.
    const double_t r25 = 10000.0;
    const double_t beta = 3950.0;
    // Comes to about 0.003354016 - 9.210340/3950 = 0.001022284. It is not zero, and that makes the
    // conversion read b as a Steinhart-Hart coefficient and not as beta.
    const double_t a = 1.0 / 298.15 - std::log(r25) / beta;
    const double_t b = 1.0 / beta;
    // The resistances lie on both sides of r25, so the logarithm of the ratio is tested with
    // either sign and at zero.
    for (double_t ohms : {500.0, 5000.0, 10000.0, 33000.0, 250000.0})
    {
        SCOPED_TRACE(testing::Message() << ohms << " ohm");
        double_t betaForm = OrvelConvertNtcOhmsToDegC(ohms, r25, 0.0, beta, 0.0);
        // A tolerance is needed where the maths says equal, since one form takes the logarithm of
        // R and the other that of R/R25, and the two round differently.
        EXPECT_NEAR(OrvelConvertNtcOhmsToDegC(ohms, r25, a, b, 0.0), betaForm, 1e-9);
        // The Steinhart-Hart form does not use the 25 degC resistance.
        EXPECT_NEAR(OrvelConvertNtcOhmsToDegC(ohms, 1.0, a, b, 0.0), betaForm, 1e-9);
    }
    // A cubic term alone also selects the Steinhart-Hart form: 1/T = c * (ln R)^3.
    const double_t lnR = std::log(10000.0);
    // With lnR about 9.21034 its cube is about 781.3, so c is about 4.293e-6. This makes 1/T equal
    // to 1/298.15 at 10000 ohm, and the expected answer is 25 degC.
    const double_t c = (1.0 / 298.15) / (lnR * lnR * lnR);
    // a and b are both 0 here, so a choice of form that looked only at a would take the beta path
    // with a beta of 0.
    EXPECT_NEAR(OrvelConvertNtcOhmsToDegC(10000.0, 1.0, 0.0, 0.0, c), 25.0, 1e-9);
}

// Every row must give NaN, so the table has no expected column. Several rows would otherwise
// produce a finite temperature that looks like a reading, which is harder for a caller to notice
// than NaN.
TEST(ConvertNtc, UnusableParametersOrResistanceGiveNaN)
{
    struct
    {
        const char* what;
        double_t ohms;
        // Zero is refused in the Steinhart-Hart form too, although that form does not use the
        // value in its formula. A caller with Steinhart-Hart coefficients still has to pass
        // something usable, as the test above does with 1.0.
        double_t r25;
        double_t a;
        // Has two meanings: beta in kelvin when a and c are both 0, otherwise the factor of ln R.
        // With all three at 0 it would be a beta of 0, which cannot be divided by.
        double_t b;
        double_t c;
    } const cases[] = {
        {"all coefficients 0", 10000.0, 10000.0, 0.0, 0.0, 0.0},
        {"25 degC resistance 0, beta form", 10000.0, 0.0, 0.0, 3950.0, 0.0},
        {"25 degC resistance 0, Steinhart-Hart form", 10000.0, 0.0, 1.1e-3, 2.4e-4, 1e-7},
        {"NaN resistance", NAN, 10000.0, 0.0, 3950.0, 0.0},
        {"negative resistance", -10000.0, 10000.0, 0.0, 3950.0, 0.0},
        // Negative readings against a negative 25 degC value would otherwise cancel.
        {"negative resistance and 25 degC value", -10000.0, -10000.0, 0.0, 3950.0, 0.0},
        // A shorted sensor: ln 0 = -inf would come out as absolute zero.
        {"zero resistance, beta form", 0.0, 10000.0, 0.0, 3950.0, 0.0},
        {"zero resistance, Steinhart-Hart form", 0.0, 10000.0, 1.1e-3, 2.4e-4, 1e-7},
        // An open sensor read as infinite resistance: 1/T = inf, i.e. 0 K.
        {"infinite resistance", INFINITY, 10000.0, 0.0, 3950.0, 0.0},
        // So small that 1/T = 1/T25 + ln(R/R25)/beta is negative: no absolute temperature.
        {"resistance far below the curve", 1e-3, 10000.0, 0.0, 3950.0, 0.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // For the row of 1e-3 ohm, ln(1e-7)/3950 is about -0.004081. Added to 0.003354 this gives
        // -0.000727, and its reciprocal would be a negative absolute temperature of about -1376 K,
        // so the sign of 1/T has to be checked and not just the inputs.
        EXPECT_TRUE(std::isnan(OrvelConvertNtcOhmsToDegC(c.ohms, c.r25, c.a, c.b, c.c)));
    }
}

} // namespace
