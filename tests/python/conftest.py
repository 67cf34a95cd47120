"""Fixtures of the Python tests: the module and the programs of a build
(ZOLVEK_BUILD, by default build/release), and the example data written by
zolvek-example-data with the zolvek program's answers to its queries.

With ZOLVEK_MODULE=installed the module is the one the interpreter finds on
its own path (a wheel installed into a virtual environment, say), never the
build folder's; the programs still come from the build.

A module that the tests import and that is missing is named with its Debian
package: numpy ends the run at its start, the others skip the tests that
need them (need())."""
import importlib.util
import os
import pathlib
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
BUILD = pathlib.Path(os.environ.get("ZOLVEK_BUILD", ROOT / "build" / "release")).resolve()
INSTALLED = os.environ.get("ZOLVEK_MODULE", "build") == "installed"
sys.path[:0] = ([] if INSTALLED else [str(BUILD / "python")]) + [str(ROOT / "examples" / "python")]

TOOL = BUILD / "src" / "tool" / "zolvek"
EXAMPLE_DATA = BUILD / "examples" / "zolvek-example-data"
LIBRARY_VALUES = BUILD / "python" / "zolvek-library-values"

# The Debian package of each module beyond the standard library that a test,
# an example or a benchmark imports; ./install-packages installs them all.
PACKAGES = {
    "numpy": "python3-numpy",
    "pytest": "python3-pytest",
    "scipy": "python3-scipy",
    "pandas": "python3-pandas",
    "dask": "python3-dask",
    "distributed": "python3-distributed",
}
# Those that every test needs; the others only some.
EVERY_TEST_NEEDS = ["numpy"]


def missing(module):
    return f"{module} is missing: install the Debian package {PACKAGES[module]} (./install-packages does)"


def need(module):
    """module imported, or the calling test (or test file) skipped with the package that has it."""
    return pytest.importorskip(module, reason=missing(module))


def example(folder, *options):
    """folder with the example grid, queries and zolvek's Output.dat."""
    subprocess.run([EXAMPLE_DATA, folder, *options], check=True)
    subprocess.run([TOOL], cwd=folder, check=True, stdout=subprocess.DEVNULL)
    return folder


@pytest.fixture(scope="session")
def sample(tmp_path_factory):
    return example(tmp_path_factory.mktemp("sample"))


@pytest.fixture(scope="session")
def random_queries(tmp_path_factory):
    return example(tmp_path_factory.mktemp("random"), "--queries", "20000", "--seed", "7")


@pytest.fixture(scope="session")
def grid_file(sample):
    return sample / "ZOLVEK.dat"


@pytest.fixture(scope="session")
def surface(grid_file):
    import zolvek

    return zolvek.Surface.from_file(grid_file)


def module_file():
    import zolvek

    return pathlib.Path(zolvek.__file__).resolve()


def pytest_sessionstart(session):
    for module in EVERY_TEST_NEEDS:
        if importlib.util.find_spec(module) is None:
            raise pytest.UsageError(missing(module))
    if INSTALLED and module_file().is_relative_to(BUILD):
        raise pytest.UsageError(f"ZOLVEK_MODULE=installed, but zolvek is imported from the build: {module_file()}")


def pytest_report_header():
    return f"zolvek module: {module_file()}"
