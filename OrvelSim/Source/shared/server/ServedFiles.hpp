// The files the shared Pi's server has handed out, and how it learns that one is no
// longer held by any process.
//
// A file's descriptor goes to the client whose call opened it, over the connection
// (SCM_RIGHTS), and from there anywhere: copies in the same process, forked children,
// exec'd programs, other processes. The server keeps no copy of it. It keeps the file's
// hang-up watch, the other end of what it handed out, whose hang-up the kernel reports
// once the last copy of the program's end is closed in every process: the file is then
// released, as the kernel releases a file at its last close (a line request gives its
// lines back, an I2C descriptor is forgotten, a CAN socket leaves its bus). A file that
// keeps nothing per open (a serial port's, whose descriptor is the terminal itself) has
// no watch: one file per node serves every descriptor of it.
//
// Each descriptor handed out is also known by its inode, so that a program exec'd with
// inherited descriptors can ask which of them are the shared Pi's.
#pragma once

#include "../../DeviceFile.hpp"
#include "../../Simulation.hpp"

#include <map>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <utility>
#include <vector>

namespace orvelsim::shared
{
// A descriptor that the call being served hands to its client.
struct HandedOut
{
    int descriptor;
    uint64_t id; // 0: a plain file the simulator keeps nothing of
    FileTraits traits;
    bool closeOnExec;
};

class ServedFiles : public HandOut
{
  public:
    ServedFiles();
    ~ServedFiles() override;
    ServedFiles(const ServedFiles&) = delete;
    ServedFiles& operator=(const ServedFiles&) = delete;

    // Around one call of a client, on the serving thread: the descriptors it hands out
    // collect in `outgoing`; the new files that a file per node stands for go after it.
    class Serving
    {
      public:
        Serving(ServedFiles& files, std::vector<HandedOut>& outgoing);
        ~Serving();
        Serving(const Serving&) = delete;
        Serving& operator=(const Serving&) = delete;

      private:
        ServedFiles& mFiles;
    };

    long handOut(int descriptor, uint64_t id, const DeviceFile* file) override;

    // The file and traits of a descriptor's inode (after exec); id 0 for none.
    std::pair<uint64_t, FileTraits> identify(dev_t device, ino_t inode);
    // The last descriptor of `id` in a client was closed: the file's release result when
    // no process holds it any more (a close fault applies then), else 0.
    long closed(uint64_t id);

  private:
    void watch();

    int mEpoll;
    int mStop;
    std::thread mWatcher;
    std::map<std::pair<dev_t, ino_t>, uint64_t> mInodes; // under the simulator's lock
    std::map<std::string, uint64_t> mPerNode;            // the files of nodes without a watch
};
} // namespace orvelsim::shared
