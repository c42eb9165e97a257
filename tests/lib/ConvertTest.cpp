#include "OrvelConvert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

using ConvertFn = double_t (*)(double_t);

struct TcFunctions
{
    OrvelCvtTcType_t type;
    const char* name;
    ConvertFn degCToMv;
    ConvertFn mvToDegC;
};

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

const TcFunctions& tcFunctions(OrvelCvtTcType_t type)
{
    for (const TcFunctions& entry : kTcTypes)
    {
        if (entry.type == type)
        {
            return entry;
        }
    }
    ADD_FAILURE() << "no functions for type " << static_cast<int>(type);
    return kTcTypes[0];
}

// Expected NaN is written as NAN in the tables; any other expectation is a value with
// an absolute tolerance.
void expectResult(double_t actual, double_t expected, double_t tolerance)
{
    if (std::isnan(expected))
    {
        EXPECT_TRUE(std::isnan(actual)) << "got " << actual;
    }
    else
    {
        EXPECT_NEAR(actual, expected, tolerance);
    }
}

const double_t kInf = std::numeric_limits<double_t>::infinity();
const double_t kNaN = std::numeric_limits<double_t>::quiet_NaN();

// ------------------------------------------------------------------ Thermocouples

TEST(ConvertThermocouple, TypeKForwardAddsExponentialOnlyAboveZero)
{
    // 0 degC belongs to the first interval, which has c0 = 0 and no exponential
    // term; the second interval's c0 (-0.0176 mV) would show if it were chosen, and
    // the exponential term (+0.0176 mV near 0 degC) if it were added.
    EXPECT_EQ(OrvelConvertDegCtoTypeK(0.0), 0.0);
    EXPECT_NEAR(OrvelConvertDegCtoTypeK(-1e-9), 0.0, 1e-9);
    // Just above 0 the second interval's polynomial plus the exponential term
    // continues the curve.
    EXPECT_NEAR(OrvelConvertDegCtoTypeK(1e-9), 0.0, 1e-8);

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
        expectResult(OrvelConvertDegCtoTypeK(c.degC), c.mv, 5e-7);
    }
}

TEST(ConvertThermocouple, WorkedValuesAtRangeEndsAndIntervalSwitches)
{
    struct
    {
        const char* what;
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
        expectResult(c.fn(c.x), c.expected, c.tolerance);
    }
}

enum Direction
{
    kForward,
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
        double_t limit;
        Side side;
        double_t expected;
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
    for (const auto& c : cases)
    {
        const TcFunctions& fns = tcFunctions(c.type);
        double_t x = c.limit;
        if (c.side == kBelow)
        {
            x = std::nextafter(c.limit, -kInf);
        }
        else if (c.side == kAbove)
        {
            x = std::nextafter(c.limit, kInf);
        }
        SCOPED_TRACE(testing::Message()
                     << "type " << fns.name << (c.direction == kForward ? " forward " : " inverse ")
                     << (c.side == kBelow ? "just below "
                         : c.side == kAt  ? "at "
                                          : "just above ")
                     << c.limit);
        ConvertFn fn = (c.direction == kForward) ? fns.degCToMv : fns.mvToDegC;
        expectResult(fn(x), c.expected, c.tolerance);
    }
}

