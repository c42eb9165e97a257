// The control API of OrvelSim.h on the shared Pi: a program's control calls go to the
// server, which makes them on its simulation, and the results (with OrvelSimLastError's
// text) come back.
//
// Most calls move plain values: numbers and strings in, numbers and records out through
// pointers. Their forms are made from the functions' own parameter types: arithmetic
// values and `const char*` strings (null allowed) travel in, pointers to numbers or to
// plain records travel out (the server passes its own; a null pointer of the program's
// takes nothing). The few with buffers and their lengths are written out in ControlApi.cpp.
#pragma once

#include "Wire.hpp"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace orvelsim::shared
{
enum class ControlCall : uint16_t
{
    Start = 1,
    Stop,
    IsActive,
    LogCount,
    LogLimit,
    LogSetLimit,
    LogEntries,
    LogClear,
    FaultAdd,
    FaultClear,
    GpioSetInput,
    GpioGetLevel,
    GpioGetMode,
    GpioIsOutput,
    GpioGetEdges,
    GpioPulse,
    GpioGetExport,
    GpioGetConsumer,
    RegisterRead,
    RegisterWrite,
    BoardAdd,
    BoardRemove,
    BoardPowerCycle,
    BoardSetBusy,
    BoardGetValue,
    BoardSetValue,
    BoardGetBytes,
    BoardSetBytes,
    SerialInject,
    SerialTake,
    SerialGetLine,
    CanInject,
    Describe
};

// One request and its answer on the calling thread's connection to the shared Pi; false
// when it cannot be reached. Set by a process that is a client of the shared Pi: its
// control calls are forwarded while it is set.
using Exchange = bool (*)(const Bytes& request, Bytes& answer);
inline std::atomic<Exchange> gControlExchange{nullptr};

inline bool forwarding()
{
    return gControlExchange.load(std::memory_order_acquire) != nullptr;
}

// The text of the last failure of a forwarded call, as OrvelSimLastError() gives it.
std::string& forwardedError();

namespace detail
{
template <typename T> constexpr bool isOut = std::is_pointer<T>::value &&
                                             !std::is_same<T, const char*>::value;

template <typename T> void putIn(wire::Writer& writer, const T& value)
{
    if constexpr (std::is_same<T, const char*>::value)
    {
        writer.put(static_cast<uint8_t>(value != nullptr)).text(value != nullptr ? value : "");
    }
    else if constexpr (!isOut<T>)
    {
        writer.put(value);
    }
}

template <typename T> void takeOut(wire::Reader& reader, T value)
{
    if constexpr (isOut<T>)
    {
        const auto answered = reader.get<std::remove_pointer_t<T>>();
        if (value != nullptr)
        {
            *value = answered;
        }
    }
}

// The server's side of one argument: what the call gets, made from the request.
template <typename T> struct Held
{
    T value{};
    explicit Held(wire::Reader& reader) : value(reader.get<T>()) {}
    T get() { return value; }
    void answer(wire::Writer&) const {}
};
template <> struct Held<const char*>
{
    bool present;
    std::string text;
    explicit Held(wire::Reader& reader) : present(reader.get<uint8_t>() != 0), text(reader.text()) {}
    const char* get() { return present ? text.c_str() : nullptr; }
    void answer(wire::Writer&) const {}
};
template <typename T> struct Held<T*>
{
    T value{};
    explicit Held(wire::Reader&) {}
    T* get() { return &value; }
    void answer(wire::Writer& writer) const { writer.put(value); }
};
} // namespace detail

// A control call made on the shared Pi: its result, its out values into the program's
// pointers. An unreachable shared Pi fails the call with EIO (a number-returning call
// gives 0).
template <typename Result, typename... Arguments>
Result forward(ControlCall call, Arguments... arguments)
{
    wire::Writer request;
    request.put(static_cast<uint16_t>(call));
    (detail::putIn(request, arguments), ...);
    Bytes answer;
    if (!gControlExchange.load()(request.bytes(), answer))
    {
        forwardedError() = "the shared Pi does not answer";
        if constexpr (std::is_void<Result>::value)
        {
            return;
        }
        else
        {
            return std::is_same<Result, int>::value ? Result(EIO) : Result(0);
        }
    }
    wire::Reader reader(answer);
    if constexpr (std::is_void<Result>::value)
    {
        (detail::takeOut(reader, arguments), ...);
        forwardedError() = reader.text();
    }
    else
    {
        const auto result = reader.get<Result>();
        (detail::takeOut(reader, arguments), ...);
        forwardedError() = reader.text();
        return result;
    }
}

// The server's side: the call made with the request's arguments, its result and out
// values written to the answer (the last error's text is the server's to add).
template <typename Result, typename... Arguments>
void serve(Result (*function)(Arguments...), wire::Reader& reader, wire::Writer& answer)
{
    // Braced, so that the arguments are read in their order.
    std::tuple<detail::Held<Arguments>...> held{detail::Held<Arguments>(reader)...};
    std::apply(
        [&](auto&... each) {
            if constexpr (std::is_void<Result>::value)
            {
                function(each.get()...);
            }
            else
            {
                answer.put(function(each.get()...));
            }
            (each.answer(answer), ...);
        },
        held);
}
} // namespace orvelsim::shared
