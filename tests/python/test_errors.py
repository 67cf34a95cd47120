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


BAD_GRIDS = {
    "missing": (missing, 29, "file not found"),
    "a folder": (a_folder, 9, "permission to access file denied"),
    "too few numbers": (written("1.5\n" * (NODES - 1)), 24, "end-of-file during read"),
    "not a number": (written("1.5\n" * 100 + "12.3.4\n" + "1.5\n" * NODES), 59,
                     "syntax error, a free-form record holds a value that is not a valid number"),
    "a quoted text": (written("'abc'\n" + "1.5\n" * NODES), 64, "input conversion error"),
    "a number too large": (written("1e999\n" + "1.5\n" * NODES), 64, "input conversion error"),
}


@pytest.mark.parametrize("make, number, message", BAD_GRIDS.values(), ids=BAD_GRIDS.keys())
def test_bad_grid_files(tmp_path, make, number, message):
    path = make(tmp_path)
    with pytest.raises(zolvek.GridError) as raised:
        zolvek.Surface.from_file(path)
    error = raised.value
    assert (error.number, error.message, error.file) == (number, message, str(path))
    assert str(error) == f"severe ({number}): {message}, file {path}"
    # The error crosses processes (a Dask worker's to its client) whole.
    copy = pickle.loads(pickle.dumps(error))
    assert (type(copy), copy.number, copy.message, copy.file, str(copy)) == \
        (zolvek.GridError, number, message, str(path), str(error))


def test_a_relative_path_is_reported_absolute(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(zolvek.GridError) as raised:
        zolvek.Surface.from_file("ZOLVEK.dat")
    assert raised.value.file == os.path.join(os.getcwd(), "ZOLVEK.dat")


@pytest.mark.parametrize("path", [str, pathlib.Path], ids=["str", "Path"])
def test_paths_are_str_or_path_like(grid_file, surface, path):
    assert zolvek.Surface.from_file(path(grid_file))(40.5, -5.25) == surface(40.5, -5.25)


def test_a_surface_is_not_pickled(surface):
    with pytest.raises(TypeError):
        pickle.dumps(surface)
