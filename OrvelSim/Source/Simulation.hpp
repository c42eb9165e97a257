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
// Where the descriptors of the files that a simulation opens go: to the program of this
// process, or (on the shared Pi) to the program of the process whose call is served.
class HandOut
{
  public:
    virtual ~HandOut() = default;
    // Gives the program `descriptor`, of the simulation's file `file` with id `id` (null
    // and 0 for a file the simulation keeps nothing of): the number by which the program
    // knows it, or a negated errno (the descriptor is then closed).
    virtual long handOut(int descriptor, uint64_t id, const DeviceFile* file) = 0;
};

class Simulation : public DescriptorTable
{
  public:
    Simulation(const Scenario& scenario, std::mutex& lock, Recorder recorder, HandOut& handOut);
    ~Simulation() override;
    Simulation(const Simulation&) = delete;
    Simulation& operator=(const Simulation&) = delete;

    // Calls of the program. Each gives a descriptor, byte count or 0 on success and a
    // negated errno on failure; an empty result means the call is not the simulator's
    // and goes on to the real system. The files the program holds are named by the ids
    // that open() and socket() hand out with their descriptors.
    //
    // open(): `asStream` for fopen(), which only the families that offer stdio streams
    // take (EOPNOTSUPP from the others).
    std::optional<long> open(const std::string& path, int flags, bool asStream = false);
    // socket(): a descriptor or negated errno for a CAN socket; empty for other domains.
    std::optional<long> socket(int domain, int type, int protocol);
    // The file with id `id`, null once it has gone.
    DeviceFile* file(uint64_t id) const;
    // The file goes, as at the last close of its descriptors: logged as a close of its
    // node, which an armed close fault fails (the file goes anyway) when `takeFault`.
    long release(uint64_t id, bool takeFault);
    // A close of a file that stays because it serves every descriptor of its node (on the
    // shared Pi, a serial port's): logged and failed by a close fault as release() is.
    long closeKept(uint64_t id);
    // A file the program was never given goes, unlogged.
    void discard(uint64_t id) { mFiles.erase(id); }
    // Tells this simulation from every other one this process has run.
    uint64_t generation() const { return mGeneration; }
    std::optional<long> ioctl(DeviceFile& file, unsigned long request, void* argument);
    std::optional<long> read(DeviceFile& file, void* buffer, size_t count);
    std::optional<long> write(DeviceFile& file, const void* buffer, size_t count);
    // The names in a simulated directory (given by path, or by a descriptor opened on
    // it): empty when the path is not the simulator's, else 0 or the errno of opendir().
    // /dev lists the real entries beside the simulated nodes that stat() answers for.
    std::optional<int> list(const std::string& path, std::vector<DirectoryEntry>& entries);
    int list(const DeviceFile& file, std::vector<DirectoryEntry>& entries);
    // stat() of a path (lstat() without `followLinks`): 0 with `status` filled, or the
    // errno; empty when the real system answers.
    std::optional<int> status(const std::string& path, bool followLinks, struct stat& status);
    // readlink() of a path: 0 with `target` set, EINVAL for a simulated path that is no
    // link; empty when the real system answers.
    std::optional<int> readLink(const std::string& path, std::string& target);
    // A descriptor that a simulated file hands out (a GPIO line request).
    long adopt(std::unique_ptr<DeviceFile> file, int flags) override;
    // Where a mapping of `length` bytes at `offset` of the file lands: 0 with `target`
    // set, or a negated errno (an armed mmap fault); logged as the mapping.
    long mapTarget(DeviceFile& file, uint64_t offset, size_t length, MapTarget& target);
    // A mapping of a register page into this process: the address, or a negated errno.
    long mmap(DeviceFile& file, void* address, size_t length, int prot, int flags,
              uint64_t offset, void** pMapped);
    // Removal of a mapping this simulation made; empty for any other address.
    std::optional<long> munmap(void* address, size_t length);
    // Makes the program's remaining register mappings plain memory again, so that nothing
    // reaches this simulation once it is stopped.
    void releaseMappings();
    // In a forked child, whose copy of the simulation lacks the threads of the parent's:
    // the pin applier, the serial lines and the periodic CAN nodes run again.
    void restartAfterFork();
    // Before the simulated Pi answers a call: the writes that the program made past the
    // interposers (stdio's own writes into a sysfs attribute) take effect.
    void takeBypassedWrites() { mSysfsGpio->takeBypassedWrites(); }
    // One entry of the log for a call of the program that no device file logs itself.
    void recordCall(int op, const std::string& device, uint64_t argument, long result);

    // Control side.
    GpioRegisters& gpio() { return *mGpio; }
    GpioControllers& gpioControllers() { return *mGpioControllers; }
    SerialPorts& serial() { return *mSerial; }
    CanNetwork& can() { return *mCan; }
    SysfsGpioFamily& sysfsGpio() { return *mSysfsGpio; }
    void addBoard(const Json& description);
    bool removeBoard(int adapter, int address);
    Board* board(int adapter, int address);
    // What OrvelSimDescribe() shows: the Pi, and the boards with their places and identity.
    Json describePi() const;
    Json describeBoards() const;

  private:
    // A close of `device` logged, failed by an armed close fault when `takeFault`.
    long recordClose(const std::string& device, bool takeFault);
    // A board and its place on its adapter.
    struct PlacedBoard
    {
        Json description;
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
    // Hands out a descriptor of a new file (kept when it answers calls): what the program
    // knows it by, or a negated errno.
    long handOutFile(std::unique_ptr<DeviceFile> file, int flags);
    // The real entries of `directory` (one of kMergedDirectories) but those the
    // simulator answers for, and the simulator's own.
    int listMerged(const std::string& directory, std::vector<DirectoryEntry>& entries);

    Recorder mRecorder;
    HandOut& mHandOut;
    PiDescription mPi;
    uint64_t mGeneration;
    DeviceFile::SharedFile mSharedFile; // behind the program's descriptors of device nodes
    std::unique_ptr<GpioRegisters> mGpio;
    std::unique_ptr<GpioControllers> mGpioControllers;
    std::unique_ptr<SpiBuses> mSpi;
    std::map<int, I2cAdapter> mAdapters;
    std::unique_ptr<SerialPorts> mSerial;
    std::unique_ptr<CanNetwork> mCan;
    std::vector<std::unique_ptr<DeviceFamily>> mFamilies;
    SysfsGpioFamily* mSysfsGpio = nullptr; // one of mFamilies
    std::map<uint64_t, std::unique_ptr<DeviceFile>> mFiles; // by id
    uint64_t mNextId = 1;
    std::map<void*, Mapping> mMappings;
    // The models, wired to the buses and pins above, go before them.
    std::unique_ptr<GpioSignals> mGpioSignals;
    std::vector<StandaloneChip> mStandaloneChips;
    std::map<std::pair<int, int>, PlacedBoard> mBoards; // by (adapter, address)
};
} // namespace orvelsim
