// A sensor conversion with no bus traffic: a type K thermocouple's EMF, referred to its
// cold junction, in degrees Celsius.
#include "Operation.hpp"

#include "OrvelConvert.h"

#include <benchmark/benchmark.h>

namespace orvelbench
{
namespace
{
constexpr double kMillivolts = 3.137; // about 100 degC over a cold junction at 24 degC
constexpr double kColdJunctionDegC = 24.0;

int thermocoupleC()
{
    double millivolts = kMillivolts;
    benchmark::DoNotOptimize(millivolts);
    const double degC = OrvelConvertTcToDegC(millivolts, kColdJunctionDegC, OVCVT_TC_TYPE_K, 1);
    benchmark::DoNotOptimize(degC);
    return degC > 0 ? 0 : 1;
}

int nothing()
{
    return 0;
}
} // namespace

std::vector<Operation> conversionOperations()
{
    return {
        {"thermocouple",
         "thermocouple conversion (type K, cold junction applied)",
         0,
         "no bus traffic",
         {plain("C", thermocoupleC, "raw"), plain("raw", nothing)}},
    };
}
} // namespace orvelbench
