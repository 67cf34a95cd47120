"""Grid files that cannot be loaded raise zolvek.GridError with the failure's
number, message and file, as the zolvek program reports them."""
import os
import pathlib
import pickle

import pytest

import zolvek

NODES = 560 * 160


def missing(folder):
    return folder / "ZOLVEK.dat"


def a_folder(folder):
    (folder / "ZOLVEK.dat").mkdir()
    return folder / "ZOLVEK.dat"


def written(text):
    def write(folder):
        (folder / "ZOLVEK.dat").write_text(text)
        return folder / "ZOLVEK.dat"

    return write


def unreadable(folder):
    (folder / "ZOLVEK.dat").write_text("1.5\n")
    (folder / "ZOLVEK.dat").chmod(0)
    return folder / "ZOLVEK.dat"


AS_ROOT = os.geteuid() == 0
NOT_FOUND, DENIED = zolvek.GridFileNotFoundError, zolvek.GridPermissionError

BAD_GRIDS = {
    "missing": (missing, 29, "file not found", NOT_FOUND),
    "a folder": (a_folder, 9, "permission to access file denied", DENIED),
    "unreadable": pytest.param(unreadable, 9, "permission to access file denied", DENIED,
                               marks=pytest.mark.skipif(AS_ROOT, reason="root reads any file")),
    "too few numbers": (written("1.5\n" * (NODES - 1)), 24, "end-of-file during read", zolvek.GridError),
    "not a number": (written("1.5\n" * 100 + "12.3.4\n" + "1.5\n" * NODES), 59,
                     "syntax error, a free-form record holds a value that is not a valid number",
                     zolvek.GridError),
    "a quoted text": (written("'abc'\n" + "1.5\n" * NODES), 64, "input conversion error", zolvek.GridError),
    "a number too large": (written("1e999\n" + "1.5\n" * NODES), 64, "input conversion error", zolvek.GridError),
}


@pytest.mark.parametrize("make, number, message, kind", BAD_GRIDS.values(), ids=BAD_GRIDS.keys())
def test_bad_grid_files(tmp_path, make, number, message, kind):
    path = make(tmp_path)
    with pytest.raises(zolvek.GridError) as raised:
        zolvek.Surface.from_file(path)
    error = raised.value
    assert type(error) is kind
    assert (error.number, error.message, error.file) == (number, message, str(path))
    assert str(error) == f"severe ({number}): {message}, file {path}"
    # The error crosses processes (a Dask worker's to its client) whole.
    copy = pickle.loads(pickle.dumps(error))
    assert (type(copy), copy.number, copy.message, copy.file, str(copy)) == \
        (kind, number, message, str(path), str(error))


def test_the_classes_of_the_errors_python_has_its_own_for():
    assert issubclass(zolvek.GridFileNotFoundError, FileNotFoundError)
    assert issubclass(zolvek.GridPermissionError, PermissionError)
    for kind in (zolvek.GridFileNotFoundError, zolvek.GridPermissionError):
        assert issubclass(kind, zolvek.GridError) and kind.__module__ == "zolvek"


def test_os_errors_catch_them(tmp_path):
    try:
        zolvek.Surface.from_file(tmp_path / "missing.dat")
    except FileNotFoundError as error:
        assert error.number == 29
    else:
        pytest.fail("no FileNotFoundError")
    try:
        zolvek.Surface.from_file(tmp_path)
    except PermissionError as error:
        assert error.number == 9
    else:
        pytest.fail("no PermissionError")


def test_a_relative_path_is_reported_absolute(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(zolvek.GridError) as raised:
        zolvek.Surface.from_file("ZOLVEK.dat")
    assert raised.value.file == os.path.join(os.getcwd(), "ZOLVEK.dat")


class Named:
    """An os.PathLike of its own, giving str or bytes."""

    def __init__(self, path):
        self.path = path

    def __fspath__(self):
        return self.path


PATHS = {"str": str, "Path": pathlib.Path, "bytes": os.fsencode,
         "PathLike of str": lambda p: Named(str(p)), "PathLike of bytes": lambda p: Named(os.fsencode(p))}


@pytest.mark.parametrize("path", PATHS.values(), ids=PATHS.keys())
def test_paths_are_str_bytes_or_path_like(grid_file, surface, path):
    assert zolvek.Surface.from_file(path(grid_file))(40.5, -5.25) == surface(40.5, -5.25)


@pytest.mark.parametrize("path", [3, None, Named(3)], ids=["int", "None", "PathLike of int"])
def test_paths_of_other_types_are_refused(path):
    with pytest.raises(TypeError):
        zolvek.Surface.from_file(path)


# Names of any bytes the system takes: a good grid at one loads; a failure
# shows it as os.fsdecode does, its control characters escaped in str().
NAMES = {
    "not UTF-8": (b"grid-\xff\xfe.dat", b"grid-\xff\xfe.dat"),
    "a line feed and a tab": (b"grid\n\t.dat", b"grid\\n\\t.dat"),
    "UTF-8": ("r\u00e9seau.dat".encode(), "r\u00e9seau.dat".encode()),
}


@pytest.mark.parametrize("name, shown", NAMES.values(), ids=NAMES.keys())
def test_any_name_the_system_takes(tmp_path, grid_file, surface, name, shown):
    folder = os.fsencode(tmp_path)
    path = os.path.join(folder, name)
    with pytest.raises(zolvek.GridFileNotFoundError) as raised:
        zolvek.Surface.from_file(path)
    assert os.fsencode(raised.value.file) == path
    assert os.fsencode(str(raised.value)) == b"severe (29): file not found, file " + os.path.join(folder, shown)

    os.symlink(os.fsencode(grid_file), path)
    for given in (path, os.fsdecode(path), pathlib.Path(os.fsdecode(path))):
        assert zolvek.Surface.from_file(given)(41.0, 0.0) == surface(41.0, 0.0)


def test_a_nul_in_a_name_is_a_bad_name_shown_whole(tmp_path):
    with pytest.raises(zolvek.GridError) as raised:
        zolvek.Surface.from_file(str(tmp_path / "a\0b.dat"))
    assert (raised.value.number, raised.value.file) == (43, str(tmp_path / "a\0b.dat"))
    assert str(raised.value) == f"severe (43): file name specification error, file {tmp_path}/a\\x00b.dat"
