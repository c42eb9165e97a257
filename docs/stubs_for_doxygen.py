"""Doxygen's input filter for the module's type stubs (OrvelPy.pyi): the same classes and
methods, with their parameter names and defaults, as Python that Doxygen documents:

- a class: its docstring, and the object-layer class that it owns an object of;
- a method: its docstring, the stub's comments above it, each parameter with its type,
  and what it returns, in the words of the stub's comments on its result types.

Usage (Doxygen's FILTER_PATTERNS): stubs_for_doxygen.py FILE.pyi
"""

import ast
import sys

# What a method returns, by its annotation, where its type alone does not say (for the
# others the type, and the comment of a type alias: the package's text tells the
# conventions of result codes and getters' tuples).
RESULTS = {
    "NoReturn": "Never: it raises TypeError.",
    "_Self": "The object itself.",
    "Literal[False]": "False: an exception raised in the block goes on.",
}
# What the special methods do, where the stub gives them no docstring.
SPECIAL = {
    "__init__": "Makes the object.",
    "__reduce__": "Refuses pickling and copying: raises TypeError.",
    "__setstate__": "Refuses pickling and copying: raises TypeError.",
}


def comments_above(lines, node):
    """The stub's comment lines just above a definition, without their '#'."""
    found = []
    index = node.lineno - 2
    while index >= 0 and lines[index].strip().startswith("#"):
        found.insert(0, lines[index].strip().lstrip("#").strip())
        index -= 1
    return found


def alias_comments(tree, lines):
    """{alias name: the comment above its definition}, for the result types."""
    aliases = {}
    for node in tree.body:
        if isinstance(node, ast.Assign) and len(node.targets) == 1 \
                and isinstance(node.targets[0], ast.Name):
            text = " ".join(comments_above(lines, node))
            if text:
                aliases[node.targets[0].id] = text[0].upper() + text[1:]
    return aliases


def result_text(annotation, aliases):
    text = ast.unparse(annotation)
    if text in RESULTS:
        return RESULTS[text]
    if text in aliases:
        return aliases[text]
    parts = [aliases.get(name.strip(), "") for name in text.replace("Union[", "").split(",")]
    described = " ".join(part for part in parts if part)
    return "%s%s" % (text, (": " + described) if described else "")


def doxygen_text(text):
    """Text that Doxygen shows as written: angle brackets are no HTML tags."""
    return text.replace("<", "\\<").replace(">", "\\>")


def doc_block(indent, brief, details=(), params=(), result=None):
    lines = ["%s## @brief %s" % (indent, doxygen_text(brief))]
    lines += ["%s#  %s" % (indent, doxygen_text(line)) for line in details]
    lines += ["%s#  @param %s %s" % (indent, name, doxygen_text(text)) for name, text in params]
    if result is not None:
        lines.append("%s#  @return %s" % (indent, doxygen_text(result)))
    return lines


def signature(function):
    """The parameters as Python writes them, without annotations."""
    arguments = function.args
    positional = arguments.posonlyargs + arguments.args
    defaults = [None] * (len(positional) - len(arguments.defaults)) + list(arguments.defaults)
    words = []
    for argument, default in zip(positional, defaults):
        words.append(argument.arg + ("" if default is None else "=" + ast.unparse(default)))
    return ", ".join(words)


def method(function, lines, aliases, indent):
    docstring = ast.get_docstring(function) or SPECIAL.get(function.name, function.name)
    comments = comments_above(lines, function)
    if function.name == "__init__" and comments:
        docstring, comments = " ".join(comments), []
    params = [(argument.arg, "(%s)" % ast.unparse(argument.annotation))
              for argument in function.args.posonlyargs + function.args.args
              if argument.arg != "self" and argument.annotation is not None]
    result = None
    if function.name != "__init__" and function.returns is not None:
        result = result_text(function.returns, aliases)
    return doc_block(indent, docstring, comments, params, result) + [
        "%sdef %s(%s):" % (indent, function.name, signature(function)), indent + "    pass"]


def convert(source):
    tree = ast.parse(source)
    lines = source.splitlines()
    aliases = alias_comments(tree, lines)
    header = []
    for line in lines:
        if not line.startswith("#"):
            break
        header.append(line.lstrip("#").strip())
    out = ["## @package OrvelPy"] + ["#  " + line for line in header] + [""]
    for node in tree.body:
        if isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name) \
                and (node.target.id == "__version__" or not node.target.id.startswith("_")):
            out += doc_block("", " ".join(comments_above(lines, node)) or node.target.id)
            out += ["%s = None" % node.target.id, ""]
        elif isinstance(node, ast.ClassDef):
            owned = node.name[len("Py"):] if node.name.startswith("Py") else node.name
            out += doc_block("", ast.get_docstring(node) or node.name, [
                "Owns one %s of the object layer: its methods call that object's "
                "operations of the same names, whose parameters they share." % owned])
            out.append("class %s:" % node.name)
            for member in node.body:
                if isinstance(member, ast.FunctionDef):
                    out += method(member, lines, aliases, "    ")
            out.append("")
    return "\n".join(out) + "\n"


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: stubs_for_doxygen.py FILE.pyi")
    with open(sys.argv[1], encoding="utf-8") as stubs:
        sys.stdout.write(convert(stubs.read()))
