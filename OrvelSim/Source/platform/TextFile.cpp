/*
 * Copies the held text into a fresh memfd on each open, returning a descriptor rewound to offset
 * 0, or a negative errno.
 */
#include "TextFile.hpp"

#include "../RealCalls.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace orvelsim
{
TextFile::TextFile(const std::string& path, std::string text)
    : DeviceFile(path), mText(std::move(text))
{
}

int TextFile::createDescriptor(int flags)
{
    int fd = memfd_create(path().c_str(), (flags & O_CLOEXEC) ? MFD_CLOEXEC : 0);
    if (fd < 0)
    {
        return -errno;
    }
    if (real::write(fd, mText.data(), mText.size()) != static_cast<ssize_t>(mText.size()) ||
        real::lseek(fd, 0, SEEK_SET) != 0)
    {
        // Saved first, because close() may overwrite errno.
        int error = errno;
        real::close(fd);
        return -error;
    }
    return fd;
}
} // namespace orvelsim
