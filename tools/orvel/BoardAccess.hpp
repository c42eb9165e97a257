// What orvel does with a board beyond the records that every board has, by board type:
// the board's object-layer object, its calibration entries, the settings of its own, its
// inputs and outputs, and its save action. One class per board family
// (<Family>Access.cpp) with one row per board type in BoardKindList.hpp; what a board
// type lacks is refused as a usage error that says so.
#pragma once

#include "Board.hpp"

#include "OrvelBoardCalib.hpp"

#include "Json.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvel
{
// Every SPI chip of the boards is clocked at 10 MHz.
constexpr uint32_t kSpiSpeedHz = 10000000;

// A setting of the board's own, decoded: "input-range", "±5 V", 5.
struct Setting
{
    std::string name;
    std::string text;
    Json value;
};

// One value that a board measures or reports, or that an output was set to.
struct Quantity
{
    std::string name;            // "0", "a", "v1", "power-cycles"
    double value;                // in `unit`
    std::string unit;            // "V", "mA", "°C", "A"; empty for a count or a level
    int decimals;                // digits after the point in the text form
    std::optional<int64_t> code; // the converter's count behind the value
};

// One reading of a board's inputs, with the settings it was taken with.
struct Reading
{
    std::vector<Setting> context;
    std::vector<Quantity> inputs;
};

// What a calibration entry belongs to: "input 3", "output A"; inputs scale as
// (code + zero) x span, outputs as zero + value x span.
struct CalibrationUse
{
    std::string name;
    bool output;
};

// Where a board's SPI chips are: the Pi's SPI bus and one chip select per chip
// (/dev/spidevBUS.CS).
struct SpiPlace
{
    unsigned bus;
    std::vector<unsigned> chipSelects;
};

// The options of `orvel read` and `orvel write` that reach the board; which of them a
// board takes, its access says (IoOption bits).
struct IoOptions
{
    std::optional<unsigned> spiBus;
    std::optional<std::vector<unsigned>> chipSelects;
    std::optional<unsigned> rangeVolts;   // 5 or 10
    std::optional<unsigned> oversampling; // 0 to 6
    std::vector<std::string> sensors;     // "INPUTS=SENSOR"
    bool code = false;                    // the VALUE written is a DAC code
};

enum IoOption : unsigned
{
    kOptionSpi = 1u << 0,
    kOptionRange = 1u << 1,
    kOptionOversampling = 1u << 2,
    kOptionSensor = 1u << 3,
    kOptionCode = 1u << 4
};

class BoardAccess
{
  public:
    BoardAccess(const BoardTarget& target, uint8_t typeByte);
    virtual ~BoardAccess() = default;
    BoardAccess(const BoardAccess&) = delete;
    BoardAccess& operator=(const BoardAccess&) = delete;

    // "LOOP-OUT16"
    const std::string& typeName() const { return mTypeName; }
    // "a LOOP-OUT16", "an ETH-POWER"
    std::string article() const;
    // 0, or the first failure of the board object's construction (which reads the
    // board's identity and, on calibrated boards, its calibration table).
    virtual int constructResult() const { return 0; }

    // The calibration interface of the board object; null for a board without entries.
    virtual OrvelBoardCalib* calibration() { return nullptr; }
    virtual unsigned calibrationEntries() const { return 0; }
    virtual CalibrationUse calibrationUse(unsigned number) const;

    // The settings the board holds besides the common records; throws on a failure.
    virtual std::vector<Setting> settings() { return {}; }

    // The IoOption bits that reading and writing take on this board.
    virtual unsigned readOptions() const { return 0; }
    virtual unsigned writeOptions() const { return 0; }
    // Sets the board up for readInputs(): opens its converters, gives it the options.
    virtual void startReading(const IoOptions& options);
    virtual Reading readInputs();
    // Sets OUTPUT to VALUE (both as typed); what the output now holds.
    virtual Setting write(const std::string& output, const std::string& value,
                          const IoOptions& options);
    // Makes the board store its settings.
    virtual void save();

  protected:
    // Polls `isReady` every millisecond for up to a second; a failure, or no result in
    // that time (62, ETIME), is a board failure of `what`.
    static void waitUntilReady(const std::function<int(uint8_t*)>& isReady,
                               const std::string& what);
    // The DAC code of `value` (within single precision) through calibration entry `entry`
    // of the board, as the library forms it (OrvelAnlIoEngToDac16), the entry's span
    // multiplied by `spanScale` (an output range other than the one the entry was made
    // for). A value whose code falls outside the converter's 16 bits is refused: its load
    // frame would carry the low 16 bits only, some other level.
    uint32_t dacCode(unsigned entry, double value, const std::string& unit, double spanScale);
    // VALUE as a DAC code (--code) or a real number, for the output named `output`.
    Quantity outputValue(const std::string& output, const std::string& value, bool code,
                         unsigned entry, const std::string& unit, int decimals,
                         double spanScale = 1.0);
    // What an output was set to: "2.5000 V (code 32767)".
    static Setting written(const Quantity& quantity);

    BoardTarget mTarget;

  private:
    std::string mTypeName;
};

// The place of a board's SPI chips: the options' bus and chip selects, or `defaults`;
// the options name as many chip selects as `defaults`, one per chip of `roles`
// ("ADC,DAC").
SpiPlace spiPlace(const IoOptions& options, const SpiPlace& defaults, const std::string& roles);

// The access of the board that answered with `identity` at `target`: its type's row, or
// one that knows only the common records.
std::unique_ptr<BoardAccess>
makeBoardAccess(const BoardTarget& target, const BoardIdentity& identity, const IoOptions& options);

// The board at `target` when it runs its application; throws a board failure when it
// does not answer or runs its bootloader, which answers none of the commands' actions.
BoardIdentity identifyApplication(const BoardTarget& target);

// The board at `target` running its application, identified and its object made;
// throws a CommandFailure when it does not answer, runs its bootloader, or its object
// cannot be made.
struct OpenBoard
{
    BoardIdentity identity;
    std::unique_ptr<BoardAccess> access;
};
OpenBoard openBoard(const BoardTarget& target, const IoOptions& options = {});

// The object-layer object of a board type, held by its access.
template <typename Object> class ObjectAccess : public BoardAccess
{
  public:
    template <typename... Arguments>
    ObjectAccess(const BoardTarget& target, uint8_t typeByte, Arguments&&... arguments)
        : BoardAccess(target, typeByte), mBoard(std::forward<Arguments>(arguments)...)
    {
    }

    int constructResult() const override { return mBoard.GetConstructResult(); }

    OrvelBoardCalib* calibration() override
    {
        if constexpr (std::is_base_of_v<OrvelBoardCalib, Object>)
        {
            return &mBoard;
        }
        else
        {
            return nullptr;
        }
    }

  protected:
    Object mBoard;
};
} // namespace orvel
