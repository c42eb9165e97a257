/*
 * Sensor conversions.
 *
 * Thermocouples: the ITS-90 reference functions E(t) (mV from degC) and inverse
 * functions t(E) (degC from mV), each a set of polynomials over consecutive
 * intervals, with the published coefficients of NIST Monograph 175 (identical to
 * IEC 60584-1) written below in the exact decimal text of the tables. The standard
 * publishes neighbouring intervals with a shared limit; here the first interval of a
 * function owns both of its limits and every later interval owns only its upper
 * limit, so each argument has exactly one polynomial. Arguments outside every
 * interval give NaN: the inverse functions cover less than the reference functions
 * (for example type K only from -200 degC), and nothing is extrapolated.
 *
 * RTD: the Callendar-Van Dusen equation of IEC 60751 for a 100 ohm platinum sensor
 * solved with the quadratic form (no C term).
 *
 * NTC: beta form or Steinhart-Hart form.
 */
#include "OrvelConvert.h"

#include <math.h>
#include <stddef.h>

#define ORVEL_CONVERT_COUNT(array) (sizeof(array) / sizeof((array)[0]))

/* One polynomial of a piecewise function: used for lower < x <= upper, and for
 * lower <= x <= upper when it is the first interval of its function. */
typedef struct
{
    double_t lower;
    double_t upper;
    size_t count;
    const double_t* pCoefficients;
} orvelConvertInterval_t;

/* A piecewise function: its intervals in ascending order, and whether the type K
 * exponential term is added. */
typedef struct
{
    const orvelConvertInterval_t* pIntervals;
    size_t intervalCount;
    bool_t addTypeKExponential;
} orvelConvertFunction_t;

/* The type K reference function has an extra term for t > 0 degC that models the
 * bump of its EMF curve around 127 degC: a0 * exp(a1 * (t - a2)^2). */
#define ORVEL_CONVERT_TYPE_K_A0 0.118597600000E+00
#define ORVEL_CONVERT_TYPE_K_A1 -0.118343200000E-03
#define ORVEL_CONVERT_TYPE_K_A2 0.126968600000E+03

/* Number of inverse coefficients evaluated for every interval of a type. The
 * published columns of a type have this many rows; shorter polynomials are padded
 * with zero coefficients, as printed in the tables. */
#define ORVEL_CONVERT_INVERSE_COUNT_B 9
#define ORVEL_CONVERT_INVERSE_COUNT_E 10
#define ORVEL_CONVERT_INVERSE_COUNT_J 9
#define ORVEL_CONVERT_INVERSE_COUNT_K 10
#define ORVEL_CONVERT_INVERSE_COUNT_N 10
#define ORVEL_CONVERT_INVERSE_COUNT_R 11
#define ORVEL_CONVERT_INVERSE_COUNT_S 10
#define ORVEL_CONVERT_INVERSE_COUNT_T 8

/* ---------------------------------------------------------------- Type B */

/* E(t), 0 to 630.615 degC */
static const double_t orvelConvertTypeBForward1[] = {
    0.000000000000E+00,  /* c0 */
    -0.246508183460E-03, /* c1 */
    0.590404211710E-05,  /* c2 */
    -0.132579316360E-08, /* c3 */
    0.156682919010E-11,  /* c4 */
    -0.169445292400E-14, /* c5 */
    0.629903470940E-18,  /* c6 */
};

/* E(t), 630.615 to 1820 degC */
static const double_t orvelConvertTypeBForward2[] = {
    -0.389381686210E+01, /* c0 */
    0.285717474700E-01,  /* c1 */
    -0.848851047850E-04, /* c2 */
    0.157852801640E-06,  /* c3 */
    -0.168353448640E-09, /* c4 */
    0.111097940130E-12,  /* c5 */
    -0.445154310330E-16, /* c6 */
    0.989756408210E-20,  /* c7 */
    -0.937913302890E-24, /* c8 */
};

/* t(E), 250 to 700 degC (0.291 to 2.431 mV), error -0.02 to 0.03 degC */
static const double_t orvelConvertTypeBInverse1[ORVEL_CONVERT_INVERSE_COUNT_B] = {
    9.8423321E+01,  /* d0 */
    6.9971500E+02,  /* d1 */
    -8.4765304E+02, /* d2 */
    1.0052644E+03,  /* d3 */
    -8.3345952E+02, /* d4 */
    4.5508542E+02,  /* d5 */
    -1.5523037E+02, /* d6 */
    2.9886750E+01,  /* d7 */
    -2.4742860E+00, /* d8 */
};

/* t(E), 700 to 1820 degC (2.431 to 13.82 mV), error -0.01 to 0.02 degC */
static const double_t orvelConvertTypeBInverse2[ORVEL_CONVERT_INVERSE_COUNT_B] = {
    2.1315071E+02,  /* d0 */
    2.8510504E+02,  /* d1 */
    -5.2742887E+01, /* d2 */
    9.9160804E+00,  /* d3 */
    -1.2965303E+00, /* d4 */
    1.1195870E-01,  /* d5 */
    -6.0625199E-03, /* d6 */
    1.8661696E-04,  /* d7 */
    -2.4878585E-06, /* d8 */
};

static const orvelConvertInterval_t orvelConvertTypeBForwardIntervals[] = {
    {0.0, 630.615, ORVEL_CONVERT_COUNT(orvelConvertTypeBForward1), orvelConvertTypeBForward1},
    {630.615, 1820.0, ORVEL_CONVERT_COUNT(orvelConvertTypeBForward2), orvelConvertTypeBForward2},
};

static const orvelConvertInterval_t orvelConvertTypeBInverseIntervals[] = {
    {0.291, 2.431, ORVEL_CONVERT_INVERSE_COUNT_B, orvelConvertTypeBInverse1},
    {2.431, 13.82, ORVEL_CONVERT_INVERSE_COUNT_B, orvelConvertTypeBInverse2},
};

static const orvelConvertFunction_t orvelConvertTypeBForward = {
    orvelConvertTypeBForwardIntervals, ORVEL_CONVERT_COUNT(orvelConvertTypeBForwardIntervals), 0};

