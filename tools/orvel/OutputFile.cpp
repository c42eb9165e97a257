/*
 * Opens the target in the constructor, takes the whole content in one write() and tidies up in the
 * destructor. mFd, mCreated and mWritten carry the state between them. write() gives up the
 * descriptor before closing it and sets mWritten last, so leaving earlier makes the destructor
 * unlink a file that the constructor created.
 */
#include "OutputFile.hpp"

#include "Failure.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvel
{
OutputFile::OutputFile(std::string path) : mPath(std::move(path))
{
    // O_EXCL makes success prove that this call created the file; an existing one is reopened
    // without O_TRUNC and keeps its bytes.
    mFd = open(mPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    mCreated = mFd >= 0;
    if (mFd < 0 && errno == EEXIST)
    {
        mFd = open(mPath.c_str(), O_WRONLY | O_CLOEXEC);
    }
    if (mFd < 0)
    {
        fail(errno);
    }
}

OutputFile::~OutputFile()
{
    if (mFd >= 0)
    {
        close(mFd);
    }
    if (mCreated && !mWritten)
    {
        unlink(mPath.c_str());
    }
}

void OutputFile::fail(int error) const
{
    failUsage(mPath + ": " + std::strerror(error));
}

void OutputFile::write(const std::string& content)
{
    // Only a regular file has a length to cut; a device such as /dev/null takes the
    // bytes as they come.
    struct stat status{};
    if (fstat(mFd, &status) != 0 || (S_ISREG(status.st_mode) && ftruncate(mFd, 0) != 0))
    {
        fail(errno);
    }
    for (size_t done = 0; done < content.size();)
    {
        const ssize_t count = ::write(mFd, content.data() + done, content.size() - done);
        if (count < 0 && errno == EINTR)
        {
            continue;
        }
        if (count <= 0)
        {
            fail(count < 0 ? errno : EIO);
        }
        done += static_cast<size_t>(count);
    }
    const int fd = mFd;
    mFd = -1;
    if (close(fd) != 0)
    {
        fail(errno);
    }
    mWritten = true;
}
} // namespace orvel
