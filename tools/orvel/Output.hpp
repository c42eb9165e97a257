// What the commands print: aligned tables and "name  value" lines for people, and one
// JSON document per line with --json for programs (so that a --watch stream is a line
// of JSON per reading).
#pragma once

#include "CliForward.hpp"
#include "Json.hpp"

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace orvel
{
// The layout of orvel's help: CLI11's, but a value is shown by the name its option gives
// it (CLI::Option::option_text, "N", "FILE") and described in words by the option's
// description, never by CLI11's type and check strings ("UINT:UINT in [0 - 5]"); a
// positional is its own name; commands are "Commands" and "COMMAND".
std::shared_ptr<CLI::Formatter> makeHelpFormatter();
// The heading of the commands of `app` and of theirs in the help.
void nameCommandGroups(CLI::App& app);

// Puts `text` (what the command does, its examples) in front of the help's footer.
void addHelpText(CLI::App& app, const std::string& text);
// Adds --json to a command.
void addJsonFlag(CLI::App& app, bool& json);
// Writes `document` as one line.
void printJson(std::ostream& out, const Json& document);

// Columns padded to their widest cell, two blanks apart; the last column is not padded.
class Table
{
  public:
    // A heading per column; a heading starting with '>' is the heading of a column whose
    // cells align right (numbers), the '>' not shown.
    explicit Table(std::vector<std::string> headings);
    void add(std::vector<std::string> row);
    void print(std::ostream& out, const std::string& indent = "") const;

  private:
    std::vector<std::string> mHeadings;
    std::vector<bool> mRight;
    std::vector<std::vector<std::string>> mRows;
};

using Fields = std::vector<std::pair<std::string, std::string>>;
// "name   value" lines, the values aligned.
void printFields(std::ostream& out, const Fields& fields, const std::string& indent = "  ");
} // namespace orvel
