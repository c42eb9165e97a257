"""Prints the directory, relative to an install prefix, where this interpreter finds the
modules installed under that prefix.

Debian's interpreter looks in lib/python3/dist-packages under /usr (its packages' place)
and in lib/python3.X/dist-packages under /usr/local; any other prefix gets the standard
lib/python3.X/site-packages, which is then put on PYTHONPATH.
"""

import os
import sys
import sysconfig


def site_dir(prefix):
    prefix = os.path.normpath(os.path.abspath(prefix))
    base = os.path.normpath(sys.base_prefix)
    schemes = sysconfig.get_scheme_names()
    if prefix == base and "deb_system" in schemes:
        scheme, scheme_base = "deb_system", base
    elif prefix == os.path.join(base, "local") and "posix_local" in schemes:
        # Debian's scheme for /usr/local is written relative to /usr.
        scheme, scheme_base = "posix_local", base
    else:
        scheme, scheme_base = "posix_prefix", prefix
    path = sysconfig.get_path("platlib", scheme, vars={"base": scheme_base, "platbase": scheme_base})
    return os.path.relpath(path, prefix)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: python_site_dir.py PREFIX")
    print(site_dir(sys.argv[1]))
