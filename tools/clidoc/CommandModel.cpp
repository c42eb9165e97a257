/*
 * Turns a CLI11 application into the plain Command tree that the page and completion writers take.
 * The public readCommand starts a recursion with an empty parent path; each level sorts its
 * options into dashed ones and positionals, hands its footer to textBlocks and appends its visible
 * subcommands. textBlocks cuts a text at blank lines and tells headed blocks from plain ones by
 * indentation, so the layout of a footer decides how it is rendered.
 */
#include "CommandModel.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <sstream>

namespace clidoc
{
namespace
{
bool indented(const std::string& line)
{
    return !line.empty() && line[0] == ' ';
}

std::size_t indentOf(const std::string& line)
{
    return line.find_first_not_of(' ');
}

// A fixed set of values, as CLI11's IsMember check describes it: "{auto,hex,bin}".
std::vector<std::string> choicesOf(const std::string& valueName)
{
    std::vector<std::string> choices;
    std::istringstream parts(valueName);
    std::string part;
    while (std::getline(parts, part, ':'))
    {
        // The parts of a type name are joined by colons: "TEXT:{auto,hex,bin}" gives "TEXT", which
        // is passed over, and the braced part, which yields three values. A bare "{}" yields none.
        if (part.size() > 2 && part.front() == '{' && part.back() == '}')
        {
            std::istringstream values(part.substr(1, part.size() - 2));
            for (std::string value; std::getline(values, value, ',');)
            {
                choices.push_back(value);
            }
        }
    }
    return choices;
}

Option readOption(const CLI::Option& option, bool help)
{
    Option read;
    read.help = help;
    for (const std::string& name : option.get_snames())
    {
        read.names.push_back("-" + name);
    }
    for (const std::string& name : option.get_lnames())
    {
        read.names.push_back("--" + name);
    }
    if (option.get_items_expected_max() > 0)
    {
        // The name the help shows, where the option gives one; the type's name else.
        read.valueName =
            option.get_option_text().empty() ? option.get_type_name() : option.get_option_text();
        // Taken from the type name even where the option's text replaces it in the help, since the
        // set is described there.
        read.choices = choicesOf(option.get_type_name());
    }
    read.description = option.get_description();
    return read;
}

Command readCommand(const CLI::App& app, const std::string& parentPath)
{
    Command command;
    command.name = app.get_name();
    command.path = parentPath.empty() ? command.name : parentPath + " " + command.name;
    command.summary = app.get_description();
    command.fallsThrough = app.get_fallthrough();
    const CLI::Option* help = app.get_help_ptr();
    for (const CLI::Option* option : app.get_options())
    {
        if (option->get_group().empty())
        {
            continue; // hidden from the help
        }
        if (option->nonpositional())
        {
            command.options.push_back(readOption(*option, option == help));
        }
        else
        {
            command.positionals.push_back(
                {option->get_name(true), option->get_description(), option->get_required()});
        }
    }
    command.text = textBlocks(app.get_footer());
    // With a filter, CLI11 goes through the subcommands defined; without one it returns those met
    // in a parse, and reading the model needs no parse.
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App* sub) {
             return !sub->get_group().empty(); // subcommands hidden from the help stay out
         }))
    {
        command.commands.push_back(readCommand(*sub, command.path));
    }
    return command;
}
} // namespace

std::vector<TextBlock> textBlocks(const std::string& text)
{
    std::vector<TextBlock> blocks;
    std::vector<std::string> lines;
    auto close = [&] {
        if (lines.empty())
        {
            return;
        }
        TextBlock block;
        const bool headed = lines.size() > 1 && !indented(lines[0]) && lines[0].back() == ':' &&
                            std::all_of(lines.begin() + 1, lines.end(), indented);
        if (headed)
        {
            block.heading = lines[0].substr(0, lines[0].size() - 1);
            // Indents of 2 and 4 give a common indent of 2, so the second line keeps 2 spaces and
            // nesting within the block survives.
            std::size_t common = std::string::npos;
            for (auto line = lines.begin() + 1; line != lines.end(); ++line)
            {
                common = std::min(common, indentOf(*line));
            }
            for (auto line = lines.begin() + 1; line != lines.end(); ++line)
            {
                block.lines.push_back(line->substr(common));
            }
        }
        else
        {
            block.lines = lines;
        }
        blocks.push_back(block);
        lines.clear();
    };
    std::istringstream input(text);
    for (std::string line; std::getline(input, line);)
    {
        // For a line of spaces alone find_last_not_of gives npos, and npos + 1 wraps to 0, so the
        // whole line is erased and counts as blank.
        line.erase(line.find_last_not_of(' ') + 1);
        if (line.empty())
        {
            close();
        }
        else
        {
            lines.push_back(line);
        }
    }
    // The last block may have no blank line after it; if it had one, the list is empty and nothing
    // is added.
    close();
    return blocks;
}

Command readCommand(const CLI::App& app)
{
    return readCommand(app, "");
}
} // namespace clidoc
