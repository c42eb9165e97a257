/*
 * Sensor conversions: thermocouple EMF to temperature and back (ITS-90 reference
 * and inverse functions, reference junction at 0 degC), thermocouple cold-junction
 * compensation, 100 ohm platinum RTD and NTC thermistor resistance to temperature.
 *
 * Every function is pure: no state, no allocation, no input or output. Temperatures
 * are in degC, thermocouple voltages in mV and resistances in ohms. A result that
 * cannot be given (input out of range, NaN input, unknown thermocouple type,
 * impossible resistance) is a quiet NaN, which callers store as the reading.
 */
#ifndef ORVEL_CONVERT_H
#define ORVEL_CONVERT_H

#include "OrvelDataTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Thermocouple letter types. */
typedef enum orvelCvtTcType_t
{
    OVCVT_TC_TYPE_NONE = 0,
    OVCVT_TC_TYPE_B = 1,
    OVCVT_TC_TYPE_E = 2,
    OVCVT_TC_TYPE_J = 3,
    OVCVT_TC_TYPE_K = 4,
    OVCVT_TC_TYPE_N = 5,
    OVCVT_TC_TYPE_R = 6,
    OVCVT_TC_TYPE_S = 7,
    OVCVT_TC_TYPE_T = 8,
    OVCVT_TC_TYPE_MAX = 9
} OrvelCvtTcType_t;

/* Reference functions: EMF in mV of a thermocouple whose measuring junction is at
 * degC and whose reference junction is at 0 degC. NaN outside the type's range
 * (B 0..1820, E -270..1000, J -210..1200, K -270..1372, N -270..1300,
 * R and S -50..1768.1, T -270..400 degC). */
double_t OrvelConvertDegCtoTypeB(double_t degC);
double_t OrvelConvertDegCtoTypeE(double_t degC);
double_t OrvelConvertDegCtoTypeJ(double_t degC);
double_t OrvelConvertDegCtoTypeK(double_t degC);
double_t OrvelConvertDegCtoTypeN(double_t degC);
double_t OrvelConvertDegCtoTypeR(double_t degC);
double_t OrvelConvertDegCtoTypeS(double_t degC);
double_t OrvelConvertDegCtoTypeT(double_t degC);

/* Inverse functions: temperature in degC for an EMF in mV referred to 0 degC.
 * NaN outside the type's voltage range (B 0.291..13.82, E -8.825..76.373,
 * J -8.095..69.553, K -5.891..54.886, N -3.99..47.513, R -0.226..21.103,
 * S -0.235..18.693, T -5.603..20.872 mV). */
double_t OrvelConvertTypeBtoDegC(double_t mvValue);
double_t OrvelConvertTypeEtoDegC(double_t mvValue);
double_t OrvelConvertTypeJtoDegC(double_t mvValue);
double_t OrvelConvertTypeKtoDegC(double_t mvValue);
double_t OrvelConvertTypeNtoDegC(double_t mvValue);
double_t OrvelConvertTypeRtoDegC(double_t mvValue);
double_t OrvelConvertTypeStoDegC(double_t mvValue);
double_t OrvelConvertTypeTtoDegC(double_t mvValue);

/* Temperature in degC for a measured thermocouple voltage mvValue of type tcType.
 * When applyCjFlg is exactly 1 the EMF of the cold junction at cjDeg is added first
 * (NaN when cjDeg is outside the type's range); any other flag value converts
 * mvValue as it is. NaN for a type outside B..T, including OVCVT_TC_TYPE_NONE. */
double_t OrvelConvertTcToDegC(double_t mvValue, double_t cjDeg, OrvelCvtTcType_t tcType,
                              bool_t applyCjFlg);

/* Temperature in degC of a 100 ohm platinum RTD (alpha 0.00385) from its resistance,
 * using the quadratic Callendar-Van Dusen form at every resistance. NaN for a
 * negative resistance and above about 761.247 ohm, where the quadratic has no root. */
double_t OrvelConvertRtd100OhmsToDegC(double_t ohmsValue);

/* Temperature in degC of an NTC thermistor from its resistance. With aCoefficient and
 * cCoefficient both 0, bCoefficient is the beta value and resAt25C the resistance at
 * 25 degC; otherwise a, b and c are the Steinhart-Hart coefficients (1/T in 1/K against
 * ln R). NaN when all three coefficients are 0, when resAt25C is 0, for a resistance
 * that is not positive, and when the model gives no positive absolute temperature. */
double_t OrvelConvertNtcOhmsToDegC(double_t ohmsValue, double_t resAt25C, double_t aCoefficient,
                                   double_t bCoefficient, double_t cCoefficient);

#ifdef __cplusplus
}
#endif

#endif /* ORVEL_CONVERT_H */
