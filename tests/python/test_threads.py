"""Python threads calling one surface at once, and loading grids at once."""
from concurrent.futures import ThreadPoolExecutor

import numpy as np

import zolvek


def test_concurrent_calls_on_one_surface(surface):
    random = np.random.default_rng(11)
    batches = [(random.uniform(39.9, 44.1, n), random.uniform(-10.1, 4.1, n))
               for n in [1, 1000, 200_000, 300_000] * 4]
    expected = [surface(lat, lon, threads=1) for lat, lon in batches]
    with ThreadPoolExecutor(max_workers=8) as pool:
        got = list(pool.map(lambda k: surface(*batches[k], threads=1 + k % 3), range(len(batches))))
    for values, reference in zip(got, expected):
        np.testing.assert_array_equal(values, reference)


def test_concurrent_loads(grid_file, surface):
    lat, lon = np.linspace(40, 44, 1000), np.linspace(-10, 4, 1000)
    with ThreadPoolExecutor(max_workers=4) as pool:
        surfaces = list(pool.map(lambda _: zolvek.Surface.from_file(grid_file), range(8)))
    for loaded in surfaces:
        np.testing.assert_array_equal(loaded(lat, lon), surface(lat, lon))
