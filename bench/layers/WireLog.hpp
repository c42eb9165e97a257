// What the simulator's transaction log says about one run of a job: the calls that reached
// a simulated device, as text that two jobs making the same calls share, and the time
// those calls keep the Pi's buses busy on a real Pi.
#pragma once

#include <cstdint>
#include <string>

namespace orvelbench
{
struct WireRecord
{
    std::string calls;      // one line per logged call: op, device, request, bytes out, ...
    uint32_t callsHash = 0; // FNV-1a of `calls`, which bench/python_bench.py forms alike
    size_t logged = 0;
    double i2cClocks = 0;  // SCL periods of the I2C transfers
    double spiSeconds = 0; // bits over each SPI transfer's clock
    double canBits = 0;    // bits of the CAN frames sent and received, stuffing left out
};

// The record of the log as it stands (the caller cleared it before the run).
WireRecord readWireLog();
} // namespace orvelbench
