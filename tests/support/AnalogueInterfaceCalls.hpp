// Every defaulted operation of the object layer's analogue interface, called through the
// interface on scratch outputs filled with a marker, so that a test can see whether a
// call wrote anything.
#pragma once

#include "OrvelBoardAioGeneric.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace orveltest
{
// Outputs of the analogue operations, each big enough for any board.
struct AnalogueScratch
{
    // SetValues hands raw and eng to the board as inputs as well, so a class that provides it
    // receives the marker pattern as its values.
    int32_t raw[16];
    double_t eng[16];
    uint8_t byte;
    int_t number;
    OrvelBcRange_t range;
    uint32_t interval;
    OrvelGpioPin_t pin;

    // A new object already holds the markers, which is what lets Untouched use one as its
    // reference.
    AnalogueScratch() { Fill(); }

    // Puts every output back to its marker, so one object can serve several calls in a row.
    // Untouched compares against the same values, so a member added here must also be added to its
    // comparison, or a write to it goes unnoticed.
    void Fill()
    {
        // Each int32_t becomes 0xA5A5A5A5, a large negative number, and each double a tiny
        // negative one that is not a NaN, so neither resembles a plausible reading.
        std::memset(raw, 0xA5, sizeof raw);
        std::memset(eng, 0xA5, sizeof eng);
        byte = 0xA5;
        number = -5;
        // Range and pin take a named constant of their own type as marker. A call that stored
        // exactly this constant would pass as having written nothing.
        range = OVBC_RNG_MAX;
        interval = 0xA5A5A5A5u;
        pin = ORVEL_GPIO_PIN_27;
    }

    // Success while every output still holds the marker.
    testing::AssertionResult Untouched() const
    {
        // Built by the same Fill, so the expected values are not repeated here and cannot drift
        // from it.
        AnalogueScratch marked;
        // Comparing bytes instead of numbers shows even a partly overwritten element, and covers
        // all 16 elements, not only those the board has channels for.
        if (std::memcmp(raw, marked.raw, sizeof raw) != 0 ||
            std::memcmp(eng, marked.eng, sizeof eng) != 0)
        {
            return testing::AssertionFailure() << "a readings array was written";
        }
        // The single members are compared one at a time because the padding between them has no
        // defined content, which rules out one memcmp over the whole struct.
        if (byte != marked.byte || number != marked.number || range != marked.range ||
            interval != marked.interval || pin != marked.pin)
        {
            return testing::AssertionFailure() << "an output was written";
        }
        return testing::AssertionSuccess();
    }
};

// One operation with fixed arguments. The call takes the board as the interface type, so overloads
// are chosen among the interface's own declarations, and a board class that declares only some of
// them cannot hide the rest.
struct AnalogueCall
{
    // Matched by exact text against a board class's kLacks, so renaming an entry means changing
    // those lists too. The part in brackets keeps overloads apart.
    std::string name;
    std::function<int_t(OrvelBoardAioGeneric&, AnalogueScratch&)> call;
};

// The operations that the interface answers with 38 unless a board class provides them
// (all but Close and the two-channel Initialise), in the interface's order.
inline const std::vector<AnalogueCall>& AnalogueCalls()
{
    using Aio = OrvelBoardAioGeneric;
    using Out = AnalogueScratch;
    // Built at the first call and shared from then on. A test that walks the table with one board
    // object runs the calls in this order, so what an earlier call changes in the board is still
    // in effect for the later ones.
    static const std::vector<AnalogueCall> calls = {
        {"AdcRead(adcId)",
         [](Aio& b, Out& o) {
             return b.AdcRead(1, o.raw, o.eng);
         }},
        {"AdcRead",
         [](Aio& b, Out& o) {
             return b.AdcRead(o.raw, o.eng);
         }},
        {"GetAdcConvstSource",
         [](Aio& b, Out& o) {
             return b.GetAdcConvstSource(&o.byte);
         }},
        {"GetAdcOsBits",
         [](Aio& b, Out& o) {
             return b.GetAdcOsBits(&o.byte);
         }},
        {"GetExtPort",
         [](Aio& b, Out& o) {
             return b.GetExtPort(&o.byte);
         }},
        {"GetInputRange(int)",
         [](Aio& b, Out& o) {
             // Only the pointer type separates this from the range overload below: &o.number is an
             // int_t pointer, &o.range an OrvelBcRange_t pointer.
             return b.GetInputRange(&o.number);
         }},
        {"GetInputRange(range)",
         [](Aio& b, Out& o) {
             return b.GetInputRange(&o.range);
         }},
        {"GetOutputRange(int)",
         [](Aio& b, Out& o) {
             return b.GetOutputRange(&o.number);
         }},
        {"GetOutputRange(range)",
         [](Aio& b, Out& o) {
             return b.GetOutputRange(&o.range);
         }},
        {"GetTimedAdc",
         [](Aio& b, Out& o) {
             return b.GetTimedAdc(&o.interval, &o.pin);
         }},
        {"GetValue(raw)",
         [](Aio& b, Out& o) {
             // One element's address goes in, yet Untouched checks the whole array, so a write
             // past the requested channel shows too.
             return b.GetValue(0, &o.raw[0]);
         }},
        {"GetValue(eng)",
         [](Aio& b, Out& o) {
             return b.GetValue(0, &o.eng[0]);
         }},
        {"GetValues(raw)",
         [](Aio& b, Out& o) {
             return b.GetValues(o.raw);
         }},
        {"GetValues(eng)",
         [](Aio& b, Out& o) {
             return b.GetValues(o.eng);
         }},
        {"Initialise(channel)",
         [](Aio& b, Out&) {
             // The scratch parameter stays unnamed where an operation has no outputs. Untouched
             // then holds whatever the call does, and the result and the log have to tell.
             return b.Initialise(0, 1000000);
         }},
        {"IsAdcReady(adcId)",
         [](Aio& b, Out& o) {
             // The explicit uint8_t matches the adcId overload exactly, where a bare 0 would be an
             // int and need a conversion.
             return b.IsAdcReady(&o.byte, uint8_t{0});
         }},
        {"IsAdcReady(pin)",
         [](Aio& b, Out& o) {
             return b.IsAdcReady(&o.byte, ORVEL_GPIO_PIN_24);
         }},
        {"IsAdcReady",
         [](Aio& b, Out& o) {
             return b.IsAdcReady(&o.byte);
         }},
        {"SaveSettings",
         [](Aio& b, Out&) {
             return b.SaveSettings();
         }},
        {"SetAdcConvstSource",
         [](Aio& b, Out&) {
             return b.SetAdcConvstSource(1);
         }},
        {"SetAdcOsBits",
         [](Aio& b, Out&) {
             return b.SetAdcOsBits(1);
         }},
        {"SetExtPort",
         [](Aio& b, Out&) {
             return b.SetExtPort(1);
         }},
        {"SetInputRange(int)",
         [](Aio& b, Out&) {
             return b.SetInputRange(1);
         }},
        {"SetInputRange(range)",
         [](Aio& b, Out&) {
             return b.SetInputRange(OVBC_RNG_10V);
         }},
        {"SetInputType",
         [](Aio& b, Out&) {
             return b.SetInputType(0, OVANL_IPS_THERMOCOUPLE, OVCVT_TC_TYPE_K);
         }},
        {"SetOutputRange(int)",
         [](Aio& b, Out&) {
             return b.SetOutputRange(1);
         }},
        {"SetOutputRange(range)",
         [](Aio& b, Out&) {
             return b.SetOutputRange(OVBC_RNG_10V);
         }},
        {"SetTimedAdc",
         [](Aio& b, Out&) {
             return b.SetTimedAdc(1000, ORVEL_GPIO_PIN_5);
         }},
        {"SetValue(raw)",
         [](Aio& b, Out&) {
             // The argument's type alone picks the overload: an int32_t goes out as a raw code,
             // the double 1.0 below in engineering units.
             return b.SetValue(0, int32_t{100});
         }},
        {"SetValue(eng)",
         [](Aio& b, Out&) {
             return b.SetValue(0, 1.0);
         }},
        {"SetValues(raw)",
         [](Aio& b, Out& o) {
             return b.SetValues(o.raw);
         }},
        {"SetValues(eng)",
         [](Aio& b, Out& o) {
             return b.SetValues(o.eng);
         }},
        {"SetSamplingMode",
         [](Aio& b, Out&) {
             return b.SetSamplingMode(OVAD_ADC_START, ORVEL_GPIO_PIN_NONE);
         }},
    };
    return calls;
}
} // namespace orveltest
