/*
 * Serves the boards' inputs and outputs to Modbus TCP clients. One thread accepts clients and
 * gives each a thread of its own, which receives frames with libmodbus and passes them to
 * answer(). There a frame is checked step by step (header, unit, function, quantity, addresses),
 * then read from board snapshots or turned into output writes, and libmodbus sends the reply or an
 * exception. The threads share the list of connections, under its lock, and the stop signal, which
 * ends their waits. The constructor already listens, start() begins to accept, and the stop signal
 * must be raised before the destructor runs.
 */
#include "gateway/ModbusServer.hpp"

#include "Command.hpp"
#include "Failure.hpp"

#include <modbus/modbus.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <variant>

namespace orvel::gateway
{
namespace
{
// The MBAP header: transaction (2), protocol 0 (2), length of what follows (2), unit.
constexpr int kHeader = 7;
// The protocol's greatest quantities per request, which keep a message within its 253 bytes: 2000
// bits or 125 registers are 250 bytes of answer. Writes get less, 246 bytes, because the request
// also carries the address, the quantity and a byte count.
constexpr int kMostReadBits = 2000;
constexpr int kMostReadRegisters = 125;
constexpr int kMostWriteBits = 1968;
constexpr int kMostWriteRegisters = 123;
constexpr uint16_t kNoResultRegister = 0xFFFF;
// The longest pause between the bytes of one frame, half a second. Without it a client that sends
// half a frame would hold its thread.
constexpr uint32_t kByteTimeoutUs = 500000;
// The unit a Modbus TCP client names when it addresses the server itself, not a device
// behind it.
constexpr uint8_t kThisServer = 0xFF;

uint16_t wordAt(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

// Narrows to single precision, since a value has two registers: 21.5 becomes 0x41AC0000. memcpy
// takes the bits without breaking the aliasing rules.
uint32_t floatBits(double value)
{
    const auto single = static_cast<float>(value);
    uint32_t bits = 0;
    std::memcpy(&bits, &single, sizeof bits);
    return bits;
}

float floatOf(uint16_t high, uint16_t low)
{
    const uint32_t bits = static_cast<uint32_t>(high) << 16 | low;
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The client's "HOST:PORT" for the log and as the source of its writes, or "?" when the socket has
// no peer any more. IPv6 addresses get brackets, so that the port stays distinct.
std::string peerText(int socket)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        return "?";
    }
    char host[INET6_ADDRSTRLEN] = {};
    unsigned port = 0;
    if (address.ss_family == AF_INET6)
    {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &in6.sin6_addr, host, sizeof host);
        return "[" + std::string(host) + "]:" + std::to_string(ntohs(in6.sin6_port));
    }
    const auto& in4 = reinterpret_cast<const sockaddr_in&>(address);
    inet_ntop(AF_INET, &in4.sin_addr, host, sizeof host);
    port = ntohs(in4.sin_port);
    return std::string(host) + ":" + std::to_string(port);
}

// Asks the socket rather than the configuration: a socket bound to port 0 gets a port that the
// system picks. 0 means that it could not be read.
unsigned localPort(int socket)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        return 0;
    }
    return address.ss_family == AF_INET6
               ? ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port)
               : ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
}

struct MappingDeleter
{
    void operator()(modbus_mapping_t* mapping) const { modbus_mapping_free(mapping); }
};
using Mapping = std::unique_ptr<modbus_mapping_t, MappingDeleter>;

// A mapping of `count` entries of `table` from `start`, which modbus_reply answers from.
Mapping mappingFor(DataTable table, int start, int count)
{
    // Just the requested table gets entries, the other three have none. All start at the request's
    // own first address, because modbus_reply looks addresses up relative to the start of the
    // mapping.
    const auto size = [&](DataTable of) {
        return table == of ? count : 0;
    };
    return Mapping(modbus_mapping_new_start_address(
        static_cast<unsigned>(start), static_cast<unsigned>(size(DataTable::Coils)),
        static_cast<unsigned>(start), static_cast<unsigned>(size(DataTable::DiscreteInputs)),
        static_cast<unsigned>(start), static_cast<unsigned>(size(DataTable::HoldingRegisters)),
        static_cast<unsigned>(start), static_cast<unsigned>(size(DataTable::InputRegisters))));
}