TEST(ConvertThermocouple, NaNAndInfiniteArgumentsGiveNaN)
{
    for (const TcFunctions& fns : kTcTypes)
    {
        SCOPED_TRACE(fns.name);
        for (double_t x : {kNaN, kInf, -kInf})
        {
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
    struct
    {
        OrvelCvtTcType_t type;
        double_t degC;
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
    const double_t rounding = 1e-4;
    for (const auto& c : cases)
    {
        const TcFunctions& fns = tcFunctions(c.type);
        SCOPED_TRACE(testing::Message() << "type " << fns.name << " at " << c.degC << " degC");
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
    EXPECT_EQ(OrvelConvertTcToDegC(1.0, 25.0, OVCVT_TC_TYPE_K, 1),
              OrvelConvertTypeKtoDegC(1.0 + OrvelConvertDegCtoTypeK(25.0)));

    double_t uncompensated = OrvelConvertTypeKtoDegC(1.0);
    EXPECT_NEAR(uncompensated, 24.984, 5e-4);
    for (bool_t flag : {0u, 2u, 0xFFFFFFFFu})
    {
        SCOPED_TRACE(testing::Message() << "flag " << flag);
        EXPECT_EQ(OrvelConvertTcToDegC(1.0, 25.0, OVCVT_TC_TYPE_K, flag), uncompensated);
        // Without compensation the cold-junction temperature is not looked at.
        EXPECT_EQ(OrvelConvertTcToDegC(1.0, kNaN, OVCVT_TC_TYPE_K, flag), uncompensated);
    }
}

TEST(ConvertTcToDegC, UsesTheFunctionsOfTheGivenType)
{
    // A junction at t read against a cold junction at 25 degC measures E(t) - E(25);
    // compensation must give t back within the inverse's error band (largest 0.06 degC).
    const double_t coldJunction = 25.0;
    for (const TcFunctions& fns : kTcTypes)
    {
        SCOPED_TRACE(fns.name);
        double_t hot = (fns.type == OVCVT_TC_TYPE_B) ? 1000.0 : 300.0;
        double_t measured = fns.degCToMv(hot) - fns.degCToMv(coldJunction);
        EXPECT_NEAR(OrvelConvertTcToDegC(measured, coldJunction, fns.type, 1), hot, 0.0601);
        EXPECT_EQ(OrvelConvertTcToDegC(measured, coldJunction, fns.type, 0),
                  fns.mvToDegC(measured));
    }
}

TEST(ConvertTcToDegC, UnknownTypeOrColdJunctionOutOfRangeGivesNaN)
{
    // Casting further out (100, -1) is undefined behaviour in C++ for this enumeration,
    // whose values fit in 4 bits; 15 is the largest value a C++ caller can pass.
    const OrvelCvtTcType_t badTypes[] = {OVCVT_TC_TYPE_NONE, OVCVT_TC_TYPE_MAX,
                                         static_cast<OrvelCvtTcType_t>(15)};
    for (OrvelCvtTcType_t type : badTypes)
    {
        for (bool_t flag : {0u, 1u, 2u})
        {
            SCOPED_TRACE(testing::Message()
                         << "type " << static_cast<int>(type) << " flag " << flag);
            EXPECT_TRUE(std::isnan(OrvelConvertTcToDegC(1.0, 25.0, type, flag)));
        }
    }

    // Type R is defined from -50 degC; type B from 0 degC.
    EXPECT_TRUE(std::isnan(OrvelConvertTcToDegC(1.0, -60.0, OVCVT_TC_TYPE_R, 1)));
    EXPECT_TRUE(std::isnan(OrvelConvertTcToDegC(1.0, -1.0, OVCVT_TC_TYPE_B, 1)));
    EXPECT_TRUE(std::isnan(OrvelConvertTcToDegC(1.0, kNaN, OVCVT_TC_TYPE_K, 1)));
    EXPECT_TRUE(std::isnan(OrvelConvertTcToDegC(kNaN, 25.0, OVCVT_TC_TYPE_K, 1)));
}

// ------------------------------------------------------------------ RTD

TEST(ConvertRtd, QuadraticFormAtEveryResistance)
{
    struct
    {
        double_t ohms;
        double_t degC;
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
        expectResult(OrvelConvertRtd100OhmsToDegC(c.ohms), c.degC, c.tolerance);
    }
}

TEST(ConvertRtd, ExactlyTheNominalResistanceIsPositiveZero)
{
    // A -0.0 prints as "-0" and divides to -infinity; 0 degC is +0.0.
    const double_t degC = OrvelConvertRtd100OhmsToDegC(100.0);
    EXPECT_EQ(0.0, degC);
    EXPECT_FALSE(std::signbit(degC));
}

// ------------------------------------------------------------------ NTC

TEST(ConvertNtc, BetaFormValues)
{
    EXPECT_NEAR(OrvelConvertNtcOhmsToDegC(10000.0, 10000.0, 0.0, 3950.0, 0.0), 25.0, 1e-9);
    EXPECT_NEAR(OrvelConvertNtcOhmsToDegC(2200.0, 2200.0, 0.0, 3435.0, 0.0), 25.0, 1e-9);
    EXPECT_NEAR(OrvelConvertNtcOhmsToDegC(5000.0, 10000.0, 0.0, 3950.0, 0.0), 41.460, 5e-4);
    // Resistance falls as temperature rises.
    EXPECT_LT(OrvelConvertNtcOhmsToDegC(20000.0, 10000.0, 0.0, 3950.0, 0.0), 25.0);
}

TEST(ConvertNtc, SteinhartHartFormWithBetaEquivalentCoefficientsMatchesBetaForm)
{
    // 1/T = 1/T25 + ln(R/R25)/beta is the Steinhart-Hart form with
    // a = 1/T25 - ln(R25)/beta, b = 1/beta, c = 0.
    const double_t r25 = 10000.0;
    const double_t beta = 3950.0;
    const double_t a = 1.0 / 298.15 - std::log(r25) / beta;
    const double_t b = 1.0 / beta;
    for (double_t ohms : {500.0, 5000.0, 10000.0, 33000.0, 250000.0})
    {
        SCOPED_TRACE(testing::Message() << ohms << " ohm");
        double_t betaForm = OrvelConvertNtcOhmsToDegC(ohms, r25, 0.0, beta, 0.0);
        EXPECT_NEAR(OrvelConvertNtcOhmsToDegC(ohms, r25, a, b, 0.0), betaForm, 1e-9);
        // The Steinhart-Hart form does not use the 25 degC resistance.
        EXPECT_NEAR(OrvelConvertNtcOhmsToDegC(ohms, 1.0, a, b, 0.0), betaForm, 1e-9);
    }
    // A cubic term alone also selects the Steinhart-Hart form: 1/T = c * (ln R)^3.
    const double_t lnR = std::log(10000.0);
    const double_t c = (1.0 / 298.15) / (lnR * lnR * lnR);
    EXPECT_NEAR(OrvelConvertNtcOhmsToDegC(10000.0, 1.0, 0.0, 0.0, c), 25.0, 1e-9);
}

TEST(ConvertNtc, UnusableParametersOrResistanceGiveNaN)
{
    struct
    {
        const char* what;
        double_t ohms;
        double_t r25;
        double_t a;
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
        EXPECT_TRUE(std::isnan(OrvelConvertNtcOhmsToDegC(c.ohms, c.r25, c.a, c.b, c.c)));
    }
}

} // namespace
