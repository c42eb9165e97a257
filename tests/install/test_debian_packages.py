"""cpack -G DEB: one Debian package per part of the package, each with the files of its
part only, in Debian's places under /usr, and with the dependencies it needs."""

import os
import re
import sysconfig

import pytest

from conftest import (BUILD_DIR, LIBRARY_HEADERS, OBJECT_LAYER_HEADERS, VERSION, WITH_PYTHON,
                      WITH_TOOL, run)

EXT_SUFFIX = sysconfig.get_config_var("EXT_SUFFIX")
PYTHON_VERSION = sysconfig.get_python_version()
MAJOR, MINOR = (int(part) for part in PYTHON_VERSION.split("."))

# package: (files it must hold, dependencies it must declare)
EXPECTED = {
    "liborvelpi-dev": (
        ["/usr/include/orvelpi/" + name for name in LIBRARY_HEADERS + OBJECT_LAYER_HEADERS]
        + ["/usr/lib/libOrvelPiStaticLib.a", "/usr/lib/pkgconfig/orvelpi.pc",
           "/usr/lib/cmake/OrvelPi/OrvelPiConfig.cmake",
           "/usr/lib/cmake/OrvelPi/OrvelPiConfigVersion.cmake",
           "/usr/lib/cmake/OrvelPi/OrvelPiTargets.cmake"],
        ["libc6-dev"]),
    "orvelsim": (
        ["/usr/lib/libOrvelSim.so", "/usr/include/orvelpi/OrvelSim.h",
         "/usr/lib/python3/dist-packages/orvelsim.py",
         "/usr/share/orvelsim/scenarios/default.json"],
        ["libc6", "libstdc++6"]),
}
if WITH_PYTHON:
    EXPECTED["python3-orvelpy"] = (
        ["/usr/lib/python3/dist-packages/OrvelPy" + EXT_SUFFIX,
         "/usr/lib/python3/dist-packages/OrvelPy.pyi"],
        ["python3 (>= %d.%d~)" % (MAJOR, MINOR), "python3 (<< %d.%d)" % (MAJOR, MINOR + 1),
         "libc6", "libstdc++6"])
if WITH_TOOL:
    EXPECTED["orvel"] = (["/usr/bin/orvel", "/usr/lib/systemd/system/orvel-gateway.service",
                          "/usr/share/orvel/gateway/default-stack.toml",
                          "/usr/share/orvel/gateway/gateway.md"],
                         ["libc6", "libmosquitto1", "libmodbus5"])


@pytest.fixture(scope="module")
def packages(tmp_path_factory):
    """Each package cpack made, by name: its files and its control fields."""
    output = tmp_path_factory.mktemp("packages")
    run([os.environ["ORVEL_CPACK"], "-G", "DEB", "--config", BUILD_DIR / "CPackConfig.cmake",
         "-B", output])
    made = {}
    for deb in sorted(output.glob("*.deb")):
        fields = dict(re.findall(r"^(\w[\w-]*): (.*)$",
                                 run(["dpkg-deb", "--field", deb]), re.M))
        listing = run(["dpkg-deb", "--contents", deb]).splitlines()
        files = [line.split()[-1].lstrip(".") for line in listing if not line.startswith("d")]
        made[fields["Package"]] = {"fields": fields, "files": files, "deb": deb.name}
    return made


def test_one_package_per_part(packages):
    assert sorted(packages) == sorted(EXPECTED)
    for name, package in packages.items():
        assert package["fields"]["Version"] == VERSION
        assert package["deb"].startswith("%s_%s_" % (name, VERSION))


@pytest.mark.parametrize("name", sorted(EXPECTED))
def test_package_holds_its_files_and_dependencies(packages, name):
    files, dependencies = EXPECTED[name]
    package = packages[name]
    assert sorted(set(files) - set(package["files"])) == []
    declared = [entry.strip() for entry in package["fields"].get("Depends", "").split(",")]
    for dependency in dependencies:
        assert any(entry == dependency or entry.startswith(dependency + " ")
                   for entry in declared), (dependency, declared)


def test_no_file_in_two_packages_and_none_outside_usr(packages):
    owners = {}
    for name, package in packages.items():
        for path in package["files"]:
            assert path.startswith("/usr/"), (name, path)
            assert path not in owners, (path, owners.get(path), name)
            owners[path] = name
