"""The module's values: the zolvek program's answers, the C++ library's values
bit for bit, the same whatever the arrays' layout, dtype or threads."""
import decimal
import fractions
import subprocess

import numpy as np
import pytest

import zolvek
from conftest import LIBRARY_VALUES, need

# The window: the bounds of the library's header, single-precision numbers.
WINDOW = (40.0, np.float32(43.974998).item(), -10.0, np.float32(3.9750001).item())


def answers(folder):
    """Output.dat's points and values, NaN for ******; records whose
    coordinates overflowed their fields are left out."""
    lat, lon, value = [], [], []
    for record in (folder / "Output.dat").read_text().splitlines():
        fields = record.split()
        if "*" in fields[0] or "*" in fields[1]:
            continue
        lat.append(float(fields[0]))
        lon.append(float(fields[1]))
        value.append(fields[2])
    return np.array(lat), np.array(lon), value


def random_points(count, seed=3):
    """Points over the window and a little beyond it, its corners and edges."""
    random = np.random.default_rng(seed)
    lat = random.uniform(39.9, 44.1, count)
    lon = random.uniform(-10.1, 4.1, count)
    lat[:4], lon[:4] = [WINDOW[0], WINDOW[0], WINDOW[1], WINDOW[1]], [WINDOW[2], WINDOW[3], WINDOW[2], WINDOW[3]]
    return lat, lon


@pytest.mark.parametrize("data", ["sample", "random_queries"])
def test_values_are_the_programs_answers(request, surface, data):
    lat, lon, expected = answers(request.getfixturevalue(data))
    values = surface(lat, lon)
    got = ["******" if np.isnan(v) else f"{v:6.3f}" for v in values.astype(np.float64)]
    assert got == expected


def test_values_are_the_librarys_bit_for_bit(surface, grid_file):
    lat, lon = random_points(50_000)
    points = "".join(f"{a!r} {o!r}\n" for a, o in zip(lat, lon))
    printed = subprocess.run([LIBRARY_VALUES, grid_file], input=points, capture_output=True, text=True,
                             check=True).stdout.split()
    library = np.array(printed, dtype=np.float64).astype(np.float32)
    values = surface(lat, lon)
    assert np.isnan(values).any() and not np.isnan(values).all()
    np.testing.assert_array_equal(values.view(np.uint32)[~np.isnan(values)],
                                  library.view(np.uint32)[~np.isnan(library)])
    np.testing.assert_array_equal(np.isnan(values), np.isnan(library))


# Each layout of the same 300,000 points gives the same values: contiguous on
# one thread is the reference.
LAYOUTS = {
    "several threads": lambda s, lat, lon: s(lat, lon, threads=4),
    "all cores": lambda s, lat, lon: s(lat, lon),
    "reversed": lambda s, lat, lon: s(lat[::-1], lon[::-1], threads=3)[::-1],
    "every other element": lambda s, lat, lon: s(np.repeat(lat, 2)[::2], np.repeat(lon, 2)[1::2], threads=3),
    "one strided, one contiguous": lambda s, lat, lon: s(np.repeat(lat, 2)[::2], lon, threads=2),
    "Fortran order": lambda s, lat, lon: s(np.asfortranarray(lat.reshape(600, 500)),
                                           np.asfortranarray(lon.reshape(600, 500)), threads=5).ravel(),
    "3 dimensions": lambda s, lat, lon: s(lat.reshape(30, 100, 100), lon.reshape(30, 100, 100), threads=2).ravel(),
    "one at a time": lambda s, lat, lon: np.array([s(a, o) for a, o in zip(lat[:2000].tolist(), lon[:2000].tolist())]),
}


@pytest.mark.parametrize("layout", LAYOUTS.values(), ids=LAYOUTS.keys())
def test_layouts_and_threads_give_the_same_values(surface, layout):
    lat, lon = random_points(300_000)
    reference = surface(lat, lon, threads=1)
    values = layout(surface, lat, lon)
    assert values.dtype == np.float32
    np.testing.assert_array_equal(values, reference[: len(values)])


