"""The API reference covers the Python module: a page for each class of the type stubs,
listing each of its methods with its parameters, beside the C and C++ reference, and
Doxygen says nothing while making it."""

import ast
import os
import subprocess
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
STUBS = ROOT / "OrvelPyExtension/OrvelPy.pyi"


def stub_classes():
    """{class: [(method, [parameter names])]} of the stubs."""
    classes = {}
    for node in ast.parse(STUBS.read_text()).body:
        if isinstance(node, ast.ClassDef):
            classes[node.name] = [
                (member.name, [argument.arg for argument in
                               member.args.posonlyargs + member.args.args])
                for member in node.body if isinstance(member, ast.FunctionDef)]
    return classes


def test_every_class_and_method_of_the_module_has_its_page(tmp_path):
    made = subprocess.run(["doxygen", "docs/Doxyfile"], cwd=ROOT, capture_output=True,
                          text=True, env=dict(os.environ, ORVEL_DOCS_OUTPUT=str(tmp_path)))
    assert (made.returncode, made.stderr) == (0, "")
    classes = stub_classes()
    assert len(classes) == 17
    for name, methods in classes.items():
        page = (tmp_path / "html" / ("classOrvelPy_1_1%s.html" % name.replace("_", "__")))
        text = page.read_text()
        for method, parameters in methods:
            assert method in text, (name, method)
            for parameter in parameters:
                assert parameter in text, (name, method, parameter)
    assert "classOrvelBoardProbe8.html" in \
        (tmp_path / "html/classOrvelPy_1_1PyOrvelBoardProbe8.html").read_text(), \
        "the Python class links to the object-layer class it owns"
