// A 100 ohm platinum resistance thermometer (alpha 0.00385) as the simulated boards'
// sensor: its resistance by the Callendar-Van Dusen equation of IEC 60751,
//   R(t) = R0 (1 + A t + B t^2 + C (t - 100) t^3), C only below 0 degC,
// over the standard's range of -200 to 850 degC.
#pragma once

namespace orvelsim::rtd
{
constexpr double kMinCelsius = -200.0;
constexpr double kMaxCelsius = 850.0;

inline bool inRange(double celsius)
{
    return celsius >= kMinCelsius && celsius <= kMaxCelsius;
}

inline double ohms(double celsius)
{
    constexpr double kR0 = 100.0;
    constexpr double kA = 3.9083e-3;
    constexpr double kB = -5.775e-7;
    constexpr double kC = -4.183e-12;
    const double t = celsius;
    const double cubic = t < 0.0 ? kC * (t - 100.0) * t * t * t : 0.0;
    return kR0 * (1.0 + kA * t + kB * t * t + cubic);
}
} // namespace orvelsim::rtd
