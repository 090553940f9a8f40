"""gexo on a Dask cluster of worker processes: the same bits as in one process."""

import logging
import warnings
import os

import numpy as np
import pandas as pd
import pytest

import gexo
from conftest import bits

da = pytest.importorskip("dask.array")
dd = pytest.importorskip("dask.dataframe")
distributed = pytest.importorskip("distributed")
import gexo.dask  # noqa: E402  (needs dask)

# Points anywhere, on purpose: the warnings about them are tested in test_positions.py.
pytestmark = pytest.mark.filterwarnings("ignore::gexo.PositionWarning")


@pytest.fixture(scope="module")
def client():
    # Worker processes (not threads), started fresh: they import gexo from the
    # same PYTHONPATH as this process.
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                       host="127.0.0.1", dashboard_address=None,
                                       silence_logs=logging.ERROR)
    with distributed.Client(cluster) as c:
        yield c
    cluster.close()


def worker_pids(client):
    return set(client.run(os.getpid).values())


def same(a, b):
    return np.array_equal(bits(a), bits(b))


@pytest.fixture(scope="module")
def points():
    rng = np.random.default_rng(11)
    n = 100_000
    lat = rng.uniform(30, 45, n)
    lon = rng.uniform(128, 146, n)
    zones = rng.integers(1, 20, n)
    return lat, lon, zones


def test_workers_are_other_processes(client):
    pids = worker_pids(client)
    assert len(pids) == 2 and os.getpid() not in pids
    # Each worker imports the same gexo as this process.
    assert set(client.run(lambda: gexo.__file__).values()) == {gexo.__file__}


@pytest.mark.parametrize("method", ["exact", "fast"])
def test_arrays_on_the_cluster(client, points, method):
    lat, lon, zones = points
    dlat = da.from_array(lat, chunks=13_000)  # chunks of their own, and a different layout
    dlon = da.from_array(lon, chunks=25_000)
    for zone, dzone in [(9, 9), ("XII", "XII"), (zones, da.from_array(zones, chunks=7_000))]:
        x, y = gexo.dask.forward(dlat, dlon, dzone, datum="tokyo", method=method)
        x, y = client.compute([x, y], sync=True)
        wx, wy = gexo.forward(lat, lon, zone, datum="tokyo", method=method)
        assert same(x, wx) and same(y, wy)
        la, lo = client.compute(list(gexo.dask.inverse(da.from_array(wx, chunks=30_000),
                                                       da.from_array(wy, chunks=30_000), dzone,
                                                       datum="tokyo", method=method)), sync=True)
        wla, wlo = gexo.inverse(wx, wy, zone, datum="tokyo", method=method)
        assert same(la, wla) and same(lo, wlo)
    c, k = client.compute([gexo.dask.convergence(dlat, dlon, 9, method=method),
                           gexo.dask.scale(dlat, dlon, 9, method=method)], sync=True)
    assert same(c, gexo.convergence(lat, lon, 9, method=method))
    assert same(k, gexo.scale(lat, lon, 9, method=method))


def test_arrays_broadcast_in_two_dimensions(client):
    lat = da.from_array(np.linspace(30, 40, 60).reshape(60, 1), chunks=(25, 1))
    lon = da.from_array(np.linspace(135, 145, 40), chunks=15)
    x, y = gexo.dask.forward(lat, lon, 9)
    assert x.shape == (60, 40)
    x, y = client.compute([x, y], sync=True)
    wx, wy = gexo.forward(lat.compute(), lon.compute(), 9)
    assert same(x, wx) and same(y, wy)


def test_data_frames_on_the_cluster(client, points):
    lat, lon, zones = points
    frame = pd.DataFrame({"lat": lat, "lon": lon, "kei": zones})
    ddf = dd.from_pandas(frame, npartitions=7)
    out = gexo.dask.forward_frame(ddf, 9, method="fast", convergence="gamma", scale="k")
    assert list(out.columns) == ["lat", "lon", "kei", "x", "y", "gamma", "k"]
    out = client.compute(out, sync=True)
    wx, wy = gexo.forward(lat, lon, 9, method="fast")
    assert same(out["x"], wx) and same(out["y"], wy)
    assert same(out["gamma"], gexo.convergence(lat, lon, 9, method="fast"))
    assert same(out["k"], gexo.scale(lat, lon, 9, method="fast"))
    per_row = gexo.dask.forward_frame(ddf, zone_column="kei", x="X", y="Y")
    per_row = client.compute(per_row, sync=True)
    wx, wy = gexo.forward(lat, lon, zones)
    assert same(per_row["X"], wx) and same(per_row["Y"], wy)
    back = gexo.dask.inverse_frame(dd.from_pandas(per_row, npartitions=3), zone_column="kei",
                                   x="X", y="Y", lat="B", lon="L")
    back = client.compute(back, sync=True)
    wla, wlo = gexo.inverse(wx, wy, zones)
    assert same(back["B"], wla) and same(back["L"], wlo)
    # A pandas data frame is computed at once, with the same bits.
    direct = gexo.dask.forward_frame(frame, zone_column="kei")
    assert same(direct["x"], wx) and same(direct["y"], wy)


