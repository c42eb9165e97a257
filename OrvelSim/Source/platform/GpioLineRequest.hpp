// One line request of the GPIO character device and the descriptor it hands out, as
// Linux's gpiolib-cdev.c keeps it: a uAPI v2 line request, a v1 line handle or a v1 line
// event; its lines, their edge detectors and software debouncers, and the queue of their
// events (GpioChardev.hpp tells what the program sees of it).
#pragma once

#include "../DeviceFile.hpp"
#include "../PendingSignal.hpp"
#include "../Recorder.hpp"
#include "GpioControllers.hpp"
#include "GpioRegisters.hpp"
#include "GpioUapi.hpp"

#include <deque>
#include <set>
#include <string>
#include <vector>

namespace orvelsim
{
class GpioLineRequest;

// What a line request works on: the pins, the kernel's controllers, the log, and the set
// of live requests, which a request joins while it lives (the character device tells
// them the pins' edges).
struct LineRequestContext
{
    GpioRegisters& registers;
    GpioControllers& controllers;
    Recorder recorder;
    std::set<GpioLineRequest*>& live;
};

enum class RequestKind
{
    Lines,  // uAPI v2 line request
    Handle, // v1 line handle
    Event   // v1 line event
};

class GpioLineRequest : public DeviceFile
{
  public:
    using Controller = GpioControllers::Controller;

    // `capacity`: the events the queue holds. The request joins the context's live ones.
    GpioLineRequest(LineRequestContext& context, Controller& chip, RequestKind kind,
                    std::string consumer, size_t capacity);

    ~GpioLineRequest() override;

    int createDescriptor(int flags) override;
    int hangUpWatch() const override
    {
        return mKind == RequestKind::Handle ? DeviceFile::hangUpWatch() : mSignal.hangUpWatch();
    }

    bool waitsWhenEmpty() const override { return mKind != RequestKind::Handle; }
    PollAs pollAs() const override
    {
        return mKind == RequestKind::Handle ? PollAs::NoPoll : PollAs::Descriptor;
    }

    // Requests line `offset` of the chip and sets it up as `config` says; 0 or a negated
    // errno. A line requested here is released with the request, also on failure.
    long addLine(uint32_t offset, const gpiocdev::LineConfig& config);

    Answer ioctl(unsigned long request, void* argument) override;

    Answer read(void* buffer, size_t count) override;

    // A level change of a pin: an event for each line of the pin that waits for it.
    void edge(int pin, bool rising);

    std::optional<int64_t> nextDebounce() const;

    // The lines whose level has held for their period take it as their debounced level.
    void debounce(int64_t nowNs);

  private:
    struct Line
    {
        int offset;
        int pin;            // -1 for a line its controller keeps itself
        uint64_t edges = 0; // the logical edges it reports
        uint32_t lineSeqno = 0;
        bool debouncing = false; // gpiolib's software debouncer runs
        bool debouncedLevel = false;
        int64_t debounceUntilNs = 0; // when a level change counts; 0 while none waits
    };

    GpioControllers::Line& state(const Line& line) const;

    size_t eventSize() const;

    // The error of edge detection on a line that cannot interrupt.
    long noInterrupt() const { return mKind == RequestKind::Event ? -ENODEV : -ENXIO; }

    // Sets up a line of a direction as `config` says (the kernel's direction change and
    // edge detector set-up); 0 or a negated errno.
    long configure(Line& line, const gpiocdev::LineConfig& config);

    // Drives an output line to the logical `value`. Open drain and open source are
    // emulated as gpiolib does: the passive level leaves the pin an input.
    void drive(const Line& line, bool value);

    // The logical value of a line.
    bool value(const Line& line) const;

    // gpiolib's view of the direction: as requested, or the pin's for a line taken as is.
    bool isOutput(const Line& line) const;

    // An edge of the pin, as its level went: queued when the line waits for it.
    void report(Line& line, bool risingLevel);

    // The signal stands exactly while events wait.
    void sync();

    // The requests of each kind of line descriptor, on the structure as the program gave
    // it: 0 or a negated errno.
    long linesRequest(unsigned long request, uint8_t* data);
    long handleRequest(unsigned long request, uint8_t* data);
    long eventRequest(unsigned long request, uint8_t* data);

    LineRequestContext& mContext;
    Controller& mChip;
    RequestKind mKind;
    std::string mConsumer;
    size_t mCapacity;
    std::vector<Line> mLines;
    std::deque<Bytes> mEvents;
    uint32_t mSeqno = 0;
    PendingSignal mSignal;
};
} // namespace orvelsim