static const orvelConvertFunction_t orvelConvertTypeBInverse = {
    orvelConvertTypeBInverseIntervals, ORVEL_CONVERT_COUNT(orvelConvertTypeBInverseIntervals), 0};

/* ---------------------------------------------------------------- Type E */

/* E(t), -270 to 0 degC */
static const double_t orvelConvertTypeEForward1[] = {
    0.000000000000E+00,  /* c0 */
    0.586655087080E-01,  /* c1 */
    0.454109771240E-04,  /* c2 */
    -0.779980486860E-06, /* c3 */
    -0.258001608430E-07, /* c4 */
    -0.594525830570E-09, /* c5 */
    -0.932140586670E-11, /* c6 */
    -0.102876055340E-12, /* c7 */
    -0.803701236210E-15, /* c8 */
    -0.439794973910E-17, /* c9 */
    -0.164147763550E-19, /* c10 */
    -0.396736195160E-22, /* c11 */
    -0.558273287210E-25, /* c12 */
    -0.346578420130E-28, /* c13 */
};

/* E(t), 0 to 1000 degC */
static const double_t orvelConvertTypeEForward2[] = {
    0.000000000000E+00,  /* c0 */
    0.586655087100E-01,  /* c1 */
    0.450322755820E-04,  /* c2 */
    0.289084072120E-07,  /* c3 */
    -0.330568966520E-09, /* c4 */
    0.650244032700E-12,  /* c5 */
    -0.191974955040E-15, /* c6 */
    -0.125366004970E-17, /* c7 */
    0.214892175690E-20,  /* c8 */
    -0.143880417820E-23, /* c9 */
    0.359608994810E-27,  /* c10 */
};

/* t(E), -200 to 0 degC (-8.825 to 0 mV), error -0.01 to 0.03 degC */
static const double_t orvelConvertTypeEInverse1[ORVEL_CONVERT_INVERSE_COUNT_E] = {
    0.0000000E+00,  /* d0 */
    1.6977288E+01,  /* d1 */
    -4.3514970E-01, /* d2 */
    -1.5859697E-01, /* d3 */
    -9.2502871E-02, /* d4 */
    -2.6084314E-02, /* d5 */
    -4.1360199E-03, /* d6 */
    -3.4034030E-04, /* d7 */
    -1.1564890E-05, /* d8 */
    0.0000000E+00,  /* d9 */
};

/* t(E), 0 to 1000 degC (0 to 76.373 mV), error -0.02 to 0.02 degC */
static const double_t orvelConvertTypeEInverse2[ORVEL_CONVERT_INVERSE_COUNT_E] = {
    0.0000000E+00,  /* d0 */
    1.7057035E+01,  /* d1 */
    -2.3301759E-01, /* d2 */
    6.5435585E-03,  /* d3 */
    -7.3562749E-05, /* d4 */
    -1.7896001E-06, /* d5 */
    8.4036165E-08,  /* d6 */
    -1.3735879E-09, /* d7 */
    1.0629823E-11,  /* d8 */
    -3.2447087E-14, /* d9 */
};

static const orvelConvertInterval_t orvelConvertTypeEForwardIntervals[] = {
    {-270.0, 0.0, ORVEL_CONVERT_COUNT(orvelConvertTypeEForward1), orvelConvertTypeEForward1},
    {0.0, 1000.0, ORVEL_CONVERT_COUNT(orvelConvertTypeEForward2), orvelConvertTypeEForward2},
};

static const orvelConvertInterval_t orvelConvertTypeEInverseIntervals[] = {
    {-8.825, 0.0, ORVEL_CONVERT_INVERSE_COUNT_E, orvelConvertTypeEInverse1},
    {0.0, 76.373, ORVEL_CONVERT_INVERSE_COUNT_E, orvelConvertTypeEInverse2},
};

static const orvelConvertFunction_t orvelConvertTypeEForward = {
    orvelConvertTypeEForwardIntervals, ORVEL_CONVERT_COUNT(orvelConvertTypeEForwardIntervals), 0};

static const orvelConvertFunction_t orvelConvertTypeEInverse = {
    orvelConvertTypeEInverseIntervals, ORVEL_CONVERT_COUNT(orvelConvertTypeEInverseIntervals), 0};

/* ---------------------------------------------------------------- Type J */

/* E(t), -210 to 760 degC */
static const double_t orvelConvertTypeJForward1[] = {
    0.000000000000E+00,  /* c0 */
    0.503811878150E-01,  /* c1 */
    0.304758369300E-04,  /* c2 */
    -0.856810657200E-07, /* c3 */
    0.132281952950E-09,  /* c4 */
    -0.170529583370E-12, /* c5 */
    0.209480906970E-15,  /* c6 */
    -0.125383953360E-18, /* c7 */
    0.156317256970E-22,  /* c8 */
};

/* E(t), 760 to 1200 degC */
static const double_t orvelConvertTypeJForward2[] = {
    0.296456256810E+03,  /* c0 */
    -0.149761277860E+01, /* c1 */
    0.317871039240E-02,  /* c2 */
    -0.318476867010E-05, /* c3 */
    0.157208190040E-08,  /* c4 */
    -0.306913690560E-12, /* c5 */
};

/* t(E), -210 to 0 degC (-8.095 to 0 mV), error -0.05 to 0.03 degC */
static const double_t orvelConvertTypeJInverse1[ORVEL_CONVERT_INVERSE_COUNT_J] = {
    0.0000000E+00,  /* d0 */
    1.9528268E+01,  /* d1 */
    -1.2286185E+00, /* d2 */
    -1.0752178E+00, /* d3 */
    -5.9086933E-01, /* d4 */
    -1.7256713E-01, /* d5 */
    -2.8131513E-02, /* d6 */
    -2.3963370E-03, /* d7 */
    -8.3823321E-05, /* d8 */
};

/* t(E), 0 to 760 degC (0 to 42.919 mV), error -0.04 to 0.04 degC */
static const double_t orvelConvertTypeJInverse2[ORVEL_CONVERT_INVERSE_COUNT_J] = {
    0.000000E+00,  /* d0 */
    1.978425E+01,  /* d1 */
    -2.001204E-01, /* d2 */
    1.036969E-02,  /* d3 */
    -2.549687E-04, /* d4 */
    3.585153E-06,  /* d5 */
    -5.344285E-08, /* d6 */
    5.099890E-10,  /* d7 */
    0.000000E+00,  /* d8 */
};

