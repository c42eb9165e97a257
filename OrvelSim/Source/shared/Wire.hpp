// The messages between the shared Pi's server and its clients: one request or answer per
// packet of a sequenced-packet UNIX socket, in the byte order of the machine (both ends
// run on it), with the descriptors it hands over attached (SCM_RIGHTS).
//
//   request: u16 kind, then the kind's fields         answer: the kind's fields
//
// Fields are fixed-size integers, strings and byte strings (u32 length, then the bytes),
// written and read in the same order by both ends (Requests.hpp lists what each carries).
#pragma once

#include "../Common.hpp"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace orvelsim::wire
{
// The most a packet carries: the largest transfer a device file moves, with its fields.
constexpr size_t kMaxPacket = 72 * 1024;
// The most data a read, write or send moves in one request; a device file takes less.
constexpr size_t kMaxData = 64 * 1024;

class Writer
{
  public:
    template <typename T> Writer& put(const T& value)
    {
        static_assert(std::is_trivially_copyable<T>::value, "fields are plain values");
        const auto* p = reinterpret_cast<const uint8_t*>(&value);
        mBytes.insert(mBytes.end(), p, p + sizeof value);
        return *this;
    }
    Writer& text(const std::string& value) { return blob(value.data(), value.size()); }
    Writer& blob(const void* data, size_t length)
    {
        put(static_cast<uint32_t>(length));
        const auto* p = static_cast<const uint8_t*>(data);
        mBytes.insert(mBytes.end(), p, p + length);
        return *this;
    }
    Writer& blob(const Bytes& bytes) { return blob(bytes.data(), bytes.size()); }
    const Bytes& bytes() const { return mBytes; }

  private:
    Bytes mBytes;
};

// Reads the fields of a packet; a packet shorter than its fields reads as failed (ok()
// false, zeros and empty strings from then on).
class Reader
{
  public:
    explicit Reader(const Bytes& bytes) : mBytes(bytes) {}
    template <typename T> T get()
    {
        static_assert(std::is_trivially_copyable<T>::value, "fields are plain values");
        T value{};
        if (take(sizeof value))
        {
            std::memcpy(&value, mBytes.data() + mAt - sizeof value, sizeof value);
        }
        return value;
    }
    Bytes blob()
    {
        const auto length = get<uint32_t>();
        if (!take(length))
        {
            return {};
        }
        return Bytes(mBytes.begin() + static_cast<long>(mAt - length),
                     mBytes.begin() + static_cast<long>(mAt));
    }
    std::string text()
    {
        const Bytes bytes = blob();
        return std::string(bytes.begin(), bytes.end());
    }
    bool ok() const { return mOk; }

  private:
    bool take(size_t count)
    {
        if (!mOk || mBytes.size() - mAt < count)
        {
            mOk = false;
            return false;
        }
        mAt += count;
        return true;
    }

    const Bytes& mBytes;
    size_t mAt = 0;
    bool mOk = true;
};

// Sends one packet with `descriptors` attached; 0 or the errno. Interrupted sends are
// made again.
int send(int socket, const Bytes& packet, const std::vector<int>& descriptors = {});
// Receives one packet and the descriptors attached to it (close-on-exec); 0, ECONNRESET
// when the other end has gone, or the errno.
int receive(int socket, Bytes& packet, std::vector<int>& descriptors);
} // namespace orvelsim::wire
