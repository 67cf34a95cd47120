"""The Python module against SciPy's RectBivariateSpline.ev on the same points.

    PYTHONPATH=build/release/python /usr/bin/python3 bench/python/surface_bench.py [--build DIR] [--points N] [--loads N]

Writes the example grid with the build's zolvek-example-data, fits SciPy's
interpolating spline of order 3 (kx = ky = 2, s = 0) to the same nodes, checks
that both give the same values to 3 decimals, then times both on N points
(10 million by default) of the window from NumPy arrays: zolvek on one thread
and on every core the process may run on (its CPU affinity, which taskset
sets), and on two Python threads at once (the GIL released); last, --loads
grid files loaded one after another and at once from a thread pool.
A benchmark, not a test: it prints what it measures and fails nothing.
"""
import argparse
import os
import pathlib
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np
from scipy.interpolate import RectBivariateSpline

ROOT = pathlib.Path(__file__).resolve().parents[2]
NX, NY, LAT0, LON0, STEP = 560, 160, 40.0, -10.0, float(np.float32(0.025))


def best_seconds(run, repeats):
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        run()
        best = min(best, time.perf_counter() - start)
    return best


def both_halves_on_threads(surface, lat, lon):
    half = len(lat) // 2
    parts = [(lat[:half], lon[:half]), (lat[half:], lon[half:])]
    threads = [threading.Thread(target=surface, args=part, kwargs={"threads": 1}) for part in parts]
    for t in threads:
        t.start()
    for t in threads:
        t.join()


def load_times(zolvek, grid_file, count, repeats):
    """Seconds for count loads of copies of grid_file one after another, and at once on count threads."""
    copies = [grid_file.with_name(f"copy{k}.dat") for k in range(count)]
    for copy in copies:
        copy.write_bytes(grid_file.read_bytes())
    one_by_one = best_seconds(lambda: [zolvek.Surface.from_file(c) for c in copies], repeats)
    with ThreadPoolExecutor(max_workers=count) as pool:
        at_once = best_seconds(lambda: list(pool.map(zolvek.Surface.from_file, copies)), repeats)
    return one_by_one, at_once


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", type=pathlib.Path, default=ROOT / "build" / "release")
    parser.add_argument("--points", type=int, default=10_000_000)
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--loads", type=int, default=8)
    args = parser.parse_args()
    sys.path.insert(0, str(args.build / "python"))
    import zolvek

    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([args.build / "examples" / "zolvek-example-data", folder], check=True)
        grid_file = pathlib.Path(folder) / "ZOLVEK.dat"
        surface = zolvek.Surface.from_file(grid_file)
        nodes = np.loadtxt(grid_file).reshape(NY, NX)  # rows from south to north
        one_by_one, at_once = load_times(zolvek, grid_file, args.loads, args.repeats)
    lat_axis, lon_axis = LAT0 + np.arange(NY) * STEP, LON0 + np.arange(NX) * STEP
    spline = RectBivariateSpline(lat_axis, lon_axis, nodes, kx=2, ky=2, s=0)

    w = surface.window
    random = np.random.default_rng(2026)
    lat = random.uniform(w.lat_min, w.lat_max, args.points)
    lon = random.uniform(w.lon_min, w.lon_max, args.points)
    cores = len(os.sched_getaffinity(0))

    values = surface(lat, lon)
    reference = spline.ev(lat, lon)
    # zolvek's values are single-precision numbers, as the program's answers:
    # SciPy's, rounded alike, then both to 3 decimals.
    differ = np.count_nonzero(np.round(values.astype(np.float64), 3) !=
                              np.round(reference.astype(np.float32).astype(np.float64), 3))
    print(f"{args.points:,} points of the window; zolvek against SciPy (kx = ky = 2, s = 0), "
          f"both in single precision: {differ:,} differ at 3 decimals; "
          f"largest difference {np.max(np.abs(values - reference)):.2e}")

    timings = {
        "SciPy RectBivariateSpline.ev": best_seconds(lambda: spline.ev(lat, lon), args.repeats),
        "zolvek, threads=1": best_seconds(lambda: surface(lat, lon, threads=1), args.repeats),
        f"zolvek, threads={cores}, the affinity's cores": best_seconds(
            lambda: surface(lat, lon, threads=cores), args.repeats),
        "zolvek, two Python threads, threads=1 each": best_seconds(
            lambda: both_halves_on_threads(surface, lat, lon), args.repeats),
    }
    scipy_seconds = timings["SciPy RectBivariateSpline.ev"]
    for name, seconds in timings.items():
        print(f"{name:45s} {seconds * 1e9 / args.points:7.1f} ns a point  "
              f"{args.points / seconds / 1e6:8.1f} million points/s  {scipy_seconds / seconds:6.1f} x SciPy")
    print(f"from_file of {args.loads} grid files: one after another {one_by_one:.3f} s, at once on "
          f"{args.loads} Python threads {at_once:.3f} s: {one_by_one / at_once:.1f} x")


if __name__ == "__main__":
    main()
