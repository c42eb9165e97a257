// One running scenario: the simulated Pi's nodes, register pages, buses and boards, and
// the descriptors and mappings the program holds on them. Every member function runs
// with the simulator's lock held.
#pragma once

#include "Connection.hpp"
#include "DeviceFile.hpp"
#include "Recorder.hpp"
#include "Scenario.hpp"
#include "boards/Board.hpp"
#include "platform/CanNetwork.hpp"
#include "platform/GpioControllers.hpp"
#include "platform/GpioRegisters.hpp"
#include "platform/GpioSignals.hpp"
#include "platform/I2c.hpp"
#include "platform/SerialPorts.hpp"
#include "platform/Spi.hpp"
#include "platform/SysfsGpio.hpp"

#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace orvelsim
{
class Simulation : public DescriptorTable
{
  public:
    Simulation(const Scenario& scenario, std::mutex& lock, Recorder recorder);
    ~Simulation() override;
    Simulation(const Simulation&) = delete;
    Simulation& operator=(const Simulation&) = delete;

    // Calls of the program. Each gives a descriptor, byte count or 0 on success and a
    // negated errno on failure; an empty result means the call is not the simulator's
    // and goes on to the real system.
    std::optional<long> open(const std::string& path, int flags);
    // socket(): a descriptor or negated errno for a CAN socket; empty for other domains.
    std::optional<long> socket(int domain, int type, int protocol);
    std::optional<FILE*> fopen(const std::string& path, const char* mode, int& error);
    bool tracks(int fd) const { return mFiles.count(fd) != 0; }
    long close(int fd);
    std::optional<long> ioctl(int fd, unsigned long request, void* argument);
    std::optional<long> read(int fd, void* buffer, size_t count);
    std::optional<long> write(int fd, const void* buffer, size_t count);
    std::optional<long> lseek(int fd, off64_t offset, int whence);
    // The names in a simulated directory (given by path, or by a descriptor opened on
    // it): empty when the path is not the simulator's, else 0 or the errno of opendir().
    // /dev lists the real entries beside the simulated nodes that stat() answers for.
    std::optional<int> list(const std::string& path, std::vector<DirectoryEntry>& entries);
    int list(int fd, std::vector<DirectoryEntry>& entries);
    // stat() of a path, and fstat() of a descriptor: 0 with `status` filled, or the errno;
    // empty when the real system answers.
    std::optional<int> status(const std::string& path, struct stat& status);
    bool status(int fd, struct stat& status) const;
    // A descriptor that a simulated file hands out (a GPIO line request).
    long adopt(std::unique_ptr<DeviceFile> file, int flags) override;
    // A mapping of a register page: the address, or a negated errno.
    long mmap(void* address, size_t length, int prot, int flags, int fd, uint64_t offset,
              void** pMapped);
    // Removal of a mapping this simulation made; empty for any other address.
    std::optional<long> munmap(void* address, size_t length);
    // Makes the program's remaining register mappings plain memory again, so that nothing
    // reaches this simulation once it is stopped.
    void releaseMappings();

    // Control side.
    GpioRegisters& gpio() { return *mGpio; }
    GpioControllers& gpioControllers() { return *mGpioControllers; }
    SerialPorts& serial() { return *mSerial; }
    CanNetwork& can() { return *mCan; }
    SysfsGpioFamily& sysfsGpio() { return *mSysfsGpio; }
    // The simulated file behind a descriptor that tracks() says is one.
    DeviceFile& device(int fd) const { return *file(fd); }
    void addBoard(const Json& description);
    bool removeBoard(int adapter, int address);
    Board* board(int adapter, int address);

  private:
    // A board and its place on its adapter.
    struct PlacedBoard
    {
        std::unique_ptr<Board> board;
        Connection attachment; // dropped first: the adapter forgets the board before it goes
    };
    // A chip of "spi.chips", outside any board.
    struct StandaloneChip
    {
        std::unique_ptr<SpiChip> chip;
        Connection wire;
    };

    struct Mapping
    {
        std::string device;
        uint64_t offset;
        size_t length;
        bool trapped; // read-only for the program, its stores trapped one by one
    };

    DeviceFamily* familyOf(const std::string& path) const;
    DeviceFile* file(int fd) const;
    // The real entries of /dev but those the simulator answers for, and its nodes.
    int listDevices(std::vector<DirectoryEntry>& entries);
    void recordCall(int op, const std::string& device, uint64_t argument, long result);

    Recorder mRecorder;
    DeviceFile::SharedFile mSharedFile; // behind the program's descriptors of device nodes
    std::unique_ptr<GpioRegisters> mGpio;
    std::unique_ptr<GpioControllers> mGpioControllers;
    std::unique_ptr<SpiBuses> mSpi;
    std::map<int, I2cAdapter> mAdapters;
    std::unique_ptr<SerialPorts> mSerial;
    std::unique_ptr<CanNetwork> mCan;
    std::vector<std::unique_ptr<DeviceFamily>> mFamilies;
    SysfsGpioFamily* mSysfsGpio = nullptr; // one of mFamilies
    std::map<int, std::unique_ptr<DeviceFile>> mFiles;
    std::map<void*, Mapping> mMappings;
    // The models, wired to the buses and pins above, go before them.
    std::unique_ptr<GpioSignals> mGpioSignals;
    std::vector<StandaloneChip> mStandaloneChips;
    std::map<std::pair<int, int>, PlacedBoard> mBoards; // by (adapter, address)
};
} // namespace orvelsim
