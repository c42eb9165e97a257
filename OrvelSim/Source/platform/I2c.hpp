// The Pi's I2C adapters as i2c-dev nodes /dev/i2c-N, with the boards that answer on them.
//
// The adapter offers plain I2C messages (I2C_RDWR, read, write) and the SMBus I2C-block
// read and write (I2C_SMBUS with I2C_SMBUS_I2C_BLOCK_DATA, at most 32 data bytes), and
// 10-bit addressing only where the scenario gives it. An address where no board sits is
// not acknowledged: the transfer fails with EREMOTEIO, as the Pi's controller reports it.
#pragma once

#include "../DeviceFile.hpp"
#include "../Recorder.hpp"
#include "../boards/Board.hpp"

#include <map>
#include <memory>

namespace orvelsim
{
class I2cAdapter
{
  public:
    I2cAdapter(int number, bool tenBit) : mNumber(number), mTenBit(tenBit) {}
    int number() const { return mNumber; }
    bool tenBitCapable() const { return mTenBit; }
    Board* board(int address) const;
    void add(std::unique_ptr<Board> board);
    bool remove(int address);
    const std::map<int, std::unique_ptr<Board>>& boards() const { return mBoards; }

  private:
    int mNumber;
    bool mTenBit;
    std::map<int, std::unique_ptr<Board>> mBoards;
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

  private:
    std::map<int, I2cAdapter>& mAdapters;
    Recorder mRecorder;
};
} // namespace orvelsim
