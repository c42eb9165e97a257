// The network interface calls of glibc over the simulated CAN interfaces: glibc's
// if_nametoindex() and if_indextoname() ask SIOCGIFINDEX and SIOCGIFNAME on a socket of
// their own through an internal ioctl that no interposer sees, and if_nameindex() reads
// netlink, so these answer for the simulated interfaces themselves and pass every other
// name on. A simulated interface's index (canN is N + 1) hides the host's interface of
// that index from these calls, as a Pi has no other interface there for the program.
#include "../UserMemory.hpp"
#include "Interfaces.hpp"
#include "Interposing.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <linux/sockios.h>
#include <map>
#include <net/if.h>
#include <set>
#include <string>
#include <sys/ioctl.h>

using orvelsim::programCalls;
using orvelsim::simulating;

namespace
{
std::optional<int> simulatedIndex(const std::string& name)
{
    for (const auto& [index, known] : programCalls().interfaces())
    {
        if (known == name)
        {
            return index;
        }
    }
    return std::nullopt;
}

std::optional<std::string> simulatedName(int index)
{
    for (const auto& [known, name] : programCalls().interfaces())
    {
        if (known == index)
        {
            return name;
        }
    }
    return std::nullopt;
}

template <typename Function> Function nextDefinition(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The lists that if_nameindex() made here, which if_freenameindex() gives back here.
std::set<const void*> gLists;
} // namespace

namespace orvelsim
{
std::optional<long> interfaceRequest(unsigned long request, void* argument)
{
    const std::optional<ifreq> interface = user::get<ifreq>(argument);
    if (!interface)
    {
        return std::nullopt; // the kernel answers EFAULT
    }
    ifreq answer = *interface;
    if (request == SIOCGIFINDEX)
    {
        const std::optional<int> index =
            simulatedIndex(std::string(interface->ifr_name, strnlen(interface->ifr_name, IFNAMSIZ)));
        if (!index)
        {
            return std::nullopt;
        }
        answer.ifr_ifindex = *index;
    }
    else
    {
        const std::optional<std::string> name = simulatedName(interface->ifr_ifindex);
        if (!name)
        {
            return std::nullopt;
        }
        std::snprintf(answer.ifr_name, IFNAMSIZ, "%s", name->c_str());
    }
    return user::put(argument, answer) ? 0 : -EFAULT;
}
} // namespace orvelsim

extern "C" {

unsigned int if_nametoindex(const char* name) __THROW
{
    static const auto next = nextDefinition<unsigned int (*)(const char*)>("if_nametoindex");
    if (simulating())
    {
        const std::optional<std::string> given = orvelsim::user::path(name);
        if (const std::optional<int> index = given ? simulatedIndex(*given) : std::nullopt)
        {
            return static_cast<unsigned int>(*index);
        }
    }
    return next(name);
}

char* if_indextoname(unsigned int index, char* name) __THROW
{
    static const auto next = nextDefinition<char* (*)(unsigned int, char*)>("if_indextoname");
    if (simulating())
    {
        if (const std::optional<std::string> known = simulatedName(static_cast<int>(index)))
        {
            char copy[IF_NAMESIZE];
            std::snprintf(copy, sizeof copy, "%s", known->c_str());
            if (!orvelsim::user::copyOut(name, copy, std::strlen(copy) + 1))
            {
                errno = EFAULT;
                return nullptr;
            }
            return name;
        }
    }
    return next(index, name);
}

struct if_nameindex* if_nameindex(void) __THROW
{
    static const auto nextList = nextDefinition<struct if_nameindex* (*)()>("if_nameindex");
    static const auto nextFree =
        nextDefinition<void (*)(struct if_nameindex*)>("if_freenameindex");
    if (!simulating())
    {
        return nextList();
    }
    std::map<unsigned int, std::string> names;
    if (struct if_nameindex* host = nextList())
    {
        for (struct if_nameindex* entry = host; entry->if_index != 0; ++entry)
        {
            names[entry->if_index] = entry->if_name;
        }
        nextFree(host);
    }
    for (const auto& [index, name] : programCalls().interfaces())
    {
        names[static_cast<unsigned int>(index)] = name;
    }
    // Laid out as glibc's, names and all in one allocation, ended by a zero entry.
    size_t textBytes = 0;
    for (const auto& [index, name] : names)
    {
        textBytes += name.size() + 1;
    }
    const size_t entryBytes = (names.size() + 1) * sizeof(struct if_nameindex);
    auto* list = static_cast<struct if_nameindex*>(std::calloc(1, entryBytes + textBytes));
    if (list == nullptr)
    {
        errno = ENOBUFS;
        return nullptr;
    }
    char* text = reinterpret_cast<char*>(list) + entryBytes;
    size_t at = 0;
    for (const auto& [index, name] : names)
    {
        list[at].if_index = index;
        list[at].if_name = text;
        std::memcpy(text, name.c_str(), name.size() + 1);
        text += name.size() + 1;
        ++at;
    }
    orvelsim::Simulator::Call call; // the simulator's lock guards the set of lists
    gLists.insert(list);
    return list;
}

void if_freenameindex(struct if_nameindex* list) __THROW
{
    static const auto next = nextDefinition<void (*)(struct if_nameindex*)>("if_freenameindex");
    {
        orvelsim::Simulator::Call call;
        if (gLists.erase(list) != 0)
        {
            std::free(list);
            return;
        }
    }
    next(list);
}

} // extern "C"
