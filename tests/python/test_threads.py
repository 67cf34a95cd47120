"""Python threads calling one surface at once, loading grids at once and
while a load waits; the threads a call starts, by its argument, by
ZOLVEK_THREADS or by the CPU affinity."""
import os
import subprocess
import sys
import threading
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

import zolvek
from conftest import TOOL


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


def grid_file_of(path, values):
    path.write_text("".join(f"{v!r}\n" for v in values.ravel()))
    return path


def test_many_loads_and_builds_at_once_each_their_own(tmp_path):
    # Grids of other values, from files and from values, and files that fail,
    # all at once on 16 threads: each gives its own surface or its own error.
    grids = [np.arange(160 * 560, dtype=np.float64).reshape(160, 560) % (50 + 7 * k) for k in range(4)]
    files = [grid_file_of(tmp_path / f"grid{k}.dat", values) for k, values in enumerate(grids)]
    short = grid_file_of(tmp_path / "short.dat", grids[0][:100])
    lat, lon = np.linspace(39.9, 44.1, 2000), np.linspace(-10.1, 4.1, 2000)
    expected = [zolvek.Surface.from_values(values)(lat, lon) for values in grids]
    tasks = [(zolvek.Surface.from_file, files[k % 4], k % 4) for k in range(12)]
    tasks += [(zolvek.Surface.from_values, grids[k], k) for k in range(4)]
    tasks += [(zolvek.Surface.from_file, tmp_path / "missing.dat", 29), (zolvek.Surface.from_file, short, 24)] * 2

    def run(task):
        make, source, _ = task
        try:
            return make(source)(lat, lon)
        except zolvek.GridError as error:
            return error

    with ThreadPoolExecutor(max_workers=16) as pool:
        results = list(pool.map(run, tasks))
    for (_, source, which), got in zip(tasks, results):
        if isinstance(got, zolvek.GridError):
            assert (got.number, got.file) == (which, str(source))
        else:
            np.testing.assert_array_equal(got, expected[which])
    assert sum(isinstance(got, zolvek.GridError) for got in results) == 4


def threads_during(call):
    """The most threads of this process seen while call() runs, beside those before it."""
    before = len(os.listdir("/proc/self/task"))
    seen, done = [0], threading.Event()

    def watch():
        while not done.is_set():
            seen[0] = max(seen[0], len(os.listdir("/proc/self/task")))

    watcher = threading.Thread(target=watch)
    watcher.start()
    try:
        call()
    finally:
        done.set()
        watcher.join()
    return seen[0] - before - 1  # the watcher's own


@pytest.fixture
def affinity():
    """os.sched_setaffinity for the test, the former set back afterwards."""
    former = os.sched_getaffinity(0)
    yield sorted(former)
    os.sched_setaffinity(0, former)


def test_the_default_thread_count_follows_the_cpu_affinity(surface, affinity):
    lat, lon = np.full(4_000_000, 41.5), np.linspace(-10, 4, 4_000_000)
    expected = surface(lat, lon, threads=1)
    for cores in {1, min(3, len(affinity))}:
        os.sched_setaffinity(0, affinity[:cores])
        values = []
        assert threads_during(lambda: values.append(surface(lat, lon))) == cores - 1
        np.testing.assert_array_equal(values[0], expected)
    # An explicit count is taken as it is.
    assert threads_during(lambda: surface(lat, lon, threads=2)) == 1


@pytest.mark.parametrize("setting", ["1", "3", "03"])
def test_zolvek_threads_sets_the_default_count(surface, monkeypatch, setting):
    lat, lon = np.full(4_000_000, 41.5), np.linspace(-10, 4, 4_000_000)
    expected = surface(lat, lon, threads=1)
    monkeypatch.setenv("ZOLVEK_THREADS", setting)
    values = []
    assert threads_during(lambda: values.append(surface(lat, lon))) == int(setting) - 1
    np.testing.assert_array_equal(values[0], expected)
    assert threads_during(lambda: surface(lat, lon, threads=2)) == 1  # the argument before the setting


# Settings of ZOLVEK_THREADS, and whether they are taken: whole numbers from
# 1 to 1024 in plain digits only.
SETTINGS = {"1": True, "1024": True, "007": True, "abc": False, "": False, "0": False, "1025": False,
            "99999999999999999999": False, "-1": False, "+2": False, " 2": False, "2 ": False, "2.0": False}


def test_zolvek_threads_is_taken_or_refused_as_the_programs_do(surface, tmp_path, monkeypatch):
    points = np.zeros(3), np.zeros(3)
    for setting, taken in SETTINGS.items():
        # The program in an empty folder: status 2 for a refused setting, else the missing grid's failure.
        tool = subprocess.run([TOOL], cwd=tmp_path, env=os.environ | {"ZOLVEK_THREADS": setting},
                              capture_output=True, text=True)
        assert (tool.returncode != 2) == taken, setting
        monkeypatch.setenv("ZOLVEK_THREADS", setting)
        if taken:
            assert np.isnan(surface(*points)).all()
            continue
        with pytest.raises(ValueError) as refused:
            surface(*points)
        assert tool.stderr == f"zolvek: {refused.value}\n"
        assert str(refused.value) == "ZOLVEK_THREADS must be a whole number from 1 to 1024"
        assert np.isnan(surface(*points, threads=1)).all()  # an explicit count needs no setting


# Run in a process of its own, so that a load holding the GIL hangs that
# process only, until the timeout: the main thread loads the grid from a FIFO
# that a second thread feeds in pieces, while a third builds a surface from
# values (it waits for the load, which runs one at a time, without the GIL).
FIFO_SCRIPT = r"""
import os, sys, threading, time
sys.path.insert(0, sys.argv[1])
import numpy as np
import zolvek

fifo, grid = sys.argv[2], sys.argv[3]
os.mkfifo(fifo)
data = open(grid, "rb").read()

def feed():
    time.sleep(0.2)  # the load waits on the FIFO meanwhile
    with open(fifo, "wb") as out:
        for k in range(0, len(data), 50_000):
            out.write(data[k:k + 50_000])
            out.flush()
            time.sleep(0.01)

built = []
def build():
    time.sleep(0.1)
    built.append(zolvek.Surface.from_values(np.ones((160, 560))))

threads = [threading.Thread(target=feed), threading.Thread(target=build)]
for t in threads:
    t.start()
surface = zolvek.Surface.from_file(fifo)
for t in threads:
    t.join()
print(repr(float(surface(40.5, -5.25))), repr(float(built[0](41.0, 0.0))))
"""


def test_a_load_from_a_fifo_fed_by_another_python_thread(tmp_path, grid_file, surface):
    run = subprocess.run([sys.executable, "-c", FIFO_SCRIPT, os.path.dirname(zolvek.__file__),
                          tmp_path / "fifo", grid_file], capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    assert run.stdout.split() == [repr(float(surface(40.5, -5.25))), "1.0"]