/* t(E), 760 to 1200 degC (42.919 to 69.553 mV), error -0.04 to 0.03 degC */
static const double_t orvelConvertTypeJInverse3[ORVEL_CONVERT_INVERSE_COUNT_J] = {
    -3.11358187E+03, /* d0 */
    3.00543684E+02,  /* d1 */
    -9.94773230E+00, /* d2 */
    1.70276630E-01,  /* d3 */
    -1.43033468E-03, /* d4 */
    4.73886084E-06,  /* d5 */
    0.00000000E+00,  /* d6 */
    0.00000000E+00,  /* d7 */
    0.00000000E+00,  /* d8 */
};

static const orvelConvertInterval_t orvelConvertTypeJForwardIntervals[] = {
    {-210.0, 760.0, ORVEL_CONVERT_COUNT(orvelConvertTypeJForward1), orvelConvertTypeJForward1},
    {760.0, 1200.0, ORVEL_CONVERT_COUNT(orvelConvertTypeJForward2), orvelConvertTypeJForward2},
};

static const orvelConvertInterval_t orvelConvertTypeJInverseIntervals[] = {
    {-8.095, 0.0, ORVEL_CONVERT_INVERSE_COUNT_J, orvelConvertTypeJInverse1},
    {0.0, 42.919, ORVEL_CONVERT_INVERSE_COUNT_J, orvelConvertTypeJInverse2},
    {42.919, 69.553, ORVEL_CONVERT_INVERSE_COUNT_J, orvelConvertTypeJInverse3},
};

static const orvelConvertFunction_t orvelConvertTypeJForward = {
    orvelConvertTypeJForwardIntervals, ORVEL_CONVERT_COUNT(orvelConvertTypeJForwardIntervals), 0};

static const orvelConvertFunction_t orvelConvertTypeJInverse = {
    orvelConvertTypeJInverseIntervals, ORVEL_CONVERT_COUNT(orvelConvertTypeJInverseIntervals), 0};

/* ---------------------------------------------------------------- Type K */

/* E(t), -270 to 0 degC */
static const double_t orvelConvertTypeKForward1[] = {
    0.000000000000E+00,  /* c0 */
    0.394501280250E-01,  /* c1 */
    0.236223735980E-04,  /* c2 */
    -0.328589067840E-06, /* c3 */
    -0.499048287770E-08, /* c4 */
    -0.675090591730E-10, /* c5 */
    -0.574103274280E-12, /* c6 */
    -0.310888728940E-14, /* c7 */
    -0.104516093650E-16, /* c8 */
    -0.198892668780E-19, /* c9 */
    -0.163226974860E-22, /* c10 */
};

/* E(t), 0 to 1372 degC (plus the exponential term) */
static const double_t orvelConvertTypeKForward2[] = {
    -0.176004136860E-01, /* c0 */
    0.389212049750E-01,  /* c1 */
    0.185587700320E-04,  /* c2 */
    -0.994575928740E-07, /* c3 */
    0.318409457190E-09,  /* c4 */
    -0.560728448890E-12, /* c5 */
    0.560750590590E-15,  /* c6 */
    -0.320207200030E-18, /* c7 */
    0.971511471520E-22,  /* c8 */
    -0.121047212750E-25, /* c9 */
};

/* t(E), -200 to 0 degC (-5.891 to 0 mV), error -0.02 to 0.04 degC */
static const double_t orvelConvertTypeKInverse1[ORVEL_CONVERT_INVERSE_COUNT_K] = {
    0.0000000E+00,  /* d0 */
    2.5173462E+01,  /* d1 */
    -1.1662878E+00, /* d2 */
    -1.0833638E+00, /* d3 */
    -8.9773540E-01, /* d4 */
    -3.7342377E-01, /* d5 */
    -8.6632643E-02, /* d6 */
    -1.0450598E-02, /* d7 */
    -5.1920577E-04, /* d8 */
    0.0000000E+00,  /* d9 */
};

/* t(E), 0 to 500 degC (0 to 20.644 mV), error -0.05 to 0.04 degC */
static const double_t orvelConvertTypeKInverse2[ORVEL_CONVERT_INVERSE_COUNT_K] = {
    0.000000E+00,  /* d0 */
    2.508355E+01,  /* d1 */
    7.860106E-02,  /* d2 */
    -2.503131E-01, /* d3 */
    8.315270E-02,  /* d4 */
    -1.228034E-02, /* d5 */
    9.804036E-04,  /* d6 */
    -4.413030E-05, /* d7 */
    1.057734E-06,  /* d8 */
    -1.052755E-08, /* d9 */
};

/* t(E), 500 to 1372 degC (20.644 to 54.886 mV), error -0.05 to 0.06 degC */
static const double_t orvelConvertTypeKInverse3[ORVEL_CONVERT_INVERSE_COUNT_K] = {
    -1.318058E+02, /* d0 */
    4.830222E+01,  /* d1 */
    -1.646031E+00, /* d2 */
    5.464731E-02,  /* d3 */
    -9.650715E-04, /* d4 */
    8.802193E-06,  /* d5 */
    -3.110810E-08, /* d6 */
    0.000000E+00,  /* d7 */
    0.000000E+00,  /* d8 */
    0.000000E+00,  /* d9 */
};

static const orvelConvertInterval_t orvelConvertTypeKForwardIntervals[] = {
    {-270.0, 0.0, ORVEL_CONVERT_COUNT(orvelConvertTypeKForward1), orvelConvertTypeKForward1},
    {0.0, 1372.0, ORVEL_CONVERT_COUNT(orvelConvertTypeKForward2), orvelConvertTypeKForward2},
};

static const orvelConvertInterval_t orvelConvertTypeKInverseIntervals[] = {
    {-5.891, 0.0, ORVEL_CONVERT_INVERSE_COUNT_K, orvelConvertTypeKInverse1},
    {0.0, 20.644, ORVEL_CONVERT_INVERSE_COUNT_K, orvelConvertTypeKInverse2},
    {20.644, 54.886, ORVEL_CONVERT_INVERSE_COUNT_K, orvelConvertTypeKInverse3},
};

