/*
 * Creates a memory file and maps it shared, so that stores through other shared mappings of its
 * descriptor appear in this view; the object owns descriptor and view until it is destroyed.
 */
#include "GpioLayout.hpp"

#include "../Common.hpp"
#include "../RealCalls.hpp"

#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace orvelsim
{
RegisterMemory::RegisterMemory(size_t bytes) : mSize(bytes)
{
    mFd = memfd_create("orvelsim-registers", MFD_CLOEXEC);
    if (mFd < 0 || ftruncate(mFd, static_cast<off_t>(bytes)) != 0)
    {
        const std::string why = strerror(errno);
        if (mFd >= 0)
        {
            // The destructor does not run when the constructor throws, so the descriptor is closed
            // here.
            real::close(mFd);
        }
        throw SimError("cannot create the register pages: " + why);
    }
    mView = real::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, mFd, 0);
    if (mView == MAP_FAILED)
    {
        real::close(mFd);
        throw SimError(std::string("cannot map the register pages: ") + strerror(errno));
    }
}

RegisterMemory::~RegisterMemory()
{
    real::munmap(mView, mSize);
    real::close(mFd);
}
} // namespace orvelsim
