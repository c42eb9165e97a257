/*
 * Moves one packet, with the descriptors attached to it, through a single sendmsg() or recvmsg()
 * call that is repeated while signals interrupt it. Both directions size their control buffer by
 * the same limit, so what send() attaches fits what receive() offers. Errors come back as errno
 * values, and the descriptors that receive() lists belong to its caller, who has to close or keep
 * them.
 */
#include "Wire.hpp"

#include "../RealCalls.hpp"

#include <algorithm>
#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace orvelsim::wire
{
namespace
{
constexpr size_t kMaxDescriptors = 16;
} // namespace

int send(int socket, const Bytes& packet, const std::vector<int>& descriptors)
{
    iovec piece{const_cast<uint8_t*>(packet.data()), packet.size()};
    msghdr message{};
    message.msg_iov = &piece;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxDescriptors)] = {};
    if (!descriptors.empty())
    {
        const size_t bytes = sizeof(int) * std::min(descriptors.size(), kMaxDescriptors);
        message.msg_control = control;
        message.msg_controllen = CMSG_SPACE(bytes);
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        // CMSG_LEN counts the header and the numbers, CMSG_SPACE the padding as well: on 64-bit
        // Linux one descriptor gives 20 and 24.
        header->cmsg_len = CMSG_LEN(bytes);
        std::memcpy(CMSG_DATA(header), descriptors.data(), bytes);
    }
    for (;;)
    {
        if (real::sendmsg(socket, &message, MSG_NOSIGNAL) >= 0)
        {
            return 0;
        }
        if (errno != EINTR)
        {
            return errno;
        }
    }
}

int receive(int socket, Bytes& packet, std::vector<int>& descriptors)
{
    packet.resize(kMaxPacket);
    iovec piece{packet.data(), packet.size()};
    msghdr message{};
    message.msg_iov = &piece;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxDescriptors)];
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t count;
    do
    {
        count = real::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
    } while (count < 0 && errno == EINTR);
    if (count <= 0)
    {
        return count == 0 ? ECONNRESET : errno;
    }
    packet.resize(static_cast<size_t>(count));
    descriptors.clear();
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
         header = CMSG_NXTHDR(&message, header))
    {
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS)
        {
            // Undoes CMSG_LEN: a cmsg_len of 20 less the 16 of the header leaves 4 bytes, one
            // descriptor.
            const size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < count; ++i)
            {
                int fd;
                std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
                descriptors.push_back(fd);
            }
        }
    }
    // The descriptors are listed even when the packet was cut, so that the caller can close them.
    return (message.msg_flags & MSG_TRUNC) != 0 ? EMSGSIZE : 0;
}
} // namespace orvelsim::wire
