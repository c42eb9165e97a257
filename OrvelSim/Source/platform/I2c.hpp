// The Pi's I2C adapters as i2c-dev nodes /dev/i2c-N, with the boards that answer on them.
//
// The adapter offers plain I2C messages (I2C_RDWR, read, write) and the SMBus
// transactions that the kernel emulates over them for the Pi's controller (I2C_SMBUS:
// quick, byte, byte data, word data, process call, block write, and the I2C-block read and
// write of at most 32 data bytes; not the block read or block process call, whose length
// the slave sends), and 10-bit addressing only where the scenario gives it. An address where no board sits is
// not acknowledged: the transfer fails with EREMOTEIO, as the Pi's controller reports it.
//
// The nodes are i2c-dev's character devices, major 89 and the adapter's number as minor,
// crw-rw---- root:i2c as a Pi's udev rules leave them.
#pragma once

#include "../Connection.hpp"
#include "../DeviceFile.hpp"
#include "../Recorder.hpp"
#include "I2cSlave.hpp"

#include <map>
#include <memory>

namespace orvelsim
{
class I2cAdapter
{
  public:
    I2cAdapter(int number, bool tenBit) : mNumber(number), mTenBit(tenBit) {}
    // Its slaves' connections refer to it: it stays where it was made.
    I2cAdapter(const I2cAdapter&) = delete;
    I2cAdapter& operator=(const I2cAdapter&) = delete;
    int number() const { return mNumber; }
    bool tenBitCapable() const { return mTenBit; }
    // The slave that acknowledges `address`, if any.
    I2cSlave* slave(int address) const;
    // Puts a slave owned elsewhere at `address` until the connection is dropped. Throws
    // SimError when the address is taken.
    Connection attach(int address, I2cSlave& slave);

  private:
    int mNumber;
    bool mTenBit;
    std::map<int, I2cSlave*> mSlaves;
};

class I2cFamily : public DeviceFamily
{
  public:
    I2cFamily(std::map<int, I2cAdapter>& adapters, Recorder recorder)
        : mAdapters(adapters), mRecorder(recorder)
    {
    }
    bool claims(const std::string& path) const override;
    std::unique_ptr<DeviceFile> open(const std::string& path, int flags, int& error) override;
    std::optional<int> status(const std::string& path, struct stat& status) override;
    void addDeviceEntries(std::vector<DirectoryEntry>& entries) override;

  private:
    std::map<int, I2cAdapter>& mAdapters;
    Recorder mRecorder;
};
} // namespace orvelsim
