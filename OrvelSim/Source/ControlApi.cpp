// The C control API of OrvelSim.h over the process's simulator, or, in a client of the
// shared Pi, forwarded to its server (shared/ControlCalls.hpp), which makes the same calls
// on its own simulator.
#include "OrvelSim.h"

#include "Json.hpp"
#include "RealCalls.hpp"
#include "Simulator.hpp"
#include "UserMemory.hpp"
#include "platform/SimClock.hpp"
#include "shared/ControlCalls.hpp"
#include "shared/ControlForms.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <initializer_list>
#include <time.h>

using namespace orvelsim;
using orvelsim::shared::ControlCall;
using orvelsim::shared::forward;
using orvelsim::shared::forwarding;

namespace
{
// Runs one control call under the simulator's lock; a SimError becomes EINVAL with its
// text kept for OrvelSimLastError().
template <typename Body> int control(Body&& body)
{
    // The Call is made first and lives until the return, so the body, the error text and the
    // handlers below all work under the same hold of the lock.
    Simulator::Call call;
    // Cleared before the body runs, so that after a successful call OrvelSimLastError() does not
    // repeat the reason of an earlier failure.
    call.simulator().lastError().clear();
    try
    {
        return body(call);
    }
    catch (const std::exception& error)
    {
        // Any std::exception ends here, not only a SimError, so a std::bad_alloc from a container
        // also reaches the C caller as EINVAL with its text.
        call.simulator().lastError() = error.what();
        return EINVAL;
    }
}

// Keeps the reason and hands the error number back, so that a body can end with `return
// fail(...)`. The text survives because control() clears it only before the body starts.
int fail(Simulator::Call& call, int error, const std::string& why)
{
    call.simulator().lastError() = why;
    return error;
}

// Runs `body` on the running simulation; ENODEV when none runs.
template <typename Body> int withSimulation(Body&& body)
{
    // Built on control(), so the body's exceptions become EINVAL here too. The simulation is
    // looked up anew in each call, because OrvelSimStop() may have ended it since the last one.
    return control([&](Simulator::Call& call) {
        Simulation* simulation = call.simulation();
        if (simulation == nullptr)
        {
            return fail(call, ENODEV, "no simulation is running");
        }
        return body(call, *simulation);
    });
}

// Runs `body` on one board; ENODEV when nothing sits at the address.
template <typename Body> int withBoard(int adapter, int address, Body&& body)
{
    // ENODEV can come from either layer: withSimulation() gives it when nothing runs, the lookup
    // below when the address is empty. Only the error text tells the two apart.
    return withSimulation([&](Simulator::Call& call, Simulation& simulation) {
        Board* board = simulation.board(adapter, address);
        if (board == nullptr)
        {
            return fail(call, ENODEV,
                        "no board at address " + std::to_string(address) + " of adapter " +
                            std::to_string(adapter));
        }
        return body(call, *board);
    });
}

// Gives 0 for a pin from 0 to kPinCount - 1, otherwise EINVAL with the text already stored, so
// callers return a nonzero result as it is. It has to come before the pin is used as an index.
int checkPin(Simulator::Call& call, int pin)
{
    if (pin < 0 || pin >= GpioRegisters::kPinCount)
    {
        return fail(call, EINVAL, "GPIO pin " + std::to_string(pin) + " does not exist");
    }
    return 0;
}
// Runs `body` on one serial port; ENODEV when the scenario has no such port.
template <typename Body> int withSerialPort(int port, Body&& body)
{
    return withSimulation([&](Simulator::Call& call, Simulation& simulation) {
        // A shared pointer rather than a reference: a body may copy it and go on using the port
        // after the lock is released, as OrvelSimSerialTake() does.
        std::shared_ptr<SerialPort> serial = simulation.serial().port(port);
        if (!serial)
        {
            return fail(call, ENODEV, "no serial port /dev/ttySC" + std::to_string(port));
        }
        return body(call, serial);
    });
}
// The shared Pi runs on the real clock: each program's own sleeps cannot be the clock
// of a Pi that several programs share.
int refuseSharedClock()
{
    // The text goes where OrvelSimLastError() looks while calls are forwarded; stored with fail(),
    // it would land in this process's own simulator, which that function does not ask in a client.
    shared::forwardedError() = "the shared Pi keeps the real monotonic clock";
    return EOPNOTSUPP;
}

// What OrvelSimDescribe() tells of the simulated Pi of this process.
Json describe(Simulator::Call& call)
{
    Json text = Json::object();
    Simulation* simulation = call.simulation();
    text["active"] = simulation != nullptr;
    text["shared"] = DeviceFile::handsOutRemotely();
    // Without a simulation the keys "pi" and "boards" are absent rather than empty, while the
    // faults and the log are still told, since they belong to the simulator and not to one
    // simulation.
    if (simulation != nullptr)
    {
        text["pi"] = simulation->describePi();
        text["boards"] = simulation->describeBoards();
    }
    Json faults = Json::array();
    // A fault given to OrvelSimFaultAdd() for ORVELSIM_OP_CLOCK does not show up here, because it
    // goes to simclock and not into this table. The level and data bytes of the listed faults are
    // left out.
    for (const Fault& fault : call.simulator().faults().armed())
    {
        faults.push_back({{"device", fault.device}, {"op", fault.op}, {"request", fault.request},
                          {"address", fault.address}, {"reg", fault.reg}, {"kind", fault.kind},
                          {"value", fault.value}, {"times", fault.times}, {"skip", fault.skip}});
    }
    text["faults"] = faults;
    text["log"] = {{"entries", call.simulator().log().count()},
                   {"limit", call.simulator().log().limit()}};
    return text;
}
} // namespace

