/*
 * Turns a tree of commands into a bash completion script, written to a stream. The script has
 * three functions: one gives the words known at a command level, one the fixed values of an
 * option, and the third completes the word at the cursor with the help of both. The first two are
 * case statements whose arms come from recursive walks over the tree. The third joins the typed
 * command words with spaces to look up an arm, so each command's path must be spelled in just that
 * way.
 */
#include "BashCompletion.hpp"

#include <cctype>
#include <string>
#include <vector>

namespace clidoc
{
namespace
{
// A word as a single-quoted bash word.
std::string bashWord(const std::string& word)
{
    std::string text = "'";
    for (char c : word)
    {
        // Nothing can be escaped inside single quotes, so a quote in the word closes the string,
        // adds an escaped quote and opens it again: it's becomes 'it'\''s'.
        text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return text + "'";
}

// Gives the whole list as one quoted word, '' for an empty list. The script splits it at spaces
// again, so a name or choice that holds a space would fall apart into several.
std::string joined(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& word : words)
    {
        text += (text.empty() ? "" : " ") + word;
    }
    return bashWord(text);
}

// The function's name: _ and the program's name, other characters than letters and
// digits as _.
std::string functionName(const std::string& program)
{
    std::string name = "_";
    for (char c : program)
    {
        // std::isalnum is undefined for negative values other than EOF, which a plain char may
        // hold for non-ASCII bytes; hence the cast.
        name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
    }
    return name;
}

// Writes one case arm for this command and then one for each command below it, keyed by the full
// path. The arms only assign variables: bash lets a called function set the locals of its caller,
// which is how the completing function gets them.
void writeLevels(std::ostream& out, const Command& command)
{
    std::vector<std::string> subcommands;
    for (const Command& sub : command.commands)
    {
        subcommands.push_back(sub.name);
    }
    std::vector<std::string> options;
    std::vector<std::string> valued;
    for (const Option& option : command.options)
    {
        // Every spelling of an option is listed. Those that take a value are listed in valued as
        // well, so that the script knows to skip the word after them.
        options.insert(options.end(), option.names.begin(), option.names.end());
        if (!option.valueName.empty())
        {
            valued.insert(valued.end(), option.names.begin(), option.names.end());
        }
    }
    out << "    " << bashWord(command.path) << ")\n"
        << "        subcommands=" << joined(subcommands) << " options=" << joined(options)
        << " valued=" << joined(valued) << "\n"
        << "        positionals=" << command.positionals.size()
        << " fallthrough=" << (command.fallsThrough ? 1 : 0) << " ;;\n";
    for (const Command& sub : command.commands)
    {
        writeLevels(out, sub);
    }
}

void writeChoices(std::ostream& out, const Command& command)
{
    for (const Option& option : command.options)
    {
        // An option without fixed values gets no arm. The script's choices variable then stays
        // empty, and file names are offered for its value.
        if (option.choices.empty())
        {
            continue;
        }
        for (const std::string& name : option.names)
        {
            // The key is the path, a space and one spelling of the option, the same "$1 $2" that
            // the generated case statement tests.
            out << "    " << bashWord(command.path + " " + name)
                << ") choices=" << joined(option.choices) << " ;;\n";
        }
    }
    for (const Command& sub : command.commands)
    {
        writeChoices(out, sub);
    }
}
} // namespace

void writeBashCompletion(std::ostream& out, const Command& program)
{
    const std::string function = functionName(program.name);
    out << "# bash completion for " << program.name
        << ", generated from its command line: edit the program's options, not this file.\n"
        << "\n"
        << "# The command line at the level of the command words in $1: its commands, its\n"
        << "# options, those of them that take a value, how many arguments come before a\n"
        << "# command, and whether the options of the level above are taken too.\n"
        << function << "_level()\n{\n    case $1 in\n";
    writeLevels(out, program);
    // Bash takes the first arm that matches, so this catch-all has to follow the arms of the real
    // levels.
    out << "    *) subcommands='' options='' valued='' positionals=0 fallthrough=0 ;;\n"
        << "    esac\n}\n"
        << "\n"
        << "# The fixed values of the option $2 at the level $1, if it has them.\n"
        << function << "_choices()\n{\n    choices=''\n    case \"$1 $2\" in\n";
    writeChoices(out, program);
    // The completing function replays the words before the cursor to find the level. With
    // positionals=1, the first plain word is only counted, and the second may name a subcommand.
    // The options of the level above are saved before the level function overwrites them, and are
    // added again if the new level falls through. At the cursor, the value of an option comes
    // first, then option names, then subcommands once enough arguments are given, and file names
    // otherwise.
    out << "    esac\n}\n"
        << "\n"
        << function << "()\n"
        << "{\n"
        << "    local cur prev words cword split\n"
        << "    _init_completion -s || return\n"
        << "\n"
        << "    local level=" << bashWord(program.name) << " given=0 i word\n"
        << "    local subcommands options valued positionals fallthrough choices\n"
        << "    " << function << "_level \"$level\"\n"
        << "    for ((i = 1; i < cword; i++)); do\n"
        << "        word=${words[i]}\n"
        << "        if [[ $word == -* ]]; then\n"
        << "            # An option that takes a value takes the next word, unless given as "
           "--name=value.\n"
        << "            if [[ $word != *=* && \" $valued \" == *\" $word \"* ]]; then\n"
        << "                ((i++))\n"
        << "            fi\n"
        << "        elif ((given >= positionals)) && [[ \" $subcommands \" == *\" $word \"* ]]; "
           "then\n"
        << "            local above_options=$options above_valued=$valued\n"
        << "            level=\"$level $word\" given=0\n"
        << "            " << function << "_level \"$level\"\n"
        << "            if ((fallthrough)); then\n"
        << "                for word in $above_options; do\n"
        << "                    [[ \" $options \" == *\" $word \"* ]] || options+=\" $word\"\n"
        << "                done\n"
        << "                valued+=\" $above_valued\"\n"
        << "            fi\n"
        << "        else\n"
        << "            ((given++))\n"
        << "        fi\n"
        << "    done\n"
        << "\n"
        << "    if [[ \" $valued \" == *\" $prev \"* ]]; then\n"
        << "        " << function << "_choices \"$level\" \"$prev\"\n"
        << "        if [[ $choices ]]; then\n"
        << "            COMPREPLY=($(compgen -W \"$choices\" -- \"$cur\"))\n"
        << "        else\n"
        << "            _filedir\n"
        << "        fi\n"
        << "    elif [[ $cur == -* ]]; then\n"
        << "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
        << "    elif ((given >= positionals)) && [[ $subcommands ]]; then\n"
        << "        COMPREPLY=($(compgen -W \"$subcommands\" -- \"$cur\"))\n"
        << "    else\n"
        << "        _filedir\n"
        << "    fi\n"
        << "} &&\n"
        << "    complete -F " << function << " " << program.name << "\n";
}
} // namespace clidoc
