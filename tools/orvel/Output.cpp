/*
 * Lays out what orvel prints: help pages, JSON documents, tables and lists of named values. Tables
 * and lists are aligned by measuring the widest cell with columns() and filling up with padded(),
 * so widths count characters and not bytes. The JSON, table and list printers flush when done, so
 * a reader at the other end of a pipe gets whole pieces.
 */
#include "Output.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>

namespace orvel
{
namespace
{
// Width as the terminal shows it: UTF-8 continuation bytes take no column.
size_t columns(const std::string& text)
{
    // Counts the bytes that start a character: "µA" is three bytes but two columns.
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string padded(const std::string& text, size_t width, bool right)
{
    // The min keeps the unsigned subtraction from wrapping when the text is wider than `width`;
    // such a text gets no padding and is not cut.
    const std::string pad(width - std::min(width, columns(text)), ' ');
    return right ? pad + text : text + pad;
}

class HelpFormatter : public CLI::Formatter
{
  public:
    HelpFormatter() { label("SUBCOMMAND", "COMMAND"); }

    // A command of a command comes after its parent's arguments: "orvel settings ADDR ce0".
    std::string make_usage(const CLI::App* app, std::string name) const override
    {
        // A parent that itself has a parent is a command, not the program, so this applies from
        // the second level down. The arguments go in at the last blank of `name`: "orvel settings
        // ce0" with " ADDR" becomes "orvel settings ADDR ce0".
        const CLI::App* parent = app->get_parent();
        const size_t last = name.rfind(' ');
        if (parent != nullptr && parent->get_parent() != nullptr && last != std::string::npos)
        {
            std::string arguments;
            for (const CLI::Option* positional : parent->get_options(
                     [](const CLI::Option* option) { return option->get_positional(); }))
            {
                arguments += " " + positional->get_name(true);
            }
            name.insert(last, arguments);
        }
        return CLI::Formatter::make_usage(app, name);
    }

    std::string make_option_opts(const CLI::Option* option) const override
    {
        // Shows just the text set with option_text, such as the N of addWholeOption, in place of
        // the type and default notes that CLI11 would add.
        if (option->get_positional() || option->get_option_text().empty())
        {
            return "";
        }
        return " " + option->get_option_text();
    }
};
} // namespace

std::shared_ptr<CLI::Formatter> makeHelpFormatter()
{
    return std::make_shared<HelpFormatter>();
}

void nameCommandGroups(CLI::App& app)
{
    // The filter that accepts everything is needed: without one, get_subcommands returns the
    // commands already parsed, which is none while the command line is being defined.
    for (CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; }))
    {
        command->group("Commands");
        nameCommandGroups(*command);
    }
}

void addHelpText(CLI::App& app, const std::string& text)
{
    // Goes ahead of the present footer, so of two texts added the later one stands first.
    app.footer(text + "\n" + app.get_footer());
}

void addJsonFlag(CLI::App& app, bool& json)
{
    app.add_flag("--json", json, "Print JSON, one document per line, for programs");
}

void printJson(std::ostream& out, const Json& document)
{
    // An indent of -1 keeps the document on one line, and false leaves UTF-8 unescaped. With
    // `replace`, bytes that are not valid UTF-8 become a replacement character instead of making
    // dump throw.
    out << document.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n' << std::flush;
}

Table::Table(std::vector<std::string> headings)
{
    for (std::string& heading : headings)
    {
        // A leading '>' marks a right-aligned column and is not printed: ">Size" shows as "Size",
        // flush right.
        const bool right = !heading.empty() && heading[0] == '>';
        mRight.push_back(right);
        mHeadings.push_back(right ? heading.substr(1) : heading);
    }
}

void Table::add(std::vector<std::string> row)
{
    // Short rows get empty cells and surplus cells are dropped; print() indexes each row by
    // heading and relies on this.
    row.resize(mHeadings.size());
    mRows.push_back(std::move(row));
}

void Table::print(std::ostream& out, const std::string& indent) const
{
    std::vector<size_t> widths(mHeadings.size());
    for (size_t column = 0; column < mHeadings.size(); ++column)
    {
        widths[column] = columns(mHeadings[column]);
        for (const std::vector<std::string>& row : mRows)
        {
            widths[column] = std::max(widths[column], columns(row[column]));
        }
    }
    auto line = [&](const std::vector<std::string>& cells) {
        std::string text = indent;
        for (size_t column = 0; column < cells.size(); ++column)
        {
            const bool last = column + 1 == cells.size();
            // A left-aligned last column is not padded, so one long cell does not widen the other
            // lines.
            text += last && !mRight[column] ? cells[column]
                                            : padded(cells[column], widths[column], mRight[column]);
            text += last ? "" : "  ";
        }
        // Empty cells at the end leave blanks, which are cut here; a line of nothing but blanks
        // becomes an empty line.
        out << text.substr(0, text.find_last_not_of(' ') + 1) << '\n';
    };
    line(mHeadings);
    for (const std::vector<std::string>& row : mRows)
    {
        line(row);
    }
    out << std::flush;
}

void printFields(std::ostream& out, const Fields& fields, const std::string& indent)
{
    // Values start two blanks after the longest name: with "type" and "address" the width is 7, so
    // "type" is followed by 3 + 2 blanks.
    size_t width = 0;
    for (const auto& [name, value] : fields)
    {
        width = std::max(width, columns(name));
    }
    for (const auto& [name, value] : fields)
    {
        out << indent << padded(name, width, false) << "  " << value << '\n';
    }
    out << std::flush;
}
} // namespace orvel
