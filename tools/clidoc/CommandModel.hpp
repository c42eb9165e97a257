// A program's command line as its manual page and its shell completion describe it, read
// from the CLI11 application that the program itself parses with: both then say what
// `--help` says, and a command added to the program appears in them with nothing else to
// change.
#pragma once

#include "CliForward.hpp"

#include <string>
#include <vector>

namespace clidoc
{
struct Option
{
    std::vector<std::string> names;   // "-b", "--bus": the short ones first
    std::string valueName;            // as the help shows it ("N", "FORMAT"); empty for a flag
    std::vector<std::string> choices; // the values it takes, where they are a fixed set
    std::string description;
    bool help; // the help option, which every command has
};

struct Positional
{
    std::string name; // "ADDR"
    std::string description;
    bool required;
};

// A block of a help text, as blank lines part them: a heading ("Examples:") over
// indented lines, or else lines as written, indented ones being preformatted.
struct TextBlock
{
    std::string heading;            // without its colon; empty for a plain block
    std::vector<std::string> lines; // under a heading, without their common indent
};

struct Command
{
    std::string name;    // "orvel", "settings", "ce0"
    std::string path;    // the words that lead to it: "orvel settings ce0"
    std::string summary; // its one-line description
    std::vector<Positional> positionals;
    std::vector<Option> options;
    std::vector<TextBlock> text; // the help text after the options
    std::vector<Command> commands;
    bool fallsThrough; // it takes its parent's options too
};

// The command line of `app` and of its subcommands, recursively.
Command readCommand(const CLI::App& app);

// The blocks of a help text.
std::vector<TextBlock> textBlocks(const std::string& text);
} // namespace clidoc