static const orvelConvertFunction_t orvelConvertTypeKForward = {
    orvelConvertTypeKForwardIntervals, ORVEL_CONVERT_COUNT(orvelConvertTypeKForwardIntervals), 1};

static const orvelConvertFunction_t orvelConvertTypeKInverse = {
    orvelConvertTypeKInverseIntervals, ORVEL_CONVERT_COUNT(orvelConvertTypeKInverseIntervals), 0};

/* ---------------------------------------------------------------- Type N */

/* E(t), -270 to 0 degC */
static const double_t orvelConvertTypeNForward1[] = {
    0.000000000000E+00,  /* c0 */
    0.261591059620E-01,  /* c1 */
    0.109574842280E-04,  /* c2 */
    -0.938411115540E-07, /* c3 */
    -0.464120397590E-10, /* c4 */
    -0.263033577160E-11, /* c5 */
    -0.226534380030E-13, /* c6 */
    -0.760893007910E-16, /* c7 */
    -0.934196678350E-19, /* c8 */
};

/* E(t), 0 to 1300 degC */
static const double_t orvelConvertTypeNForward2[] = {
    0.000000000000E+00,  /* c0 */
    0.259293946010E-01,  /* c1 */
    0.157101418800E-04,  /* c2 */
    0.438256272370E-07,  /* c3 */
    -0.252611697940E-09, /* c4 */
    0.643118193390E-12,  /* c5 */
    -0.100634715190E-14, /* c6 */
    0.997453389920E-18,  /* c7 */
    -0.608632456070E-21, /* c8 */
    0.208492293390E-24,  /* c9 */
    -0.306821961510E-28, /* c10 */
};

/* t(E), -200 to 0 degC (-3.99 to 0 mV), error -0.02 to 0.03 degC */
static const double_t orvelConvertTypeNInverse1[ORVEL_CONVERT_INVERSE_COUNT_N] = {
    0.0000000E+00, /* d0 */
    3.8436847E+01, /* d1 */
    1.1010485E+00, /* d2 */
    5.2229312E+00, /* d3 */
    7.2060525E+00, /* d4 */
    5.8488586E+00, /* d5 */
    2.7754916E+00, /* d6 */
    7.7075166E-01, /* d7 */
    1.1582665E-01, /* d8 */
    7.3138868E-03, /* d9 */
};

/* t(E), 0 to 600 degC (0 to 20.613 mV), error -0.02 to 0.03 degC */
static const double_t orvelConvertTypeNInverse2[ORVEL_CONVERT_INVERSE_COUNT_N] = {
    0.00000E+00,  /* d0 */
    3.86896E+01,  /* d1 */
    -1.08267E+00, /* d2 */
    4.70205E-02,  /* d3 */
    -2.12169E-06, /* d4 */
    -1.17272E-04, /* d5 */
    5.39280E-06,  /* d6 */
    -7.98156E-08, /* d7 */
    0.00000E+00,  /* d8 */
    0.00000E+00,  /* d9 */
};

/* t(E), 600 to 1300 degC (20.613 to 47.513 mV), error -0.04 to 0.02 degC */
static const double_t orvelConvertTypeNInverse3[ORVEL_CONVERT_INVERSE_COUNT_N] = {
    1.972485E+01,  /* d0 */
    3.300943E+01,  /* d1 */
    -3.915159E-01, /* d2 */
    9.855391E-03,  /* d3 */
    -1.274371E-04, /* d4 */
    7.767022E-07,  /* d5 */
    0.000000E+00,  /* d6 */
    0.000000E+00,  /* d7 */
    0.000000E+00,  /* d8 */
    0.000000E+00,  /* d9 */
};

static const orvelConvertInterval_t orvelConvertTypeNForwardIntervals[] = {
    {-270.0, 0.0, ORVEL_CONVERT_COUNT(orvelConvertTypeNForward1), orvelConvertTypeNForward1},
    {0.0, 1300.0, ORVEL_CONVERT_COUNT(orvelConvertTypeNForward2), orvelConvertTypeNForward2},
};

static const orvelConvertInterval_t orvelConvertTypeNInverseIntervals[] = {
    {-3.99, 0.0, ORVEL_CONVERT_INVERSE_COUNT_N, orvelConvertTypeNInverse1},
    {0.0, 20.613, ORVEL_CONVERT_INVERSE_COUNT_N, orvelConvertTypeNInverse2},
    {20.613, 47.513, ORVEL_CONVERT_INVERSE_COUNT_N, orvelConvertTypeNInverse3},
};

static const orvelConvertFunction_t orvelConvertTypeNForward = {
    orvelConvertTypeNForwardIntervals, ORVEL_CONVERT_COUNT(orvelConvertTypeNForwardIntervals), 0};

static const orvelConvertFunction_t orvelConvertTypeNInverse = {
    orvelConvertTypeNInverseIntervals, ORVEL_CONVERT_COUNT(orvelConvertTypeNInverseIntervals), 0};

/* ---------------------------------------------------------------- Type R */

/* E(t), -50 to 1064.18 degC */
static const double_t orvelConvertTypeRForward1[] = {
    0.000000000000E+00,  /* c0 */
    0.528961729765E-02,  /* c1 */
    0.139166589782E-04,  /* c2 */
    -0.238855693017E-07, /* c3 */
    0.356916001063E-10,  /* c4 */
    -0.462347666298E-13, /* c5 */
    0.500777441034E-16,  /* c6 */
    -0.373105886191E-19, /* c7 */
    0.157716482367E-22,  /* c8 */
    -0.281038625251E-26, /* c9 */
};

/* E(t), 1064.18 to 1664.5 degC */
static const double_t orvelConvertTypeRForward2[] = {
    0.295157925316E+01,  /* c0 */
    -0.252061251332E-02, /* c1 */
    0.159564501865E-04,  /* c2 */
    -0.764085947576E-08, /* c3 */
    0.205305291024E-11,  /* c4 */
    -0.293359668173E-15, /* c5 */
};

