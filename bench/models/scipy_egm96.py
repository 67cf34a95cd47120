#!/usr/bin/python3
"""EGM96 15' against SciPy and PROJ's cct.

Values: zolvek's spline of orders 3 x 3 (model_speed points) against SciPy's
RectBivariateSpline(kx=ky=2, s=0) on the same nodes, at random points more
than 20 nodes from the seam; prints the largest difference. Speed: SciPy's
fit and evaluation of 1 million random global points in one process, and
cct +proj=vgridshift on the same points (bilinear), for model_speed egm96's
figures beside them; and zolvek's Python module on the same points in the
same process (open and evaluation; evaluation alone on one thread), where
the module is built (PYTHONPATH=build/release/python).

    PYTHONPATH=build/release/python \
        bench/models/scipy_egm96.py build/release/bench/models/model_speed [FILE]
"""
import shutil
import subprocess
import sys
import time
from pathlib import Path

import numpy as np
from scipy.interpolate import RectBivariateSpline

program = sys.argv[1]
path = sys.argv[2] if len(sys.argv) > 2 else "/usr/share/proj/egm96_15.gtx"

# GTX: a big-endian header (lat0, lon0, dlat, dlon, rows, columns), then the
# rows from south to north as big-endian singles.
with open(path, "rb") as f:
    header = np.frombuffer(f.read(40), dtype=">f8", count=4)
    f.seek(32)
    rows, columns = np.frombuffer(f.read(8), dtype=">i4")
    values = np.frombuffer(f.read(), dtype=">f4").astype(np.float64).reshape(rows, columns)
lat0, lon0, dlat, dlon = header
lat = lat0 + np.arange(rows) * dlat
lon = lon0 + np.arange(columns) * dlon

start = time.perf_counter()
spline = RectBivariateSpline(lat, lon, values, kx=2, ky=2, s=0)
fit = time.perf_counter() - start

random = np.random.default_rng(2027)
n = 20000
margin = 20 * dlon
qlon = random.uniform(lon[0] + margin, lon[-1] - margin, n)
qlat = random.uniform(-90.0, 90.0, n)
qlat[:200] = np.linspace(-90.0, 90.0, 200)  # the poles' rows among them
ours = subprocess.run([program, "points", path, "3", "3"],
                      input="".join(f"{a!r} {b!r}\n" for a, b in zip(qlat, qlon)),
                      capture_output=True, text=True, check=True).stdout.split()
ours = np.array([float(v) for v in ours])
theirs = spline.ev(qlat, qlon)
difference = np.abs(ours - theirs)
print(f"largest difference to SciPy more than 20 nodes from the seam: {difference.max():.3g} m "
      f"at {qlat[difference.argmax()]:.4f} N, {qlon[difference.argmax()]:.4f} E ({n} points)")

# Speed: fit and 1e6 random global points in one process.
million = 1_000_000
plat = random.uniform(-90.0, 90.0, million)
plon = random.uniform(-180.0, 180.0 - dlon, million)  # SciPy has no seam: within its columns
start = time.perf_counter()
spline = RectBivariateSpline(lat, lon, values, kx=2, ky=2, s=0)
spline.ev(plat, plon)
both = time.perf_counter() - start
start = time.perf_counter()
spline.ev(plat, plon)
ev = time.perf_counter() - start
print(f"SciPy: fit {1e3 * fit:.1f} ms; fit and 1e6 points {1e3 * both:.0f} ms; ev alone {1e3 * ev:.0f} ms")

try:
    import zolvek
except ImportError:
    zolvek = None
if zolvek is not None:
    def best(run, rounds=5):
        times = []
        for _ in range(rounds):
            start = time.perf_counter()
            run()
            times.append(time.perf_counter() - start)
        return min(times)
    both_ours = best(lambda: zolvek.Surface.open(path, orders=(3, 3))(plat, plon))
    surface = zolvek.Surface.open(path, orders=(3, 3))
    one = best(lambda: surface(plat, plon, threads=1))
    print(f"zolvek module: open and 1e6 points {1e3 * both_ours:.1f} ms on every core "
          f"({both / both_ours:.0f} x SciPy's fit and points); 1e6 points on one thread "
          f"{1e3 * one:.1f} ms ({ev / one:.1f} x SciPy's ev)")

cct = shutil.which("cct")
if cct:
    text = "".join(f"{b:.9f} {a:.9f} 0\n" for a, b in zip(plat, plon))
    start = time.perf_counter()
    done = subprocess.run([cct, "-d", "4", "+proj=vgridshift", f"+grids={path}", "+multiplier=1"],
                          input=text, capture_output=True, text=True)
    took = time.perf_counter() - start
    print(f"cct +proj=vgridshift on 1e6 points: {1e3 * took:.0f} ms (status {done.returncode})")
    # zolvek itself on the same points, text in and out as for cct.
    tool = shutil.which("zolvek", path=str(Path(program).parents[2] / "src" / "tool"))
    if tool:
        queries = "".join(f"{a:.9f} {b:.9f}\n" for a, b in zip(plat, plon))
        start = time.perf_counter()
        ran = subprocess.run([tool, "-g", path, "-i", "-", "-o", "-"], input=queries,
                             capture_output=True, text=True)
        ours_took = time.perf_counter() - start
        print(f"zolvek -g on the same 1e6 points, text in and out: {1e3 * ours_took:.0f} ms "
              f"(status {ran.returncode}; {took / ours_took:.0f} x cct)")
