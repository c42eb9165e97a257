// The examples of every command's help run as written and exit 0: each command's, in
// their order, on a default stack of its own, in a directory that holds the files they
// name (the repository's example files, and firmware images made for the purpose).
#include "gateway/GatewayTestSupport.hpp"

#include "FirmwareImage.hpp"

#include <cstring>

using namespace orveltest;

namespace
{
// The commands that `orvel --help` lists.
std::vector<std::string> Commands()
{
    const std::string help = RunOrvel({"--help"}).out;
    const size_t from = help.find("Commands:\n");
    std::istringstream lines(help.substr(from + 10, help.find("\n\n", from) - from - 10));
    std::vector<std::string> commands;
    for (std::string line; std::getline(lines, line);)
    {
        commands.push_back(line.substr(2, line.find(' ', 2) - 2));
    }
    return commands;
}

// The examples of `orvel COMMAND --help`, each as its words after "orvel".
std::vector<std::vector<std::string>> Examples(const std::string& command)
{
    const std::string help = RunOrvel({command, "--help"}).out;
    const size_t from = help.find("\nExamples:\n");
    std::istringstream lines(help.substr(from + 11, help.find("\n\n", from) - from - 11));
    std::vector<std::vector<std::string>> examples;
    for (std::string line; std::getline(lines, line);)
    {
        EXPECT_EQ(std::string::npos, line.find_first_of("'\"\\$")) << "words as written: " << line;
        std::istringstream words(line);
        std::vector<std::string> example;
        for (std::string word; words >> word;)
        {
            example.push_back(word);
        }
        EXPECT_EQ("orvel", example.at(0)) << line;
        examples.emplace_back(example.begin() + 1, example.end());
    }
    return examples;
}

// An application image: the identity block of the board type and microcontroller it is
// built for, then filler.
Bytes Image(uint8_t type, uint8_t microcontroller, uint16_t version, size_t size)
{
    Bytes image(size, 0x5A);
    std::memcpy(&image[0], "OVID", 4);
    image[4] = type;
    image[5] = microcontroller;
    image[6] = static_cast<uint8_t>(version);
    image[7] = static_cast<uint8_t>(version >> 8);
    std::memcpy(&image[8], "Jul 01 2024", 11);
    return image;
}

std::string IntelHex(uint32_t start, const Bytes& bytes)
{
    std::ostringstream text;
    orvel::FirmwareImage::writeIntelHex(text, start, bytes);
    return text.str();
}

// `text` with its one `from` as `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(std::string::npos, at) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Serving runs until SIGTERM: the gateway's examples without --check or --map.
bool Serves(const std::vector<std::string>& example)
{
    const auto has = [&](const char* word) {
        return std::find(example.begin(), example.end(), word) != example.end();
    };
    return example[0] == "gateway" && !has("--check") && !has("--map");
}

class HelpExamplesTest : public OrvelCommandTest
{
  protected:
    void SetUp() override
    {
        OrvelCommandTest::SetUp();
        const fs::path source = ORVEL_SOURCE_DIR "/examples";
        fs::create_directories(mDirectory / "examples/firmware");
        fs::create_directories(mDirectory / "examples/gateway");
        fs::copy_file(source / "firmware/ain8_aout2-0105.hex",
                      mDirectory / "examples/firmware/ain8_aout2-0105.hex");
        // The gateway's example file, on ports that nothing else here uses.
        std::string gateway = ReadFile(source / "gateway/default-stack.toml");
        gateway = Replaced(gateway, "port = 1883", "port = " + std::to_string(FreePort()));
        gateway = Replaced(gateway, "port = 1502", "port = " + std::to_string(mModbusPort));
        WriteFile(mDirectory / "examples/gateway/default-stack.toml", gateway);

        const Bytes probe8 = Image(12, 0, 0x0204, 2048);
        std::ofstream(mDirectory / "probe8-0204.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(probe8.data()),
                   static_cast<std::streamsize>(probe8.size()));
        WriteFile(mDirectory / "can_uart_slave-0101.hex",
                  IntelHex(0x0400, Image(4, 1, 0x0101, 1024)));
        Bytes untyped = Image(3, 0, 0x0106, 1024);
        std::memcpy(&untyped[0], "\x06\x01Jul 01 2024", 13); // version and date alone
        WriteFile(mDirectory / "image-without-a-board-type.hex", IntelHex(0x1000, untyped));

        mBefore = fs::current_path();
        fs::current_path(mDirectory.path());
    }

    void TearDown() override
    {
        fs::current_path(mBefore);
        OrvelCommandTest::TearDown();
    }

    // Runs a serving example until it listens, then stops it as its help says: SIGTERM.
    int Serve(const std::vector<std::string>& example)
    {
        OrvelSimClockRelease();
        OrvelOutput output{};
        std::thread gateway([&] { output = RunOrvel(example); });
        const unsigned port = mModbusPort;
        const bool listening = Eventually([port] { return Accepts(port); });
        if (listening)
        {
            kill(getpid(), SIGTERM);
        }
        gateway.join();
        EXPECT_TRUE(listening) << output.err;
        mErr = output.err;
        return output.status;
    }

    TempDir mDirectory;
    fs::path mBefore;
    const unsigned mModbusPort = FreePort();
};

TEST_F(HelpExamplesTest, EveryExampleOfEveryCommandRuns)
{
    const std::vector<std::string> commands = Commands();
    ASSERT_GE(commands.size(), 9u);
    for (const std::string& command : commands)
    {
        const std::vector<std::vector<std::string>> examples = Examples(command);
        EXPECT_FALSE(examples.empty()) << command;
        Start(ORVEL_SOURCE_DIR "/OrvelSim/scenarios/default.json");
        ASSERT_EQ(0, OrvelSimClockSimulate(1000, 0));
        for (const std::vector<std::string>& example : examples)
        {
            std::string line = "orvel";
            for (const std::string& word : example)
            {
                line += " " + word;
            }
            SCOPED_TRACE(line);
            EXPECT_EQ(0, Serves(example) ? Serve(example) : Orvel(example)) << mErr;
        }
    }
}
} // namespace
