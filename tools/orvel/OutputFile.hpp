// A file that a command fills only once its content is complete, but opens before it
// starts the job: a path that cannot be written is found out before any board is
// touched. A file that was there keeps what it held until the content replaces it; one
// that the command created is removed again when the content never comes.
#pragma once

#include <string>

namespace orvel
{
class OutputFile
{
  public:
    // Opens (or creates) `path` for writing; a failure is a usage failure naming it.
    explicit OutputFile(std::string path);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    const std::string& path() const { return mPath; }
    // Replaces the file's content with `content` and closes it; a failure is a usage
    // failure naming the path.
    void write(const std::string& content);

  private:
    [[noreturn]] void fail(int error) const;

    std::string mPath;
    int mFd = -1;
    bool mCreated = false;
    bool mWritten = false;
};
} // namespace orvel
