// A program's bash completion, from its command line: after the program's name and each
// command word, the commands and options of that level (with the options of the level
// above where a command takes them too), the fixed values of an option that takes one of
// a set, and file names for other arguments. It is a completion function for
// bash-completion (_init_completion, _filedir), which loads it from its completions
// directory under the program's name.
#pragma once

#include "CommandModel.hpp"

#include <ostream>

namespace clidoc
{
void writeBashCompletion(std::ostream& out, const Command& program);
} // namespace clidoc