// The request's table, and whether it writes.
struct Function
{
    DataTable table;
    bool write;
};

// Single and multiple writes share a table here; spanOf tells them apart by the code. A code that
// is not listed gives nothing, which answer() turns into the illegal function exception.
std::optional<Function> functionOf(int code)
{
    switch (code)
    {
    case MODBUS_FC_READ_COILS:
        return Function{DataTable::Coils, false};
    case MODBUS_FC_READ_DISCRETE_INPUTS:
        return Function{DataTable::DiscreteInputs, false};
    case MODBUS_FC_READ_HOLDING_REGISTERS:
        return Function{DataTable::HoldingRegisters, false};
    case MODBUS_FC_READ_INPUT_REGISTERS:
        return Function{DataTable::InputRegisters, false};
    case MODBUS_FC_WRITE_SINGLE_COIL:
    case MODBUS_FC_WRITE_MULTIPLE_COILS:
        return Function{DataTable::Coils, true};
    case MODBUS_FC_WRITE_SINGLE_REGISTER:
    case MODBUS_FC_WRITE_MULTIPLE_REGISTERS:
        return Function{DataTable::HoldingRegisters, true};
    default:
        return std::nullopt;
    }
}

// What a request asks for: its first address, how many, and (writes) the new words or
// bits, one per address.
struct Span
{
    int start;
    int count;
    std::vector<uint16_t> values;
};

// The span of a request, or the exception that its quantity or data earns.
std::variant<Span, int> spanOf(int code, const uint8_t* pdu)
{
    const int start = wordAt(pdu + 1);
    // The quantity, except in the single writes, where this word is the new value itself.
    const int field = wordAt(pdu + 3);
    Span span{start, field, {}};
    int most = 0;
    switch (code)
    {
    case MODBUS_FC_READ_COILS:
    case MODBUS_FC_READ_DISCRETE_INPUTS:
        most = kMostReadBits;
        break;
    case MODBUS_FC_READ_HOLDING_REGISTERS:
    case MODBUS_FC_READ_INPUT_REGISTERS:
        most = kMostReadRegisters;
        break;
    case MODBUS_FC_WRITE_SINGLE_COIL:
        // The protocol knows two words for a single coil, 0xFF00 for on and 0 for off.
        if (field != 0xFF00 && field != 0x0000)
        {
            return MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE;
        }
        return Span{start, 1, {static_cast<uint16_t>(field == 0xFF00 ? 1 : 0)}};
    case MODBUS_FC_WRITE_SINGLE_REGISTER:
        return Span{start, 1, {static_cast<uint16_t>(field)}};
    case MODBUS_FC_WRITE_MULTIPLE_COILS:
        // The loop below relies on the quantity, so the byte count must agree with it: 10 coils
        // need (10 + 7) / 8 = 2 bytes.
        if (field < 1 || field > kMostWriteBits || pdu[5] != (field + 7) / 8)
        {
            return MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE;
        }
        for (int bit = 0; bit < field; ++bit)
        {
            // Coils are packed from the lowest bit up: of 10 coils, the last (bit 9) is bit 1 of
            // the second data byte.
            span.values.push_back((pdu[6 + bit / 8] >> (bit % 8)) & 1u);
        }
        return span;
    case MODBUS_FC_WRITE_MULTIPLE_REGISTERS:
        // Two bytes per register, so 123 registers announce 246 bytes.
        if (field < 1 || field > kMostWriteRegisters || pdu[5] != field * 2)
        {
            return MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE;
        }
        for (int word = 0; word < field; ++word)
        {
            span.values.push_back(wordAt(pdu + 6 + 2 * word));
        }
        return span;
    default:
        break;
    }
    // Just the reads come this far with a limit set. For any other code `most` is still 0, and no
    // quantity passes.
    if (field < 1 || field > most)
    {
        return MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE;
    }
    return span;
}

// The word (or bit) of a register of the map, from its board's latest snapshot.
class Reader
{
  public:
    explicit Reader(const std::vector<std::unique_ptr<GatewayBoard>>& boards) : mBoards(boards) {}

