"""Writes the manual page of a Python command from the argparse parser that the command
itself parses, so that the page says what its --help says (build time only).

    python3 argparse_man.py MODULE_DIR MODULE VERSION DATE OUTPUT

MODULE (found in MODULE_DIR) provides build_parser(), which returns the parser. The page
has the program's synopsis (its usage and each command's), its description, its options
and a subsection per command with the command's description and options.
"""

import argparse
import importlib
import sys

SOURCE = "Orvel Pi %s"
MANUAL = "Orvel Pi manual"


def roff(text):
    """TEXT escaped for roff: backslashes, hyphens that are minus signs, and a leading
    dot or quote that would start a request."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    if text[:1] in (".", "'"):
        text = "\\&" + text
    return text


def whatis(description):
    """The page's NAME line: the description's first clause, as whatis(1) shows it."""
    first = description.split(": ", 1)[0].rstrip(".")
    return first[:1].lower() + first[1:]


def subcommands(parser):
    """(name, parser) of each command of PARSER, in the order --help lists them."""
    for action in parser._actions:  # argparse keeps its actions there, for formatters too
        if isinstance(action, argparse._SubParsersAction):
            helps = {choice.dest: choice.help for choice in action._choices_actions}
            return [(name, sub, helps.get(name)) for name, sub in action.choices.items()]
    return []


def usage_line(parser):
    """The parser's usage without argparse's "usage: " and line breaks, in bold and
    italics: the program's words bold, the names of values italic."""
    text = " ".join(parser.format_usage().split())
    words = text.split(" ", 1)[1].split(" ")
    out = []
    for word in words:
        bare = word.strip("[]().,|")
        if bare.startswith("-") or bare.islower():
            out.append("\\fB%s\\fR" % roff(word))
        else:
            out.append("\\fI%s\\fR" % roff(word))
    return " ".join(out)


def option_entries(parser):
    """.TP entries for the options and arguments of PARSER, each as --help shows it."""
    formatter = parser._get_formatter()
    lines = []
    for action in parser._actions:
        if isinstance(action, argparse._SubParsersAction) or action.help == argparse.SUPPRESS:
            continue
        if action.option_strings:
            tag = ", ".join("\\fB%s\\fR" % roff(name) for name in action.option_strings)
            if action.nargs != 0:
                tag += " \\fI%s\\fR" % roff(formatter._metavar_formatter(
                    action, action.dest.upper())(1)[0])
        else:
            tag = "\\fI%s\\fR" % roff(formatter._metavar_formatter(action, action.dest)(1)[0])
        lines += [".TP", tag, roff(formatter._expand_help(action) if action.help else "")]
    return lines


def man_page(parser, version, date):
    name = parser.prog
    commands = subcommands(parser)
    lines = ['.\\" The manual page of %s, generated from its command line: edit the '
             "program's help, not this page." % name,
             '.TH %s 1 %s "%s" "%s"' % (name.upper(), date, SOURCE % version, MANUAL),
             ".SH NAME", "%s \\- %s" % (roff(name), roff(whatis(parser.description or ""))),
             ".SH SYNOPSIS", usage_line(parser)]
    for _, sub, _ in commands:
        lines += [".br", usage_line(sub)]
    lines += [".SH DESCRIPTION", roff(parser.description or "")]
    if parser.epilog:
        lines += [".PP", roff(parser.epilog)]
    lines += [".SH OPTIONS"] + option_entries(parser)
    if commands:
        lines.append(".SH COMMANDS")
        for command, sub, summary in commands:
            lines += [".SS %s" % roff(command), roff(sub.description or summary or "")]
            entries = option_entries(sub)
            if entries:
                lines += [".PP", "Options:"] + entries
    return "\n".join(lines) + "\n"


def main(argv):
    if len(argv) != 6:
        sys.exit("usage: argparse_man.py MODULE_DIR MODULE VERSION DATE OUTPUT")
    module_dir, module, version, date, output = argv[1:]
    sys.path.insert(0, module_dir)
    parser = importlib.import_module(module).build_parser()
    with open(output, "w", encoding="utf-8") as page:
        page.write(man_page(parser, version, date))


if __name__ == "__main__":
    main(sys.argv)
