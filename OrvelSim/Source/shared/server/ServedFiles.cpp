#include "ServedFiles.hpp"

#include "../../RealCalls.hpp"
#include "../../Simulator.hpp"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvelsim::shared
{
namespace
{
thread_local std::vector<HandedOut>* tOutgoing = nullptr;
thread_local std::vector<uint64_t>* tStandIns = nullptr; // new files a per-node file replaces
} // namespace

ServedFiles::ServedFiles()
    : mEpoll(epoll_create1(EPOLL_CLOEXEC)), mStop(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    epoll_event stop{EPOLLIN, {}};
    stop.data.u64 = 0;
    epoll_ctl(mEpoll, EPOLL_CTL_ADD, mStop, &stop);
    mWatcher = std::thread([this] { watch(); });
}

ServedFiles::~ServedFiles()
{
    const uint64_t one = 1;
    (void)!write(mStop, &one, sizeof one);
    mWatcher.join();
    close(mStop);
    close(mEpoll);
}

ServedFiles::Serving::Serving(ServedFiles& files, std::vector<HandedOut>& outgoing) : mFiles(files)
{
    tOutgoing = &outgoing;
    tStandIns = new std::vector<uint64_t>();
}

ServedFiles::Serving::~Serving()
{
    {
        Simulator::Call call;
        for (uint64_t id : *tStandIns)
        {
            if (Simulation* simulation = call.simulation())
            {
                simulation->discard(id);
            }
        }
    }
    delete tStandIns;
    tStandIns = nullptr;
    tOutgoing = nullptr;
}

long ServedFiles::handOut(int descriptor, uint64_t id, const DeviceFile* file)
{
    if (tOutgoing == nullptr)
    {
        real::close(descriptor); // no call of a client asks for it
        return -EBADF;
    }
    HandedOut handed{descriptor, id, file ? file->traits() : FileTraits{},
                     (fcntl(descriptor, F_GETFD) & FD_CLOEXEC) != 0};
    if (file != nullptr)
    {
        const int watched = file->hangUpWatch();
        if (watched >= 0)
        {
            // Only the hang-up matters: what the program writes past the interposers
            // waits there for the file to take it.
            epoll_event event{EPOLLRDHUP, {}};
            event.data.u64 = id;
            epoll_ctl(mEpoll, EPOLL_CTL_ADD, watched, &event);
        }
        else
        {
            auto [known, fresh] = mPerNode.try_emplace(file->path(), id);
            Simulation* simulation = Simulator::instance().runningWhileLocked();
            if (!fresh && simulation != nullptr && simulation->file(known->second) != nullptr)
            {
                tStandIns->push_back(id);
                handed.id = known->second;
            }
            known->second = handed.id;
        }
        struct stat status;
        if (fstat(descriptor, &status) == 0)
        {
            mInodes[{status.st_dev, status.st_ino}] = handed.id;
        }
    }
    tOutgoing->push_back(handed);
    return static_cast<long>(tOutgoing->size() - 1);
}

std::pair<uint64_t, FileTraits> ServedFiles::identify(dev_t device, ino_t inode)
{
    Simulator::Call call;
    auto it = mInodes.find({device, inode});
    Simulation* simulation = call.simulation();
    const DeviceFile* file =
        it != mInodes.end() && simulation != nullptr ? simulation->file(it->second) : nullptr;
    if (file == nullptr)
    {
        if (it != mInodes.end())
        {
            mInodes.erase(it); // a file since released
        }
        return {0, FileTraits{}};
    }
    return {it->second, file->traits()};
}

long ServedFiles::closed(uint64_t id)
{
    Simulator::Call call;
    Simulation* simulation = call.simulation();
    DeviceFile* file = simulation ? simulation->file(id) : nullptr;
    if (file == nullptr)
    {
        return 0; // gone already
    }
    if (file->hangUpWatch() < 0)
    {
        return simulation->closeKept(id); // the process's copy goes; the node's file stays
    }
    // The client's close has reached the kernel: if it was the last copy anywhere, the
    // watch shows it already.
    pollfd watched{file->hangUpWatch(), POLLRDHUP, 0};
    if (real::poll(&watched, 1, 0) == 1 && (watched.revents & (POLLHUP | POLLRDHUP)) != 0)
    {
        return simulation->release(id, true);
    }
    return 0;
}

void ServedFiles::watch()
{
    constexpr int kEvents = 64;
    epoll_event events[kEvents];
    for (;;)
    {
        const int ready = epoll_wait(mEpoll, events, kEvents, -1);
        if (ready < 0 && errno != EINTR)
        {
            return;
        }
        Simulator::Call call;
        for (int i = 0; i < ready; ++i)
        {
            if (events[i].data.u64 == 0)
            {
                return;
            }
            // Gone from every process without a close the server saw (a process that
            // died, or a program that is not on the shared Pi): released unlogged by a
            // fault, as the kernel releases it.
            if (Simulation* simulation = call.simulation())
            {
                simulation->release(events[i].data.u64, false);
            }
        }
    }
}
} // namespace orvelsim::shared
