// orvel settings ADDR [ce0|ce1|irq|board-specific|base-address ...]: the records that
// every board holds, all of them shown, or one shown or changed in the fields given (the
// others keep what the board holds) and read back.
#include "BoardAccess.hpp"
#include "Command.hpp"
#include "CommonRecords.hpp"
#include "Failure.hpp"
#include "Numbers.hpp"
#include "Output.hpp"
#include "Text.hpp"

#include "OrvelBoardConfig.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <optional>

namespace orvel
{
namespace
{
// The fields given on the command line for one CE record. An empty optional means that the option
// was left out, so the value read from the board is written back for it.
struct CeChanges
{
    std::optional<uint8_t> used;
    std::optional<uint8_t> polarity;
    // Replaced as a whole: --ids is parsed with a count of 4, and the values are copied in order
    // over the record's identifiers.
    std::optional<std::vector<unsigned>> ids;
};

// The same scheme for the interrupt record: an empty optional leaves its field alone, while a
// given 0 is a value like any other and clears the field.
struct IrqChanges
{
    std::optional<uint16_t> irq0;
    std::optional<uint16_t> irq1;
    std::optional<uint8_t> inControl;
    std::optional<uint8_t> outControl;
};

// Filled by the parser after attachSettings() has returned, as CLI11 holds references to these
// fields. The object must therefore stay at one place in memory until the command has run.
struct Options
{
    BoardTarget target;
    bool json = false;
    CeChanges ce[2];
    IrqChanges irq;
    std::optional<uint16_t> baseAddress;
    // The parser owns the subcommands. Settings::run() calls parsed() on them without a null test,
    // so attachSettings() has to set each of these pointers.
    CLI::App* ceCommand[2] = {};
    CLI::App* irqCommand = nullptr;
    CLI::App* specificCommand = nullptr;
    CLI::App* baseCommand = nullptr;
};

// A record by its name on the command line, shown as text and as JSON.
struct Record
{
    std::string name;
    std::string text;
    Json value;
};

// Sets the flag but does not clear it, so several calls can share one. A given value that equals
// the held one counts as a change too, and the record is then written.
template <typename T> void change(T& field, const std::optional<T>& value, bool& changed)
{
    if (value)
    {
        field = *value;
        changed = true;
    }
}

// Carries out one parsed command: run() picks the record, a handler reads it and, when fields were
// given, writes it and reads it again, and show() prints the result as text or JSON.
class Settings
{
  public:
    Settings(Console& console, const Options& options) : mConsole(console), mOptions(options) {}

    // The board is identified first because baseRecord(), baseAddress() and the JSON output take
    // their data from mIdentity. The parser accepts at most one record name, so the order of the
    // tests below does not matter.
    int run()
    {
        mIdentity = identifyApplication(mOptions.target);
        for (unsigned chipEnable = 0; chipEnable < 2; ++chipEnable)
        {
            if (mOptions.ceCommand[chipEnable]->parsed())
            {
                return chipEnableRecord(chipEnable);
            }
        }
        if (mOptions.irqCommand->parsed())
        {
            return interruptRecord();
        }
        // This record has no options to change it, so it goes straight to show().
        if (mOptions.specificCommand->parsed())
        {
            return show({specificRecord()});
        }
        if (mOptions.baseCommand->parsed())
        {
            return baseAddress();
        }
        // The braced list is evaluated from left to right, so the board is read in the order
        // shown, and printing starts after the last read.
        return show({ceRecord(0, readCe(mOptions.target, 0)),
                     ceRecord(1, readCe(mOptions.target, 1)), irqRecord(readIrqs(mOptions.target)),
                     specificRecord(), baseRecord()});
    }

  private:
    static Record ceRecord(unsigned chipEnable, const OrvelBcCeSettings_t& record)
    {
        return {"ce" + std::to_string(chipEnable), ceText(record), ceJson(record)};
    }

    static Record irqRecord(const OrvelBcIrqSettings_t& record)
    {
        return {"irq", irqText(record), irqJson(record)};
    }

    // The elements are widened to unsigned so that the JSON value is a plain array of numbers.
    Record specificRecord() const
    {
        const OrvelBcSpecificSettings_t record = readSpecific(mOptions.target);
        return {"board-specific", specificText(record),
                std::vector<unsigned>(std::begin(record.boardSpecific),
                                      std::end(record.boardSpecific))};
    }

