// orvel-docs VERSION DATE MANPAGE COMPLETION: writes orvel's manual page and its bash
// completion from the command line that orvel itself parses (build time only).
#include "BashCompletion.hpp"
#include "CommandModel.hpp"
#include "ManPage.hpp"

#include "Orvel.hpp"

#include <CLI/CLI.hpp>

#include <fstream>
#include <iostream>
#include <sstream>

namespace
{
bool writeFile(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file)
    {
        std::cerr << "orvel-docs: cannot write " << path << "\n";
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 5)
    {
        std::cerr << "usage: orvel-docs VERSION DATE MANPAGE COMPLETION\n";
        return 2;
    }
    std::ostringstream unused;
    orvel::Console console(unused, unused, false);
    CLI::App app;
    bool quiet = false;
    orvel::defineOrvel(app, console, quiet);
    const clidoc::Command program = clidoc::readCommand(app);

    std::ostringstream page;
    clidoc::writeManPage(page, program,
                         {1, argv[2], "orvel " + std::string(argv[1]), "User Commands"});
    std::ostringstream completion;
    clidoc::writeBashCompletion(completion, program);
    return writeFile(argv[3], page.str()) && writeFile(argv[4], completion.str()) ? 0 : 1;
}
