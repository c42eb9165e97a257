#include "LocalCalls.hpp"

#include "../ProgramDescriptors.hpp"
#include "../RealCalls.hpp"
#include "../Simulator.hpp"

#include <cerrno>
#include <unistd.h>

namespace orvelsim
{
namespace
{
class LocalCalls : public ProgramCalls
{
  public:
    Answer open(const std::string& path, int flags, bool asStream) override
    {
        Simulator::Call call;
        Simulation* simulation = call.simulation();
        return simulation ? simulation->open(path, flags, asStream) : std::nullopt;
    }

    std::optional<int> status(const std::string& path, bool followLinks,
                              struct stat& status) override
    {
        Simulator::Call call;
        Simulation* simulation = call.simulation();
        return simulation ? simulation->status(path, followLinks, status) : std::nullopt;
    }

    std::optional<int> readLink(const std::string& path, std::string& target) override
    {
        Simulator::Call call;
        Simulation* simulation = call.simulation();
        return simulation ? simulation->readLink(path, target) : std::nullopt;
    }

    std::optional<int> list(const std::string& path, std::vector<DirectoryEntry>& entries) override
    {
        Simulator::Call call;
        Simulation* simulation = call.simulation();
        return simulation ? simulation->list(path, entries) : std::nullopt;
    }

    Answer socket(int domain, int type, int protocol) override
    {
        Simulator::Call call;
        Simulation* simulation = call.simulation();
        return simulation ? simulation->socket(domain, type, protocol) : std::nullopt;
    }

    Answer close(int fd) override
    {
        Simulator::Call call;
        ProgramDescriptors& descriptors = ProgramDescriptors::instance();
        if (descriptors.find(fd) == nullptr)
        {
            return std::nullopt;
        }
        const std::optional<ProgramFile> last = descriptors.forget(fd);
        // The descriptor is given up whatever the outcome, as close() does in the kernel.
        long result = real::close(fd) == 0 ? 0 : -errno;
        if (last)
        {
            if (const long released = release(call, *last))
            {
                result = released;
            }
        }
        return result;
    }

    void duplicated(int from, int to) override
    {
        Simulator::Call call;
        ProgramDescriptors& descriptors = ProgramDescriptors::instance();
        const ProgramFile* source = descriptors.find(from);
        const std::optional<ProgramFile> copy =
            source ? std::optional<ProgramFile>(*source) : std::nullopt;
        if (const std::optional<ProgramFile> replaced = descriptors.forget(to))
        {
            release(call, *replaced);
        }
        if (copy)
        {
            descriptors.add(to, *copy);
        }
    }

    void closedRange(unsigned first, unsigned last) override
    {
        Simulator::Call call;
        for (const ProgramFile& file : ProgramDescriptors::instance().forgetRange(first, last))
        {
            release(call, file);
        }
    }

    std::optional<FileTraits> traits(int fd) override
    {
        Simulator::Call call;
        const ProgramFile* file = ProgramDescriptors::instance().find(fd);
        return file ? std::optional<FileTraits>(file->traits) : std::nullopt;
    }

    Answer ioctl(int fd, unsigned long request, void* argument) override
    {
        return onFile(fd, [&](Simulation& simulation, DeviceFile& file) {
            return simulation.ioctl(file, request, argument);
        });
    }

    Answer read(int fd, void* buffer, size_t count, bool& waits) override
    {
        return onFile(fd, [&](Simulation& simulation, DeviceFile& file) {
            waits = file.waitsWhenEmpty();
            return simulation.read(file, buffer, count);
        });
    }

    Answer write(int fd, const void* buffer, size_t count) override
    {
        return onFile(fd, [&](Simulation& simulation, DeviceFile& file) {
            return simulation.write(file, buffer, count);
        });
    }

    Answer lseek(int fd, off64_t offset, int whence) override
    {
        return onFile(fd, [&](Simulation&, DeviceFile& file) { return file.lseek(offset, whence); });
    }

    Answer mmap(int fd, void* address, size_t length, int prot, int flags, uint64_t offset,
                void** pMapped) override
    {
        return onFile(fd, [&](Simulation& simulation, DeviceFile& file) {
            return Answer(simulation.mmap(file, address, length, prot, flags, offset, pMapped));
        });
    }

    Answer munmap(void* address, size_t length) override
    {
        Simulator::Call call;
        Simulation* simulation = call.simulation();
        return simulation ? simulation->munmap(address, length) : std::nullopt;
    }

    bool status(int fd, struct stat& status) override
    {
        bool answered = false;
        onFile(fd, [&](Simulation&, DeviceFile& file) {
            answered = file.status(status);
            return Answer();
        });
        return answered;
    }

    Answer list(int fd, std::vector<DirectoryEntry>& entries) override
    {
        return onFile(fd, [&](Simulation& simulation, DeviceFile& file) {
            return Answer(-simulation.list(file, entries));
        });
    }

    Answer bind(int fd, const sockaddr* address, socklen_t length) override
    {
        return onFile(fd, [&](Simulation&, DeviceFile& file) { return file.bind(address, length); });
    }

    Answer setOption(int fd, int level, int name, const void* value, socklen_t length) override
    {
        return onFile(fd, [&](Simulation&, DeviceFile& file) {
            return file.setOption(level, name, value, length);
        });
    }

    Answer getOption(int fd, int level, int name, void* value, socklen_t* length) override
    {
        return onFile(fd, [&](Simulation&, DeviceFile& file) {
            return file.getOption(level, name, value, length);
        });
    }

    Answer send(int fd, const void* buffer, size_t count, const sockaddr* address,
                socklen_t addressLength) override
    {
        return onFile(fd, [&](Simulation&, DeviceFile& file) {
            return file.send(buffer, count, address, addressLength);
        });
    }

    Answer receive(int fd, FileTraits& traits) override
    {
        return onFile(fd, [&](Simulation&, DeviceFile& file) {
            traits = file.traits();
            const Answer failure = file.receive();
            return Answer(failure ? *failure : 0);
        });
    }

    std::vector<std::pair<int, std::string>> interfaces() override
    {
        Simulator::Call call;
        Simulation* simulation = call.simulation();
        return simulation ? simulation->can().interfaces()
                          : std::vector<std::pair<int, std::string>>{};
    }

    int threadStartFault() override
    {
        static const std::string device = "thread"; // made on first use, whenever that is
        Simulator::Call call;
        return call.simulator().faults().takeErrno({device, ORVELSIM_OP_THREAD});
    }

    void applyPins() override
    {
        Simulator::Call call;
        if (Simulation* simulation = call.simulation())
        {
            simulation->gpio().apply();
        }
    }

  private:
    // Runs `operation` on the file that `fd` names, under the simulator's lock.
    template <typename Operation> static Answer onFile(int fd, Operation&& operation)
    {
        Simulator::Call call;
        Simulation* simulation = call.simulation();
        const ProgramFile* known = ProgramDescriptors::instance().find(fd);
        DeviceFile* file = simulation && known ? simulation->file(known->id) : nullptr;
        return file ? operation(*simulation, *file) : std::nullopt;
    }

    static long release(Simulator::Call& call, const ProgramFile& file)
    {
        Simulation* simulation = call.simulation();
        return simulation ? simulation->release(file.id, true) : 0;
    }
};
} // namespace

ProgramCalls& localCalls()
{
    static LocalCalls* calls = new LocalCalls();
    return *calls;
}
} // namespace orvelsim