/* E(t), 1664.5 to 1768.1 degC */
static const double_t orvelConvertTypeRForward3[] = {
    0.152232118209E+03,  /* c0 */
    -0.268819888545E+00, /* c1 */
    0.171280280471E-03,  /* c2 */
    -0.345895706453E-07, /* c3 */
    -0.934633971046E-14, /* c4 */
};

/* t(E), -50 to 250 degC (-0.226 to 1.923 mV), error -0.02 to 0.02 degC */
static const double_t orvelConvertTypeRInverse1[ORVEL_CONVERT_INVERSE_COUNT_R] = {
    0.0000000E+00,  /* d0 */
    1.8891380E+02,  /* d1 */
    -9.3835290E+01, /* d2 */
    1.3068619E+02,  /* d3 */
    -2.2703580E+02, /* d4 */
    3.5145659E+02,  /* d5 */
    -3.8953900E+02, /* d6 */
    2.8239471E+02,  /* d7 */
    -1.2607281E+02, /* d8 */
    3.1353611E+01,  /* d9 */
    -3.3187769E+00, /* d10 */
};

/* t(E), 250 to 1200 degC (1.923 to 13.228 mV), error -0.005 to 0.005 degC */
static const double_t orvelConvertTypeRInverse2[ORVEL_CONVERT_INVERSE_COUNT_R] = {
    1.334584505E+01,  /* d0 */
    1.472644573E+02,  /* d1 */
    -1.844024844E+01, /* d2 */
    4.031129726E+00,  /* d3 */
    -6.249428360E-01, /* d4 */
    6.468412046E-02,  /* d5 */
    -4.458750426E-03, /* d6 */
    1.994710149E-04,  /* d7 */
    -5.313401790E-06, /* d8 */
    6.481976217E-08,  /* d9 */
    0.000000000E+00,  /* d10 */
};

/* t(E), 1064 to 1664.5 degC (11.361 to 19.739 mV), error -0.0005 to 0.001 degC */
static const double_t orvelConvertTypeRInverse3[ORVEL_CONVERT_INVERSE_COUNT_R] = {
    -8.199599416E+01, /* d0 */
    1.553962042E+02,  /* d1 */
    -8.342197663E+00, /* d2 */
    4.279433549E-01,  /* d3 */
    -1.191577910E-02, /* d4 */
    1.492290091E-04,  /* d5 */
    0.000000000E+00,  /* d6 */
    0.000000000E+00,  /* d7 */
    0.000000000E+00,  /* d8 */
    0.000000000E+00,  /* d9 */
    0.000000000E+00,  /* d10 */
};

/* t(E), 1664.5 to 1768.1 degC (19.739 to 21.103 mV), error -0.001 to 0.002 degC */
static const double_t orvelConvertTypeRInverse4[ORVEL_CONVERT_INVERSE_COUNT_R] = {
    3.406177836E+04,  /* d0 */
    -7.023729171E+03, /* d1 */
    5.582903813E+02,  /* d2 */
    -1.952394635E+01, /* d3 */
    2.560740231E-01,  /* d4 */
    0.000000000E+00,  /* d5 */
    0.000000000E+00,  /* d6 */
    0.000000000E+00,  /* d7 */
    0.000000000E+00,  /* d8 */
    0.000000000E+00,  /* d9 */
    0.000000000E+00,  /* d10 */
};

static const orvelConvertInterval_t orvelConvertTypeRForwardIntervals[] = {
    {-50.0, 1064.18, ORVEL_CONVERT_COUNT(orvelConvertTypeRForward1), orvelConvertTypeRForward1},
    {1064.18, 1664.5, ORVEL_CONVERT_COUNT(orvelConvertTypeRForward2), orvelConvertTypeRForward2},
    {1664.5, 1768.1, ORVEL_CONVERT_COUNT(orvelConvertTypeRForward3), orvelConvertTypeRForward3},
};

/* The second and third published inverse ranges overlap (11.361 to 13.228 mV); the
 * second set is used only up to 11.361 mV, the lower end of the third range. */
static const orvelConvertInterval_t orvelConvertTypeRInverseIntervals[] = {
    {-0.226, 1.923, ORVEL_CONVERT_INVERSE_COUNT_R, orvelConvertTypeRInverse1},
    {1.923, 11.361, ORVEL_CONVERT_INVERSE_COUNT_R, orvelConvertTypeRInverse2},
    {11.361, 19.739, ORVEL_CONVERT_INVERSE_COUNT_R, orvelConvertTypeRInverse3},
    {19.739, 21.103, ORVEL_CONVERT_INVERSE_COUNT_R, orvelConvertTypeRInverse4},
};

static const orvelConvertFunction_t orvelConvertTypeRForward = {
    orvelConvertTypeRForwardIntervals, ORVEL_CONVERT_COUNT(orvelConvertTypeRForwardIntervals), 0};

static const orvelConvertFunction_t orvelConvertTypeRInverse = {
    orvelConvertTypeRInverseIntervals, ORVEL_CONVERT_COUNT(orvelConvertTypeRInverseIntervals), 0};

/* ---------------------------------------------------------------- Type S */

/* E(t), -50 to 1064.18 degC */
static const double_t orvelConvertTypeSForward1[] = {
    0.000000000000E+00,  /* c0 */
    0.540313308631E-02,  /* c1 */
    0.125934289740E-04,  /* c2 */
    -0.232477968689E-07, /* c3 */
    0.322028823036E-10,  /* c4 */
    -0.331465196389E-13, /* c5 */
    0.255744251786E-16,  /* c6 */
    -0.125068871393E-19, /* c7 */
    0.271443176145E-23,  /* c8 */
};

/* E(t), 1064.18 to 1664.5 degC */
static const double_t orvelConvertTypeSForward2[] = {
    0.132900444085E+01,  /* c0 */
    0.334509311344E-02,  /* c1 */
    0.654805192818E-05,  /* c2 */
    -0.164856259209E-08, /* c3 */
    0.129989605174E-13,  /* c4 */
};

/* E(t), 1664.5 to 1768.1 degC */
static const double_t orvelConvertTypeSForward3[] = {
    0.146628232636E+03,  /* c0 */
    -0.258430516752E+00, /* c1 */
    0.163693574641E-03,  /* c2 */
    -0.330439046987E-07, /* c3 */
    -0.943223690612E-14, /* c4 */
};

