"""The zolvek surface over a Dask dataframe of points, on a dask.distributed cluster.

    python3 dask_points.py GRID [--scheduler ADDRESS] [--points N] [--partitions P] [--ship]

Each worker loads the grid file once, when it joins (SurfaceOnWorker), and
computes the values of its partitions with it (map_partitions). GRID must be
readable at that path on every worker: a copy on each machine, or a shared
file system; with --ship, the client loads it and sends the surface (its
grid values) to the workers instead. Without --scheduler, a LocalCluster of
worker processes runs it.
"""
import argparse
import time

import dask.dataframe as dd
import numpy as np
import pandas as pd
from distributed import Client, LocalCluster, WorkerPlugin, get_worker

import zolvek

PLUGIN = "zolvek-surface"


class SurfaceOnWorker(WorkerPlugin):
    """The grid's surface on each worker: a grid file's path, loaded once on
    each worker at setup, or a Surface, which travels with the plugin."""

    name = PLUGIN

    def __init__(self, grid, threads=1):
        self.grid = grid if isinstance(grid, zolvek.Surface) else str(grid)
        self.threads = threads  # per task: a worker runs its tasks on threads of its own
        self.surface = None

    def setup(self, worker):
        shipped = isinstance(self.grid, zolvek.Surface)
        self.surface = self.grid if shipped else zolvek.Surface.from_file(self.grid)


def surface_values(points: pd.DataFrame) -> pd.Series:
    """The values of one partition's points (columns lat and lon)."""
    plugin = get_worker().plugins[PLUGIN]
    values = plugin.surface(points["lat"].to_numpy(), points["lon"].to_numpy(), threads=plugin.threads)
    return pd.Series(values, index=points.index, name="value")


def with_values(client: Client, grid, points: dd.DataFrame, threads=1) -> dd.DataFrame:
    """points with a column value: the surface at (lat, lon), NaN outside the window.
    grid: the grid file's path on the workers, or a zolvek.Surface."""
    client.register_worker_plugin(SurfaceOnWorker(grid, threads), name=PLUGIN)
    return points.assign(value=points.map_partitions(surface_values, meta=("value", "float32")))


def random_points(count: int, partitions: int, seed: int = 1) -> dd.DataFrame:
    """count points spread over the window and a little beyond it."""
    random = np.random.default_rng(seed)
    frame = pd.DataFrame({"lat": random.uniform(39.9, 44.1, count), "lon": random.uniform(-10.1, 4.1, count)})
    return dd.from_pandas(frame, npartitions=partitions)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("grid", help="the grid file, at the same path on every worker")
    parser.add_argument("--scheduler", help="the scheduler's address (default: a LocalCluster)")
    parser.add_argument("--points", type=int, default=2_000_000)
    parser.add_argument("--partitions", type=int, default=16)
    parser.add_argument("--ship", action="store_true", help="load GRID here and send the surface to the workers")
    args = parser.parse_args()
    grid = zolvek.Surface.from_file(args.grid) if args.ship else args.grid

    cluster = None if args.scheduler else LocalCluster(processes=True)
    with Client(args.scheduler or cluster) as client:
        points = random_points(args.points, args.partitions).persist()
        start = time.perf_counter()
        values = with_values(client, grid, points)["value"].compute()
        seconds = time.perf_counter() - start
        workers = len(client.scheduler_info()["workers"])
        print(f"{len(values):,} points on {workers} workers in {seconds:.2f} s, "
              f"{values.isna().sum():,} outside the window; mean value {values.mean():.3f}")
    if cluster is not None:
        cluster.close()


if __name__ == "__main__":
    main()