# (latitudes, longitudes) → the result's shape; the values are those of the
# points broadcast by NumPy, one by one.
BROADCASTS = [
    (41.0, np.linspace(-10, 4, 7), (7,)),
    (np.linspace(40, 44, 5)[:, None], np.linspace(-10, 4, 6)[None, :], (5, 6)),
    (np.linspace(40, 44, 6).reshape(2, 3, 1), np.linspace(-10, 4, 4), (2, 3, 4)),
    ([[40.5], [42.0]], [-5.25, 0.0, 3.0], (2, 3)),
    (np.array([42.0]), np.linspace(-10, 4, 3), (3,)),
    (np.linspace(40, 44, 700)[:, None], np.linspace(-10, 4, 500), (700, 500)),  # gathered on threads
    (np.zeros((0, 3)), 1.0, (0, 3)),
    (np.array(40.5), np.array(-5.25), ()),
]


@pytest.mark.parametrize("lat, lon, shape", BROADCASTS)
def test_broadcasting(surface, lat, lon, shape):
    values = surface(lat, lon, threads=4)
    assert np.shape(values) == shape and values.dtype == np.float32
    lat_each, lon_each = (np.ascontiguousarray(a).ravel() for a in np.broadcast_arrays(lat, lon))
    np.testing.assert_array_equal(np.ravel(values), [surface(a, o) for a, o in zip(lat_each.tolist(), lon_each.tolist())])


def test_shapes_that_do_not_broadcast_are_refused(surface):
    with pytest.raises(ValueError, match="broadcast"):
        surface(np.zeros(3), np.zeros(4))


# Coordinates of other types are converted to float64 first.
LAT, LON = [40, 41, 42, 43], [-9, -2, 0, 3]
DTYPES = {
    "int32": np.array(LAT, np.int32),
    "uint8": np.array(LAT, np.uint8),
    "int64": np.array(LAT, np.int64),
    "float16": np.array([40.5, 41.25, 42.75, 43.5], np.float16),
    "float32": np.array([40.1, 41.3, 42.7, 43.9], np.float32),
    "longdouble": np.array([40.1, 41.3, 42.7, 43.9], np.longdouble),
    "list of floats": [40.1, 41.3, 42.7, 43.9],
    "Decimals": [decimal.Decimal("40.1"), decimal.Decimal("41.3"), 42, 43.9],
    "objects": np.array([fractions.Fraction(401, 10), np.float32(41.3), np.int64(42), True], object),
}


@pytest.mark.parametrize("lat", DTYPES.values(), ids=DTYPES.keys())
def test_dtypes_are_converted_to_float64(surface, lat):
    as_float64 = np.asarray(lat).astype(np.float64)
    np.testing.assert_array_equal(surface(lat, np.array(LON, np.int16)), surface(as_float64, np.array(LON, np.float64)))


# Inputs that cannot be real numbers, and the error NumPy's own conversion gives.
NOT_REAL = {
    "complex": (np.array([1 + 2j]), TypeError),
    "text": (["40.5"], TypeError),
    "date": (np.array(["2020-01-01"], "datetime64[D]"), TypeError),
    "an integer beyond the double range": (10**400, OverflowError),
    "a list holding one": ([41.0, 10**400], OverflowError),
    "objects holding a text": (np.array([41.0, "40.5"], object), TypeError),
    "objects holding bytes": (np.array([b"40.5"], object), TypeError),
    "objects holding a NumPy text": (np.array([np.str_("40.5")], object), TypeError),
    "objects holding a complex": (np.array([41.0, 1j], object), TypeError),
    "objects holding a NumPy complex": (np.array([np.complex64(41)], object), TypeError),
    "objects holding a time span": (np.array([np.timedelta64(3, "D")], object), TypeError),
    "objects holding a list": (np.array([[41.0], None], object)[:1], TypeError),
    "an object": (object(), TypeError),
}


@pytest.mark.parametrize("lat, error", NOT_REAL.values(), ids=NOT_REAL.keys())
def test_coordinates_that_are_not_real_numbers_are_refused(surface, lat, error):
    for lat_first in (True, False):
        with pytest.raises(error):
            surface(lat, 0.0) if lat_first else surface(41.0, lat)


def test_none_is_nan(surface):
    values = surface(np.array([None, 41.0], object), [0.0, 0.0])
    assert np.isnan(values[0]) and values[1] == surface(41.0, 0.0)


@pytest.mark.parametrize("dtype", ["Float64", "Int64"])
def test_pandas_missing_values_are_nan(surface, dtype):
    pd = need("pandas")
    lat, lon = pd.Series([41, pd.NA, 42, 43], dtype=dtype), pd.Series([0, 1, pd.NA, 2], dtype=dtype)
    values = surface(lat, lon)
    assert np.isnan(values).tolist() == [False, True, True, False]
    assert values[[0, 3]].tolist() == surface([41.0, 43.0], [0.0, 2.0]).tolist()
    assert np.isnan(surface(pd.NA, 0.0)) and np.isnan(surface(41.0, [pd.NA])).all()
    assert not surface.window.contains(pd.NA, 0.0)