/* t(E), -50 to 250 degC (-0.235 to 1.874 mV), error -0.02 to 0.02 degC */
static const double_t orvelConvertTypeSInverse1[ORVEL_CONVERT_INVERSE_COUNT_S] = {
    0.00000000E+00,  /* d0 */
    1.84949460E+02,  /* d1 */
    -8.00504062E+01, /* d2 */
    1.02237430E+02,  /* d3 */
    -1.52248592E+02, /* d4 */
    1.88821343E+02,  /* d5 */
    -1.59085941E+02, /* d6 */
    8.23027880E+01,  /* d7 */
    -2.34181944E+01, /* d8 */
    2.79786260E+00,  /* d9 */
};

/* t(E), 250 to 1200 degC (1.874 to 11.95 mV), error -0.01 to 0.01 degC */
static const double_t orvelConvertTypeSInverse2[ORVEL_CONVERT_INVERSE_COUNT_S] = {
    1.291507177E+01,  /* d0 */
    1.466298863E+02,  /* d1 */
    -1.534713402E+01, /* d2 */
    3.145945973E+00,  /* d3 */
    -4.163257839E-01, /* d4 */
    3.187963771E-02,  /* d5 */
    -1.291637500E-03, /* d6 */
    2.183475087E-05,  /* d7 */
    -1.447379511E-07, /* d8 */
    8.211272125E-09,  /* d9 */
};

/* t(E), 1064 to 1664.5 degC (10.332 to 17.536 mV), error -0.0002 to 0.0002 degC */
static const double_t orvelConvertTypeSInverse3[ORVEL_CONVERT_INVERSE_COUNT_S] = {
    -8.087801117E+01, /* d0 */
    1.621573104E+02,  /* d1 */
    -8.536869453E+00, /* d2 */
    4.719686976E-01,  /* d3 */
    -1.441693666E-02, /* d4 */
    2.081618890E-04,  /* d5 */
    0.000000000E+00,  /* d6 */
    0.000000000E+00,  /* d7 */
    0.000000000E+00,  /* d8 */
    0.000000000E+00,  /* d9 */
};

/* t(E), 1664.5 to 1768.1 degC (17.536 to 18.693 mV), error -0.002 to 0.002 degC */
static const double_t orvelConvertTypeSInverse4[ORVEL_CONVERT_INVERSE_COUNT_S] = {
    5.333875126E+04,  /* d0 */
    -1.235892298E+04, /* d1 */
    1.092657613E+03,  /* d2 */
    -4.265693686E+01, /* d3 */
    6.247205420E-01,  /* d4 */
    0.000000000E+00,  /* d5 */
    0.000000000E+00,  /* d6 */
    0.000000000E+00,  /* d7 */
    0.000000000E+00,  /* d8 */
    0.000000000E+00,  /* d9 */
};

static const orvelConvertInterval_t orvelConvertTypeSForwardIntervals[] = {
    {-50.0, 1064.18, ORVEL_CONVERT_COUNT(orvelConvertTypeSForward1), orvelConvertTypeSForward1},
    {1064.18, 1664.5, ORVEL_CONVERT_COUNT(orvelConvertTypeSForward2), orvelConvertTypeSForward2},
    {1664.5, 1768.1, ORVEL_CONVERT_COUNT(orvelConvertTypeSForward3), orvelConvertTypeSForward3},
};

/* The second and third published inverse ranges overlap (10.332 to 11.95 mV); the
 * second set is used only up to 10.332 mV, the lower end of the third range. */
static const orvelConvertInterval_t orvelConvertTypeSInverseIntervals[] = {
    {-0.235, 1.874, ORVEL_CONVERT_INVERSE_COUNT_S, orvelConvertTypeSInverse1},
    {1.874, 10.332, ORVEL_CONVERT_INVERSE_COUNT_S, orvelConvertTypeSInverse2},
    {10.332, 17.536, ORVEL_CONVERT_INVERSE_COUNT_S, orvelConvertTypeSInverse3},
    {17.536, 18.693, ORVEL_CONVERT_INVERSE_COUNT_S, orvelConvertTypeSInverse4},
};

static const orvelConvertFunction_t orvelConvertTypeSForward = {
    orvelConvertTypeSForwardIntervals, ORVEL_CONVERT_COUNT(orvelConvertTypeSForwardIntervals), 0};

static const orvelConvertFunction_t orvelConvertTypeSInverse = {
    orvelConvertTypeSInverseIntervals, ORVEL_CONVERT_COUNT(orvelConvertTypeSInverseIntervals), 0};

/* ---------------------------------------------------------------- Type T */

/* E(t), -270 to 0 degC */
static const double_t orvelConvertTypeTForward1[] = {
    0.000000000000E+00, /* c0 */
    0.387481063640E-01, /* c1 */
    0.441944343470E-04, /* c2 */
    0.118443231050E-06, /* c3 */
    0.200329735540E-07, /* c4 */
    0.901380195590E-09, /* c5 */
    0.226511565930E-10, /* c6 */
    0.360711542050E-12, /* c7 */
    0.384939398830E-14, /* c8 */
    0.282135219250E-16, /* c9 */
    0.142515947790E-18, /* c10 */
    0.487686622860E-21, /* c11 */
    0.107955392700E-23, /* c12 */
    0.139450270620E-26, /* c13 */
    0.797951539270E-30, /* c14 */
};

/* E(t), 0 to 400 degC */
static const double_t orvelConvertTypeTForward2[] = {
    0.000000000000E+00,  /* c0 */
    0.387481063640E-01,  /* c1 */
    0.332922278800E-04,  /* c2 */
    0.206182434040E-06,  /* c3 */
    -0.218822568460E-08, /* c4 */
    0.109968809280E-10,  /* c5 */
    -0.308157587720E-13, /* c6 */
    0.454791352900E-16,  /* c7 */
    -0.275129016730E-19, /* c8 */
};

