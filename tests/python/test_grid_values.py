"""Surfaces built from the grid's values: the surface of the grid file of the
same numbers bit for bit, and the state a surface pickles to."""
import copy
import pickle

import numpy as np
import pytest

import zolvek

ROWS, COLUMNS = 160, 560


def numbers_of(path):
    """The numbers of a grid file of one number to a record, as a (160, 560) array."""
    return np.array([float(line) for line in path.read_text().split()]).reshape(ROWS, COLUMNS)


def points(count=100_000, seed=9):
    random = np.random.default_rng(seed)
    return random.uniform(39.9, 44.1, count), random.uniform(-10.1, 4.1, count)


def assert_same_surface(got, expected):
    lat, lon = points()
    a, b = got(lat, lon), expected(lat, lon)
    assert not np.isnan(a).all()
    np.testing.assert_array_equal(a.view(np.uint32), b.view(np.uint32))
    assert repr(got.window) == repr(expected.window)


@pytest.fixture(scope="module")
def wild_grid(tmp_path_factory):
    """A grid file of random numbers written shortest-exact, and its numbers."""
    values = np.random.default_rng(4).uniform(-1e4, 1e4, (ROWS, COLUMNS))
    path = tmp_path_factory.mktemp("wild") / "ZOLVEK.dat"
    path.write_text("".join(f"{v!r}\n" for v in values.ravel()))
    return path, values


def test_from_values_is_from_file_of_the_same_numbers(grid_file, surface, wild_grid):
    assert_same_surface(zolvek.Surface.from_values(numbers_of(grid_file)), surface)
    path, values = wild_grid
    assert_same_surface(zolvek.Surface.from_values(values), zolvek.Surface.from_file(path))


# The same numbers in other types and layouts build the same surface.
LAYOUTS = {
    "list of lists": lambda v: v.tolist(),
    "Fortran order": np.asfortranarray,
    "rows reversed twice": lambda v: v[::-1][::-1],
    "every other column": lambda v: np.repeat(v, 2, axis=1)[:, ::2],
    "byte-swapped": lambda v: v.astype(">f8"),
    "misaligned": lambda v: np.frombuffer(bytearray(b"\0" + v.tobytes()), np.float64, v.size, 1).reshape(v.shape),
}


@pytest.mark.parametrize("layout", LAYOUTS.values(), ids=LAYOUTS.keys())
def test_from_values_takes_any_layout(wild_grid, layout):
    _, values = wild_grid
    assert_same_surface(zolvek.Surface.from_values(layout(values)), zolvek.Surface.from_values(values))


def test_from_values_converts_integers_and_singles_as_from_file_reads_them(tmp_path):
    values = np.arange(ROWS * COLUMNS, dtype=np.int32).reshape(ROWS, COLUMNS) % 97
    path = tmp_path / "ZOLVEK.dat"
    path.write_text("".join(f"{v}\n" for v in values.ravel()))
    assert_same_surface(zolvek.Surface.from_values(values), zolvek.Surface.from_file(path))
    assert_same_surface(zolvek.Surface.from_values(values.astype(np.float32)), zolvek.Surface.from_file(path))


@pytest.mark.parametrize("shape", [(COLUMNS, ROWS), (ROWS * COLUMNS,), (ROWS, COLUMNS, 1), (ROWS - 1, COLUMNS), (0,), ()])
def test_another_shape_is_refused(shape):
    with pytest.raises(ValueError, match=r"shape \(160, 560\).*not \(" + ", ".join(map(str, shape))):
        zolvek.Surface.from_values(np.zeros(shape))


@pytest.mark.parametrize("values", [np.full((ROWS, COLUMNS), "1.5"), np.full((ROWS, COLUMNS), 1j),
                                    np.full((ROWS, COLUMNS), "1.5", object)], ids=["texts", "complex", "objects"])
def test_values_that_are_not_real_numbers_are_refused(values):
    with pytest.raises(TypeError, match="values must be real numbers"):
        zolvek.Surface.from_values(values)


def test_a_surface_pickles_to_its_grid_values(surface, grid_file):
    for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
        assert_same_surface(pickle.loads(pickle.dumps(surface, protocol)), surface)
        window = pickle.loads(pickle.dumps(surface.window, protocol))
        assert type(window) is zolvek.Window and repr(window) == repr(surface.window)
    make, arguments, state = surface.__reduce__()
    rebuilt = make(*arguments)
    rebuilt.__setstate__(state)
    assert_same_surface(rebuilt, surface)
    for copied in (copy.copy(surface), copy.deepcopy(surface)):
        assert_same_surface(copied, surface)
    state = surface.__getstate__()
    assert state.shape == (ROWS, COLUMNS) and state.dtype == np.float64
    np.testing.assert_array_equal(state, numbers_of(grid_file))
    state[0, 0] = 1e9  # a copy: the surface is unchanged
    assert surface.__getstate__()[0, 0] != 1e9


# What each class offers to an object made by __new__ alone, which holds no value.
UNMADE = {
    "Surface": (zolvek.Surface, [lambda s: s(41.0, 0.0), lambda s: s([41.0], [0.0]), lambda s: s.sample(2, 2),
                                 lambda s: s.window, lambda s: s.__getstate__(), lambda s: s.__reduce__(),
                                 lambda s: pickle.dumps(s, 0), lambda s: pickle.dumps(s), copy.copy]),
    "Window": (zolvek.Window, [lambda w: w.lat_min, lambda w: w.lon_max, lambda w: w.contains(41.0, 0.0), repr,
                               lambda w: w.__getstate__(), lambda w: pickle.dumps(w, 1), copy.deepcopy]),
}


@pytest.mark.parametrize("cls, uses", UNMADE.values(), ids=UNMADE.keys())
def test_an_object_made_by_new_alone_raises_on_use(cls, uses):
    for use in uses:
        with pytest.raises(TypeError, match=f"zolvek.{cls.__name__} was made by __new__ alone"):
            use(cls.__new__(cls))
    with pytest.raises(TypeError):
        cls()
    # A Python subclass's object made alike, and a method given another object as self.
    subclass = type("Sub", (cls,), {})
    with pytest.raises(TypeError, match="made by __new__ alone"):
        uses[0](subclass.__new__(subclass))
    with pytest.raises(TypeError, match=f"a zolvek.{cls.__name__} is needed, not int"):
        cls.__getstate__(7)


def test_setstate_makes_a_whole_object_once(surface):
    made = zolvek.Surface.__new__(zolvek.Surface)
    with pytest.raises(ValueError):
        made.__setstate__(np.zeros((2, 2)))
    with pytest.raises(TypeError, match="made by __new__ alone"):
        made(41.0, 0.0)
    made.__setstate__(surface.__getstate__())
    assert_same_surface(made, surface)
    made.__setstate__(np.zeros((ROWS, COLUMNS)))  # a whole surface stays as it is
    assert_same_surface(made, surface)
    window = zolvek.Window.__new__(zolvek.Window)
    with pytest.raises(ValueError, match="4 bounds"):
        window.__setstate__((1.0, 2.0))
    window.__setstate__(surface.window.__getstate__())
    assert repr(window) == repr(surface.window)
