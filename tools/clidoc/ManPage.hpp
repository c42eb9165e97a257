// A program's manual page, in roff with the man macros, from its command line: its
// commands with their arguments and options, the help's own text, and the help's
// "Exit status", "Environment" and "Examples" blocks in the sections of those names.
#pragma once

#include "CommandModel.hpp"

#include <ostream>
#include <string>

namespace clidoc
{
struct PageHeader
{
    int section;        // 1
    std::string date;   // 2027-01-04
    std::string source; // "orvel 1.4"
    std::string manual; // "User Commands"
};

void writeManPage(std::ostream& out, const Command& program, const PageHeader& header);

// Text made safe for roff: backslashes and hyphen-minus signs escaped, characters
// beyond ASCII as \[uXXXX], and a leading control character made plain.
std::string roffText(const std::string& text);
} // namespace clidoc