    // Takes the address from mIdentity without asking the board, so mIdentity must be fresh after
    // a write. Address 0x25 gives the text "0x0025" and the JSON number 37.
    Record baseRecord() const
    {
        const uint16_t address = mIdentity.info.i2cBaseAddress;
        return {"base-address", hexText(address), address};
    }

    // Reads, changes and writes the whole record, since writeCe() takes all its fields at once.
    // With 'ce0 --used 0x01' the polarity and the identifiers go back as they were just read.
    int chipEnableRecord(unsigned chipEnable)
    {
        const CeChanges& changes = mOptions.ce[chipEnable];
        OrvelBcCeSettings_t record = readCe(mOptions.target, chipEnable);
        bool changed = false;
        change(record.ceDecodeUsed, changes.used, changed);
        change(record.ceDecodePol, changes.polarity, changed);
        if (changes.ids)
        {
            // std::copy checks no bounds: the list must not be longer than ceDecodeAdrId, which is
            // why the option asks for 4 values.
            std::copy(changes.ids->begin(), changes.ids->end(), record.ceDecodeAdrId);
            changed = true;
        }
        if (changed)
        {
            writeCe(mOptions.target, chipEnable, record);
            // Read again so that the output shows what the board reports and not what was sent to
            // it.
            record = readCe(mOptions.target, chipEnable);
            mConsole.say("wrote the CE" + std::to_string(chipEnable) + " record");
        }
        return show({ceRecord(chipEnable, record)});
    }

    // The same read, change, write and read-back as for a CE record. Without an option the flag
    // stays false and the board is not written.
    int interruptRecord()
    {
        const IrqChanges& changes = mOptions.irq;
        OrvelBcIrqSettings_t record = readIrqs(mOptions.target);
        bool changed = false;
        change(record.irq0Used, changes.irq0, changed);
        change(record.irq1Used, changes.irq1, changed);
        change(record.irqInControl, changes.inControl, changed);
        change(record.irqOutControl, changes.outControl, changed);
        if (changed)
        {
            writeIrqs(mOptions.target, record);
            record = readIrqs(mOptions.target);
            mConsole.say("wrote the interrupt record");
        }
        return show({irqRecord(record)});
    }

    int baseAddress()
    {
        if (mOptions.baseAddress)
        {
            // Starts from the information record that run() read, so its other fields are passed
            // on as the board gave them.
            OrvelBcInfoSettings_t record = mIdentity.info;
            record.i2cBaseAddress = *mOptions.baseAddress;
            checkResult(OrvelBoardConfigSetI2cBaseAddress(mOptions.target.bus,
                                                          mOptions.target.address, &record),
                        "writing the base address");
            // Identified at the address from the command line, not at the new base address.
            // Without this, baseRecord() would show the old value.
            mIdentity = identifyOrFail(mOptions.target);
            mConsole.say("wrote the base address");
        }
        return show({baseRecord()});
    }

    // The records as "name  value" lines, or as one JSON document keyed by their names.
    int show(const std::vector<Record>& records)
    {
        if (mOptions.json)
        {
            // The "board" key shares the document with the records, so a record of that name would
            // overwrite it, and two records of one name would leave just the last.
            Json document = {
                {"board", boardJson(mOptions.target, boardTypeName(static_cast<uint8_t>(
                                                         typeCode(mIdentity.info.boardType))))}};
            for (const Record& record : records)
            {
                document[record.name] = record.value;
            }
            printJson(mConsole.out(), document);
        }
        else
        {
            Fields fields;
            for (const Record& record : records)
            {
                fields.push_back({record.name, record.text});
            }
            printFields(mConsole.out(), fields, "");
        }
        return kExitOk;
    }

