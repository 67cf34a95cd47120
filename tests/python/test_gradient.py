"""The module's gradient and deflection of the vertical: SciPy's derivatives of
the same interpolating spline, central differences of the values, NaN outside
the window, the scalar and array forms alike."""
import math

import numpy as np
import pytest

import zolvek
from conftest import need

# 40 longitudes by 30 latitudes from (40 N, 5 W), 0.1 degree apart in
# latitude and 0.125 in longitude.
COLUMNS, ROWS, LAT0, LON0, DLAT, DLON = 40, 30, 40.0, -5.0, 0.1, 0.125
GEOMETRY = (COLUMNS, ROWS, LAT0, LON0, DLAT, DLON)
LATS = LAT0 + DLAT * np.arange(ROWS)
LONS = LON0 + DLON * np.arange(COLUMNS)


def geoid(lat, lon):
    """A smooth surface of some metres with a ripple of some centimetres."""
    return 50.0 + 3.0 * np.sin(0.9 * lat) * np.cos(0.6 * lon) + 0.05 * np.sin(7.0 * lat + 5.0 * lon)


VALUES = geoid(LATS[:, None], LONS[None, :])


def inside_points(count, seed=11):
    random = np.random.default_rng(seed)
    return random.uniform(LATS[0], LATS[-1], count), random.uniform(LONS[0], LONS[-1], count)


# Orders (along longitude, along latitude); SciPy's degrees are one less, its
# first axis the grid's rows (latitude) and its second the columns. (SciPy
# gives no first derivative of degree 1, so order 2 is left to the other tests.)
@pytest.mark.parametrize("orders", [(3, 3), (4, 4), (3, 5), (6, 4)])
def test_gradient_is_scipys_derivative_of_the_same_spline(orders):
    need("scipy")
    from scipy import interpolate
    surface = zolvek.Surface.from_values(VALUES, GEOMETRY, orders=orders)
    spline = interpolate.RectBivariateSpline(LATS, LONS, VALUES, kx=orders[1] - 1, ky=orders[0] - 1, s=0)
    lat, lon = inside_points(2000)
    dlat, dlon = surface.gradient(lat, lon)
    assert dlat.dtype == np.float64 and dlat.shape == lat.shape
    expected_dlat = spline.ev(lat, lon, dx=1)
    expected_dlon = spline.ev(lat, lon, dy=1)
    scale = max(np.abs(expected_dlat).max(), np.abs(expected_dlon).max())
    np.testing.assert_allclose(dlat, expected_dlat, rtol=0, atol=1e-10 * scale)
    np.testing.assert_allclose(dlon, expected_dlon, rtol=0, atol=1e-10 * scale)


def test_gradient_agrees_with_central_differences_of_the_values():
    surface = zolvek.Surface.from_values(VALUES, GEOMETRY, orders=(4, 4))
    lat, lon = inside_points(500, seed=12)
    lat, lon = np.clip(lat, LATS[0] + 0.01, LATS[-1] - 0.01), np.clip(lon, LONS[0] + 0.01, LONS[-1] - 0.01)
    h = 0.005
    # The values are single precision: a difference over 2 h carries about
    # 4e-6 / 0.01 of rounding, well under the tolerance.
    value = lambda la, lo: surface(la, lo).astype(np.float64)
    by_lat = (value(lat + h, lon) - value(lat - h, lon)) / (2 * h)
    by_lon = (value(lat, lon + h) - value(lat, lon - h)) / (2 * h)
    dlat, dlon = surface.gradient(lat, lon)
    np.testing.assert_allclose(dlat, by_lat, rtol=0, atol=3e-3)
    np.testing.assert_allclose(dlon, by_lon, rtol=0, atol=3e-3)
    assert np.abs(dlat).max() > 0.5 and np.abs(dlon).max() > 0.5


def grs80_deflection(lat, dlat, dlon):
    """xi, eta in arcseconds from the gradient per degree, written out here."""
    a, f = 6378137.0, 1 / 298.257222101
    e2 = f * (2 - f)
    phi = np.radians(lat)
    w = np.sqrt(1 - e2 * np.sin(phi) ** 2)
    meridian, prime_vertical = a * (1 - e2) / w**3, a / w
    per_radian = 180 / math.pi
    arcseconds = 180 / math.pi * 3600
    return (
        -dlat * per_radian / meridian * arcseconds,
        -dlon * per_radian / (prime_vertical * np.cos(phi)) * arcseconds,
    )


def test_deflection_is_the_gradients_tilt_on_grs80():
    surface = zolvek.Surface.from_values(VALUES, GEOMETRY)
    lat, lon = inside_points(300, seed=13)
    xi, eta = surface.deflection(lat, lon)
    expected_xi, expected_eta = grs80_deflection(lat, *surface.gradient(lat, lon))
    np.testing.assert_allclose(xi, expected_xi, rtol=1e-12)
    np.testing.assert_allclose(eta, expected_eta, rtol=1e-12)
    # Some metres per degree: arcseconds of the order of ten.
    assert 1.0 < np.abs(xi).max() < 100.0


@pytest.mark.parametrize("method", ["gradient", "deflection"])
def test_scalars_arrays_and_points_outside(method):
    surface = zolvek.Surface.from_values(VALUES, GEOMETRY)
    evaluate = getattr(surface, method)
    lat = np.array([[40.5, 41.2, 39.9], [42.0, math.nan, 40.1]])
    lon = np.array([-4.0, -1.5, -3.0])  # broadcast along the rows
    first, second = evaluate(lat, lon)
    assert first.shape == second.shape == (2, 3)
    for index in np.ndindex(2, 3):
        a, b = evaluate(float(lat[index]), float(lon[index[1]]))
        assert isinstance(a, np.float64) and isinstance(b, np.float64)
        np.testing.assert_array_equal([a, b], [first[index], second[index]])
    outside = [(0, 2), (1, 1)]  # below the window's south bound, a NaN latitude
    for index in np.ndindex(2, 3):
        assert np.isnan(first[index]) == (index in outside)
        assert np.isnan(second[index]) == (index in outside)
    assert all(np.isnan(evaluate(lat_, lon_)).all() for lat_, lon_ in [(45.0, -4.0), (40.5, 10.0)])
    # The threads' share changes nothing.
    big_lat, big_lon = inside_points(200_000, seed=14)
    np.testing.assert_array_equal(evaluate(big_lat, big_lon, threads=1), evaluate(big_lat, big_lon, threads=3))
