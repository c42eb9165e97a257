// The GPIO character device, /dev/gpiochipN, one node per controller of GpioControllers,
// as Linux's gpiolib-cdev.c answers it (uAPI v2, and v1, which Debian's libgpiod 1.6
// speaks; structure layouts and request numbers from <linux/gpio.h>).
//
//   chip descriptor   GPIO_GET_CHIPINFO_IOCTL (name "gpiochipN", label, lines);
//                     GPIO_V2_GET_LINEINFO_IOCTL and v1 GPIO_GET_LINEINFO_IOCTL (name,
//                     consumer, flags: used, direction, active-low, drive, bias, edges,
//                     event clock; debounce as an attribute); GPIO_V2_GET_LINE_IOCTL, v1
//                     GPIO_GET_LINEHANDLE_IOCTL and GPIO_GET_LINEEVENT_IOCTL hand out a
//                     line descriptor. Any other request gives EINVAL, as the kernel's
//                     (the line-info watch requests among them: not simulated).
//   v2 line request   GPIO_V2_LINE_GET_VALUES_IOCTL, _SET_VALUES_IOCTL (EPERM on an input,
//                     EINVAL for an empty mask), _SET_CONFIG_IOCTL; read() gives whole
//                     48-byte gpio_v2_line_event records (seqno over the request,
//                     line_seqno per line), CLOCK_MONOTONIC time stamps unless the line
//                     asks for CLOCK_REALTIME
//   v1 line handle    GPIOHANDLE_GET_LINE_VALUES_IOCTL, _SET_LINE_VALUES_IOCTL,
//                     _SET_CONFIG_IOCTL
//   v1 line event     GPIOHANDLE_GET_LINE_VALUES_IOCTL; read() gives gpioevent_data
//
// The kernel's checks and errors: EINVAL for no lines or more than 64, non-zero padding,
// more than 10 attributes, unknown or contradictory flags (input with output, edges or
// debounce without input, drive without output, bias without a direction, two biases),
// an offset beyond the chip; EBUSY for a line already requested (by the character device
// or exported through sysfs); ENXIO (v1: ENODEV) for edges on a line that cannot
// interrupt (a further controller's); EOPNOTSUPP for hardware time stamps.
//
// Semantics are gpio-sim's over the simulated pins: an input follows the level the
// scenario or the control API drives; a requested output keeps its value; releasing a
// line (closing its descriptor) returns it to input; an edge is queued only for a
// requested input with a matching edge flag and a real change of level, active-low lines
// seeing the inverted level. Requesting a line makes its pin a GPIO in the SoC's
// registers. Open drain and open source are emulated as gpiolib does where the pin
// controller cannot drive them: the passive level leaves the pin an input. Bias is kept
// and shown, not simulated electrically. Debounce is gpiolib's software debouncer: an edge
// counts once the level has held for the period.
//
// A v2 request's queue holds event_buffer_size events (16 per line when 0, at most 1024,
// rounded up to a power of two as the kernel's FIFO is; fewer than 2 is refused); when
// full the oldest is dropped, which shows as a gap in the sequence numbers. A v1 event
// line holds 16 and drops the newest. A line descriptor with events is a PendingSignal
// that stands while its queue holds something, so that poll(), select() and epoll report
// POLLIN exactly while events wait, and a blocking read waits in the kernel (a
// cancellation point; O_NONBLOCK gives EAGAIN); reads take whole events only, fewer bytes
// than one give EINVAL.
//
// Every request of a chip or a line descriptor is logged as an ioctl of the device with
// the structure as the program gave it (out) and as it came back (in); event reads are
// logged as read transfers of the line descriptor ("gpiochipN:line").
#pragma once

#include "../DeviceFile.hpp"
#include "../Recorder.hpp"
#include "GpioControllers.hpp"
#include "GpioLineRequest.hpp"
#include "GpioRegisters.hpp"

#include <set>

namespace orvelsim
{
class GpioChardevFamily : public DeviceFamily
{
  public:
    // The major the kernel gave the GPIO character device (it allocates one).
    static constexpr unsigned kMajor = 254;

    GpioChardevFamily(GpioRegisters& registers, GpioControllers& controllers,
                      DescriptorTable& descriptors, Recorder recorder);
    ~GpioChardevFamily() override;

    bool claims(const std::string& path) const override;
    std::unique_ptr<DeviceFile> open(const std::string& path, int flags, int& error) override;
    std::optional<int> status(const std::string& path, struct stat& status) override;
    void addDeviceEntries(std::vector<DirectoryEntry>& entries) override;

  private:
    friend class GpioChipFile;

    void levelChanged(int pin, bool rising);
    // The boards' clock when the next debounce period ends, if one runs.
    std::optional<int64_t> nextDebounce() const;
    void debounce();

    GpioRegisters& mRegisters;
    GpioControllers& mControllers;
    DescriptorTable& mDescriptors;
    std::set<GpioLineRequest*> mRequests; // the live ones, which join it themselves
    LineRequestContext mContext;
    // Dropped first: no level change reaches a half-gone family.
    Connection mListener;
    Connection mDebouncer;
};
} // namespace orvelsim
