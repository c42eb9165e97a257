#include "Scenario.hpp"

#include "Common.hpp"

#include <cstdlib>

namespace orvelsim
{
namespace
{
constexpr uint32_t kNewStyleRevision = 0x800000;

// Read in both directions, by parseSoc() and socName(), so a new Soc value needs its row here to
// be accepted in a scenario and to have a name.
const std::pair<const char*, Soc> kSocNames[] = {{"BCM2835", Soc::Bcm2835},
                                                 {"BCM2836", Soc::Bcm2836},
                                                 {"BCM2837", Soc::Bcm2837},
                                                 {"BCM2711", Soc::Bcm2711},
                                                 {"BCM2712", Soc::Bcm2712}};

Soc parseSoc(const std::string& name)
{
    for (const auto& [text, soc] : kSocNames)
    {
        if (name == text)
        {
            return soc;
        }
    }
    throw SimError("pi.soc: unknown SoC \"" + name + "\"");
}

uint32_t parseRevision(const Json& value)
{
    // Revision codes are hexadecimal, as /proc/cpuinfo prints them.
    if (value.is_string())
    {
        const std::string text = value.get<std::string>();
        char* end = nullptr;
        // Base 16 also accepts a leading 0x, so "c03111" and "0xc03111" give the same code.
        unsigned long code = std::strtoul(text.c_str(), &end, 16);
        // The whole text must be consumed: "c03111z" stops at the z and falls through to the
        // error. An empty string also leaves end at a terminator, hence the separate test.
        if (!text.empty() && *end == '\0')
        {
            return static_cast<uint32_t>(code);
        }
    }
    else if (value.is_number_unsigned())
    {
        // A JSON number is decimal, so the code c03111 would be written 12595473 in this form.
        return value.get<uint32_t>();
    }
    throw SimError("pi.revision: expected a hexadecimal string such as \"c03111\", got " +
                   value.dump());
}

PiDescription parsePi(const Json& pi)
{
    PiDescription description;
    if (auto it = pi.find("revision"); it != pi.end())
    {
        description.revision = parseRevision(*it);
    }
    // Derived first so that an explicit "soc" below overrides it.
    description.soc = socOfRevision(description.revision);
    if (auto it = pi.find("soc"); it != pi.end())
    {
        description.soc = parseSoc(it->get<std::string>());
    }
    if (auto it = pi.find("cpuinfo"); it != pi.end())
    {
        // A null differs from a missing key: null takes the cpuinfo file away, while a missing key
        // leaves it present with generated text.
        if (it->is_null())
        {
            description.cpuinfoPresent = false;
        }
        else
        {
            description.cpuinfoText = jsonString(pi, "cpuinfo", "");
        }
    }
    description.devMemOpenErrno = jsonErrno(pi, "dev_mem");
    description.devGpiomemOpenErrno = jsonErrno(pi, "dev_gpiomem");
    return description;
}

SpiDescription parseSpi(const Json& spi)
{
    SpiDescription description;
    for (const Json& node : spi.value("nodes", Json::array()))
    {
        description.nodes.emplace(static_cast<int>(jsonInteger(node, "bus", 0)),
                                  static_cast<int>(jsonInteger(node, "cs", 0)));
    }
    // Held in a variable because items() only refers to the object; a temporary would be gone
    // before the loop ran.
    const Json addressLines = spi.value("address_lines", Json::object());
    for (const auto& [bus, pins] : addressLines.items())
    {
        if (!pins.is_array() || pins.size() != 4)
        {
            throw SimError("spi.address_lines." + bus + ": expected four GPIO pins (0: none)");
        }
        AddressLines lines{};
        // The position in the array is the address bit: [0, 0, 5, 6] puts bit 2 on GPIO 5 and bit
        // 3 on GPIO 6.
        for (size_t bit = 0; bit < 4; ++bit)
        {
            lines[bit] = static_cast<int>(jsonInteger(pins[bit], "spi.address_lines"));
        }
        description.addressLines[std::stoi(bus)] = lines;
    }
    for (const Json& chip : spi.value("chips", Json::array()))
    {
        description.chips.push_back(chip);
    }
    return description;
}

// A further GPIO controller; `sysfsChip`: one of gpio_sysfs's "chips", whose base is 0
// unless it says otherwise.
GpioChipDescription parseGpioChip(const Json& chip, bool sysfsChip)
{
    GpioChipDescription description;
    description.label = jsonString(chip, "label", "");
    description.ngpio = static_cast<int>(jsonInteger(chip, "ngpio", 0));
    if (sysfsChip || chip.contains("base"))
    {
        description.base = static_cast<int>(jsonInteger(chip, "base", 0));
    }
    if (chip.contains("chip"))
    {
        description.chip = static_cast<int>(jsonInteger(chip, "chip", 0));
    }
    for (const Json& name : chip.value("names", Json::array()))
    {
        description.names.push_back(name.is_string() ? name.get<std::string>() : "");
    }
    return description;
}

GpioSysfsDescription parseGpioSysfs(const Json& sysfs, std::vector<GpioChipDescription>& chips)
{
    GpioSysfsDescription description;
    if (sysfs.is_null())
    {
        description.present = false; // a kernel built without the interface
        return description;
    }
    if (!sysfs.is_object())
    {
        throw SimError("gpio_sysfs: expected an object such as {\"base\": 512}, or null");
    }
    if (sysfs.contains("base"))
    {
        description.base = static_cast<int>(jsonInteger(sysfs, "base", 0));
    }
    for (const Json& chip : sysfs.value("chips", Json::array()))
    {
        chips.push_back(parseGpioChip(chip, true));
    }
    return description;
}
} // namespace

Soc socOfRevision(uint32_t revision)
{
    if ((revision & kNewStyleRevision) == 0)
    {
        return Soc::Bcm2835;
    }
    // The shift drops the low 12 bits and the mask keeps the next four: 0xc03111 gives 0xc03, then
    // 3, which is the BCM2711.
    switch ((revision >> 12) & 0xF)
    {
    case 0:
        return Soc::Bcm2835;
    case 1:
        return Soc::Bcm2836;
    case 2:
        return Soc::Bcm2837;
    case 3:
        return Soc::Bcm2711;
    // Code 4 and the codes 5 to 15 all end here.
    default:
        return Soc::Bcm2712;
    }
}

const char* socName(Soc soc)
{
    for (const auto& [text, value] : kSocNames)
    {
        if (value == soc)
        {
            return text;
        }
    }
    return "unknown";
}

Scenario parseScenario(const std::string& text)
{
    const Json root = parseJson(text);
    if (!root.is_object())
    {
        throw SimError("a scenario is a JSON object");
    }
    Scenario scenario;
    scenario.pi = parsePi(root.value("pi", Json::object()));
    for (const Json& adapter : root.value("i2c", Json::array()))
    {
        scenario.adapters.push_back(
            I2cAdapterDescription{static_cast<int>(jsonInteger(adapter, "adapter", 1)),
                                  jsonBool(adapter, "ten_bit", false)});
    }
    scenario.spi = parseSpi(root.value("spi", Json::object()));
    const Json gpioInputs = root.value("gpio_inputs", Json::object());
    for (const auto& [pin, level] : gpioInputs.items())
    {
        scenario.gpioInputs[std::stoi(pin)] = jsonInteger(level, "gpio_inputs") != 0;
    }
    for (const Json& signal : root.value("gpio_signals", Json::array()))
    {
        scenario.gpioSignals.push_back(GpioSignalDescription{
            static_cast<int>(jsonInteger(signal, "pin", -1)), jsonInteger(signal, "period_us", 0)});
    }
    scenario.gpioSysfs =
        parseGpioSysfs(root.value("gpio_sysfs", Json::object()), scenario.gpioControllers);
    scenario.gpioChardev.chip =
        static_cast<int>(jsonInteger(root.value("gpio_chardev", Json::object()), "chip", 0));
    for (const Json& chip : root.value("gpio_controllers", Json::array()))
    {
        scenario.gpioControllers.push_back(parseGpioChip(chip, false));
    }
    for (const Json& board : root.value("boards", Json::array()))
    {
        scenario.boards.push_back(board);
    }
    scenario.serialPorts = root.value("serial", Json::array());
    scenario.canBuses = root.value("can", Json::array());
    return scenario;
}
} // namespace orvelsim
