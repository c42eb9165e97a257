"""The Debian packages, as `cmake --build build --target deb` makes them in their own
Release tree: one package per part of the package, each with the files of its part only,
in Debian's places under /usr, with the dependencies it needs, its documentation, its
binaries stripped and their debug symbols in its -dbgsym package; lintian finds no error
and no warning but those the README explains; a packaging tree without a maintainer is
refused."""

import os
import re
import subprocess
import sysconfig

import pytest

from conftest import (BUILD_DIR, CMAKE, LIBRARY_HEADERS, OBJECT_LAYER_HEADERS, SOURCE_DIR,
                      VERSION, WITH_PYTHON, WITH_TOOL, run)

EXT_SUFFIX = sysconfig.get_config_var("EXT_SUFFIX")
TRIPLET = sysconfig.get_config_var("MULTIARCH")
PYTHON_VERSION = sysconfig.get_python_version()
MAJOR, MINOR = (int(part) for part in PYTHON_VERSION.split("."))
LIB = "/usr/lib/%s/" % TRIPLET
SITE = "/usr/lib/python3/dist-packages/"
PACKAGE_TREE = BUILD_DIR / "debian"
TEST_MAINTAINER = ("Orvel Pi test build", "orvelpi-tests@example.org")


def docs(package):
    return ["/usr/share/doc/%s/copyright" % package, "/usr/share/doc/%s/changelog.gz" % package]


# package: (files it must hold, dependencies it must declare, whether it has debug symbols)
EXPECTED = {
    "liborvelpi-dev": (
        ["/usr/include/orvelpi/" + name for name in LIBRARY_HEADERS + OBJECT_LAYER_HEADERS]
        + [LIB + "libOrvelPiStaticLib.a", LIB + "pkgconfig/orvelpi.pc",
           LIB + "cmake/OrvelPi/OrvelPiConfig.cmake",
           LIB + "cmake/OrvelPi/OrvelPiConfigVersion.cmake",
           LIB + "cmake/OrvelPi/OrvelPiTargets.cmake"] + docs("liborvelpi-dev"),
        ["libc6-dev"], False),
    "orvelsim": (
        [LIB + "orvelsim/libOrvelSim.so", LIB + "orvelsim/orvelsimd",
         "/usr/include/orvelpi/OrvelSim.h", SITE + "orvelsim.py", "/usr/bin/orvelsim",
         "/usr/share/man/man1/orvelsim.1.gz", "/usr/share/orvelsim/scenarios/default.json"]
        + docs("orvelsim"),
        ["python3", "libc6", "libstdc++6"], True),
}
if WITH_PYTHON:
    EXPECTED["python3-orvelpy"] = (
        [SITE + "OrvelPy" + EXT_SUFFIX, SITE + "OrvelPy-stubs/__init__.pyi",
         SITE + "OrvelPy-%s.dist-info/METADATA" % VERSION] + docs("python3-orvelpy"),
        ["python3 (>= %d.%d~)" % (MAJOR, MINOR), "python3 (<< %d.%d)" % (MAJOR, MINOR + 1),
         "libc6", "libstdc++6"], True)
if WITH_TOOL:
    EXPECTED["orvel"] = (
        ["/usr/bin/orvel", "/usr/share/man/man1/orvel.1.gz",
         "/usr/share/bash-completion/completions/orvel",
         "/usr/lib/systemd/system/orvel-gateway.service",
         "/usr/share/orvel/gateway/default-stack.toml",
         "/usr/share/orvel/gateway/gateway.md"] + docs("orvel"),
        ["libc6", "libmosquitto1", "libmodbus5"], True)


def configured_maintainer():
    """The maintainer that the build under test was configured with, if any."""
    cache = (BUILD_DIR / "CMakeCache.txt").read_text()
    return re.search(r"^ORVEL_DEBIAN_MAINTAINER:STRING=(.*)$", cache, re.M).group(1)


def package_fields(path):
    return dict(re.findall(r"^(\w[\w-]*): (.*)$", run(["dpkg-deb", "--field", path]), re.M))


@pytest.fixture(scope="module")
def packages():
    """Each package made, by name: its path, its files and its control fields. The test
    maintainer stands in where the build names none."""
    environment = dict(os.environ, DEBFULLNAME=TEST_MAINTAINER[0], DEBEMAIL=TEST_MAINTAINER[1],
                       CMAKE_BUILD_PARALLEL_LEVEL=str(min(8, os.cpu_count() or 1)))
    run([CMAKE, "--build", BUILD_DIR, "--target", "deb"], env=environment)
    made = {}
    for path in sorted(PACKAGE_TREE.glob("*.deb")) + sorted(PACKAGE_TREE.glob("*.ddeb")):
        fields = package_fields(path)
        listing = run(["dpkg-deb", "--contents", path]).splitlines()
        files = [line.split()[5].lstrip(".") for line in listing if not line.startswith("d")]
        made[fields["Package"]] = {"fields": fields, "files": files, "path": path}
    return made


