/*
 * Carries control calls from a program to the process that runs the shared simulation, and makes
 * them there. Each forward function writes a call number and its arguments, sends them through
 * `ask`, then reads back the result, the outputs and last the error text, which it leaves in
 * `forwardedError`. On the other side `serveControl` reads the number, has the matching call made,
 * and ends the answer with the error text. Fields carry no names on the wire, so both halves of a
 * call must put and get them in the same order and widths. Fetched log entries stay in maps here,
 * guarded by `gLogLock`, because callers keep pointers into them.
 */
#include "ControlForms.hpp"

#include "../Common.hpp"
#include "../Json.hpp"
#include "../Simulator.hpp"
#include "ControlCalls.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace orvelsim::shared
{
// The counter is made at first use, so callers need not care about the order in which static
// objects are built. `serveDescribe` reads it.
std::atomic<int>& servedProcesses()
{
    static std::atomic<int> count{0};
    return count;
}

std::string& forwardedError()
{
    // The string is allocated and never freed, so code that still runs while the process exits can
    // use it after static objects are destroyed.
    static std::string* text = new std::string();
    return *text;
}

namespace
{
// What the forward functions that go through `ask` return when no answer came, as opposed to an
// error number that the server's simulation gave.
constexpr int kUnreachable = EIO;
// The most data bytes of an error-frame fault that are sent: 8, and one to show more.
constexpr size_t kCarriedFaultData = 9;

// The answer to a control request, or nothing (the error says why) when the shared Pi
// cannot be reached.
bool ask(const wire::Writer& request, Bytes& answer)
{
    // The exchange function is loaded afresh for each request, so a change of it takes effect from
    // the next call on.
    if (!gControlExchange.load()(request.bytes(), answer))
    {
        forwardedError() = "the shared Pi does not answer";
        return false;
    }
    return true;
}

// The call number goes first, as 16 bits, because `serveControl` must read it before it can know
// what arguments follow.
wire::Writer requestOf(ControlCall call)
{
    wire::Writer request;
    request.put(static_cast<uint16_t>(call));
    return request;
}

// The log entries this process was given, by sequence number, with the storage that
// their views point into.
struct HeldEntry
{
    // Its three pointers stay null while the entry is held. `forwardLogGet` aims the caller's copy
    // at the strings and bytes below once the entry sits in its final place in the map.
    OrvelSimLogEntry view;
    std::string device;
    Bytes out;
    Bytes in;
};
// Guards everything from here to `gLastIndex`. It is not recursive, so `forgetForwardedLog` must
// not be called with it held.
std::mutex gLogLock;
// Ordered, so that the oldest entry is at the front when room is made. A map's nodes do not move
// when others are added or erased, which keeps pointers given to callers valid.
std::map<uint64_t, HeldEntry> gHeld;
// The batch last fetched: entries from index gBatchFirst on, by sequence.
size_t gBatchFirst = 0;
// The number at position i belongs to log index `gBatchFirst` + i; the entries themselves are in
// `gHeld`.
std::vector<uint64_t> gBatch;
// The index last asked for. Adding 1 to SIZE_MAX wraps to 0, so after a reset index 0 counts as
// the next step of a walk, though the empty batch still makes it fetch.
size_t gLastIndex = SIZE_MAX;
// Both the number of entries a program asks for and the server's cap on what it sends at once.
constexpr uint32_t kBatch = 256;

// The fields must go out in the order in which `takeEntry` reads them. `request` and `result` are
// widened to 64 bits, so that the width of a long does not shape the message.
void putEntry(wire::Writer& answer, const OrvelSimLogEntry& e)
{
    answer.put(e.sequence).put(e.op).text(e.device).put(static_cast<uint64_t>(e.request));
    answer.put(e.argument).put(e.address).put(e.reg).put(e.readFlg);
    answer.blob(e.out, e.outLen).blob(e.in, e.inLen);
    answer.put(e.speedHz).put(e.delayUsecs).put(e.bitsPerWord).put(e.mode);
    answer.put(static_cast<int64_t>(e.result)).put(e.timeNs);
}

// Copies the device name and both byte blocks into storage of the entry's own, since the answer
// they are read from is gone once the fetch ends.
HeldEntry takeEntry(wire::Reader& reader)
{
    HeldEntry held{};
    OrvelSimLogEntry& e = held.view;
    e.sequence = reader.get<uint64_t>();
    e.op = reader.get<int>();
    held.device = reader.text();
    e.request = static_cast<unsigned long>(reader.get<uint64_t>());
    e.argument = reader.get<uint64_t>();
    e.address = reader.get<int>();
    e.reg = reader.get<int>();
    e.readFlg = reader.get<int>();
    held.out = reader.blob();
    held.in = reader.blob();
    e.speedHz = reader.get<uint32_t>();
    e.delayUsecs = reader.get<uint16_t>();
    e.bitsPerWord = reader.get<uint8_t>();
    e.mode = reader.get<uint8_t>();
    e.result = static_cast<long>(reader.get<int64_t>());
    e.timeNs = reader.get<int64_t>();
    return held;
}

void serveLogEntries(wire::Reader& request, wire::Writer& answer)
{
    // The index and the count are read in separate statements because the order of the reads
    // decides which field each one gets.
    const auto first = request.get<uint64_t>();
    const auto most = std::min(request.get<uint32_t>(), kBatch);
    // Under the lock all through: the views point into the log.
    Simulator::Call call;
    const TransactionLog& log = call.simulator().log();
    // With 300 entries in the log, a request from 256 for 256 gives min(300, 512) = 300, so 44
    // entries are sent. A request from 300 or beyond gives a count of 0 and the loop does not run.
    const size_t last = std::min<size_t>(log.count(), first + most);
    // The count goes ahead of the entries, since the reader has no other way to tell where they
    // end and the error text begins.
    answer.put(static_cast<uint32_t>(last > first ? last - first : 0));
    for (size_t index = first; index < last; ++index)
    {
        OrvelSimLogEntry entry;
        log.view(index, entry);
        putEntry(answer, entry);
    }
}

// Rebuilds the fault record from its parts. `device` and `data` own the storage that the record
// points to, so both must live until the call returns.
void serveFaultAdd(wire::Reader& request, wire::Writer& answer)
{
    const bool anyDevice = request.get<uint8_t>() == 0;
    // The text is read even when the flag says there is no device, for the sender writes an empty
    // one then, and skipping it would shift all later fields.
    const std::string device = request.text();
    OrvelSimFault fault{};
    fault.device = anyDevice ? nullptr : device.c_str();
    fault.op = request.get<int>();
    fault.request = static_cast<unsigned long>(request.get<uint64_t>());
    fault.address = request.get<int>();
    fault.reg = request.get<int>();
    fault.kind = request.get<int>();
    fault.value = static_cast<long>(request.get<int64_t>());
    fault.times = request.get<int>();
    fault.skip = request.get<int>();
    fault.level = request.get<int>();
    const bool hasData = request.get<uint8_t>() != 0;
    const Bytes data = request.blob();
    fault.data = hasData ? data.data() : nullptr;
    // The length is a field of its own and not the blob's size, so a null pointer with a length of
    // 5 reaches the call as just that and is judged there.
    fault.dataLength = static_cast<size_t>(request.get<uint64_t>());
    answer.put(OrvelSimFaultAdd(&fault));
}

void serveGpioGetConsumer(wire::Reader& request, wire::Writer& answer)
{
    const int pin = request.get<int>();
    int requested = 0;
    // Zeroed, so that it is a valid empty text to send even if the call fails without writing to
    // it.
    char consumer[64] = {};
    answer.put(OrvelSimGpioGetConsumer(pin, &requested, consumer, sizeof consumer));
    answer.put(requested).text(consumer);
}

void serveBoardGetBytes(wire::Reader& request, wire::Writer& answer)
{
    const int adapter = request.get<int>();
    const int address = request.get<int>();
    const std::string name = request.text();
    size_t length = 0;
    // Asked first without a buffer, only to learn the length; the second call then fills a buffer
    // of that size. If the first fails, its result is sent along with the blob, because the
    // program reads a blob in either case.
    int result = OrvelSimBoardGetBytes(adapter, address, name.c_str(), nullptr, 0, &length);
    Bytes bytes(length);
    if (result == 0)
    {
        result = OrvelSimBoardGetBytes(adapter, address, name.c_str(), bytes.data(), bytes.size(),
                                       &length);
    }
    answer.put(result).blob(bytes);
}

void serveBoardSetBytes(wire::Reader& request, wire::Writer& answer)
{
    const int adapter = request.get<int>();
    const int address = request.get<int>();
    const std::string name = request.text();
    const Bytes bytes = request.blob();
    answer.put(OrvelSimBoardSetBytes(adapter, address, name.c_str(), bytes.data(), bytes.size()));
}

void serveSerialInject(wire::Reader& request, wire::Writer& answer)
{
    const int port = request.get<int>();
    const Bytes bytes = request.blob();
    answer.put(OrvelSimSerialInject(port, bytes.data(), bytes.size()));
}

void serveSerialTake(wire::Reader& request, wire::Writer& answer)
{
    const int port = request.get<int>();
    // A caller may name a capacity of any size, but no more than `wire::kMaxData` is allocated and
    // taken, so a larger buffer can come back partly filled.
    const size_t capacity = std::min<size_t>(request.get<uint64_t>(), wire::kMaxData);
    const int timeoutMs = request.get<int>();
    Bytes bytes(capacity);
    size_t length = 0;
    answer.put(OrvelSimSerialTake(port, bytes.data(), capacity, timeoutMs, &length));
    // Only the `length` bytes taken are sent, not the whole buffer. It starts at 0, so a call that
    // sets nothing gives an empty blob.
    answer.blob(bytes.data(), length);
}

void serveCanInject(wire::Reader& request, wire::Writer& answer)
{
    const bool named = request.get<uint8_t>() != 0;
    const std::string name = request.text();
    const Bytes frame = request.blob();
    // The call gets a bare pointer and no length, so the size is checked here. A null frame
    // arrives as an empty blob and is answered with EINVAL.
    answer.put(frame.size() == 16 ? OrvelSimCanInject(named ? name.c_str() : nullptr, frame.data())
                                  : EINVAL);
}

void serveDescribe(wire::Reader&, wire::Writer& answer)
{
    size_t length = 0;
    // The first call only measures the text. The second passes one more than the string's size,
    // since a string has room for the terminator just past its last character.
    OrvelSimDescribe(nullptr, 0, &length);
    std::string text(length, '\0');
    const int result = OrvelSimDescribe(text.data(), text.size() + 1, &length);
    Json described = parseJson(text);
    // The number of served processes is not part of the simulator's own description, so the text
    // is parsed, given this field and written out again.
    described["clients"] = servedProcesses().load();
    answer.put(result).text(described.dump());
}

// Reads a scenario file where the program is, so that its path means what it means there.
std::optional<std::string> scenarioText(const char* scenario, std::string& error)
{
    const char* first = scenario;
    // Skips the blanks that JSON allows before a value. A text such as "  {...}" is then taken as
    // the scenario itself and anything else as a path; an empty text is a path too, and fails to
    // open.
    while (*first == ' ' || *first == '\t' || *first == '\r' || *first == '\n')
    {
        ++first;
    }
    if (*first == '{')
    {
        return std::string(scenario);
    }
    std::ifstream file(scenario);
    if (!file)
    {
        error = std::string("cannot read scenario file \"") + scenario + "\"";
        return std::nullopt;
    }
    std::ostringstream text;
    text << file.rdbuf();
    // An empty file gives an empty text, not a missing one, so it is forwarded and judged by the
    // server.
    return text.str();
}
} // namespace

int forwardStart(const char* scenario)
{
    if (scenario == nullptr)
    {
        return EINVAL;
    }
    std::string error;
    const std::optional<std::string> text = scenarioText(scenario, error);
    if (!text)
    {
        forwardedError() = error;
        return EINVAL;
    }
    // Held entries are not replaced by others with the same sequence number, so those of the
    // earlier run must go before a new one starts. This also ends the life of pointers given out
    // before; a scenario that cannot be read leaves them alone.
    forgetForwardedLog();
    return forward<int>(ControlCall::Start, text->c_str());
}

int forwardLogGet(size_t index, OrvelSimLogEntry* pEntry)
{
    if (pEntry == nullptr)
    {
        forwardedError() = "no log entry " + std::to_string(index);
        return EINVAL;
    }
    // Held through the fetch as well, so that another thread cannot change the batch between the
    // request and the lookup below.
    std::lock_guard<std::mutex> guard(gLogLock);
    // A walk through the log, entry after entry, reads one batch after another; any
    // other index asks afresh.
    const bool inBatch = index == gLastIndex + 1 && index >= gBatchFirst &&
                         index < gBatchFirst + gBatch.size();
    // After index 0 has fetched 256 entries, indexes 1 to 255 asked for in turn come from the
    // batch and 256 fetches the next one. Asking for the same index twice fetches again, since it
    // is not one past the last.
    if (!inBatch)
    {
        wire::Writer request = requestOf(ControlCall::LogEntries);
        request.put(static_cast<uint64_t>(index)).put(kBatch);
        Bytes answer;
        if (!ask(request, answer))
        {
            // Left before the batch or the last index is touched, so an unanswered request changes
            // nothing that is held.
            return kUnreachable;
        }
        wire::Reader reader(answer);
        gBatchFirst = index;
        gBatch.clear();
        const auto count = reader.get<uint32_t>();
        // A damaged or cut answer stops the loop instead of adding entries up to a count that
        // cannot be relied on.
        for (uint32_t i = 0; i < count && reader.ok(); ++i)
        {
            HeldEntry held = takeEntry(reader);
            const uint64_t sequence = held.view.sequence;
            gBatch.push_back(sequence);
            // An entry already held under this number stays as it is and the new copy is dropped,
            // so pointers a caller got from an earlier fetch remain good.
            gHeld.try_emplace(sequence, std::move(held));
        }
        // The entries the server no longer holds go, but those of this batch and the last.
        if (!gBatch.empty())
        {
            // Room is made only above 4 * 256 = 1024 entries. In a walk the fifth full batch
            // brings 1280, and the oldest 256 go, together with whatever callers still point to in
            // them. When a fetch goes back to the oldest entries, none is below the batch's first
            // number, so nothing is erased and the map may stay larger.
            while (gHeld.size() > 4 * kBatch && gHeld.begin()->first < gBatch.front())
            {
                gHeld.erase(gHeld.begin());
            }
        }
    }
    // Set even when the index turns out to be past the end, so polling the same index for a new
    // entry asks the server each time.
    gLastIndex = index;
    // An empty batch, which the server sends for an index past the end, fails this test for any
    // index.
    if (index < gBatchFirst || index - gBatchFirst >= gBatch.size())
    {
        forwardedError() = "no log entry " + std::to_string(index);
        return EINVAL;
    }
    // The lookup finds its entry because the loop above erases only numbers below the batch's
    // first, and `forgetForwardedLog` empties both containers together.
    HeldEntry& held = gHeld.at(gBatch[index - gBatchFirst]);
    *pEntry = held.view;
    // The pointers lead into the held entry and not into the caller's record. They last until that
    // entry is erased to make room or the log is forgotten.
    pEntry->device = held.device.c_str();
    pEntry->out = held.out.data();
    pEntry->outLen = held.out.size();
    pEntry->in = held.in.data();
    pEntry->inLen = held.in.size();
    return 0;
}

// Ends the life of all pointers that `forwardLogGet` gave out. `gBatchFirst` can keep its value,
// since an empty batch covers no index.
void forgetForwardedLog()
{
    std::lock_guard<std::mutex> guard(gLogLock);
    gHeld.clear();
    gBatch.clear();
    gLastIndex = SIZE_MAX;
}

int forwardFaultAdd(const OrvelSimFault* pFault)
{
    if (pFault == nullptr)
    {
        forwardedError() = "no fault given";
        return EINVAL;
    }
    wire::Writer request = requestOf(ControlCall::FaultAdd);
    // A text cannot say that it is null, so a flag goes ahead of it; the server turns 0 back into
    // a null device, which differs from an empty name.
    request.put(static_cast<uint8_t>(pFault->device != nullptr))
        .text(pFault->device != nullptr ? pFault->device : "");
    request.put(pFault->op).put(static_cast<uint64_t>(pFault->request)).put(pFault->address);
    request.put(pFault->reg).put(pFault->kind).put(static_cast<int64_t>(pFault->value));
    request.put(pFault->times).put(pFault->skip).put(pFault->level);
    // An error frame's data bytes, at most 8: one more is enough for the server to refuse
    // a longer one as this process's simulator would.
    const size_t carried = std::min<size_t>(pFault->dataLength, kCarriedFaultData);
    // With null data the blob is empty but the length is still sent, so the server sees the same
    // mismatch the caller made.
    request.put(static_cast<uint8_t>(pFault->data != nullptr))
        .blob(pFault->data, pFault->data != nullptr ? carried : 0)
        .put(static_cast<uint64_t>(carried));
    Bytes answer;
    if (!ask(request, answer))
    {
        return kUnreachable;
    }
    wire::Reader reader(answer);
    const int result = reader.get<int>();
    // The error text is taken over on success too, so it matches what the server's last call left.
    forwardedError() = reader.text();
    return result;
}

int forwardGpioGetConsumer(int pin, int* pRequestedFlg, char* pConsumer, size_t capacity)
{
    wire::Writer request = requestOf(ControlCall::GpioGetConsumer);
    request.put(pin);
    Bytes answer;
    if (!ask(request, answer))
    {
        return kUnreachable;
    }
    wire::Reader reader(answer);
    const int result = reader.get<int>();
    const int requested = reader.get<int>();
    const std::string consumer = reader.text();
    // All fields are read before any output is written, because the error text comes after the
    // outputs and can be reached only in order.
    forwardedError() = reader.text();
    if (result == 0 && pRequestedFlg != nullptr)
    {
        *pRequestedFlg = requested;
    }
    if (result == 0 && pConsumer != nullptr && capacity > 0)
    {
        // One byte is kept for the terminator: a capacity of 8 takes at most 7 characters of a
        // longer name.
        const size_t length = std::min(capacity - 1, consumer.size());
        std::memcpy(pConsumer, consumer.data(), length);
        pConsumer[length] = '\0';
    }
    return result;
}

int forwardBoardGetBytes(int adapter, int address, const char* name, uint8_t* pBuffer,
                         size_t capacity, size_t* pLength)
{
    wire::Writer request = requestOf(ControlCall::BoardGetBytes);
    request.put(adapter).put(address).text(name != nullptr ? name : "");
    Bytes answer;
    if (!ask(request, answer))
    {
        return kUnreachable;
    }
    wire::Reader reader(answer);
    const int result = reader.get<int>();
    const Bytes bytes = reader.blob();
    forwardedError() = reader.text();
    if (result == 0)
    {
        // The full length is told even if the buffer is smaller or null. With 10 bytes and a
        // capacity of 4, the caller gets 4 bytes and a length of 10, and can ask again with more
        // room.
        if (pLength != nullptr)
        {
            *pLength = bytes.size();
        }
        if (pBuffer != nullptr)
        {
            std::memcpy(pBuffer, bytes.data(), std::min(capacity, bytes.size()));
        }
    }
    return result;
}

int forwardBoardSetBytes(int adapter, int address, const char* name, const uint8_t* pBuffer,
                         size_t length)
{
    wire::Writer request = requestOf(ControlCall::BoardSetBytes);
    request.put(adapter).put(address).text(name != nullptr ? name : "");
    // Without a buffer an empty blob is sent, whatever `length` says, so no byte is read through a
    // null pointer.
    request.blob(pBuffer != nullptr ? pBuffer : reinterpret_cast<const uint8_t*>(""),
                 pBuffer != nullptr ? length : 0);
    Bytes answer;
    if (!ask(request, answer))
    {
        return kUnreachable;
    }
    wire::Reader reader(answer);
    const int result = reader.get<int>();
    forwardedError() = reader.text();
    return result;
}

int forwardSerialInject(int port, const uint8_t* pData, size_t length)
{
    // Refused here because a null pointer with a length has no bytes to send. Null with a length
    // of 0 is allowed and sends an empty blob.
    if (pData == nullptr && length != 0)
    {
        forwardedError() = "no bytes given";
        return EINVAL;
    }
    wire::Writer request = requestOf(ControlCall::SerialInject);
    request.put(port).blob(pData, length);
    Bytes answer;
    if (!ask(request, answer))
    {
        return kUnreachable;
    }
    wire::Reader reader(answer);
    const int result = reader.get<int>();
    forwardedError() = reader.text();
    return result;
}

int forwardSerialTake(int port, uint8_t* pBuffer, size_t capacity, int timeoutMs, size_t* pLength)
{
    // Null is accepted only with a capacity of 0. The server then takes no bytes, so the copy
    // below is not reached with a null buffer.
    if (pBuffer == nullptr && capacity != 0)
    {
        return EINVAL;
    }
    wire::Writer request = requestOf(ControlCall::SerialTake);
    request.put(port).put(static_cast<uint64_t>(capacity)).put(timeoutMs);
    Bytes answer;
    if (!ask(request, answer))
    {
        return kUnreachable;
    }
    wire::Reader reader(answer);
    const int result = reader.get<int>();
    const Bytes taken = reader.blob();
    forwardedError() = reader.text();
    // Unlike in `forwardBoardGetBytes`, bytes and length are handed over whatever the result is,
    // so bytes that come with an error still reach the caller.
    if (!taken.empty())
    {
        std::memcpy(pBuffer, taken.data(), std::min(capacity, taken.size()));
    }
    if (pLength != nullptr)
    {
        *pLength = std::min(capacity, taken.size());
    }
    return result;
}

int forwardCanInject(const char* interfaceName, const uint8_t* pFrame)
{
    wire::Writer request = requestOf(ControlCall::CanInject);
    request.put(static_cast<uint8_t>(interfaceName != nullptr))
        .text(interfaceName != nullptr ? interfaceName : "");
    // Exactly 16 bytes are read from `pFrame`, so it must point to at least that many. Null
    // becomes an empty blob, which `serveCanInject` refuses by its size.
    request.blob(pFrame != nullptr ? pFrame : reinterpret_cast<const uint8_t*>(""),
                 pFrame != nullptr ? 16 : 0);
    Bytes answer;
    if (!ask(request, answer))
    {
        return kUnreachable;
    }
    wire::Reader reader(answer);
    const int result = reader.get<int>();
    forwardedError() = reader.text();
    return result;
}

int forwardDescribe(char* pText, size_t capacity, size_t* pLength)
{
    Bytes answer;
    if (!ask(requestOf(ControlCall::Describe), answer))
    {
        return kUnreachable;
    }
    wire::Reader reader(answer);
    const int result = reader.get<int>();
    const std::string text = reader.text();
    forwardedError() = reader.text();
    // The length is that of the whole text without its terminator, also when the text is cut. A
    // caller can therefore ask with a null buffer first and then allocate one byte more than told.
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
    return result;
}

void serveControl(wire::Reader& request, wire::Writer& answer)
{
    // Calls that pass buffers or records have a function of their own above; the rest go through
    // the `serve` template, which is handed the function to call. A new call needs a case here, or
    // it ends in the default.
    switch (static_cast<ControlCall>(request.get<uint16_t>()))
    {
    // What arrives is the scenario's text, since `forwardStart` has already read the file on the
    // program's side.
    case ControlCall::Start:
        serve(&OrvelSimStart, request, answer);
        break;
    case ControlCall::Stop:
        serve(&OrvelSimStop, request, answer);
        break;
    case ControlCall::IsActive:
        serve(&OrvelSimIsActive, request, answer);
        break;
    case ControlCall::LogCount:
        serve(&OrvelSimLogCount, request, answer);
        break;
    case ControlCall::LogLimit:
        serve(&OrvelSimLogLimit, request, answer);
        break;
    case ControlCall::LogSetLimit:
        serve(&OrvelSimLogSetLimit, request, answer);
        break;
    case ControlCall::LogEntries:
        serveLogEntries(request, answer);
        break;
    case ControlCall::LogClear:
        serve(&OrvelSimLogClear, request, answer);
        break;
    case ControlCall::FaultAdd:
        serveFaultAdd(request, answer);
        break;
    case ControlCall::FaultClear:
        serve(&OrvelSimFaultClear, request, answer);
        break;
    case ControlCall::GpioSetInput:
        serve(&OrvelSimGpioSetInput, request, answer);
        break;
    case ControlCall::GpioGetLevel:
        serve(&OrvelSimGpioGetLevel, request, answer);
        break;
    case ControlCall::GpioGetMode:
        serve(&OrvelSimGpioGetMode, request, answer);
        break;
    case ControlCall::GpioIsOutput:
        serve(&OrvelSimGpioIsOutput, request, answer);
        break;
    case ControlCall::GpioGetEdges:
        serve(&OrvelSimGpioGetEdges, request, answer);
        break;
    case ControlCall::GpioPulse:
        serve(&OrvelSimGpioPulse, request, answer);
        break;
    case ControlCall::GpioGetExport:
        serve(&OrvelSimGpioGetExport, request, answer);
        break;
    case ControlCall::GpioGetConsumer:
        serveGpioGetConsumer(request, answer);
        break;
    case ControlCall::RegisterRead:
        serve(&OrvelSimRegisterRead, request, answer);
        break;
    case ControlCall::RegisterWrite:
        serve(&OrvelSimRegisterWrite, request, answer);
        break;
    case ControlCall::BoardAdd:
        serve(&OrvelSimBoardAdd, request, answer);
        break;
    case ControlCall::BoardRemove:
        serve(&OrvelSimBoardRemove, request, answer);
        break;
    case ControlCall::BoardPowerCycle:
        serve(&OrvelSimBoardPowerCycle, request, answer);
        break;
    case ControlCall::BoardSetBusy:
        serve(&OrvelSimBoardSetBusy, request, answer);
        break;
    case ControlCall::BoardGetValue:
        serve(&OrvelSimBoardGetValue, request, answer);
        break;
    case ControlCall::BoardSetValue:
        serve(&OrvelSimBoardSetValue, request, answer);
        break;
    case ControlCall::BoardGetBytes:
        serveBoardGetBytes(request, answer);
        break;
    case ControlCall::BoardSetBytes:
        serveBoardSetBytes(request, answer);
        break;
    case ControlCall::SerialInject:
        serveSerialInject(request, answer);
        break;
    case ControlCall::SerialTake:
        serveSerialTake(request, answer);
        break;
    case ControlCall::SerialGetLine:
        serve(&OrvelSimSerialGetLine, request, answer);
        break;
    case ControlCall::CanInject:
        serveCanInject(request, answer);
        break;
    case ControlCall::Describe:
        serveDescribe(request, answer);
        break;
    default:
        // An unknown number is still answered with a result and the error text, so a program that
        // reads those two gets a proper answer.
        answer.put(EINVAL);
        break;
    }
    // Added after the switch so that each answer ends with it, whichever case ran; the forward
    // functions that want it read it as their last field.
    answer.text(OrvelSimLastError());
}
} // namespace orvelsim::shared
