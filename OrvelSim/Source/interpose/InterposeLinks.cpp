// readlink() and realpath() through the simulated Pi's symbolic links (sysfs links its
// class entries, /sys/class/tty/ttySC0 and its "device" and "subsystem", to its devices).
// glibc's realpath() reads links through an internal readlink() that no interposer sees,
// so realpath() resolves a path under /sys, /dev or /proc itself, component by component,
// asking the simulated Pi about each and the real system about the rest.
#include "../RealCalls.hpp"
#include "../UserMemory.hpp"
#include "Interposing.hpp"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dlfcn.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using orvelsim::programCalls;
using orvelsim::simulating;

namespace
{
// An absolute path of the program's that may lead into the simulated Pi.
std::optional<std::string> simulatedPath(const char* path)
{
    std::optional<std::string> name = simulating() ? orvelsim::user::path(path) : std::nullopt;
    if (!name)
    {
        return std::nullopt;
    }
    // Only the leading text is compared, so a relative path never matches, while one such as
    // /devices does and is then settled by the real system wherever the simulated Pi has no
    // answer.
    for (const char* root : {"/sys", "/dev", "/proc"})
    {
        if (name->compare(0, std::strlen(root), root) == 0)
        {
            return name;
        }
    }
    return std::nullopt;
}

// Where `path` leads once every link is followed: 0 with `resolved` set, or the errno.
int resolve(const std::string& path, std::string& resolved)
{
    // The 40th link is still followed; the 41st ends the walk with ELOOP, which is what stops
    // links that lead in a circle.
    constexpr int kMaxLinks = 40;
    std::deque<std::string> parts;
    // Puts the components of a text ahead of those still to be walked, in their order: with
    // "value" left, "../gpio" makes the list "..", "gpio", "value". Empty pieces from doubled or
    // trailing slashes are dropped.
    const auto push = [&parts](const std::string& text) {
        std::deque<std::string> more;
        size_t at = 0;
        while (at <= text.size())
        {
            const size_t slash = std::min(text.find('/', at), text.size());
            if (slash > at)
            {
                more.push_back(text.substr(at, slash - at));
            }
            at = slash + 1;
        }
        parts.insert(parts.begin(), more.begin(), more.end());
    };
    push(path);
    resolved = "/";
    int links = 0;
    while (!parts.empty())
    {
        const std::string part = parts.front();
        parts.pop_front();
        if (part == ".")
        {
            continue;
        }
        if (part == "..")
        {
            // Cutting the text is enough, since `resolved` holds no links by now: "/sys/class"
            // becomes "/sys", "/sys" becomes "/", and "/" stays as it is.
            resolved = resolved.substr(0, std::max<size_t>(resolved.find_last_of('/'), 1));
            continue;
        }
        const std::string candidate = (resolved == "/" ? "" : resolved) + "/" + part;
        std::string target;
        // No value means that the path is not the simulated Pi's; 0 is a link with `target` set,
        // EINVAL a file that is no link, and anything else the error to report.
        std::optional<int> link = programCalls().readLink(candidate, target);
        if (!link)
        {
            struct stat status;
            // lstat() sees the link itself where stat() would follow it; its result is put into
            // the same 0 or EINVAL form as the simulated answer.
            if (orvelsim::real::lstat(candidate.c_str(), &status) != 0)
            {
                return errno;
            }
            link = S_ISLNK(status.st_mode) ? 0 : EINVAL;
            if (*link == 0)
            {
                char buffer[PATH_MAX];
                const ssize_t length =
                    orvelsim::real::readlink(candidate.c_str(), buffer, sizeof buffer);
                if (length < 0)
                {
                    return errno;
                }
                target.assign(buffer, static_cast<size_t>(length));
            }
        }
        if (*link == EINVAL)
        {
            resolved = candidate; // there, and no link
            continue;
        }
        if (*link != 0)
        {
            return *link;
        }
        if (++links > kMaxLinks)
        {
            return ELOOP;
        }
        // `resolved` is still the directory that holds the link, which is where a relative target
        // starts; an absolute one starts again from the root.
        if (!target.empty() && target[0] == '/')
        {
            resolved = "/";
        }
        push(target);
    }
    return 0;
}

// With a null `resolved` the answer is allocated and the caller frees it, as with libc's
// realpath(). A path of PATH_MAX characters is already too long, as the terminating null needs a
// place too.
char* answerRealpath(const std::string& path, char* resolved)
{
    std::string answer;
    if (const int error = resolve(path, answer))
    {
        errno = error;
        return nullptr;
    }
    if (answer.size() >= PATH_MAX)
    {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    if (resolved == nullptr)
    {
        return strdup(answer.c_str());
    }
    if (!orvelsim::user::copyOut(resolved, answer.c_str(), answer.size() + 1))
    {
        errno = EFAULT;
        return nullptr;
    }
    return resolved;
}

// Call only after answersLink() has said yes for this path: the simulated Pi's answer is used
// without checking that there is one.
ssize_t answerReadlink(const std::string& path, char* buffer, size_t size)
{
    std::string target;
    const std::optional<int> error = programCalls().readLink(path, target);
    if (*error != 0)
    {
        errno = *error;
        return -1;
    }
    // A longer target is cut to the buffer and no terminating null is added, as readlink() has it.
    const size_t length = std::min(size, target.size());
    if (!orvelsim::user::copyOut(buffer, target.data(), length))
    {
        errno = EFAULT;
        return -1;
    }
    return static_cast<ssize_t>(length);
}

// True for an error too, such as EINVAL for a simulated file that is no link, so that
// answerReadlink() reports it.
bool answersLink(const std::optional<std::string>& path)
{
    std::string ignored;
    return path && programCalls().readLink(*path, ignored).has_value();
}
} // namespace

extern "C" {

ssize_t readlink(const char* path, char* buffer, size_t size) __THROW
{
    const std::optional<std::string> name = simulatedPath(path);
    return answersLink(name) ? answerReadlink(*name, buffer, size)
                             : orvelsim::real::readlink(path, buffer, size);
}

ssize_t readlinkat(int dirfd, const char* path, char* buffer, size_t size) __THROW
{
    // An accepted path is absolute, so `dirfd` plays no part in it.
    const std::optional<std::string> name = simulatedPath(path);
    return answersLink(name) ? answerReadlink(*name, buffer, size)
                             : orvelsim::real::readlinkat(dirfd, path, buffer, size);
}

char* realpath(const char* path, char* resolved) __THROW
{
    const std::optional<std::string> name = simulatedPath(path);
    return name ? answerRealpath(*name, resolved) : orvelsim::real::realpath(path, resolved);
}

char* canonicalize_file_name(const char* path) __THROW
{
    return realpath(path, nullptr);
}

// The form that _FORTIFY_SOURCE builds call: the size check stays libc's.
char* __realpath_chk(const char* path, char* resolved, size_t resolvedLength) __THROW
{
    // A buffer of at least PATH_MAX bytes passes the check anyway, and a null one has no size to
    // check.
    if (resolved != nullptr && resolvedLength < PATH_MAX)
    {
        static const auto next = reinterpret_cast<char* (*)(const char*, char*, size_t)>(
            dlsym(RTLD_NEXT, "__realpath_chk"));
        return next(path, resolved, resolvedLength);
    }
    return realpath(path, resolved);
}

} // extern "C"