def test_one_package_per_part_and_a_debug_package_per_part_with_binaries(packages):
    debug = [name + "-dbgsym" for name, expected in EXPECTED.items() if expected[2]]
    assert sorted(packages) == sorted(list(EXPECTED) + debug)
    for name, package in packages.items():
        assert package["fields"]["Version"] == VERSION
        assert package["path"].name.startswith("%s_%s_" % (name, VERSION))
        assert package["fields"]["Maintainer"] == (configured_maintainer() or
                                                   "%s <%s>" % TEST_MAINTAINER)


def test_each_package_has_its_own_synopsis(packages):
    synopses = [package["fields"]["Description"] for name, package in packages.items()
                if name in EXPECTED]
    assert len(set(synopses)) == len(synopses)


@pytest.mark.parametrize("name", sorted(EXPECTED))
def test_package_holds_its_files_and_dependencies(packages, name):
    files, dependencies, _ = EXPECTED[name]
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


def test_binaries_are_stripped_and_their_debug_symbols_are_in_the_dbgsym(packages, tmp_path):
    for name, (files, _, debug) in EXPECTED.items():
        if not debug:
            continue
        root = tmp_path / name
        run(["dpkg-deb", "--extract", packages[name]["path"], root])
        binary = root / next(path for path in files
                             if path.endswith((".so", "/orvel"))).lstrip("/")
        assert "not stripped" not in run(["file", "-b", binary])
        build_id = re.search(r"Build ID: ([0-9a-f]+)", run(["readelf", "-n", binary])).group(1)
        dbgsym = packages[name + "-dbgsym"]
        assert dbgsym["fields"]["Depends"] == "%s (= %s)" % (name, VERSION)
        assert "/usr/lib/debug/.build-id/%s/%s.debug" % (build_id[:2], build_id[2:]) \
            in dbgsym["files"]


def readme_explained_warnings():
    """The lintian tags that the README's install section explains: the items of its
    list of lintian's warnings, `tag`: why."""
    readme = (SOURCE_DIR / "README.md").read_text()
    section = readme.split("\n## Installing\n", 1)[1].split("\n## ", 1)[0]
    return set(re.findall(r"^- `([a-z0-9-]+)`:", section, re.M))


def test_lintian_finds_no_error_and_only_the_warnings_the_readme_explains(packages):
    paths = [str(package["path"]) for package in packages.values()]
    completed = subprocess.run(["lintian", "--tag-display-limit", "0"] + paths,
                               capture_output=True, text=True)
    tags = re.findall(r"^([EW]): (\S+): (\S+)", completed.stdout, re.M)
    assert [tag for tag in tags if tag[0] == "E"] == [], completed.stdout
    assert {tag[2] for tag in tags if tag[0] == "W"} <= readme_explained_warnings(), \
        completed.stdout


@pytest.mark.parametrize("maintainer, refusal", [
    ("", "The Debian packages need their maintainer"),
    ("Orvel Pi packages", "is not of the form"),
    ("Orvel Pi packages <orvelpi@localhost>", "is not of the form"),
])
def test_a_packaging_tree_without_a_maintainer_is_refused(tmp_path, maintainer, refusal):
    environment = {name: value for name, value in os.environ.items()
                   if name not in ("DEBFULLNAME", "DEBEMAIL")}
    completed = subprocess.run(
        [CMAKE, "-S", SOURCE_DIR, "-B", tmp_path, "-DORVEL_DEBIAN_PACKAGES=ON",
         "-DORVEL_TESTS=OFF", "-DORVEL_DEBIAN_MAINTAINER=" + maintainer],
        capture_output=True, text=True, env=environment)
    assert completed.returncode != 0
    assert refusal in " ".join(completed.stderr.split())


def test_cpack_in_another_tree_says_where_packages_come_from():
    completed = subprocess.run([os.environ["ORVEL_CPACK"], "-G", "DEB", "--config",
                                BUILD_DIR / "CPackConfig.cmake"],
                               capture_output=True, text=True, cwd=BUILD_DIR)
    assert completed.returncode != 0
    assert "--target deb" in " ".join(completed.stderr.split())