/* t(E), -200 to 0 degC (-5.603 to 0 mV), error -0.02 to 0.04 degC */
static const double_t orvelConvertTypeTInverse1[ORVEL_CONVERT_INVERSE_COUNT_T] = {
    0.0000000E+00,  /* d0 */
    2.5949192E+01,  /* d1 */
    -2.1316967E-01, /* d2 */
    7.9018692E-01,  /* d3 */
    4.2527777E-01,  /* d4 */
    1.3304473E-01,  /* d5 */
    2.0241446E-02,  /* d6 */
    1.2668171E-03,  /* d7 */
};

/* t(E), 0 to 400 degC (0 to 20.872 mV), error -0.03 to 0.03 degC */
static const double_t orvelConvertTypeTInverse2[ORVEL_CONVERT_INVERSE_COUNT_T] = {
    0.000000E+00,  /* d0 */
    2.592800E+01,  /* d1 */
    -7.602961E-01, /* d2 */
    4.637791E-02,  /* d3 */
    -2.165394E-03, /* d4 */
    6.048144E-05,  /* d5 */
    -7.293422E-07, /* d6 */
    0.000000E+00,  /* d7 */
};

static const orvelConvertInterval_t orvelConvertTypeTForwardIntervals[] = {
    {-270.0, 0.0, ORVEL_CONVERT_COUNT(orvelConvertTypeTForward1), orvelConvertTypeTForward1},
    {0.0, 400.0, ORVEL_CONVERT_COUNT(orvelConvertTypeTForward2), orvelConvertTypeTForward2},
};

static const orvelConvertInterval_t orvelConvertTypeTInverseIntervals[] = {
    {-5.603, 0.0, ORVEL_CONVERT_INVERSE_COUNT_T, orvelConvertTypeTInverse1},
    {0.0, 20.872, ORVEL_CONVERT_INVERSE_COUNT_T, orvelConvertTypeTInverse2},
};

static const orvelConvertFunction_t orvelConvertTypeTForward = {
    orvelConvertTypeTForwardIntervals, ORVEL_CONVERT_COUNT(orvelConvertTypeTForwardIntervals), 0};

static const orvelConvertFunction_t orvelConvertTypeTInverse = {
    orvelConvertTypeTInverseIntervals, ORVEL_CONVERT_COUNT(orvelConvertTypeTInverseIntervals), 0};

/* ---------------------------------------------------------------- Evaluation */

/* Reference and inverse functions by thermocouple type; index 0 (no type) is empty. */
static const orvelConvertFunction_t* const orvelConvertForwardByType[OVCVT_TC_TYPE_MAX] = {
    NULL,
    &orvelConvertTypeBForward,
    &orvelConvertTypeEForward,
    &orvelConvertTypeJForward,
    &orvelConvertTypeKForward,
    &orvelConvertTypeNForward,
    &orvelConvertTypeRForward,
    &orvelConvertTypeSForward,
    &orvelConvertTypeTForward,
};

static const orvelConvertFunction_t* const orvelConvertInverseByType[OVCVT_TC_TYPE_MAX] = {
    NULL,
    &orvelConvertTypeBInverse,
    &orvelConvertTypeEInverse,
    &orvelConvertTypeJInverse,
    &orvelConvertTypeKInverse,
    &orvelConvertTypeNInverse,
    &orvelConvertTypeRInverse,
    &orvelConvertTypeSInverse,
    &orvelConvertTypeTInverse,
};

/* Sum of c[i] * x^i for i = 0 .. count-1, by Horner's rule:
 * c0 + x * (c1 + x * (c2 + ... + x * c[count-1])). Each coefficient costs one multiply
 * and one add instead of a power, and over the published ranges the result rounds less
 * than the term-by-term sum of the published form (x^0 = 1 also for x = 0: c0 is added
 * last, unmultiplied). */
static double_t orvelConvertPolynomial(const double_t* pCoefficients, size_t count, double_t x)
{
    double_t sum = 0.0;
    for (size_t i = count; i > 0; i--)
    {
        sum = sum * x + pCoefficients[i - 1];
    }
    return sum;
}

/* The interval that contains x, or NULL when none does (also for NaN, which fails
 * every comparison). Intervals are tested in ascending order. */
static const orvelConvertInterval_t*
orvelConvertChooseInterval(const orvelConvertFunction_t* pFunction, double_t x)
{
    for (size_t i = 0; i < pFunction->intervalCount; i++)
    {
        const orvelConvertInterval_t* pInterval = &pFunction->pIntervals[i];
        bool_t aboveLower = (i == 0) ? (x >= pInterval->lower) : (x > pInterval->lower);
        if (aboveLower && x <= pInterval->upper)
        {
            return pInterval;
        }
    }
    return NULL;
}

/* Value of a piecewise function at x, NaN outside all its intervals. */
static double_t orvelConvertEvaluate(const orvelConvertFunction_t* pFunction, double_t x)
{
    const orvelConvertInterval_t* pInterval = orvelConvertChooseInterval(pFunction, x);
    if (pInterval == NULL)
    {
        return NAN;
    }
    double_t result = orvelConvertPolynomial(pInterval->pCoefficients, pInterval->count, x);
    if (pFunction->addTypeKExponential == 1 && x > 0.0)
    {
        double_t offset = x - ORVEL_CONVERT_TYPE_K_A2;
        result += ORVEL_CONVERT_TYPE_K_A0 * exp(ORVEL_CONVERT_TYPE_K_A1 * offset * offset);
    }
    return result;
}

/* ---------------------------------------------------------------- Public functions */

double_t OrvelConvertDegCtoTypeB(double_t degC)
{
    return orvelConvertEvaluate(&orvelConvertTypeBForward, degC);
}

double_t OrvelConvertDegCtoTypeE(double_t degC)
{
    return orvelConvertEvaluate(&orvelConvertTypeEForward, degC);
}

double_t OrvelConvertDegCtoTypeJ(double_t degC)
{
    return orvelConvertEvaluate(&orvelConvertTypeJForward, degC);
}

double_t OrvelConvertDegCtoTypeK(double_t degC)
{
    return orvelConvertEvaluate(&orvelConvertTypeKForward, degC);
}

double_t OrvelConvertDegCtoTypeN(double_t degC)
{
    return orvelConvertEvaluate(&orvelConvertTypeNForward, degC);
}

double_t OrvelConvertDegCtoTypeR(double_t degC)
{
    return orvelConvertEvaluate(&orvelConvertTypeRForward, degC);
}

