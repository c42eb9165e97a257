// What the tests of the simulator itself share beyond the fixture: the GPIO register page
// mapped as a program maps it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace orveltest
{
// The GPIO page through `node` (at physical address `physical` for /dev/mem; /dev/gpiomem
// maps the GPIO block whatever the offset), unmapped when dropped.
class MappedGpio
{
  public:
    explicit MappedGpio(const char* node = "/dev/gpiomem", uint64_t physical = 0)
    {
        int fd = open(node, O_RDWR | O_SYNC);
        EXPECT_GE(fd, 0) << node;
        mPage = mmap(nullptr, kPageSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd,
                     static_cast<off_t>(physical));
        close(fd); // the mapping outlives the descriptor, as on the Pi
        EXPECT_NE(MAP_FAILED, mPage) << node;
    }
    ~MappedGpio()
    {
        if (mPage != MAP_FAILED)
        {
            munmap(mPage, kPageSize);
        }
    }
    MappedGpio(const MappedGpio&) = delete;
    MappedGpio& operator=(const MappedGpio&) = delete;

    volatile uint32_t* words() const { return static_cast<volatile uint32_t*>(mPage); }

  private:
    static constexpr size_t kPageSize = 4096;
    void* mPage = MAP_FAILED;
};
} // namespace orveltest
