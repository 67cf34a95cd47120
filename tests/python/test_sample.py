"""Surface.sample: the lattice's lines by counts and steps, its values those
of __call__ at the nodes bit for bit, and the lattices it refuses."""
import math

import numpy as np
import pytest


def test_counts_span_the_window_and_values_are_the_calls(surface):
    w = surface.window
    lat, lon, values = surface.sample(7, 11)
    assert lat.dtype == np.float64 and lon.dtype == np.float64 and values.dtype == np.float32
    assert lat.shape == (7,) and lon.shape == (11,) and values.shape == (7, 11)
    assert (lat[0], lat[-1], lon[0], lon[-1]) == (w.lat_min, w.lat_max, w.lon_min, w.lon_max)
    assert np.all(np.diff(lat) > 0) and np.all(np.diff(lon) > 0)
    grid_lat, grid_lon = np.meshgrid(lat, lon, indexing="ij")
    assert values.tobytes() == surface(grid_lat, grid_lon).tobytes()


def test_steps_run_from_the_first_bound_while_inside(surface):
    w = surface.window
    lat, lon, values = surface.sample(lat_step=0.5, columns=3)
    assert len(lat) == 8 and lat[0] == w.lat_min and lat[-1] <= w.lat_max < lat[-1] + 0.5
    assert list(lon) == [w.lon_min, pytest.approx((w.lon_min + w.lon_max) / 2), w.lon_max]
    assert values.shape == (8, 3)


@pytest.mark.parametrize(
    "arguments",
    [
        {"rows": 0, "columns": 2},
        {"rows": 2, "lon_step": 0.0},
        {"rows": 2, "lon_step": -1.0},
        {"rows": 2, "lon_step": math.nan},
        {"rows": 2, "lon_step": math.inf},
        {"columns": 2},
        {"rows": 2, "columns": 2, "lat_step": 0.1},
    ],
)
def test_refuses_bad_lattices(surface, arguments):
    with pytest.raises(ValueError):
        surface.sample(**arguments)
