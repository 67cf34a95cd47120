"""The Python benchmark on a few points and loads: it runs, and its core
count is the CPU affinity's, as the module's."""
import os
import subprocess
import sys

from conftest import BUILD, ROOT, need


def test_the_benchmark_counts_the_cores_of_the_cpu_affinity():
    need("scipy")
    cores = sorted(os.sched_getaffinity(0))[:2]
    run = subprocess.run(["taskset", "-c", ",".join(map(str, cores)), sys.executable,
                          ROOT / "bench" / "python" / "surface_bench.py", "--build", BUILD,
                          "--points", "2000", "--repeats", "1", "--loads", "3"], capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stderr
    assert "2,000 points of the window" in run.stdout
    assert f"zolvek, threads={len(cores)}, the affinity's cores " in run.stdout
    assert "from_file of 3 grid files: one after another " in run.stdout
