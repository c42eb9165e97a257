"""Copies the module's Cython sources with each class's and method's signature put in
front of its docstring, in the form that CPython keeps apart from the docstring:

    GetValue($self, inputId, /)
    --

    Get a single value raw and engineered.

CPython splits such a docstring in two: `__doc__` is the text after the marker, character
for character, and `__text_signature__` the signature, which `inspect.signature()` and
`help()` show. The methods stay plain method descriptors (no call costs more), and the
signatures come from the `def` lines themselves, so that they cannot drift from the
parameters that the module parses.

The signature follows Cython's calling forms: a method with one parameter and no default
takes it positionally only (Cython makes it a METH_O method); others take theirs
positionally or by keyword. A class's signature is that of its `__cinit__`, without self.

Usage: text_signatures.py OUTPUT_DIR SOURCE...
"""

import os
import re
import sys

CLASS = re.compile(r"^cdef class (\w+)\b.*:\s*$")
DEF_START = re.compile(r"^(\s+)def (\w+)\(")
DOCSTRING = re.compile(r'^(\s*)"""')
# The slots of an extension type: they are no methods and carry no docstring.
SLOTS = {"__cinit__", "__dealloc__"}
SIGNATURE_END = r"\n--\n\n"


class SourceError(Exception):
    pass


def parameter_text(declaration):
    """`int speedHz=10000000` -> `speedHz=10000000`: the Python name and default of one
    Cython parameter, its C type left out."""
    name, equals, default = declaration.partition("=")
    words = name.split()
    if not words:
        raise SourceError("empty parameter in %r" % declaration)
    return words[-1] + ("=" + default.strip() if equals else "")


def parameters(header):
    """The parameter declarations of a `def NAME(...):` header."""
    inside = header[header.index("(") + 1:header.rindex(")")]
    return [part.strip() for part in inside.split(",") if part.strip()]


def method_signature(name, declared):
    """The text signature of a method whose parameters, self first, are `declared`."""
    others = [parameter_text(declaration) for declaration in declared[1:]]
    if len(others) == 1 and "=" not in others[0] and not others[0].startswith("*"):
        others.append("/")
    return "%s(%s)" % (name, ", ".join(["$self"] + others))


def class_signature(name, declared):
    """The text signature of a class whose `__cinit__` declares `declared`, self first."""
    return "%s(%s)" % (name, ", ".join(parameter_text(d) for d in declared[1:]))


def read_header(lines, start):
    """The `def` header that starts at lines[start], joined, and the index after it."""
    header = lines[start].rstrip("\n")
    end = start + 1
    while not header.rstrip().endswith(":"):
        if end == len(lines):
            raise SourceError("unterminated def at line %d" % (start + 1))
        header += " " + lines[end].strip()
        end += 1
    return header, end


def constructors(lines):
    """{class name: its __cinit__ parameter declarations}."""
    found = {}
    current = None
    for index, line in enumerate(lines):
        match = CLASS.match(line)
        if match:
            current = match.group(1)
        match = DEF_START.match(line)
        if match and match.group(2) == "__cinit__" and current is not None:
            found[current] = parameters(read_header(lines, index)[0])
    return found


def with_signature(lines, index, signature, indent):
    """Puts `signature` in front of the docstring at lines[index], or gives the body
    one that holds the signature alone (CPython then reports no docstring)."""
    match = DOCSTRING.match(lines[index]) if index < len(lines) else None
    if match:
        line = lines[index]
        opening = match.end()
        return [line[:opening] + signature + SIGNATURE_END + line[opening:]]
    return ['%s"""%s%s"""\n' % (indent, signature, SIGNATURE_END), lines[index]]


def body_indent(lines, index):
    return re.match(r"^(\s*)", lines[index]).group(1) if index < len(lines) else ""


def sign(lines):
    """The source with every class and method signed."""
    classes = constructors(lines)
    signed = []
    index = 0
    while index < len(lines):
        line = lines[index]
        class_match = CLASS.match(line)
        def_match = DEF_START.match(line)
        if class_match:
            name = class_match.group(1)
            if name not in classes:
                raise SourceError("class %s has no __cinit__" % name)
            signed.append(line)
            index += 1
            if not DOCSTRING.match(lines[index]):
                raise SourceError("class %s has no docstring" % name)
            signed.extend(with_signature(lines, index, class_signature(name, classes[name]),
                                         ""))
            index += 1
        elif def_match and def_match.group(2) not in SLOTS:
            header, end = read_header(lines, index)
            signed.extend(lines[index:end])
            signature = method_signature(def_match.group(2), parameters(header))
            indent = body_indent(lines, end)
            replaced = with_signature(lines, end, signature, indent)
            signed.extend(replaced)
            index = end + 1
        else:
            signed.append(line)
            index += 1
    return signed


def main(arguments):
    if len(arguments) < 2:
        sys.exit("usage: text_signatures.py OUTPUT_DIR SOURCE...")
    output = arguments[0]
    os.makedirs(output, exist_ok=True)
    for source in arguments[1:]:
        with open(source, encoding="utf-8") as file:
            lines = file.readlines()
        try:
            signed = sign(lines)
        except SourceError as error:
            sys.exit("%s: %s" % (source, error))
        destination = os.path.join(output, os.path.basename(source))
        with open(destination + ".new", "w", encoding="utf-8") as file:
            file.writelines(signed)
        os.replace(destination + ".new", destination)


if __name__ == "__main__":
    main(sys.argv[1:])
