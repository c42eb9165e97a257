/**
 * @file OrvelConvert.h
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

/** Thermocouple letter types. */
typedef enum orvelCvtTcType_t
{
    OVCVT_TC_TYPE_NONE = 0, /**< no thermocouple */
    OVCVT_TC_TYPE_B = 1,
    OVCVT_TC_TYPE_E = 2,
    OVCVT_TC_TYPE_J = 3,
    OVCVT_TC_TYPE_K = 4,
    OVCVT_TC_TYPE_N = 5,
    OVCVT_TC_TYPE_R = 6,
    OVCVT_TC_TYPE_S = 7,
    OVCVT_TC_TYPE_T = 8,
    OVCVT_TC_TYPE_MAX = 9 /**< count of values; never valid as an argument */
} OrvelCvtTcType_t;

/** @name Reference functions
 * The EMF of a thermocouple of the type the function names.
 * @{ */
/** Reference function: the EMF of a thermocouple of the type the function names, whose
 * measuring junction is at degC and whose reference junction is at 0 degC.
 * @param degC the measuring junction's temperature in degrees Celsius, within the type's
 *        range (B 0..1820, E -270..1000, J -210..1200, K -270..1372, N -270..1300, R and
 *        S -50..1768.1, T -270..400 degC)
 * @return the EMF in mV; NaN outside the type's range */
double_t OrvelConvertDegCtoTypeB(double_t degC);
double_t OrvelConvertDegCtoTypeE(double_t degC);
double_t OrvelConvertDegCtoTypeJ(double_t degC);
double_t OrvelConvertDegCtoTypeK(double_t degC);
double_t OrvelConvertDegCtoTypeN(double_t degC);
double_t OrvelConvertDegCtoTypeR(double_t degC);
double_t OrvelConvertDegCtoTypeS(double_t degC);
double_t OrvelConvertDegCtoTypeT(double_t degC);
/** @} */

/** @name Inverse functions
 * The temperature of a thermocouple of the type the function names.
 * @{ */
/** Inverse function: the temperature of a thermocouple of the type the function names
 * for an EMF referred to 0 degC.
 * @param mvValue the EMF in mV, within the type's voltage range (B 0.291..13.82, E
 *        -8.825..76.373, J -8.095..69.553, K -5.891..54.886, N -3.99..47.513, R
 *        -0.226..21.103, S -0.235..18.693, T -5.603..20.872 mV)
 * @return degrees Celsius; NaN outside the type's voltage range */
double_t OrvelConvertTypeBtoDegC(double_t mvValue);
double_t OrvelConvertTypeEtoDegC(double_t mvValue);
double_t OrvelConvertTypeJtoDegC(double_t mvValue);
double_t OrvelConvertTypeKtoDegC(double_t mvValue);
double_t OrvelConvertTypeNtoDegC(double_t mvValue);
double_t OrvelConvertTypeRtoDegC(double_t mvValue);
double_t OrvelConvertTypeStoDegC(double_t mvValue);
double_t OrvelConvertTypeTtoDegC(double_t mvValue);
/** @} */

/** The temperature of a thermocouple from its measured voltage, with cold-junction
 * compensation on request.
 * @param mvValue the measured voltage in mV
 * @param cjDeg the cold junction's temperature in degrees Celsius
 * @param tcType the thermocouple's type, B to T
 * @param applyCjFlg exactly 1 adds the EMF of the cold junction at cjDeg first; any other
 *        value converts mvValue as it is
 * @return degrees Celsius; NaN for a type outside B..T (also OVCVT_TC_TYPE_NONE), when
 *         cjDeg is outside the type's range, or when the sum is outside its voltage
 *         range */
double_t OrvelConvertTcToDegC(double_t mvValue, double_t cjDeg, OrvelCvtTcType_t tcType,
                              bool_t applyCjFlg);

/** The temperature of a 100 ohm platinum RTD (alpha 0.00385) from its resistance, by the
 * quadratic Callendar-Van Dusen form at every resistance.
 * @param ohmsValue the resistance in ohms
 * @return degrees Celsius; NaN for a negative resistance and above about 761.247 ohm,
 *         where the quadratic has no root */
double_t OrvelConvertRtd100OhmsToDegC(double_t ohmsValue);

/** The temperature of an NTC thermistor from its resistance, by the beta model or the
 * Steinhart-Hart equation (1/T in 1/K against ln R).
 * @param ohmsValue the resistance in ohms
 * @param resAt25C the resistance at 25 degC (beta model)
 * @param aCoefficient Steinhart-Hart coefficient a; 0 with cCoefficient 0 for the beta
 *        model
 * @param bCoefficient Steinhart-Hart coefficient b, or the beta value of the beta model
 * @param cCoefficient Steinhart-Hart coefficient c; 0 with aCoefficient 0 for the beta
 *        model
 * @return degrees Celsius; NaN when all three coefficients are 0, when resAt25C is 0, for
 *         a resistance that is not positive, and when the model gives no positive
 *         absolute temperature */
double_t OrvelConvertNtcOhmsToDegC(double_t ohmsValue, double_t resAt25C, double_t aCoefficient,
                                   double_t bCoefficient, double_t cCoefficient);

#ifdef __cplusplus
}
#endif

#endif /* ORVEL_CONVERT_H */