    uint16_t value(const RegisterHit& hit)
    {
        const Register& reg = *hit.reg;
        const BoardSnapshot& board = snapshot(reg.board);
        switch (reg.field)
        {
        case Field::Status:
            // A result above 65535 is held at 65535, the same word that stands for no result yet,
            // instead of losing its high bits.
            return board.result == kNoResultYet
                       ? kNoResultRegister
                       : static_cast<uint16_t>(std::min(board.result, int{kNoResultRegister}));
        case Field::Samples:
            // The low 16 bits of the count: 65535 is followed by 0, so clients should compare for
            // change, not for size.
            return static_cast<uint16_t>(board.samples);
        case Field::InputValue:
        {
            const std::optional<InputReading>& input = board.inputs[reg.channel];
            // An input without a reading gives NaN, which a client can tell from a measured 0.
            return half(floatBits(input ? input->value : NAN), hit.word);
        }
        case Field::InputCode:
        {
            const std::optional<InputReading>& input = board.inputs[reg.channel];
            // A code has no such mark: without a reading both words are 0.
            return half(static_cast<uint32_t>(input ? input->code : 0), hit.word);
        }
        case Field::OutputValue:
            return half(floatBits(board.outputs[reg.channel].value_or(NAN)), hit.word);
        case Field::InputLevel:
        {
            const std::optional<InputReading>& input = board.inputs[reg.channel];
            // Any code but 0 is high; an input without a reading counts as low.
            return input && input->code != 0 ? 1 : 0;
        }
        case Field::OutputLevel:
            // Outputs hold numbers, so a level is on from 0.5 upwards. An output whose value is
            // not known reads as off.
            return board.outputs[reg.channel].value_or(0) >= 0.5 ? 1 : 0;
        }
        return 0;
    }

  private:
    // The high word comes first, at the lower address: 21.5 (0x41AC0000) gives 0x41AC for word 0
    // and 0x0000 for word 1. floatOf expects the same order in writes.
    static uint16_t half(uint32_t bits, unsigned word)
    {
        return static_cast<uint16_t>(word == 0 ? bits >> 16 : bits & 0xFFFFu);
    }

    // Takes a board's snapshot at its first register and keeps it for the rest of the request.
    // Both halves of a 32-bit value thus come from the same reading; a fresh snapshot per register
    // could join halves of two different values.
    const BoardSnapshot& snapshot(size_t board)
    {
        auto at = mSnapshots.find(board);
        if (at == mSnapshots.end())
        {
            at = mSnapshots.emplace(board, mBoards[board]->snapshot()).first;
        }
        return at->second;
    }

    const std::vector<std::unique_ptr<GatewayBoard>>& mBoards;
    std::map<size_t, BoardSnapshot> mSnapshots; // each board's, once per request
};

// One output write that a request asks for: the output and its new value as text.
struct OutputWrite
{
    size_t board;
    unsigned output;
    std::string value;
};

// The writes of `span` in `table`, or the exception it earns: every address must be a
// writable output's, and a 32-bit value must be written whole.
std::variant<std::vector<OutputWrite>, int> writesOf(const RegisterMap& map, DataTable table,
                                                     const Span& span)
{
    // Nothing is written here. The whole span is checked first, so one bad address or value
    // refuses the request before any output has changed.
    std::vector<OutputWrite> writes;
    // Steps by registers of the map, not by addresses: a span of 4 words over two 32-bit outputs
    // is visited at i = 0 and i = 2.
    for (int i = 0; i < span.count;)
    {
        const std::optional<RegisterHit> hit =
            map.find(table, static_cast<uint16_t>(span.start + i));
        // Refuses a span that begins in the second half of a value or ends in its first. A single
        // register write has a count of 1, so it cannot set an output of two words. The check also
        // keeps the access to word i + 1 below within the span.
        if (!hit || hit->word != 0 || i + static_cast<int>(hit->reg->words) > span.count)
        {
            return MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS;
        }
        const Register& reg = *hit->reg;
        std::string value;
        if (reg.field == Field::OutputLevel)
        {
            value = span.values[static_cast<size_t>(i)] != 0 ? "on" : "off";
        }
        else
        {
            const float number = floatOf(span.values[static_cast<size_t>(i)],
                                         span.values[static_cast<size_t>(i) + 1]);
            // Any pair of words is some float, NaN and the infinities included, and those are no
            // values for an output.
            if (!std::isfinite(number))
            {
                return MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE;
            }
            char text[32];
            // Nine significant digits bring back the same float when the text is read again; 0.1
            // is written as "0.100000001".
            std::snprintf(text, sizeof text, "%.9g", static_cast<double>(number));
            value = text;
        }
        writes.push_back({reg.board, reg.channel, value});
        i += static_cast<int>(reg.words);
    }
    return writes;
}
} // namespace