def test_errors_come_before_computing(client):
    lat = da.zeros(10, chunks=5)
    with pytest.raises(ValueError, match="zone must be .* not 20"):
        gexo.dask.forward(lat, lat, 20)
    with pytest.raises(ValueError, match="datum must be"):
        gexo.dask.forward(lat, lat, 9, datum="nad27")
    with pytest.raises(ValueError, match="method must be"):
        gexo.dask.inverse(lat, lat, 9, method="slow")
    with pytest.raises(ValueError, match="do not broadcast"):
        gexo.dask.forward(lat, da.zeros(3, chunks=3), 9)
    frame = pd.DataFrame({"lat": [36.0], "lon": [140.0]})
    with pytest.raises(ValueError, match="no column 'B'"):
        gexo.dask.forward_frame(frame, 9, lat="B")
    with pytest.raises(ValueError, match="either zone"):
        gexo.dask.forward_frame(frame)
    # A bad zone inside a dask array shows when that block is computed.
    x, _ = gexo.dask.forward(lat, lat, da.from_array(np.array([9] * 9 + [25]), chunks=5))
    with pytest.raises(ValueError, match="not 25"):
        client.compute(x, sync=True)


def test_zero_dimensional_arrays(client):
    lat, lon = da.from_array(np.array(36.1)), da.from_array(np.array(140.1))
    for function, pair in [(gexo.dask.forward, True), (gexo.dask.inverse, True),
                           (gexo.dask.convergence, False), (gexo.dask.scale, False)]:
        got = client.compute(function(lat, lon, 9), sync=True)
        want = getattr(gexo, function.__name__)(36.1, 140.1, 9)
        assert np.shape(got[0] if pair else got) == ()
        assert same(np.asarray(got, dtype=float), np.asarray(want))
    x, y = client.compute(list(gexo.dask.forward(lat, lon, da.from_array(np.array(9)))), sync=True)
    assert same([x, y], gexo.forward(36.1, 140.1, 9))


@pytest.mark.parametrize("zones, chunks, lat_shape, where", [
    (np.array([9] * 13 + [25] + [9] * 6), 5, (20,), "element 13 of"),
    # Zones of shape (4, 1) broadcast over 4 x 6 points, blocks of 2 x 3:
    # the bad zone is zones[3, 0], whichever block finds it.
    (np.array([[9], [9], [9], [25]]), (2, 1), (4, 6), r"element \(3, 0\) of"),
    (np.array([[9, 9, 9], [9, 9, 25]]), (1, 2), (2, 3), r"element \(1, 2\) of"),
])
def test_bad_zone_named_by_its_place_in_the_whole_array(client, zones, chunks, lat_shape, where):
    lat = da.full(lat_shape, 36.0, chunks=3)
    x, _ = gexo.dask.forward(lat, 140.0, da.from_array(zones, chunks=chunks))
    with pytest.raises(ValueError, match="not 25 .*" + where):
        client.compute(x, sync=True)
    with pytest.raises(ValueError, match="not 25 .*" + where):
        client.compute(gexo.dask.scale(lat, 140.0, da.from_array(zones, chunks=chunks)),
                       sync=True)
    # In one process, the same words.
    with pytest.raises(ValueError, match="not 25 .*" + where):
        gexo.forward(np.full(lat_shape, 36.0), 140.0, zones)


def test_bad_zone_in_a_frame_named_by_its_row(client):
    frame = pd.DataFrame({"lat": [36.0] * 6, "lon": [140.0] * 6, "kei": [9, 9, 9, 9, 0, 9]},
                         index=[f"p{i}" for i in range(6)])
    ddf = dd.from_pandas(frame, npartitions=3)
    with pytest.raises(ValueError, match=r"not 0 \(in the row 'p4', column 'kei'\)"):
        client.compute(gexo.dask.forward_frame(ddf, zone_column="kei"), sync=True)


def test_the_module_lists_its_own_names():
    assert dir(gexo.dask) == sorted(gexo.dask.__all__)
    assert all(callable(getattr(gexo.dask, name)) for name in gexo.dask.__all__)
    assert dir(gexo) == sorted(gexo.__all__)


def test_warnings_name_positions_in_the_whole_array():
    # The block's warnings name the position by its place in the whole array.
    lat = da.from_array(np.full(20, 36.1), chunks=5)
    lon = np.full(20, 140.1)
    lon[13] = -140.1
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        gexo.dask.forward(lat, da.from_array(lon, chunks=5), 9)[0].compute(scheduler="sync")
    found = [w.message for w in seen if w.category is gexo.PlausibilityWarning]
    assert len(found) == 1 and found[0].positions == [13], [str(m) for m in found]
    assert "gexo.dask.forward (the block at [10]): 1 of 5 positions look" in str(found[0])
    assert "\n  [13]: longitude -140.1 is outside Japan" in str(found[0])