def misaligned(values):
    """values (float64) in a C-contiguous array at an address that is not a multiple of 8."""
    raw = bytearray(b"\0" + values.astype(np.float64).tobytes())
    array = np.frombuffer(raw, np.float64, values.size, offset=1)
    assert not array.flags.aligned and array.flags.c_contiguous
    return array


# Arrays that cannot be read in place are copied first: the same values.
UNUSUAL = {
    "misaligned": misaligned,
    "misaligned, every other": lambda a: misaligned(np.repeat(a, 2))[::2],
    "byte-swapped": lambda a: a.astype(">f8"),
    "byte-swapped, reversed": lambda a: a[::-1].astype(">f8")[::-1],
    "byte-swapped float32": lambda a: a.astype(">f4"),
}


@pytest.mark.parametrize("layout", UNUSUAL.values(), ids=UNUSUAL.keys())
def test_misaligned_and_byte_swapped_arrays(surface, layout):
    lat, lon = random_points(200_000)
    expected = surface(lat.astype(layout(lat).dtype.newbyteorder("=")), lon, threads=1)
    assert not np.isnan(expected).all()
    np.testing.assert_array_equal(surface(layout(lat), lon, threads=3), expected)
    np.testing.assert_array_equal(surface(lon=layout(lon), lat=lat, threads=2),
                                  surface(lat, lon.astype(layout(lon).dtype.newbyteorder("=")), threads=1))


@pytest.mark.parametrize("lat, lon", [(40.5, -5.25), (41, 0), (np.float64(40.5), np.float64(-5.25)),
                                      (np.float32(40.5), np.int64(-5)), (np.array(40.5), -5.25), (True, 0.0)])
def test_scalars_give_a_float32(surface, lat, lon):
    value = surface(lat, lon)
    assert isinstance(value, np.float32)
    assert value.tobytes() == surface(np.array([lat], np.float64), np.array([lon], np.float64)).tobytes()


def after(x, direction):
    return np.nextafter(x, direction).item()


# Points on and just beyond each bound, NaN and infinite coordinates.
EDGES = [
    (WINDOW[0], -2.0, True), (after(WINDOW[0], 0), -2.0, False),
    (WINDOW[1], -2.0, True), (after(WINDOW[1], 90), -2.0, False), (43.975, -2.0, False),
    (42.0, WINDOW[2], True), (42.0, after(WINDOW[2], -180), False),
    (42.0, WINDOW[3], True), (42.0, after(WINDOW[3], 180), False), (42.0, 3.975, True),
    (np.nan, 0.0, False), (42.0, np.nan, False), (np.inf, 0.0, False), (42.0, -np.inf, False),
    (-42.0, 0.0, False), (1e300, 1e300, False),
]


@pytest.mark.parametrize("lat, lon, inside", EDGES)
def test_points_outside_the_window_are_nan(surface, lat, lon, inside):
    assert np.isnan(surface(lat, lon)) != inside
    assert np.isnan(surface([lat] * 3, [lon] * 3)).tolist() == [not inside] * 3
    assert surface.window.contains(lat, lon) is inside


@pytest.mark.parametrize("lat", [np.float32(42.0), np.int64(42), decimal.Decimal("42"), True, None])
def test_window_contains_converts_as_calls_do(surface, lat):
    assert surface.window.contains(lat, 0.0) == (not np.isnan(surface(lat, 0.0)))
    assert surface.window.contains(lon=0.0, lat=lat) == surface.window.contains(lat, 0.0)


@pytest.mark.parametrize("lat", ["42", b"42", 1j, np.complex64(42), object()])
def test_window_contains_refuses_what_is_not_a_real_number(surface, lat):
    for arguments in [(lat, 0.0), (42.0, lat)]:
        with pytest.raises(TypeError, match="must be real number"):
            surface.window.contains(*arguments)


def test_window(surface):
    w = surface.window
    assert (w.lat_min, w.lat_max, w.lon_min, w.lon_max) == WINDOW
    assert "lat_max=43.974998474121094" in repr(w)


@pytest.mark.parametrize("threads, error", [(0, ValueError), (-1, ValueError), ("2", TypeError)])
def test_bad_thread_counts_are_refused(surface, threads, error):
    with pytest.raises(error):
        surface(np.zeros(3), np.zeros(3), threads=threads)
