"""Surface.open on model files with its orders and band, from_values with a
geometry, the geometry and orders read back, pickling, refusals, and EGM96
of proj-data (skipped without it)."""
import pathlib
import pickle
import struct

import numpy as np
import pytest

import zolvek

EGM96 = pathlib.Path("/usr/share/proj/egm96_15.gtx")

# 5 columns by 4 rows from 40 N, 10 E, 0.5 degrees apart in latitude and
# 0.25 in longitude, curved so that the orders matter between the nodes.
GEOMETRY = (5, 4, 40.0, 10.0, 0.5, 0.25)
VALUES = (np.sin(np.arange(20.0)).reshape(4, 5) * 10.0).astype(np.float32).astype(np.float64)  # exact in a GTX


def write_gtx(path, values, geometry):
    """A GTX file: its header (origin, spacings, rows, columns), then big-endian
    singles from south to north."""
    columns, rows, lat0, lon0, dlat, dlon = geometry
    header = struct.pack(">4d2i", lat0, lon0, dlat, dlon, rows, columns)
    path.write_bytes(header + values.astype(">f4").tobytes())
    return path


def points():
    lat = np.linspace(40.0, 41.5, 13)
    lon = np.linspace(10.0, 11.0, 11)
    return np.meshgrid(lat, lon, indexing="ij")


@pytest.mark.parametrize("orders", [(3, 3), (2, 4), (4, 2)])
def test_a_file_and_its_values_give_one_surface(tmp_path, orders):
    model = write_gtx(tmp_path / "model", VALUES, GEOMETRY)
    loaded = zolvek.Surface.open(model, orders=orders)
    assert loaded.geometry == GEOMETRY
    assert loaded.orders == orders
    lat, lon = points()
    built = zolvek.Surface.from_values(VALUES, GEOMETRY, orders=orders)
    np.testing.assert_array_equal(loaded(lat, lon), built(lat, lon))
    np.testing.assert_allclose(loaded(41.5, 11.0), VALUES[3, 4], atol=1e-5)  # a node
    again = pickle.loads(pickle.dumps(loaded))
    assert (again.geometry, again.orders) == (GEOMETRY, orders)
    np.testing.assert_array_equal(again(lat, lon), loaded(lat, lon))


def test_orders_change_the_surface_between_the_nodes():
    lat, lon = points()
    low = zolvek.Surface.from_values(VALUES, GEOMETRY, orders=(2, 2))(lat, lon)
    high = zolvek.Surface.from_values(VALUES, GEOMETRY, orders=(4, 4))(lat, lon)
    assert np.max(np.abs(low - high)) > 1e-3


def test_the_programs_grid_keeps_its_pickled_state():
    values = np.full((160, 560), 2.5)
    surface = zolvek.Surface.from_values(values)
    assert surface.orders == (3, 3)
    assert surface.geometry[:2] == (560, 160)
    state = surface.__getstate__()
    assert isinstance(state, np.ndarray) and state.shape == (160, 560)


def test_refusals(tmp_path):
    model = write_gtx(tmp_path / "model", VALUES, GEOMETRY)
    with pytest.raises(zolvek.GridError) as refused:
        zolvek.Surface.open(model, orders=(3, 5))
    assert refused.value.number == 64
    assert refused.value.message == "input conversion error, only 4 rows, fewer than the order 5 along latitude"
    for orders in [(1, 3), (3, 11)]:
        with pytest.raises(ValueError):
            zolvek.Surface.open(model, orders=orders)
    with pytest.raises(ValueError):
        zolvek.Surface.from_values(VALUES, (6, 4, 40.0, 10.0, 0.5, 0.25))
    with pytest.raises(ValueError):
        zolvek.Surface.from_values(VALUES, GEOMETRY, orders=(6, 3))


def test_a_text_grid_of_another_geometry(tmp_path):
    grid = tmp_path / "grid.txt"
    grid.write_text("".join(f"{v!r}\n" for v in VALUES.ravel()))
    loaded = zolvek.Surface.open(grid, geometry=GEOMETRY)
    lat, lon = points()
    np.testing.assert_array_equal(loaded(lat, lon), zolvek.Surface.from_values(VALUES, GEOMETRY)(lat, lon))


@pytest.mark.skipif(not EGM96.exists(), reason=f"{EGM96} is missing: install proj-data")
def test_egm96_answers_its_nodes_to_the_poles():
    surface = zolvek.Surface.open(EGM96)
    columns, rows, lat0, lon0, dlat, dlon = surface.geometry
    assert (columns, rows, lat0, lon0, dlat, dlon) == (1440, 721, -90.0, -180.0, 0.25, 0.25)
    nodes = np.frombuffer(EGM96.read_bytes()[40:], dtype=">f4").reshape(rows, columns)
    rows_at = np.arange(0, rows, 40)
    columns_at = np.arange(0, columns, 37)
    lat = lat0 + rows_at[:, None] * dlat
    lon = lon0 + columns_at[None, :] * dlon
    got = surface(lat, lon)
    np.testing.assert_allclose(got, nodes[np.ix_(rows_at, columns_at)], atol=1e-5)
    assert np.all(np.isfinite(surface(np.linspace(-90, 90, 181)[:, None], np.linspace(-180, 179.75, 50)[None, :])))