double_t OrvelConvertDegCtoTypeS(double_t degC)
{
    return orvelConvertEvaluate(&orvelConvertTypeSForward, degC);
}

double_t OrvelConvertDegCtoTypeT(double_t degC)
{
    return orvelConvertEvaluate(&orvelConvertTypeTForward, degC);
}

double_t OrvelConvertTypeBtoDegC(double_t mvValue)
{
    return orvelConvertEvaluate(&orvelConvertTypeBInverse, mvValue);
}

double_t OrvelConvertTypeEtoDegC(double_t mvValue)
{
    return orvelConvertEvaluate(&orvelConvertTypeEInverse, mvValue);
}

double_t OrvelConvertTypeJtoDegC(double_t mvValue)
{
    return orvelConvertEvaluate(&orvelConvertTypeJInverse, mvValue);
}

double_t OrvelConvertTypeKtoDegC(double_t mvValue)
{
    return orvelConvertEvaluate(&orvelConvertTypeKInverse, mvValue);
}

double_t OrvelConvertTypeNtoDegC(double_t mvValue)
{
    return orvelConvertEvaluate(&orvelConvertTypeNInverse, mvValue);
}

double_t OrvelConvertTypeRtoDegC(double_t mvValue)
{
    return orvelConvertEvaluate(&orvelConvertTypeRInverse, mvValue);
}

double_t OrvelConvertTypeStoDegC(double_t mvValue)
{
    return orvelConvertEvaluate(&orvelConvertTypeSInverse, mvValue);
}

double_t OrvelConvertTypeTtoDegC(double_t mvValue)
{
    return orvelConvertEvaluate(&orvelConvertTypeTInverse, mvValue);
}

double_t OrvelConvertTcToDegC(double_t mvValue, double_t cjDeg, OrvelCvtTcType_t tcType,
                              bool_t applyCjFlg)
{
    /* The type selects a table entry: check it as an unsigned index so that any
     * value cast into the enumeration, negative ones included, is rejected. */
    uint32_t typeIndex = (uint32_t)tcType;
    if (typeIndex <= (uint32_t)OVCVT_TC_TYPE_NONE || typeIndex >= (uint32_t)OVCVT_TC_TYPE_MAX)
    {
        return NAN;
    }
    double_t emf = mvValue;
    if (applyCjFlg == 1)
    {
        /* The measured EMF is referred to the cold junction; adding the EMF the
         * cold junction itself would produce against 0 degC refers it to 0 degC. */
        emf += orvelConvertEvaluate(orvelConvertForwardByType[typeIndex], cjDeg);
    }
    return orvelConvertEvaluate(orvelConvertInverseByType[typeIndex], emf);
}

/* Callendar-Van Dusen for t >= 0 degC: R = R0 * (1 + A*t + B*t^2), R0 = 100 ohm,
 * A = 3.9083e-3, B = -5.775e-7, used here at every resistance. Solved for t:
 * t = (sqrt(A^2 - 4*B + 4*B*R/R0) - A) / (2*B). */
#define ORVEL_CONVERT_RTD_V_CONSTANT 1.758480889e-5 /* A^2 - 4*B */
#define ORVEL_CONVERT_RTD_V_SLOPE    -2.31e-8       /* 4*B / R0 */
#define ORVEL_CONVERT_RTD_A          0.0039083
#define ORVEL_CONVERT_RTD_TWO_B      -1.155e-6

double_t OrvelConvertRtd100OhmsToDegC(double_t ohmsValue)
{
    /* A resistance cannot be negative; the quadratic would still give a number
     * (below absolute zero under about -11 ohm), so the reading is rejected. */
    if (ohmsValue < 0.0)
    {
        return NAN;
    }
    double_t v = ORVEL_CONVERT_RTD_V_CONSTANT + ohmsValue * ORVEL_CONVERT_RTD_V_SLOPE;
    /* Above about 761.247 ohm the parabola has passed its vertex and there is no
     * root; NaN input also ends here. */
    if (!(v >= 0.0))
    {
        return NAN;
    }
    /* At exactly R0 the numerator is +0.0 and the negative denominator would make it -0.0;
     * adding +0.0 turns that into +0.0 and changes no other value. */
    return (sqrt(v) - ORVEL_CONVERT_RTD_A) / ORVEL_CONVERT_RTD_TWO_B + 0.0;
}

#define ORVEL_CONVERT_KELVIN_AT_0C      273.15
#define ORVEL_CONVERT_INV_KELVIN_AT_25C 0.0033540164346805303 /* 1 / 298.15 K */

double_t OrvelConvertNtcOhmsToDegC(double_t ohmsValue, double_t resAt25C, double_t aCoefficient,
                                   double_t bCoefficient, double_t cCoefficient)
{
    if ((aCoefficient == 0.0 && bCoefficient == 0.0 && cCoefficient == 0.0) || resAt25C == 0.0)
    {
        return NAN;
    }
    /* The logarithm needs a positive resistance; a shorted sensor (0 ohm) would
     * otherwise come out as absolute zero instead of as no reading. */
    if (!(ohmsValue > 0.0))
    {
        return NAN;
    }
    double_t inverseKelvin;
    if (aCoefficient == 0.0 && cCoefficient == 0.0)
    {
        /* Beta form: 1/T = 1/T25 + ln(R / R25) / beta. */
        inverseKelvin = log(ohmsValue / resAt25C) / bCoefficient + ORVEL_CONVERT_INV_KELVIN_AT_25C;
    }
    else
    {
        /* Steinhart-Hart form: 1/T = a + b * ln R + c * (ln R)^3. */
        double_t lnR = log(ohmsValue);
        inverseKelvin = aCoefficient + bCoefficient * lnR + cCoefficient * lnR * lnR * lnR;
    }
    /* Only a finite, positive 1/T is an absolute temperature; anything else (a
     * resistance far outside the model, an open sensor read as infinite ohms) has
     * no temperature. */
    if (!(inverseKelvin > 0.0) || isinf(inverseKelvin))
    {
        return NAN;
    }
    return 1.0 / inverseKelvin - ORVEL_CONVERT_KELVIN_AT_0C;
}