    // Both references must outlive this object; the function returned by attachSettings() keeps
    // the options alive while it runs.
    Console& mConsole;
    const Options& mOptions;
    // Empty until run() identifies the board, which must come before any use of it.
    BoardIdentity mIdentity;
};

// Adds one of the two CE subcommands. With fallthrough, an option that the subcommand does not
// know, such as --json, is passed up to 'settings'.
void attachChipEnable(CLI::App& app, Options& options, unsigned chipEnable)
{
    const std::string name = "ce" + std::to_string(chipEnable);
    CLI::App* command = app.add_subcommand(name, "The chip-enable decoding of the Pi's CE" +
                                                     std::to_string(chipEnable))
                            ->fallthrough();
    // The --ids callback keeps this reference and runs during parsing, after this function has
    // returned, so it must point into the shared Options and not at a local copy.
    CeChanges& changes = options.ce[chipEnable];
    addWhole(*command, "--used", changes.used, 0, 0xFF,
             "Mask of the decode entries in use, a byte from " + rangeText(0, 0xFF, 2))
        ->option_text("MASK");
    addWhole(*command, "--polarity", changes.polarity, 0, 0xFF,
             "Decode polarity bits, a byte from " + rangeText(0, 0xFF, 2))
        ->option_text("MASK");
    command
        ->add_option_function<std::string>(
            "--ids",
            [&changes](const std::string& text) {
                changes.ids = wholeList("--ids", text, 0, 0xFF, 4);
            },
            "The four sub-address identifiers, comma-separated bytes from " + rangeText(0, 0xFF))
        ->option_text("A,B,C,D");
    options.ceCommand[chipEnable] = command;
}

CommandRun attachSettings(CLI::App& app, Console& console)
{
    // Shared with the returned function: the parser's references and the later run both need the
    // options after this function has ended.
    auto options = std::make_shared<Options>();
    addBoardAddress(app, options->target);
    addJsonFlag(app, options->json);
    // No record name means that all are shown; two, as in 'ce0 irq', are a usage error.
    app.require_subcommand(0, 1);
    attachChipEnable(app, *options, 0);
    attachChipEnable(app, *options, 1);
    CLI::App* irq = app.add_subcommand("irq", "The interrupt routing")->fallthrough();
    const std::string mask = "a mask from " + rangeText(0, 0xFFFF, 4);
    addWhole(*irq, "--irq0", options->irq.irq0, 0, 0xFFFF, "Sources routed to IRQ0, " + mask)
        ->option_text("MASK");
    addWhole(*irq, "--irq1", options->irq.irq1, 0, 0xFFFF, "Sources routed to IRQ1, " + mask)
        ->option_text("MASK");
    addWhole(*irq, "--in-control", options->irq.inControl, 0, 0xFF,
             "The input control byte, from " + rangeText(0, 0xFF, 2))
        ->option_text("BYTE");
    addWhole(*irq, "--out-control", options->irq.outControl, 0, 0xFF,
             "The output control byte, from " + rangeText(0, 0xFF, 2) +
                 ": bit 0 IRQ0 active high, bit 1 IRQ1 active high, bit 2 IRQ0 open drain, "
                 "bit 3 IRQ1 open drain")
        ->option_text("BYTE");
    options->irqCommand = irq;
    options->specificCommand =
        app.add_subcommand("board-specific", "The board-specific record, shown")->fallthrough();
    CLI::App* base =
        app.add_subcommand("base-address", "The board's I2C base address")->fallthrough();
    // Not marked as required: without ADDRESS the optional stays empty, and baseAddress() just
    // shows the current value.
    addWhole(*base, "ADDRESS", options->baseAddress, 0, 0xFFFF,
             "The new base address, a number from " + rangeText(0, 0xFFFF, 4));
    options->baseCommand = base;
    addHelpText(app,
                R"(Without a record, every record is shown: CE0, CE1, the interrupt routing, the
board-specific record and the base address. A record without a new value is shown as
the board holds it. With one, only the fields given change: the board's record is read,
changed, written and read back. The board keeps the records until power-off unless it
is told to save them ('orvel save').

Examples:
  orvel settings 0x20
  orvel settings 0x20 ce0
  orvel settings 0x20 ce0 --used 0x01 --polarity 0x81 --ids 1,2,3,4
  orvel settings 0x24 irq --irq0 0x0001 --out-control 0x01
  orvel settings 0x25 base-address 0x0025 --json
)");
    // The target is described when the command runs, not here, because its address is not parsed
    // yet at this point.
    return [&console, options] {
        return reportingFailures(
            console, [&] { return Settings(console, *options).run(); },
            describeTarget(options->target) + ": ");
    };
}
} // namespace

// A const at namespace scope is internal to its file by default; this declaration gives it
// external linkage so that other files can refer to it.
extern const Command kSettingsCommand;
const Command kSettingsCommand{"settings",
                               "Show a board's CE, IRQ, board-specific and base-address "
                               "records, or change one",
                               attachSettings};
} // namespace orvel
