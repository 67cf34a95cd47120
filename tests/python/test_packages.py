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


def test_a_missing_package_is_named_and_its_tests_skipped():
    # pandas hidden from a run of the Dask tests, as on a machine without python3-pandas.
    script = ("import sys, pytest; sys.modules['pandas'] = None; "
              "sys.exit(pytest.main(['-q', '-p', 'no:cacheprovider', sys.argv[1]]))")
    run = subprocess.run([sys.executable, "-c", script, ROOT / "tests" / "python" / "test_dask.py"],
                         cwd=ROOT, capture_output=True, text=True, env=os.environ, timeout=300)
    # Every test of the file skipped, so none collected: no error.
    assert run.returncode == pytest.ExitCode.NO_TESTS_COLLECTED, run.stdout + run.stderr
    assert "pandas is missing: install the Debian package python3-pandas" in run.stdout
    assert "1 skipped" in run.stdout