// Opens the listening socket at once, so an address that is in use or not allowed is reported as a
// usage error before any thread exists. Clients can queue from here on, but are accepted only
// after start().
ModbusServer::ModbusServer(const ModbusConfig& config, const RegisterMap& map,
                           const std::vector<std::unique_ptr<GatewayBoard>>& boards,
                           GatewayLog& log, const StopSignal& stop)
    : mConfig(config), mMap(map), mBoards(boards), mLog(log), mStop(stop)
{
    const std::string port = std::to_string(config.port);
    const std::string where =
        (config.listen.find(':') != std::string::npos ? "[" + config.listen + "]" : config.listen) +
        ":" + port;
    mListener = modbus_new_tcp_pi(config.listen.c_str(), port.c_str());
    if (mListener == nullptr)
    {
        failUsage("modbus: cannot listen on " + where + ": " + modbus_strerror(errno));
    }
    mSocket = modbus_tcp_pi_listen(mListener, static_cast<int>(config.maxClients));
    if (mSocket < 0)
    {
        // Kept before modbus_free, which may change errno. The listener is freed here because the
        // destructor does not run for an object whose constructor throws.
        const int error = errno;
        modbus_free(mListener);
        mListener = nullptr;
        throw CommandFailure{kExitUsage,
                             "modbus: cannot listen on " + where + ": " + std::strerror(error)};
    }
    mPort = localPort(mSocket);
}

// The order matters. The acceptor is joined first, so that no connection is added behind the loops
// below; it waits without a time limit, so this join returns only once the stop signal is raised
// or its wait has failed.
ModbusServer::~ModbusServer()
{
    if (mAcceptor.joinable())
    {
        mAcceptor.join();
    }
    {
        const std::lock_guard<std::mutex> hold(mConnectionsLock);
        for (Connection& connection : mConnections)
        {
            // Wakes a thread that waits inside a frame.
            shutdown(connection.socket, SHUT_RDWR);
        }
    }
    // Each descriptor is closed after its thread has ended. Closed earlier, its number could be
    // given to another file while the thread still used it.
    for (Connection& connection : mConnections)
    {
        connection.thread.join();
        close(connection.socket);
    }
    if (mSocket >= 0)
    {
        close(mSocket);
    }
    if (mListener != nullptr)
    {
        modbus_free(mListener);
    }
}

void ModbusServer::start()
{
    const std::string where =
        (mConfig.listen.find(':') != std::string::npos ? "[" + mConfig.listen + "]"
                                                       : mConfig.listen) +
        ":" + std::to_string(mPort);
    // Logged before the thread starts, so this line precedes those of the first client. The port
    // is the one really bound.
    mLog.event("modbus-listening",
               "Modbus TCP on " + where + ", unit " + std::to_string(mConfig.unitId),
               {{"listen", mConfig.listen}, {"port", mPort}, {"unit_id", mConfig.unitId}});
    mAcceptor = std::thread([this] { acceptClients(); });
}

