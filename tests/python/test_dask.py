"""The Dask example on a LocalCluster of two worker processes: its values are
the module's in-process values."""
import pathlib
import re

import numpy as np
import pytest

from conftest import need

need("pandas")
need("dask")
distributed = need("distributed")

import dask_points  # examples/python
import zolvek


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=2, threads_per_worker=2, processes=True,
                                  dashboard_address=None) as cluster, distributed.Client(cluster) as client:
        yield client


def test_map_partitions_on_two_workers(client, grid_file, surface):
    points = dask_points.random_points(300_000, partitions=12, seed=5)
    result = dask_points.with_values(client, grid_file, points).compute()
    assert len(client.scheduler_info()["workers"]) == 2
    assert len(result) == 300_000 and result["value"].dtype == np.float32
    np.testing.assert_array_equal(result["value"].to_numpy(),
                                  surface(result["lat"].to_numpy(), result["lon"].to_numpy()))
    assert 0 < result["value"].isna().sum() < 300_000


def test_a_surface_shipped_to_the_workers(client, tmp_path, grid_file, surface):
    # Loaded from a copy that the workers never see: the surface travels pickled.
    copy = tmp_path / "ZOLVEK.dat"
    copy.write_bytes(grid_file.read_bytes())
    shipped = zolvek.Surface.from_file(copy)
    copy.unlink()
    points = dask_points.random_points(50_000, partitions=4, seed=6)
    result = dask_points.with_values(client, shipped, points).compute()
    np.testing.assert_array_equal(result["value"].to_numpy(),
                                  surface(result["lat"].to_numpy(), result["lon"].to_numpy()))


def test_a_bad_grid_file_reaches_the_client(client, tmp_path):
    # The plugin's setup fails on the workers; its GridError is the client's.
    with pytest.raises(zolvek.GridError) as raised:
        dask_points.with_values(client, tmp_path / "missing.dat", dask_points.random_points(10, 1))
    assert (raised.value.number, raised.value.file) == (29, str(tmp_path / "missing.dat"))


def test_the_docs_quote_the_example():
    docs = (pathlib.Path(__file__).parents[2] / "docs" / "python.md").read_text()
    blocks = re.findall(r"```python\n(.*?)```", docs, re.S)
    assert any("SurfaceOnWorker" in block for block in blocks)
    for block in blocks:
        if "SurfaceOnWorker" in block:
            assert block in pathlib.Path(dask_points.__file__).read_text()
