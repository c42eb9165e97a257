"""What the tests of the package's manual pages share: a page as man shows it, and the
formatters' own checks of its source."""

import os
import re
import shutil
import subprocess


def rendered(page):
    """The page (a path) as man shows it, rendered with warnings on: none may come."""
    shown = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", str(page)],
                           capture_output=True, text=True, check=True,
                           env=dict(os.environ, MANWIDTH="120", LC_ALL="C.UTF-8"))
    assert shown.stderr == ""
    return re.sub(r".\x08", "", shown.stdout)


def assert_lint_clean(page):
    """groff (and mandoc, where it is installed) find nothing to say of the page."""
    checks = [["groff", "-ww", "-man", "-Tutf8", "-z", str(page)]]
    if shutil.which("mandoc"):
        checks.append(["mandoc", "-T", "lint", "-W", "warning", str(page)])
    for check in checks:
        completed = subprocess.run(check, capture_output=True, text=True)
        assert (completed.returncode, completed.stdout, completed.stderr) == (0, "", ""), check