extern "C" {

int OrvelSimStart(const char* scenario)
{
    if (forwarding())
    {
        return shared::forwardStart(scenario);
    }
    // A null scenario is turned away before anything is touched: a running simulation goes on and
    // the last error text stays as it was.
    if (scenario == nullptr)
    {
        return EINVAL;
    }
    try
    {
        Simulator::instance().start(scenario);
    }
    catch (const std::exception& error)
    {
        // A start that fails part of the way must not leave a simulation behind, so it is stopped
        // before the reason is stored. As elsewhere in these functions, start() and stop() are
        // called while no Call is held.
        Simulator::instance().stop();
        Simulator::Call call;
        call.simulator().lastError() = error.what();
        return EINVAL;
    }
    Simulator::Call call;
    // This function does not go through control(), so it has to drop the text of an earlier
    // failure itself.
    call.simulator().lastError().clear();
    return 0;
}

void OrvelSimStop(void)
{
    if (forwarding())
    {
        shared::forgetForwardedLog();
        return forward<void>(ControlCall::Stop);
    }
    Simulator::instance().stop();
}

int OrvelSimIsActive(void)
{
    if (forwarding())
    {
        return forward<int>(ControlCall::IsActive);
    }
    return Simulator::active() ? 1 : 0;
}

// Not forwarded, even in a client of the shared Pi: whether open() is interposed is a property of
// the calling process, and the server could only answer for itself.
int OrvelSimIsInterposing(void)
{
    // The program's open() is this library's when the global lookup finds it here.
    return dlsym(RTLD_DEFAULT, "open") == reinterpret_cast<void*>(&::open) ? 1 : 0;
}

const char* OrvelSimLastError(void)
{
    if (forwarding())
    {
        return shared::forwardedError().c_str();
    }
    Simulator::Call call;
    // The pointer leads into the simulator's own string, not to a copy. The next control call
    // clears or replaces that string, so a caller that wants to keep the text must copy it first.
    return call.simulator().lastError().c_str();
}

size_t OrvelSimLogCount(void)
{
    if (forwarding())
    {
        return forward<size_t>(ControlCall::LogCount);
    }
    Simulator::Call call;
    return call.simulator().log().count();
}

int OrvelSimLogGet(size_t index, OrvelSimLogEntry* pEntry)
{
    if (forwarding())
    {
        return shared::forwardLogGet(index, pEntry);
    }
    return control([&](Simulator::Call& call) {
        // The null test comes first, so view() is called only with a real entry to fill. A missing
        // entry pointer and an index that view() refuses give the same error.
        if (pEntry == nullptr || !call.simulator().log().view(index, *pEntry))
        {
            return fail(call, EINVAL, "no log entry " + std::to_string(index));
        }
        return 0;
    });
}

size_t OrvelSimLogLimit(void)
{
    if (forwarding())
    {
        return forward<size_t>(ControlCall::LogLimit);
    }
    Simulator::Call call;
    return call.simulator().log().limit();
}

int OrvelSimLogSetLimit(size_t entries)
{
    if (forwarding())
    {
        return forward<int>(ControlCall::LogSetLimit, entries);
    }
    Simulator::Call call;
    // Made outside control(), like the other plain log calls, so the last error text is left as it
    // is.
    call.simulator().setLogLimit(entries);
    return 0;
}

void OrvelSimLogClear(void)
{
    if (forwarding())
    {
        shared::forgetForwardedLog();
        return forward<void>(ControlCall::LogClear);
    }
    Simulator::Call call;
    call.simulator().log().clear();
}

int OrvelSimFaultAdd(const OrvelSimFault* pFault)
{
    if (forwarding())
    {
        return shared::forwardFaultAdd(pFault);
    }
    return control([&](Simulator::Call& call) {
        if (pFault == nullptr)
        {
            return fail(call, EINVAL, "no fault given");
        }
        Fault fault;
        // A null device is stored as an empty string, since a std::string must not be built from a
        // null pointer.
        fault.device = pFault->device ? pFault->device : "";
        fault.op = pFault->op;
        fault.request = pFault->request;
        fault.address = pFault->address;
        fault.reg = pFault->reg;
        fault.kind = pFault->kind;
        fault.value = pFault->value;
        fault.times = pFault->times;
        fault.skip = pFault->skip;
        fault.level = pFault->level;
        // The data pointer is looked at only when a length is given, so a caller without data may
        // leave it unset.
        if (pFault->dataLength != 0)
        {
            // The bytes are copied into the fault, so the caller's buffer is needed only during
            // this call. An empty optional means that they could not be read, which is answered as
            // EFAULT before any fault is armed.
            std::optional<Bytes> data = user::bytes(pFault->data, pFault->dataLength);
            if (!data)
            {
                return fail(call, EFAULT, "the fault's data bytes cannot be read");
            }
            fault.data = std::move(*data);
        }
        if (fault.op == ORVELSIM_OP_CLOCK)
        {
            // Clock reads are answered without the simulator's lock: the clock keeps its
            // own fault.
            FaultTable::check(fault);
            // An exception from the check leaves before this line, so the clock's present fault
            // stays as it was and control() answers EINVAL. Only the failure, the times and the
            // skip count reach the clock; the device, address and data play no part.
            simclock::armFault(fault.failure(), fault.times, fault.skip);
        }
        else
        {
            call.simulator().faults().add(fault);
        }
        return 0;
    });
}

void OrvelSimFaultClear(void)
{
    if (forwarding())
    {
        return forward<void>(ControlCall::FaultClear);
    }
    Simulator::Call call;
    // Faults live in two places, the table for ordinary operations and simclock for clock reads,
    // and both must be emptied for none to stay armed.
    call.simulator().faults().clear();
    simclock::clearFault();
}

int OrvelSimClockFreeze(int64_t seconds, long nanoseconds)
{
    if (forwarding())
    {
        return refuseSharedClock();
    }
    return withSimulation([&](Simulator::Call& call, Simulation&) {
        // The nanoseconds must be a true fraction of a second, from 0 to 999999999. One and a half
        // seconds is (1, 500000000); (0, 1500000000) is refused, not carried over into the
        // seconds.
        if (seconds < 0 || nanoseconds < 0 || nanoseconds > 999999999L)
        {
            return fail(call, EINVAL, "not a valid time");
        }
        simclock::freeze(seconds, nanoseconds);
        return 0;
    });
}

int OrvelSimClockSimulate(int64_t seconds, long nanoseconds)
{
    if (forwarding())
    {
        // Answered before the time is looked at, so a client gets EOPNOTSUPP for a valid and an
        // invalid time alike.
        return refuseSharedClock();
    }
    return withSimulation([&](Simulator::Call& call, Simulation&) {
        if (seconds < 0 || nanoseconds < 0 || nanoseconds > 999999999L)
        {
            return fail(call, EINVAL, "not a valid time");
        }
        simclock::simulate(seconds, nanoseconds);
        return 0;
    });
}

// Needs no running simulation, unlike freezing or simulating the clock, so it can also be called
// after OrvelSimStop().
void OrvelSimClockRelease(void)
{
    if (forwarding())
    {
        return; // the shared Pi keeps the real clock
    }
    // Under the lock, so that the boards' events pending on the real clock are scheduled.
    Simulator::Call call;
    simclock::release();
}

int OrvelSimGpioSetInput(int pin, int level)
{
    if (forwarding())
    {
        return forward<int>(ControlCall::GpioSetInput, pin, level);
    }
    return withSimulation([&](Simulator::Call& call, Simulation& simulation) {
        if (int error = checkPin(call, pin))
        {
            return error;
        }
        // Any nonzero level counts as high, so 2 or -1 does the same as 1.
        simulation.gpio().setInput(pin, level != 0);
        return 0;
    });
}

int OrvelSimGpioGetLevel(int pin, int* pLevel)
{
    if (forwarding())
    {
        return forward<int>(ControlCall::GpioGetLevel, pin, pLevel);
    }
    return withSimulation([&](Simulator::Call& call, Simulation& simulation) {
        if (int error = checkPin(call, pin))
        {
            return error;
        }
        *pLevel = simulation.gpio().level(pin) ? 1 : 0;
        return 0;
    });
}

int OrvelSimGpioGetMode(int pin, int* pMode)
{
    if (forwarding())
    {
        return forward<int>(ControlCall::GpioGetMode, pin, pMode);
    }
    return withSimulation([&](Simulator::Call& call, Simulation& simulation) {
        if (int error = checkPin(call, pin))
        {
            return error;
        }
        *pMode = simulation.gpio().mode(pin);
        return 0;
    });
}

int OrvelSimGpioIsOutput(int pin, int* pOutputFlg)
{
    if (forwarding())
    {
        return forward<int>(ControlCall::GpioIsOutput, pin, pOutputFlg);
    }
    return withSimulation([&](Simulator::Call& call, Simulation& simulation) {
        if (int error = checkPin(call, pin))
        {
            return error;
        }
        // Has to run before the query, so that the answer includes whatever applying the registers
        // changes.
        simulation.gpio().apply();
        *pOutputFlg = simulation.gpio().isOutput(pin) ? 1 : 0;
        return 0;
    });
}

int OrvelSimGpioGetEdges(int pin, uint64_t* pRising, uint64_t* pFalling)
{
    if (forwarding())
    {
        return forward<int>(ControlCall::GpioGetEdges, pin, pRising, pFalling);
    }
    return withSimulation([&](Simulator::Call& call, Simulation& simulation) {
        if (int error = checkPin(call, pin))
        {
            return error;
        }
        // One apply() and both reads happen under the same lock, so the two counts belong to the
        // same moment.
        simulation.gpio().apply();
        *pRising = simulation.gpio().risingEdges(pin);
        *pFalling = simulation.gpio().fallingEdges(pin);
        return 0;
    });
}

int OrvelSimGpioPulse(int pin, int level, uint32_t widthUs)
{
    if (forwarding())
    {
        return forward<int>(ControlCall::GpioPulse, pin, level, widthUs);
    }
    // Each use takes the lock anew and looks up the simulation and the pin again. This matters for
    // the second edge of a timed pulse: if the simulation was stopped meanwhile, the call ends
    // with ENODEV instead of using a stale reference.
    const auto drive = [pin](std::initializer_list<bool> levels) {
        return withSimulation([&](Simulator::Call& call, Simulation& simulation) {
            if (int error = checkPin(call, pin))
            {
                return error;
            }
            for (bool to : levels)
            {
                simulation.gpio().setInput(pin, to);
            }
            return 0;
        });
    };
    if (widthUs == 0)
    {
        // Both edges are set within one hold of the lock, so no other control call gets in
        // between. With level 1 the list is {true, false}, high and then low; with level 0 it is
        // low and then high.
        return drive({level != 0, level == 0});
    }
    // A missing simulation or a bad pin is reported at once, before any time is spent waiting.
    if (int error = drive({level != 0}))
    {
        return error;
    }
    // The lock is not held meanwhile: the program runs during the pulse.
    const struct timespec width = {static_cast<time_t>(widthUs / 1000000u),
                                   static_cast<long>(widthUs % 1000000u) * 1000L};
    // Waits with the real call, past the simulator's own sleeps. A width of 2500000 us is split
    // into 2 s and 500000 * 1000 = 500000000 ns, so the nanoseconds stay below one second.
    real::nanosleep(&width, nullptr);
    // The pin ends at the opposite of `level`, not at the level it had before the pulse. If it was
    // already at `level`, only this second step changes it.
    return drive({level == 0});
}

int OrvelSimGpioGetExport(int pin, int* pExportedFlg, int* pEdge)
{
    if (forwarding())
    {
        return forward<int>(ControlCall::GpioGetExport, pin, pExportedFlg, pEdge);
    }
    return withSimulation([&](Simulator::Call& call, Simulation& simulation) {
        if (int error = checkPin(call, pin))
        {
            return error;
        }
        // Starts as None, so that pEdge receives a defined value even if exported() leaves the
        // edge alone. Either result pointer may be null when the caller wants only the other.
        SysfsGpioFamily::Edge edge = SysfsGpioFamily::Edge::None;
        const bool exported = simulation.sysfsGpio().exported(pin, edge);
        if (pExportedFlg != nullptr)
        {
            *pExportedFlg = exported ? 1 : 0;
        }
        if (pEdge != nullptr)
        {
            *pEdge = static_cast<int>(edge);
        }
        return 0;
    });
}

int OrvelSimGpioGetConsumer(int pin, int* pRequestedFlg, char* pConsumer, size_t capacity)
{
    if (forwarding())
    {
        return shared::forwardGpioGetConsumer(pin, pRequestedFlg, pConsumer, capacity);
    }
    return withSimulation([&](Simulator::Call& call, Simulation& simulation) {
        if (int error = checkPin(call, pin))
        {
            return error;
        }
        // The pin number serves directly as the index of the line in the SoC's controller;
        // checkPin() above has already bounded it.
        const GpioControllers::Line& line =
            simulation.gpioControllers().soc().lines.at(static_cast<size_t>(pin));
        if (pRequestedFlg != nullptr)
        {
            *pRequestedFlg = line.requested ? 1 : 0;
        }
        if (pConsumer != nullptr && capacity > 0)
        {
            // One byte is kept for the terminator, and the test for a capacity above 0 keeps the
            // subtraction from wrapping round. With a capacity of 8, an 11-character consumer is
            // cut to 7 characters and the terminator goes to index 7.
            const size_t length = std::min(capacity - 1, line.consumer.size());
            std::memcpy(pConsumer, line.consumer.data(), length);
            pConsumer[length] = '\0';
        }
        return 0;
    });
}

int OrvelSimRegisterRead(const char* block, uint32_t byteOffset, uint32_t* pValue)
{
    if (forwarding())
    {
        return forward<int>(ControlCall::RegisterRead, block, byteOffset, pValue);
    }
    return withSimulation([&](Simulator::Call& call, Simulation& simulation) {
        simulation.gpio().apply();
        // A null block name takes the same way as a block or offset that readWord() does not know:
        // an empty optional, and then EINVAL with *pValue untouched.
        std::optional<uint32_t> value =
            block ? simulation.gpio().readWord(block, byteOffset) : std::nullopt;
        if (!value)
        {
            return fail(call, EINVAL, "no such register word");
        }
        *pValue = *value;
        return 0;
    });
}

int OrvelSimRegisterWrite(const char* block, uint32_t byteOffset, uint32_t value)
{
    if (forwarding())
    {
        return forward<int>(ControlCall::RegisterWrite, block, byteOffset, value);
    }
    return withSimulation([&](Simulator::Call& call, Simulation& simulation) {
        // The null test must stay first, since the block name is handed on only when there is one.
        if (block == nullptr || !simulation.gpio().writeWord(block, byteOffset, value))
        {
            return fail(call, EINVAL, "no such register word");
        }
        return 0;
    });
}

int OrvelSimBoardAdd(const char* boardJson)
{
    if (forwarding())
    {
        return forward<int>(ControlCall::BoardAdd, boardJson);
    }
    return withSimulation([&](Simulator::Call&, Simulation& simulation) {
        // There is no result to test: a failure in parsing or in adding the board arrives as an
        // exception, which control() turns into EINVAL with its text.
        simulation.addBoard(parseJson(boardJson ? boardJson : ""));
        return 0;
    });
}

int OrvelSimBoardRemove(int adapter, int address)
{
    if (forwarding())
    {
        return forward<int>(ControlCall::BoardRemove, adapter, address);
    }
    return withBoard(adapter, address, [&](Simulator::Call& call, Board&) {
        // withBoard() is used only for its ENODEV answer; the board parameter is unnamed because
        // nothing may use the board once it is removed. The simulation pointer cannot be null
        // here, as it was tested under this same lock.
        call.simulation()->removeBoard(adapter, address);
        return 0;
    });
}

int OrvelSimBoardPowerCycle(int adapter, int address)
{
    if (forwarding())
    {
        return forward<int>(ControlCall::BoardPowerCycle, adapter, address);
    }
    return withBoard(adapter, address, [](Simulator::Call& call, Board& board) {
        board.powerCycle();
        call.simulation()->gpio().apply(); // the lines the board drives follow at once
        return 0;
    });
}

int OrvelSimBoardSetBusy(int adapter, int address, int busyFlg)
{
    if (forwarding())
    {
        return forward<int>(ControlCall::BoardSetBusy, adapter, address, busyFlg);
    }
    return withBoard(adapter, address, [&](Simulator::Call& call, Board& board) {
        board.setBusy(busyFlg != 0);
        call.simulation()->gpio().apply(); // the lines the board drives follow at once
        return 0;
    });
}

int OrvelSimBoardGetValue(int adapter, int address, const char* name, double* pValue)
{
    if (forwarding())
    {
        return forward<int>(ControlCall::BoardGetValue, adapter, address, name, pValue);
    }
    return withBoard(adapter, address, [&](Simulator::Call& call, Board& board) {
        // Applied before the value is read, so that a value depending on the pins follows their
        // present state.
        call.simulation()->gpio().apply();
        std::optional<double> value = name ? board.getValue(name) : std::nullopt;
        if (!value)
        {
            return fail(call, EINVAL,
                        std::string("the board has no value \"") + (name ? name : "") + "\"");
        }
        *pValue = *value;
        return 0;
    });
}

int OrvelSimBoardSetValue(int adapter, int address, const char* name, double value)
{
    if (forwarding())
    {
        return forward<int>(ControlCall::BoardSetValue, adapter, address, name, value);
    }
    return withBoard(adapter, address, [&](Simulator::Call& call, Board& board) {
        if (name == nullptr || !board.setValue(name, value))
        {
            // The name is tested again for the message, because adding a null pointer to a
            // std::string is undefined.
            return fail(call, EINVAL,
                        std::string("the board cannot set \"") + (name ? name : "") +
                            "\" to that value");
        }
        return 0;
    });
}

int OrvelSimBoardGetBytes(int adapter, int address, const char* name, uint8_t* pBuffer,
                          size_t capacity, size_t* pLength)
{
    if (forwarding())
    {
        return shared::forwardBoardGetBytes(adapter, address, name, pBuffer, capacity, pLength);
    }
    return withBoard(adapter, address, [&](Simulator::Call& call, Board& board) {
        call.simulation()->gpio().apply();
        std::optional<Bytes> bytes = name ? board.getBytes(name) : std::nullopt;
        if (!bytes)
        {
            return fail(call, EINVAL,
                        std::string("the board has no record \"") + (name ? name : "") + "\"");
        }
        // Receives the full size of the record, even when the buffer is smaller. A caller can pass
        // a null buffer to learn the size and then call again, but the lock is released in
        // between, so the record may have changed by then.
        if (pLength != nullptr)
        {
            *pLength = bytes->size();
        }
        if (pBuffer != nullptr)
        {
            // Copies no more than fits and still returns 0. For a 32-byte record and a capacity of
            // 16, the first 16 bytes are copied and *pLength is 32, which is how the caller
            // notices the cut.
            std::memcpy(pBuffer, bytes->data(), std::min(capacity, bytes->size()));
        }
        return 0;
    });
}

int OrvelSimBoardSetBytes(int adapter, int address, const char* name, const uint8_t* pBuffer,
                          size_t length)
{
    if (forwarding())
    {
        return shared::forwardBoardSetBytes(adapter, address, name, pBuffer, length);
    }
    return withBoard(adapter, address, [&](Simulator::Call& call, Board& board) {
        // The board is given a vector copied from the caller's buffer, so that buffer is needed
        // only until the call returns.
        Bytes bytes = pBuffer ? Bytes(pBuffer, pBuffer + length) : Bytes();
        if (name == nullptr || !board.setBytes(name, bytes))
        {
            return fail(call, EINVAL,
                        std::string("the board cannot take ") + std::to_string(length) +
                            " bytes as \"" + (name ? name : "") + "\"");
        }
        return 0;
    });
}

int OrvelSimSerialInject(int port, const uint8_t* pData, size_t length)
{
    if (forwarding())
    {
        return shared::forwardSerialInject(port, pData, length);
    }
    return withSerialPort(port, [&](Simulator::Call& call, std::shared_ptr<SerialPort>& serial) {
        // A null pointer is accepted together with a length of 0, where it forms an empty range.
        if (pData == nullptr && length != 0)
        {
            return fail(call, EINVAL, "no bytes given");
        }
        if (serial->inject(Bytes(pData, pData + length)) != 0)
        {
            return fail(call, ENOTCONN, "nothing is connected to " + serial->path());
        }
        return 0;
    });
}

int OrvelSimSerialTake(int port, uint8_t* pBuffer, size_t capacity, int timeoutMs, size_t* pLength)
{
    if (forwarding())
    {
        return shared::forwardSerialTake(port, pBuffer, capacity, timeoutMs, pLength);
    }
    std::shared_ptr<SerialPort> serial;
    const int found = withSerialPort(port, [&](Simulator::Call&, std::shared_ptr<SerialPort>& p) {
        // Copies the shared pointer out of the locked part, so the port stays alive during the
        // wait below even if the simulation is stopped meanwhile.
        serial = p;
        return 0;
    });
    if (found != 0)
    {
        return found;
    }
    // Checked after the lock is gone and outside control(), so this EINVAL comes without a text. A
    // null buffer is fine when the capacity is 0.
    if (pBuffer == nullptr && capacity != 0)
    {
        return EINVAL;
    }
    // Waits without the simulator's lock: the port's line must be able to log meanwhile.
    const Bytes taken = serial->take(capacity, timeoutMs);
    // Taking nothing is a success with a length of 0, not an error, so the caller has to look at
    // *pLength. The copy relies on take() giving no more than `capacity` bytes.
    if (!taken.empty())
    {
        std::memcpy(pBuffer, taken.data(), taken.size());
    }
    if (pLength != nullptr)
    {
        *pLength = taken.size();
    }
    return 0;
}

int OrvelSimSerialGetLine(int port, OrvelSimSerialLine* pLine)
{
    if (forwarding())
    {
        return forward<int>(ControlCall::SerialGetLine, port, pLine);
    }
    return withSerialPort(port, [&](Simulator::Call& call, std::shared_ptr<SerialPort>& serial) {
        if (pLine == nullptr)
        {
            return fail(call, EINVAL, "no line record given");
        }
        *pLine = serial->line();
        return 0;
    });
}

int OrvelSimCanInject(const char* interfaceName, const uint8_t* pFrame)
{
    if (forwarding())
    {
        return shared::forwardCanInject(interfaceName, pFrame);
    }
    return withSimulation([&](Simulator::Call& call, Simulation& simulation) {
        std::optional<int> index =
            interfaceName ? simulation.can().indexOf(interfaceName) : std::nullopt;
        if (!index || pFrame == nullptr)
        {
            return fail(call, ENODEV,
                        std::string("no CAN interface \"") + (interfaceName ? interfaceName : "") +
                            "\"");
        }
        can_frame frame;
        // The caller must supply a whole can_frame, 16 bytes for a classic frame. It is copied
        // into a local one because a plain byte pointer need not be aligned for the struct.
        std::memcpy(&frame, pFrame, sizeof frame);
        simulation.can().inject(*index, frame);
        return 0;
    });
}

int OrvelSimDescribe(char* pText, size_t capacity, size_t* pLength)
{
    if (forwarding())
    {
        return shared::forwardDescribe(pText, capacity, pLength);
    }
    // Uses control() and not withSimulation(), so that it also answers when nothing runs, with
    // "active" false.
    return control([&](Simulator::Call& call) {
        const std::string text = describe(call).dump();
        // The length leaves out the terminator, so the whole text needs a buffer of one byte more.
        // For a text of 500 characters *pLength is 500; a capacity of 100 yields 99 characters and
        // the terminator.
        if (pLength != nullptr)
        {
            *pLength = text.size();
        }
        if (pText != nullptr && capacity > 0)
        {
            const size_t length = std::min(capacity - 1, text.size());
            std::memcpy(pText, text.data(), length);
            pText[length] = '\0';
        }
        return 0;
    });
}

} // extern "C"
