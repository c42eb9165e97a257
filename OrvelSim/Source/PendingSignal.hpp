// A descriptor that polls readable exactly while its file has something pending (a GPIO
// line request's events, a sysfs value file's notification), so that poll(), select(),
// epoll and blocking reads wait in the kernel: blocking, time-outs, O_NONBLOCK, signals
// and thread cancellation behave as they do on a Pi.
//
// The program's descriptor is one end of a stream socket pair; the file keeps the other
// end, which writes one byte while something is pending. Taking the byte back needs the
// program's end. Per process the file keeps a copy of it (never the program's own number,
// which the program may close while a copy of it lives on). On the shared Pi a copy kept
// by the server would hide the program's last close from it, so the server keeps none:
// the process that made the call that emptied the file takes the byte back, told so in
// the answer to that call (a signal is only ever cleared by a call on its descriptor).
// The kept end is the file's hang-up watch.
#pragma once

namespace orvelsim
{
class PendingSignal
{
  public:
    PendingSignal() = default;
    ~PendingSignal();
    PendingSignal(const PendingSignal&) = delete;
    PendingSignal& operator=(const PendingSignal&) = delete;

    // Makes the pair: the program's descriptor (with O_CLOEXEC and O_NONBLOCK from
    // `flags`), or a negated errno.
    int programDescriptor(int flags);
    // Raises or clears the signal; nothing happens when it already stands so.
    void set(bool pending);
    int hangUpWatch() const { return mKept; }

    // On the shared Pi: how many signals the call served on this thread cleared, which the
    // program's process then takes back from its descriptor; the count starts again at 0.
    static int takeClearedInProgram();

  private:
    int mKept = -1;
    int mProgramCopy = -1; // per process only
    bool mSignalled = false;
};
} // namespace orvelsim
