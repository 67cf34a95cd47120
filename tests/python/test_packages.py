"""The Debian packages of the modules that the Python tests, examples and
benchmarks import: each one known, each in ./install-packages' list, and a
missing one named with its package, never a failed collection."""
import ast
import os
import subprocess
import sys

import pytest

from conftest import PACKAGES, ROOT

FOLDERS = [ROOT / "tests" / "python", ROOT / "examples" / "python", ROOT / "bench" / "python"]


def imported_modules():
    """The top-level modules that the folders' Python files import, anywhere in them."""
    for folder in FOLDERS:
        for path in sorted(folder.glob("*.py")):
            for node in ast.walk(ast.parse(path.read_text(), str(path))):
                if isinstance(node, ast.Import):
                    yield from (alias.name.split(".")[0] for alias in node.names)
                elif isinstance(node, ast.ImportFrom) and node.level == 0:
                    yield node.module.split(".")[0]


def test_every_imported_module_is_installed_by_install_packages():
    own = {"zolvek"} | {path.stem for folder in FOLDERS for path in folder.glob("*.py")}
    modules = set(imported_modules()) - set(sys.stdlib_module_names) - own
    assert modules >= {"numpy", "pandas", "dask", "distributed", "scipy"}
    unknown = modules - PACKAGES.keys()
    assert not unknown, f"add the Debian packages of {sorted(unknown)} to PACKAGES and ./install-packages"
    listed = subprocess.run([ROOT / "install-packages", "--list"], capture_output=True, text=True,
                            check=True).stdout.split()
    assert [PACKAGES[m] for m in sorted(modules) if PACKAGES[m] not in listed] == []


# A module hidden from a run of one test file, as on a machine without its
# package: the run's status, and where the package is named.
HIDDEN = {
    "pandas": ("test_dask.py", pytest.ExitCode.NO_TESTS_COLLECTED, "stdout"),  # the file's tests skipped
    "numpy": ("test_sample.py", pytest.ExitCode.USAGE_ERROR, "stderr"),  # every test needs it
}


@pytest.mark.parametrize("module, tests, status, said_on", [(m, *v) for m, v in HIDDEN.items()], ids=HIDDEN.keys())
def test_a_missing_package_is_named(module, tests, status, said_on):
    script = ("import sys, pytest; sys.modules[sys.argv[1]] = None; "
              "sys.exit(pytest.main(['-q', '-p', 'no:cacheprovider', sys.argv[2]]))")
    run = subprocess.run([sys.executable, "-c", script, module, ROOT / "tests" / "python" / tests],
                         cwd=ROOT, capture_output=True, text=True, env=os.environ, timeout=300)
    assert run.returncode == status, run.stdout + run.stderr
    assert f"{module} is missing: install the Debian package {PACKAGES[module]}" in getattr(run, said_on)
