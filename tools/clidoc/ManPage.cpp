/*
 * Renders a Command tree as a roff manual page. writeManPage fixes the order of the sections and
 * streams them out as it goes: usage builds the synopsis lines, writeCommand gives each top-level
 * command a subsection, and the help's text blocks are either laid out in a description or
 * gathered by heading into sections of their own. Font escapes are put around text that roffText
 * has already escaped, since escaping afterwards would break their backslashes.
 */
#include "ManPage.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <functional>

namespace clidoc
{
namespace
{
// Compared whole and case-sensitively with a block's heading, from which textBlocks has taken the
// colon. A block whose heading does not match is laid out as ordinary description text.
const char* const kExitStatus = "Exit status";
const char* const kEnvironment = "Environment";
const char* const kExamples = "Examples";

// The code point of the UTF-8 sequence at text[index], and its length.
std::uint32_t codePoint(const std::string& text, std::size_t index, std::size_t& length)
{
    const auto byte = [&](std::size_t at) {
        return static_cast<unsigned char>(text[at]);
    };
    const unsigned char first = byte(index);
    length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    // A sequence cut off by the end of the text comes back as its lead byte with length 1, so
    // reading stays within the string and the caller still moves on.
    if (index + length > text.size())
    {
        length = 1;
        return first;
    }
    // The mask keeps the payload bits of the lead byte. For C2 B0, the degree sign, 0x3F >> 1
    // leaves 0x02, and (0x02 << 6) | 0x30 makes 0xB0.
    std::uint32_t point = length == 1 ? first : first & (0x3F >> (length - 1));
    for (std::size_t next = 1; next < length; ++next)
    {
        point = (point << 6) | (byte(index + next) & 0x3F);
    }
    return point;
}

// "-b, --bus N"
std::string optionTag(const Option& option)
{
    std::string tag;
    for (const std::string& name : option.names)
    {
        tag += (tag.empty() ? "" : ", ") + std::string("\\fB") + roffText(name) + "\\fR";
    }
    if (!option.valueName.empty())
    {
        tag += " \\fI" + roffText(option.valueName) + "\\fR";
    }
    return tag;
}

// "orvel calibration [OPTIONS] ADDR show|set|default|default-all ...", and for the
// command of a command, "orvel calibration ADDR set N ZERO SPAN": after the words and
// arguments of the command above it.
std::string usage(const Command& command, const Command* above = nullptr)
{
    std::string text;
    if (above == nullptr)
    {
        text = "\\fB" + roffText(command.path) + "\\fR";
    }
    else
    {
        text = "\\fB" + roffText(above->path) + "\\fR";
        for (const Positional& positional : above->positionals)
        {
            text += " \\fI" + roffText(positional.name) + "\\fR";
        }
        text += " \\fB" + roffText(command.name) + "\\fR";
    }
    // The help option alone does not count, or a command with nothing else to set would show
    // [OPTIONS] too.
    if (std::any_of(command.options.begin(), command.options.end(),
                    [](const Option& option) { return !option.help; }))
    {
        text += " [\\fIOPTIONS\\fR]";
    }
    for (const Positional& positional : command.positionals)
    {
        const std::string name = "\\fI" + roffText(positional.name) + "\\fR";
        text += " " + (positional.required ? name : "[" + name + "]");
    }
    std::string alternatives;
    for (const Command& sub : command.commands)
    {
        alternatives += (alternatives.empty() ? "" : "|") + ("\\fB" + roffText(sub.name) + "\\fR");
    }
    if (!alternatives.empty())
    {
        text += " " + alternatives + " ...";
    }
    return text;
}

// "0  the job is done": the key, and the text after the first run of two spaces.
void writeEntry(std::ostream& out, const std::string& line)
{
    // Single spaces stay in the key, and without a double space the whole line is the key and the
    // text is empty. A line starting with two spaces would give an empty key, so entries need
    // their common indent removed first.
    const std::size_t gap = line.find("  ");
    const std::string key = line.substr(0, gap);
    const std::string text =
        gap == std::string::npos ? "" : line.substr(line.find_first_not_of(' ', gap));
    out << ".TP\n.B " << roffText(key) << "\n" << roffText(text) << "\n";
}

void writePreformatted(std::ostream& out, const std::vector<std::string>& lines)
{
    // Each line must hold something other than spaces, as those from textBlocks do; the smallest
    // indent is then a valid start in all of them. It is already 0 for a headed block, and is
    // removed here for an indented run of a plain one.
    std::size_t common = std::string::npos;
    for (const std::string& line : lines)
    {
        common = std::min(common, line.find_first_not_of(' '));
    }
    out << ".PP\n.RS 2\n.nf\n";
    for (const std::string& line : lines)
    {
        out << roffText(line.substr(common)) << "\n";
    }
    out << ".fi\n.RE\n";
}

// A plain block: runs of unindented lines as filled paragraphs, runs of indented ones as
// they are written (tables, lists).
void writePlainBlock(std::ostream& out, const TextBlock& block)
{
    std::vector<std::string> run;
    bool runIndented = false;
    auto flush = [&] {
        if (run.empty())
        {
            return;
        }
        if (runIndented)
        {
            writePreformatted(out, run);
        }
        else
        {
            // Joined into one output line, so a dot or apostrophe that began a later line of the
            // run ends up inside it, where roff does not take it for a request.
            std::string paragraph;
            for (const std::string& line : run)
            {
                paragraph += (paragraph.empty() ? "" : " ") + line;
            }
            out << ".PP\n" << roffText(paragraph) << "\n";
        }
        run.clear();
    };
    for (const std::string& line : block.lines)
    {
        const bool lineIndented = line[0] == ' ';
        if (lineIndented != runIndented)
        {
            // When the block's first line is indented the run is still empty, so this writes
            // nothing and just the mode changes.
            flush();
            runIndented = lineIndented;
        }
        run.push_back(line);
    }
    flush();
}

// The blocks that belong to the command's own description: not those that have sections
// of their own (a command's help repeats the program's exit statuses).
void writeDescription(std::ostream& out, const Command& command)
{
    for (const TextBlock& block : command.text)
    {
        if (block.heading == kExitStatus || block.heading == kEnvironment ||
            block.heading == kExamples)
        {
            continue;
        }
        if (block.heading.empty())
        {
            writePlainBlock(out, block);
        }
        else
        {
            out << ".PP\n" << roffText(block.heading) << ":\n";
            writePreformatted(out, block.lines);
        }
    }
}

// The options; a command's help option only in the program's own list.
void writeOptions(std::ostream& out, const std::vector<Option>& options, bool withHelp = false)
{
    for (const Option& option : options)
    {
        if (option.help && !withHelp)
        {
            continue;
        }
        out << ".TP\n" << optionTag(option) << "\n" << roffText(option.description) << "\n";
    }
}

void writeArguments(std::ostream& out, const std::vector<Positional>& positionals)
{
    for (const Positional& positional : positionals)
    {
        out << ".TP\n\\fI" << roffText(positional.name) << "\\fR\n"
            << roffText(positional.description) << "\n";
    }
}

// Spells out one level below the command; a subcommand's own commands appear as the alternatives
// in its usage line. The full stops are added here, so command summaries are expected without one.
void writeCommand(std::ostream& out, const Command& command)
{
    out << ".SS " << roffText(command.name) << "\n"
        << usage(command) << "\n.PP\n"
        << roffText(command.summary) << ".\n";
    writeDescription(out, command);
    writeArguments(out, command.positionals);
    writeOptions(out, command.options);
    for (const Command& sub : command.commands)
    {
        out << ".TP\n" << usage(sub, &command) << "\n" << roffText(sub.summary) << ".\n";
        if (!sub.positionals.empty() || !sub.options.empty())
        {
            // .RS moves the margin in, so the lists nest under the subcommand's entry instead of
            // standing beside it; .RE has to match it.
            out << ".RS\n";
            writeArguments(out, sub.positionals);
            writeOptions(out, sub.options);
            out << ".RE\n";
        }
    }
}

// Every block under `heading` in the program and its commands, in the order of the help.
void forEachBlock(const Command& command, const std::string& heading,
                  const std::function<void(const Command&, const TextBlock&)>& visit)
{
    for (const TextBlock& block : command.text)
    {
        if (block.heading == heading)
        {
            visit(command, block);
        }
    }
    for (const Command& sub : command.commands)
    {
        forEachBlock(sub, heading, visit);
    }
}

std::string upper(std::string text)
{
    for (char& c : text)
    {
        // The cast is needed because toupper is undefined for negative values other than EOF,
        // which a plain char beyond ASCII can be.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// The one-line description of NAME: lower case first, no full stop.
std::string whatis(std::string summary)
{
    if (!summary.empty())
    {
        summary[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(summary[0])));
        if (summary.back() == '.')
        {
            summary.pop_back();
        }
    }
    return summary;
}
} // namespace

std::string roffText(const std::string& text)
{
    std::string escaped;
    for (std::size_t index = 0; index < text.size();)
    {
        std::size_t length = 1;
        const std::uint32_t point = codePoint(text, index, length);
        if (point == '\\')
        {
            escaped += "\\e";
        }
        else if (point == '-')
        {
            escaped += "\\-";
        }
        else if (point < 0x80)
        {
            escaped += static_cast<char>(point);
        }
        else
        {
            char name[32];
            // At least four digits, as groff's names for code points have: 0xB0 becomes \[u00B0],
            // and a longer code point keeps all its digits.
            std::snprintf(name, sizeof name, "\\[u%04X]", static_cast<unsigned>(point));
            escaped += name;
        }
        index += length;
    }
    // Comes after the loop, which would otherwise escape the backslash of \& itself. \& prints
    // nothing but keeps ".conf" from being read as a request. The start of the string is the one
    // place looked at.
    if (!escaped.empty() && (escaped[0] == '.' || escaped[0] == '\''))
    {
        escaped.insert(0, "\\&");
    }
    return escaped;
}

void writeManPage(std::ostream& out, const Command& program, const PageHeader& header)
{
    // whatis and apropos index the NAME line by its form "name \- description", so that separator
    // must stay as it is.
    out << ".\\\" The manual page of " << program.name
        << ", generated from its command line: edit the program's help, not this page.\n"
        << ".TH " << upper(program.name) << " " << header.section << " " << header.date << " \""
        << roffText(header.source) << "\" \"" << roffText(header.manual) << "\"\n"
        << ".SH NAME\n"
        << roffText(program.name) << " \\- " << roffText(whatis(program.summary)) << "\n"
        << ".SH SYNOPSIS\n"
        << usage(program) << "\n";
    for (const Command& command : program.commands)
    {
        // .br starts a new line without a new paragraph; the usage lines would otherwise be filled
        // into one.
        out << ".br\n" << usage(command, &program) << "\n";
    }
    out << ".SH DESCRIPTION\n" << roffText(program.summary) << "\n";
    writeDescription(out, program);
    out << ".SH OPTIONS\n";
    writeOptions(out, program.options, true);
    out << ".SH COMMANDS\n";
    for (const Command& command : program.commands)
    {
        writeCommand(out, command);
    }

    // The flag holds the heading back until a matching block turns up, so a program without one
    // gets no empty section, and further blocks join the first. The two sections after this one
    // work alike but search the commands too.
    bool exitStatus = false;
    for (const TextBlock& block : program.text)
    {
        if (block.heading == kExitStatus)
        {
            out << (exitStatus ? "" : ".SH \"EXIT STATUS\"\n");
            exitStatus = true;
            for (const std::string& line : block.lines)
            {
                writeEntry(out, line);
            }
        }
    }
    bool environment = false;
    forEachBlock(program, kEnvironment, [&](const Command& command, const TextBlock& block) {
        out << (environment ? "" : ".SH ENVIRONMENT\n");
        environment = true;
        for (const std::string& line : block.lines)
        {
            writeEntry(out, line);
            // Names the command whose help lists the variable. With no macro before it, the line
            // runs on in the entry's paragraph.
            out << "(\\fB" << roffText(command.path) << "\\fR)\n";
        }
    });
    bool examples = false;
    forEachBlock(program, kExamples, [&](const Command&, const TextBlock& block) {
        out << (examples ? "" : ".SH EXAMPLES\n");
        examples = true;
        // Each block opens with its own .PP, which keeps the examples of different commands apart.
        writePreformatted(out, block.lines);
    });
}
} // namespace clidoc
