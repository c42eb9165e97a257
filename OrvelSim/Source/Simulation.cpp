/*
 * Answers a program's file, socket and mapping calls for one simulated Pi, and builds the buses,
 * chips and boards behind them. The constructor fills a list of device families; a path goes to
 * the first family that claims it, and an unclaimed one is left to the real system. open() and
 * socket() obtain a file object, which handOutFile() keeps under a fresh id if it answers calls,
 * so that later reads, writes and ioctls reach it. Mappings are tracked by start address, and
 * stores into a trapped page come back through receiveGpioStore(). Callers hold the simulator's
 * lock throughout.
 */
#include "Simulation.hpp"

#include "RealCalls.hpp"
#include "Simulator.hpp"
#include "chips/ChipTypes.hpp"
#include "platform/BcmGpioPage.hpp"
#include "platform/CpuInfo.hpp"
#include "platform/DeviceTree.hpp"
#include "platform/GpioBusSysfs.hpp"
#include "platform/GpioChardev.hpp"
#include "platform/MemDevice.hpp"
#include "platform/Rp1GpioWindow.hpp"
#include "platform/StoreTrap.hpp"
#include "platform/SysfsDevices.hpp"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <algorithm>
#include <atomic>
#include <sys/mman.h>

namespace orvelsim
{
namespace
{
// The directories of the real system that list simulated entries beside their own.
const char* const kMergedDirectories[] = {"/dev",      "/sys/class", "/sys/class/tty",
                                          "/sys/class/net", "/sys/bus", "/sys/devices/platform"};

// The SoC's GPIO registers: the peripheral blocks at each BCM SoC's physical base, or
// RP1's GPIO window behind the BCM2712.
std::unique_ptr<GpioLayout> gpioLayout(Soc soc)
{
    switch (soc)
    {
    case Soc::Bcm2835:
        return std::make_unique<BcmGpioPage>(0x20000000u);
    case Soc::Bcm2836:
    case Soc::Bcm2837:
        return std::make_unique<BcmGpioPage>(0x3F000000u);
    case Soc::Bcm2711:
        return std::make_unique<BcmGpioPage>(0xFE000000u);
    case Soc::Bcm2712:
        return std::make_unique<Rp1GpioWindow>();
    }
    return nullptr;
}

// File ids are never reused, not even by the next simulation: a program (on the shared Pi,
// another process) may still name a file of the last one.
std::atomic<uint64_t> gNextId{1};

// A store of the program into its GPIO page, from the fault handler of the storing
// thread: applied under the simulator's lock, if the page still belongs to the running
// simulation.
void receiveGpioStore(void* owner, uint32_t byteOffset, uint32_t value)
{
    Simulator::Call call;
    Simulation* simulation = call.simulation();
    // The owner is the register object that mmap() gave to StoreTrap::watch(). Comparing it with
    // the running simulation's registers drops a late store that belongs to a stopped simulation,
    // or that arrives when none runs.
    if (simulation != nullptr && &simulation->gpio() == owner)
    {
        simulation->gpio().store(byteOffset, value);
    }
}
} // namespace

// Members are initialised in the order the header declares them, not the order written here, so
// mGpio must stay declared ahead of the controllers and SPI buses that take a reference to it.
Simulation::Simulation(const Scenario& scenario, std::mutex& lock, Recorder recorder,
                       HandOut& handOut)
    : mRecorder(recorder), mHandOut(handOut), mPi(scenario.pi), mGeneration(gNextId.fetch_add(1)),
      mGpio(std::make_unique<GpioRegisters>(gpioLayout(scenario.pi.soc), lock)),
      mGpioControllers(std::make_unique<GpioControllers>(*mGpio, scenario)),
      mSpi(std::make_unique<SpiBuses>(scenario.spi, *mGpio)),
      mSerial(std::make_unique<SerialPorts>(scenario.serialPorts, lock, recorder)),
      mCan(std::make_unique<CanNetwork>(scenario.canBuses, lock, recorder))
{
    for (const Json& chip : scenario.spi.chips)
    {
        // The chip is created first with an empty connection, because wiring needs a reference to
        // it. The chip lives on the heap, so that reference stays good when the struct is moved
        // into the vector.
        StandaloneChip standalone{createStandaloneChip(chip), Connection()};
        standalone.wire = mSpi->wire(parseSpiPlace(chip), *standalone.chip);
        mStandaloneChips.push_back(std::move(standalone));
    }
    for (const auto& [pin, level] : scenario.gpioInputs)
    {
        // Valid pins run from 0 to kPinCount - 1; anything else ends the construction with a
        // SimError before it reaches the registers.
        if (pin < 0 || pin >= GpioRegisters::kPinCount)
        {
            throw SimError("gpio_inputs: pin " + std::to_string(pin) + " does not exist");
        }
        mGpio->setInput(pin, level);
    }
    mGpioSignals = std::make_unique<GpioSignals>(*mGpio, scenario.gpioSignals);
    for (const I2cAdapterDescription& adapter : scenario.adapters)
    {
        // The sign is tested first, so a negative number is never inserted. try_emplace() reports
        // false for a number already present: with adapters 1, 0, 1 the third entry throws.
        if (adapter.number < 0 ||
            !mAdapters.try_emplace(adapter.number, adapter.number, adapter.tenBit).second)
        {
            throw SimError("i2c: adapter " + std::to_string(adapter.number) +
                           " is negative or listed twice");
        }
    }
    // The kinds of node the simulated Pi has, each claiming its own names.
    mFamilies.push_back(std::make_unique<CpuInfoFamily>(scenario.pi));
    mFamilies.push_back(std::make_unique<DeviceTreeFamily>(scenario.pi));
    mFamilies.push_back(std::make_unique<I2cFamily>(mAdapters, recorder));
    mFamilies.push_back(std::make_unique<SpiFamily>(*mSpi, recorder));
    mFamilies.push_back(std::make_unique<SerialFamily>(*mSerial, recorder));
    mFamilies.push_back(std::make_unique<MemFamily>(*mGpio, scenario.pi.devMemOpenErrno,
                                                    scenario.pi.devGpiomemOpenErrno));
    mFamilies.push_back(
        std::make_unique<GpioChardevFamily>(*mGpio, *mGpioControllers, *this, recorder));
    mFamilies.push_back(std::make_unique<GpioBusSysfsFamily>(*mGpioControllers));
    auto sysfsGpio = std::make_unique<SysfsGpioFamily>(*mGpio, *mGpioControllers,
                                                       scenario.gpioSysfs.present, recorder);
    // The raw pointer has to be taken before the move empties sysfsGpio. The family itself does
    // not move, so mSysfsGpio stays valid for as long as mFamilies holds it.
    mSysfsGpio = sysfsGpio.get();
    mFamilies.push_back(std::move(sysfsGpio));
    mFamilies.push_back(
        std::make_unique<SysfsDevicesFamily>(scenario.pi.soc, mAdapters, *mSerial, *mCan));
    for (const Json& board : scenario.boards)
    {
        addBoard(board);
    }
}

Simulation::~Simulation()
{
    // The applier ticks the boards' models: it stops before anything goes. The models
    // then go before the buses and pins they are wired to (member order).
    mGpio->stopApplier();
    // The serial lines and the periodic CAN nodes have threads of their own: they stop
    // before the ports, sockets and buses they use go.
    mSerial->stop();
    mCan->stop();
}

// Also called by the constructor, after the scenario's own adapters are in place. An adapter that
// is already there keeps its 10-bit setting; the false below applies only to one created here.
void Simulation::addBoard(const Json& description)
{
    auto board = std::make_unique<Board>(description, *mSpi, *mGpio);
    // An adapter that carries a board exists even when the scenario does not list it.
    I2cAdapter& adapter =
        mAdapters.try_emplace(board->adapter(), board->adapter(), false).first->second;
    Connection attachment = adapter.attach(board->address(), *board);
    // The place is read out now because the next statement moves the board pointer away.
    const std::pair<int, int> place{board->adapter(), board->address()};
    mBoards.emplace(place, PlacedBoard{description, std::move(board), std::move(attachment)});
}

Json Simulation::describePi() const
{
    char revision[16];
    // Pads to at least six hex digits: 0xc03111 gives "c03111" and 0x10 gives "000010". A 32-bit
    // value needs at most eight digits and the terminator, which fits the buffer.
    std::snprintf(revision, sizeof revision, "%06x", mPi.revision);
    return {{"revision", revision}, {"soc", socName(mPi.soc)}};
}

Json Simulation::describeBoards() const
{
    Json boards = Json::array();
    // The map's key order lists the boards by adapter and then by address, whatever order they
    // were added in. A description without a type shows null, and one without a serial an empty
    // string.
    for (const auto& [place, placed] : mBoards)
    {
        boards.push_back({{"adapter", place.first},
                          {"address", place.second},
                          {"type", placed.description.value("type", Json())},
                          {"serial", placed.description.value("serial", "")}});
    }
    return boards;
}

bool Simulation::removeBoard(int adapter, int address)
{
    return mBoards.erase({adapter, address}) != 0;
}

Board* Simulation::board(int adapter, int address)
{
    auto it = mBoards.find({adapter, address});
    // The pointer is borrowed: it dangles once removeBoard() erases this place or the simulation
    // goes.
    return it == mBoards.end() ? nullptr : it->second.board.get();
}

DeviceFamily* Simulation::familyOf(const std::string& path) const
{
    // The first family that claims the path wins, so the order in which the constructor adds
    // families matters wherever two claims overlap.
    for (const auto& family : mFamilies)
    {
        if (family->claims(path))
        {
            return family.get();
        }
    }
    return nullptr;
}

DeviceFile* Simulation::file(uint64_t id) const
{
    auto it = mFiles.find(id);
    return it == mFiles.end() ? nullptr : it->second.get();
}

void Simulation::recordCall(int op, const std::string& device, uint64_t argument, long result)
{
    Transaction transaction;
    transaction.op = op;
    transaction.device = device;
    transaction.argument = argument;
    transaction.result = result;
    mRecorder.log.record(std::move(transaction));
}

long Simulation::handOutFile(std::unique_ptr<DeviceFile> file, int flags)
{
    const int descriptor = file->createDescriptor(flags);
    if (descriptor < 0)
    {
        return descriptor;
    }
    // Such a file needs no further help from the simulation: the descriptor goes out with id 0,
    // and the file object is destroyed on return.
    if (!file->answersCalls())
    {
        return mHandOut.handOut(descriptor, 0, nullptr);
    }
    const uint64_t id = gNextId.fetch_add(1);
    // Kept before it is handed out, because the receiver is given a pointer to the stored file. If
    // the hand-out fails, the entry is erased again and the id is simply skipped.
    DeviceFile* kept = mFiles.emplace(id, std::move(file)).first->second.get();
    const long handedOut = mHandOut.handOut(descriptor, id, kept);
    if (handedOut < 0)
    {
        mFiles.erase(id);
    }
    return handedOut;
}

std::optional<long> Simulation::open(const std::string& path, int flags, bool asStream)
{
    DeviceFamily* family = familyOf(path);
    if (family == nullptr)
    {
        return std::nullopt;
    }
    if (asStream && !family->opensAsStream())
    {
        // Returns ahead of the fault check and the log, so a refused stream neither uses up an
        // armed open fault nor leaves an entry.
        return -EOPNOTSUPP; // device nodes are used through descriptors, not stdio streams
    }
    mGpio->apply();
    long result;
    // An armed fault stands in for the open: the family is not asked and no file comes into being,
    // but the call is still logged with the negated errno.
    if (int error = mRecorder.faults.takeErrno({path, ORVELSIM_OP_OPEN}))
    {
        result = -error;
    }
    else
    {
        int refusal = 0;
        std::unique_ptr<DeviceFile> device = family->open(path, flags, refusal);
        if (device && asStream && device->answersCalls())
        {
            // A stdio stream reads and closes through glibc's own calls, which no
            // interposer sees: only a plain file of the program's can back one.
            refusal = device->directory() ? EISDIR : EOPNOTSUPP;
            // Dropping the file makes the next line take its refusal branch. A directory thus
            // gives -EISDIR to fopen().
            device.reset();
        }
        result = device ? handOutFile(std::move(device), flags) : -refusal;
    }
    recordCall(ORVELSIM_OP_OPEN, path, static_cast<uint64_t>(flags), result);
    return result;
}

std::optional<long> Simulation::socket(int domain, int type, int protocol)
{
    if (domain != PF_CAN)
    {
        return std::nullopt;
    }
    const std::string device = "can";
    long result;
    if (int error = mRecorder.faults.takeErrno({device, ORVELSIM_OP_OPEN}))
    {
        result = -error;
    }
    else
    {
        int refusal = 0;
        std::unique_ptr<DeviceFile> socket = mCan->openSocket(type, protocol, refusal);
        // The socket type is passed as the flags: on the Pi's Linux, SOCK_CLOEXEC and
        // SOCK_NONBLOCK have the same values as O_CLOEXEC and O_NONBLOCK.
        result = socket ? handOutFile(std::move(socket), type) : -refusal;
    }
    recordCall(ORVELSIM_OP_OPEN, device, static_cast<uint64_t>(protocol), result);
    return result;
}

long Simulation::release(uint64_t id, bool takeFault)
{
    auto it = mFiles.find(id);
    if (it == mFiles.end())
    {
        // An id that is unknown or already released counts as success, and is neither logged nor
        // charged with a fault.
        return 0;
    }
    // Copied, since erasing the entry destroys the file that owns the path, and the log still
    // needs it.
    const std::string device = it->second->path();
    mFiles.erase(it);
    mGpio->apply();
    return recordClose(device, takeFault);
}

long Simulation::closeKept(uint64_t id)
{
    const DeviceFile* kept = file(id);
    return kept != nullptr ? recordClose(kept->path(), true) : 0;
}

long Simulation::recordClose(const std::string& device, bool takeFault)
{
    // Without takeFault an armed close fault stays armed for a later close. With it, a fault of
    // EIO (5) is both logged and returned as -5.
    const int error = takeFault ? mRecorder.faults.takeErrno({device, ORVELSIM_OP_CLOSE}) : 0;
    recordCall(ORVELSIM_OP_CLOSE, device, 0, -error);
    return -error;
}

std::optional<long> Simulation::ioctl(DeviceFile& file, unsigned long request, void* argument)
{
    mGpio->apply();
    return file.ioctl(request, argument);
}

std::optional<long> Simulation::read(DeviceFile& file, void* buffer, size_t count)
{
    mGpio->apply();
    return file.read(buffer, count);
}

std::optional<long> Simulation::write(DeviceFile& file, const void* buffer, size_t count)
{
    mGpio->apply();
    return file.write(buffer, count);
}

std::optional<int> Simulation::list(const std::string& path, std::vector<DirectoryEntry>& entries)
{
    DeviceFamily* family = familyOf(path);
    if (family != nullptr)
    {
        return family->list(path, entries);
    }
    const size_t end = path.find_last_not_of('/');
    // Trailing slashes are cut so that "/dev/" matches "/dev": the last other character is at
    // index 3, and substr(0, 4) remains. A path of slashes alone becomes "/", which is not a
    // merged directory.
    const std::string directory = end == std::string::npos ? "/" : path.substr(0, end + 1);
    for (const char* merged : kMergedDirectories)
    {
        if (directory == merged)
        {
            return listMerged(directory, entries);
        }
    }
    return std::nullopt;
}

int Simulation::listMerged(const std::string& directory, std::vector<DirectoryEntry>& entries)
{
    DIR* stream = real::opendir(directory.c_str());
    if (stream == nullptr)
    {
        return errno;
    }
    entries.clear();
    while (const dirent64* entry = real::readdir64(stream))
    {
        const std::string name = entry->d_name;
        struct stat ignored;
        // The test is whether status() answers, not what it answers: a claimed name is skipped
        // even if the answer is an errno. A real node can therefore not show through where the
        // simulation has none.
        if (name == "." || name == ".." || status(directory + "/" + name, false, ignored))
        {
            continue; // an entry the simulator answers for lists as the simulation has it
        }
        entries.push_back({name, entry->d_type});
    }
    real::closedir(stream);
    std::vector<DirectoryEntry> simulated;
    for (const auto& family : mFamilies)
    {
        family->addEntries(directory, simulated);
    }
    for (const DirectoryEntry& entry : simulated)
    {
        // The search covers entries added earlier in this loop too, so a name that two families
        // offer is listed once, with the type given first.
        const bool listed = std::any_of(entries.begin(), entries.end(), [&](const DirectoryEntry& e) {
            return e.name == entry.name;
        });
        if (!listed)
        {
            entries.push_back(entry);
        }
    }
    return 0;
}

std::optional<int> Simulation::status(const std::string& path, bool followLinks,
                                      struct stat& status)
{
    // A chain of links is followed as far as the kernel would (ELOOP beyond).
    constexpr int kMaxLinks = 40;
    std::string at = path;
    // Passes 0 to 40 allow 40 links to be followed and the node behind them examined. If that node
    // is a link as well, the loop ends and the result is ELOOP.
    for (int links = 0; links <= kMaxLinks; ++links)
    {
        DeviceFamily* family = familyOf(at);
        if (family == nullptr)
        {
            // Still at the starting path means that no link was followed, so the caller makes the
            // real call itself.
            if (at == path)
            {
                return std::nullopt;
            }
            // A simulated link into the real system.
            return real::stat(at.c_str(), &status) == 0 ? 0 : errno;
        }
        const std::optional<DeviceFamily::Link> link = family->linkAt(at);
        if (!link)
        {
            return family->status(at, status);
        }
        if (!followLinks)
        {
            // As with lstat(), the size of a link is the length of its target text.
            status = nodeStatus(at, S_IFLNK, 0777, 0, static_cast<off_t>(link->target.size()));
            return 0;
        }
        at = link->leadsTo;
    }
    return ELOOP;
}

std::optional<int> Simulation::readLink(const std::string& path, std::string& target)
{
    DeviceFamily* family = familyOf(path);
    if (family == nullptr)
    {
        return std::nullopt;
    }
    const std::optional<DeviceFamily::Link> link = family->linkAt(path);
    if (!link)
    {
        struct stat ignored;
        const std::optional<int> exists = family->status(path, ignored);
        // A missing path reports its own errno, such as ENOENT; EINVAL is for one that exists but
        // is no link.
        return exists && *exists != 0 ? *exists : EINVAL;
    }
    target = link->target;
    return 0;
}

long Simulation::adopt(std::unique_ptr<DeviceFile> device, int flags)
{
    return handOutFile(std::move(device), flags);
}

int Simulation::list(const DeviceFile& file, std::vector<DirectoryEntry>& entries)
{
    if (!file.directory())
    {
        return ENOTDIR;
    }
    // The lookup's result is used directly, so a file that reports itself a directory must have a
    // path that some family claims.
    return familyOf(file.path())->list(file.path(), entries);
}

long Simulation::mapTarget(DeviceFile& file, uint64_t offset, size_t length, MapTarget& target)
{
    mGpio->apply();
    long result;
    if (int error = mRecorder.faults.takeErrno({file.path(), ORVELSIM_OP_MMAP}))
    {
        result = -error;
    }
    else
    {
        result = file.mapTarget(offset, length, target);
    }
    recordCall(ORVELSIM_OP_MMAP, file.path(), offset, result);
    return result;
}

long Simulation::mmap(DeviceFile& file, void* address, size_t length, int prot, int flags,
                      uint64_t offset, void** pMapped)
{
    MapTarget target;
    const long result = mapTarget(file, offset, length, target);
    if (result != 0)
    {
        return result;
    }
    // A trapped page is read-only for the program: its stores fault and are applied one
    // by one.
    const int mappedProt = target.trapStores ? (prot & ~PROT_WRITE) | PROT_READ : prot;
    // MAP_PRIVATE is swapped for MAP_SHARED because a private mapping would put the program's
    // writes into its own copies of the pages, where the backing file never sees them.
    void* mapped = real::mmap(address, length, mappedProt, (flags & ~MAP_PRIVATE) | MAP_SHARED,
                              target.backingFd, target.backingOffset);
    if (mapped == MAP_FAILED)
    {
        return -errno;
    }
    *pMapped = mapped;
    // Assignment replaces an old record at the same address, which can remain when the program
    // maps over a page with MAP_FIXED.
    mMappings[mapped] = Mapping{file.path(), offset, length, target.trapStores};
    if (target.trapStores)
    {
        StoreTrap::watch(mapped, length, target.backingFd, target.backingOffset, receiveGpioStore,
                         mGpio.get());
    }
    return 0;
}

void Simulation::restartAfterFork()
{
    mGpio->restartAfterFork();
    mSerial->restartAfterFork();
    mCan->restartAfterFork();
}

void Simulation::releaseMappings()
{
    for (const auto& [address, mapping] : mMappings)
    {
        if (mapping.trapped)
        {
            StoreTrap::unwatch(address);
            // The page stays mapped in the program, so it is made writable: with the trap gone, a
            // later store would otherwise fault with nobody to apply it.
            real::mprotect(address, mapping.length, PROT_READ | PROT_WRITE);
        }
    }
    mMappings.clear();
}

std::optional<long> Simulation::munmap(void* address, size_t length)
{
    // Only the exact start address of a mapping is found; an address one page into it yields an
    // empty result.
    auto it = mMappings.find(address);
    if (it == mMappings.end())
    {
        return std::nullopt;
    }
    // A copy, because the entry may be erased before the log reads its device and offset.
    const Mapping mapping = it->second;
    if (mapping.trapped)
    {
        StoreTrap::unwatch(address);
    }
    long result = real::munmap(address, length) == 0 ? 0 : -errno;
    // After a failed unmap the record stays, so the program can try again with the same address.
    if (result == 0)
    {
        mMappings.erase(it);
    }
    recordCall(ORVELSIM_OP_MUNMAP, mapping.device, mapping.offset, result);
    return result;
}

} // namespace orvelsim
