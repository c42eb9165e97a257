"""Builds the OrvelPy module for pip with the project's own CMake build.

The interpreter running the build is the one the module is built for; orvelsim.py, the
simulator's Python helper, is installed beside it. CMake builds only the module and the
library members it links privately; the simulator, tests and examples
are left out, so the build needs cmake, a C++ compiler, cython3 and the interpreter's
headers. Setuptools' own files go to build-pip/, beside the tree's CMake builds.
"""

import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))
BUILD_BASE = "build-pip"


def project_version():
    """The version of project() in CMakeLists.txt, the one place that states it."""
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as cmake_lists:
        match = re.search(r"^project\(\s*\w+\s+VERSION\s+([0-9.]+)", cmake_lists.read(), re.M)
    if match is None:
        raise RuntimeError("CMakeLists.txt names no project version")
    return match.group(1)


class CMakeBuild(build_ext):
    """Builds each extension as the CMake target of its name."""

    def build_extension(self, ext):
        cmake_build = os.path.abspath(os.path.join(self.build_temp, "cmake"))
        subprocess.run(
            ["cmake", "-S", ROOT, "-B", cmake_build,
             "-DCMAKE_BUILD_TYPE=Release",
             "-DPython3_EXECUTABLE=" + sys.executable,
             "-DORVEL_SIMULATOR=OFF", "-DORVEL_PYTHON39="],
            check=True)
        build = ["cmake", "--build", cmake_build, "--target", ext.name]
        # build_ext -j N, else CMake's own CMAKE_BUILD_PARALLEL_LEVEL, else every core.
        if self.parallel or "CMAKE_BUILD_PARALLEL_LEVEL" not in os.environ:
            build += ["--parallel", str(self.parallel or os.cpu_count() or 1)]
        subprocess.run(build, check=True)
        built = os.path.join(cmake_build, "python", self.get_ext_filename(ext.name))
        destination = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(destination), exist_ok=True)
        shutil.copyfile(built, destination)
        # The module's type stubs go beside it, as the stub-only package of PEP 561.
        stubs = os.path.join(os.path.dirname(destination), ext.name + "-stubs")
        os.makedirs(stubs, exist_ok=True)
        shutil.copyfile(os.path.join(ROOT, "OrvelPyExtension", ext.name + ".pyi"),
                        os.path.join(stubs, "__init__.pyi"))


os.makedirs(os.path.join(ROOT, BUILD_BASE), exist_ok=True)
setup(
    version=project_version(),
    # The module, and beside it orvelsim.py, which drives the simulated Pi that a program
    # runs on (the simulator library itself comes with the CMake install or the Debian
    # package).
    packages=[],
    package_dir={"": "OrvelSim/python"},
    py_modules=["orvelsim"],
    ext_modules=[Extension("OrvelPy", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": BUILD_BASE}, "egg_info": {"egg_base": BUILD_BASE}},
)
