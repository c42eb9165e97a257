// The Pi's serial ports as /dev/ttySCN, each a real pseudo-terminal.
//
// The program's descriptor is the terminal's slave side, so termios, VMIN/VTIME time-outs,
// FIONREAD, tcflush, select and poll are the kernel's own. The simulator holds the master
// side, which is the far end of the line: one thread per port reads what the program sends
// and hands it to the port's peer (nothing, an echo, another port, or the test through the
// control API). The modem lines and the RS-485 settings, which a pseudo-terminal does not
// have, are kept here and answered for the program's ioctl calls.
//
// The nodes are character devices of the low-density serial major, 204, from minor 8 on
// (as Linux's devices.txt gives /dev/ttySC0), crw-rw---- root:dialout as on a Pi; what
// fstat() shows of the program's descriptor is the node, not the pseudo-terminal.
//
// Scenario: "serial": [{"port": 0, "peer": "echo"}, {"port": 1, "peer": "loop", "to": 2},
//                      {"port": 3, "peer": "test"}, {"port": 4, "peer": "none"}]
#pragma once

#include "../DeviceFile.hpp"
#include "../Json.hpp"
#include "../Recorder.hpp"
#include "OrvelSim.h"

#include <condition_variable>
#include <linux/serial.h>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace orvelsim
{
class SerialPort
{
  public:
    enum class Peer
    {
        None, // nothing on the line: what the program sends goes nowhere
        Test, // the control API injects bytes and takes what the program sent
        Echo, // every byte comes straight back
        Loop  // what the program sends arrives at another port
    };

    // Creates the pseudo-terminal; `lock` is the simulator's, taken to log.
    SerialPort(int number, Peer peer, std::mutex& lock, Recorder recorder);
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    int number() const { return mNumber; }
    const std::string& path() const { return mPath; }
    Peer peer() const { return mPeer; }

    // `loopTarget` receives what the program sends on a Loop port.
    void connect(SerialPort* loopTarget) { mLoopTarget = loopTarget; }
    // Stops the line thread (waiting for it); the terminal stays until destruction.
    void stop();
    // In a forked child: the line thread runs again if it ran in the parent.
    void restartAfterFork();

    // Opens the terminal for the program with its open flags: the descriptor or a negated
    // errno. As a serial driver does on open, DTR and RTS are raised. The line's thread,
    // which carries what the program sends, starts with the first open: until then the
    // program has sent nothing, and a process without the thread pays no more for its
    // other system calls than a single-threaded one.
    int openForProgram(int flags);
    // TIOCMGET, TIOCMSET, TIOCMBIS and TIOCMBIC on the modem bits, TIOCSRS485 and
    // TIOCGRS485 on the RS-485 settings (the simulator's copies of the program's); the
    // other requests are the terminal's.
    long control(unsigned long request, int& bits);
    long control(unsigned long request, serial_rs485& rs485);

    // Control side, under the simulator's lock: bytes from the far end; a negated errno.
    long inject(const Bytes& bytes);
    // Control side, outside the simulator's lock: up to `capacity` of the bytes the
    // program sent, waiting at most timeoutMs for that many.
    Bytes take(size_t capacity, int timeoutMs);
    OrvelSimSerialLine line() const;

  private:
    void runLine();
    void carry(const Bytes& bytes);
    void deliver(const Bytes& bytes); // bytes arrive at this port from its far end
    void record(Transaction transaction);

    int mNumber;
    std::string mPath;
    Peer mPeer;
    std::mutex& mLock;
    Recorder mRecorder;
    int mMaster = -1;
    int mHeldSlave = -1; // keeps the line up while the program has the port closed
    std::string mSlavePath;
    int mWake = -1;
    std::thread mLine;
    SerialPort* mLoopTarget = nullptr;

    std::mutex mSentLock; // the bytes sent, shared between the line and the control side
    std::condition_variable mSentArrived;
    Bytes mSent;

    int mModemLines = 0; // TIOCM_DTR and TIOCM_RTS as the program set them
    serial_rs485 mRs485{};
};

class SerialPorts
{
  public:
    SerialPorts(const Json& description, std::mutex& lock, Recorder recorder);
    ~SerialPorts() { stop(); }
    void stop();
    void restartAfterFork();
    std::shared_ptr<SerialPort> port(int number) const;
    std::vector<int> numbers() const;

  private:
    std::map<int, std::shared_ptr<SerialPort>> mPorts;
};

class SerialFamily : public DeviceFamily
{
  public:
    SerialFamily(SerialPorts& ports, Recorder recorder) : mPorts(ports), mRecorder(recorder) {}
    bool claims(const std::string& path) const override;
    std::unique_ptr<DeviceFile> open(const std::string& path, int flags, int& error) override;
    std::optional<int> status(const std::string& path, struct stat& status) override;
    void addDeviceEntries(std::vector<DirectoryEntry>& entries) override;

  private:
    SerialPorts& mPorts;
    Recorder mRecorder;
};
} // namespace orvelsim