void ModbusServer::acceptClients()
{
    for (;;)
    {
        // Waits for a client or the stop signal, whichever comes first. The stop descriptor is
        // only polled, not read, so this loop does not use up the signal that the client threads
        // wait for too.
        pollfd entries[2] = {{mSocket, POLLIN, 0}, {mStop.descriptor(), POLLIN, 0}};
        if (poll(entries, 2, -1) < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            mLog.event("modbus-failed",
                       std::string("cannot wait for clients: ") + std::strerror(errno));
            return;
        }
        if ((entries[1].revents & POLLIN) != 0)
        {
            return;
        }
        const int socket = accept4(mSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
        {
            // The client may have gone between poll and accept; that is no reason to stop serving
            // others.
            continue;
        }
        // Frees the places of clients that have left before they are counted against the limit. It
        // takes mConnectionsLock itself, so it must come before the lock below.
        reapFinished();
        const std::string peer = peerText(socket);
        const std::lock_guard<std::mutex> hold(mConnectionsLock);
        if (mConnections.size() >= mConfig.maxClients)
        {
            mLog.event("modbus-client-refused",
                       peer + ": already " + std::to_string(mConfig.maxClients) +
                           " clients (modbus.max_clients)",
                       {{"peer", peer}});
            close(socket);
            continue;
        }
        // The thread works on this entry by reference, so the entry must keep its address while
        // others are added or erased, and must live until the thread is joined.
        Connection& connection = mConnections.emplace_back();
        connection.socket = socket;
        connection.peer = peer;
        mLog.event("modbus-client", peer + " connected", {{"peer", peer}});
        connection.thread = std::thread([this, &connection] { serve(connection); });
    }
}

// Joins, closes and removes the connections whose thread has set `done`. It runs when a new client
// arrives, so until then a finished connection keeps its entry and its descriptor.
void ModbusServer::reapFinished()
{
    const std::lock_guard<std::mutex> hold(mConnectionsLock);
    for (auto at = mConnections.begin(); at != mConnections.end();)
    {
        if (at->done)
        {
            at->thread.join();
            close(at->socket);
            at = mConnections.erase(at);
        }
        else
        {
            ++at;
        }
    }
}

void ModbusServer::serve(Connection& connection)
{
    // This context does not listen or connect: it only carries the accepted socket for libmodbus,
    // so its address and port are not used. Each thread has its own, as a context is not meant for
    // sharing.
    modbus_t* context = modbus_new_tcp_pi(mConfig.listen.c_str(), "0");
    modbus_set_socket(context, connection.socket);
    modbus_set_byte_timeout(context, 0, kByteTimeoutUs);
    uint8_t request[MODBUS_TCP_MAX_ADU_LENGTH];
    std::string reason = "closed the connection";
    for (;;)
    {
        pollfd entries[2] = {{connection.socket, POLLIN, 0}, {mStop.descriptor(), POLLIN, 0}};
        if (poll(entries, 2, -1) < 0 && errno != EINTR)
        {
            break;
        }
        // Looked at before the client's data, so a busy client cannot delay the stop.
        if ((entries[1].revents & POLLIN) != 0)
        {
            reason = "closed: the gateway stops";
            break;
        }
        // Nothing is ready after an interrupted wait, so it waits again. A hang-up or an error
        // goes on to modbus_receive, which reports it.
        if ((entries[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
        {
            continue;
        }
        const int length = modbus_receive(context, request);
        if (length < 0)
        {
            // libmodbus reports ECONNRESET when the client has closed its end, which is the
            // ordinary way to leave; the first reason stands.
            if (errno != ECONNRESET && errno != 0)
            {
                reason = std::string("closed: its frame was cut short or garbled (") +
                         modbus_strerror(errno) + ")";
            }
            break;
        }
        if (length > 0 && !answer(context, request, length, connection.peer))
        {
            reason = "closed: it sent no Modbus TCP frame";
            break;
        }
    }
    // The descriptor belongs to the connection, so the context gives it up before it is freed.
    modbus_set_socket(context, -1);
    modbus_free(context);
    // The client sees its connection end now; the descriptor is closed when the
    // connection is reaped.
    shutdown(connection.socket, SHUT_RDWR);
    mLog.event("modbus-client-closed", connection.peer + " " + reason, {{"peer", connection.peer}});
    // Set last: whoever reaps the connection joins this thread under mConnectionsLock and should
    // find it all but finished.
    connection.done = true;
}

// Returns false only for a bad header, after which serve() ends the connection. A refused request
// returns true, as the client has its exception and may go on. The length field counts what
// follows it, so it is 6 less than the frame: a read request of 12 bytes says 6.
bool ModbusServer::answer(modbus_t* context, const uint8_t* request, int length,
                          const std::string& peer)
{
    // A frame whose header is not Modbus TCP's (protocol 0, the length of what follows
    // it) is no request to answer: the stream cannot be trusted from here on.
    if (length < kHeader + 1 || wordAt(request + 2) != 0 || wordAt(request + 4) != length - 6)
    {
        return false;
    }
    const uint8_t unit = request[6];
    const uint8_t code = request[7];
    // Starts at the function code, so spanOf finds the address at offset 1 and the quantity or
    // value at offset 3.
    const uint8_t* pdu = request + kHeader;
    const auto refuse = [&](int exception) {
        modbus_reply_exception(context, request, static_cast<unsigned>(exception));
        return true;
    };
    if (unit != mConfig.unitId && unit != kThisServer)
    {
        return refuse(MODBUS_EXCEPTION_GATEWAY_PATH);
    }
    const std::optional<Function> function = functionOf(code);
    if (!function)
    {
        return refuse(MODBUS_EXCEPTION_ILLEGAL_FUNCTION);
    }
    const std::variant<Span, int> spanned = spanOf(code, pdu);
    if (const int* exception = std::get_if<int>(&spanned))
    {
        return refuse(*exception);
    }
    const Span& span = std::get<Span>(spanned);
    // Address 65535 with a count of 1 just fits. Past that, the casts to 16 bits below would wrap
    // round to address 0 and reach the wrong registers.
    if (span.start + span.count > 0x10000)
    {
        return refuse(MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS);
    }
    // Made before any output is written, so a lack of memory is reported while the outputs are
    // still untouched.
    const Mapping mapping = mappingFor(function->table, span.start, span.count);
    if (!mapping)
    {
        return refuse(MODBUS_EXCEPTION_SLAVE_OR_SERVER_FAILURE);
    }
    if (function->write)
    {
        const auto planned = writesOf(mMap, function->table, span);
        if (const int* exception = std::get_if<int>(&planned))
        {
            return refuse(*exception);
        }
        // In address order, up to the first write that fails. Outputs written before it are not
        // set back, although the client gets an exception for the whole request.
        for (const OutputWrite& write : std::get<std::vector<OutputWrite>>(planned))
        {
            const WriteOutcome outcome =
                mBoards[write.board]->write(write.output, write.value, "modbus " + peer);
            if (outcome.status != WriteStatus::Done)
            {
                // A refused value is the client's matter; any other failure is reported as the
                // server's.
                return refuse(outcome.status == WriteStatus::Refused
                                  ? MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE
                                  : MODBUS_EXCEPTION_SLAVE_OR_SERVER_FAILURE);
            }
        }
    }
    else
    {
        Reader reader(mBoards);
        for (int i = 0; i < span.count; ++i)
        {
            const std::optional<RegisterHit> hit =
                mMap.find(function->table, static_cast<uint16_t>(span.start + i));
            // A single address that the map does not have refuses the whole read, rather than
            // filling the gap with a made-up 0.
            if (!hit)
            {
                return refuse(MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS);
            }
            const uint16_t value = reader.value(*hit);
            // The index is i, not the address, because the mapping begins at the span's start. The
            // table must be the one mappingFor gave entries to; the others have no storage.
            switch (function->table)
            {
            case DataTable::Coils:
                mapping->tab_bits[i] = static_cast<uint8_t>(value);
                break;
            case DataTable::DiscreteInputs:
                mapping->tab_input_bits[i] = static_cast<uint8_t>(value);
                break;
            case DataTable::HoldingRegisters:
                mapping->tab_registers[i] = value;
                break;
            case DataTable::InputRegisters:
                mapping->tab_input_registers[i] = value;
                break;
            }
        }
    }
    // libmodbus forms the answer (and, for a write, takes the values into the mapping
    // made for it alone).
    modbus_reply(context, request, length, mapping.get());
    return true;
}
} // namespace orvel::gateway
