"""method="exact" gives the C function's bits, whatever path the arrays take,
wherever the projection gives the position its X and Y (elsewhere NaN)."""

import numpy as np
import pandas as pd
import pytest

import gexo
from conftest import REFERENCE_POINTS, as_the_package_gives, bits, table

# The table's points lie far from their zones on purpose: the warnings about
# them are tested in test_positions.py.
pytestmark = pytest.mark.filterwarnings("ignore::gexo.PositionWarning")

DATUM_NAMES = {0: "tokyo", 1: "jgd2011", 2: "wgs84"}


@pytest.mark.parametrize("datum, zone, lat, lon, x, y", REFERENCE_POINTS)
def test_published_points(datum, zone, lat, lon, x, y, c_gexo):
    cx, cy = c_gexo.forward(datum, zone, lat, lon)
    assert bits([cx, cy]).tolist() == bits([x, y]).tolist()  # the table is the C function's
    x, y = (as_the_package_gives(datum, zone, lat, lon, y, x),
            as_the_package_gives(datum, zone, lat, lon, y, y))
    got = {
        "scalars": gexo.forward(lat, lon, zone, datum),
        "datum name, Roman zone": gexo.forward(lat, lon, gexo.ROMAN[zone - 1],
                                               DATUM_NAMES[datum]),
        "Projection": gexo.Projection(zone, datum).forward(lat, lon),
        "arrays": gexo.forward(np.array([lat]), np.array([lon]), zone, datum),
        "per-point zone": gexo.forward([lat], [lon], [zone], datum),
        "broadcast lon": gexo.forward(np.full(3, lat), lon, zone, datum),
    }
    for path, (gx_, gy_) in got.items():
        assert bits(np.ravel([gx_])).tolist() == bits(np.full(np.size(gx_), x)).tolist(), path
        assert bits(np.ravel([gy_])).tolist() == bits(np.full(np.size(gy_), y)).tolist(), path
    assert type(got["scalars"][0]) is float and type(got["scalars"][1]) is float


@pytest.fixture(scope="module")
def points(c_gexo):
    datum, zone, lat, lon = table()
    x, y = c_gexo.forward(datum, zone, lat, lon)
    return (datum, zone, lat, lon, as_the_package_gives(datum, zone, lat, lon, y, x),
            as_the_package_gives(datum, zone, lat, lon, y, y))


def test_table_across_zones_and_datums(points):
    datum, zone, lat, lon, x, y = points
    for d in range(3):
        for z in range(1, 20):
            sel = (datum == d) & (zone == z)
            gx_, gy_ = gexo.forward(lat[sel], lon[sel], z, d)
            assert np.array_equal(bits(gx_), bits(x[sel])), (d, z)
            assert np.array_equal(bits(gy_), bits(y[sel])), (d, z)


def test_table_one_point_at_a_time(points):
    datum, zone, lat, lon, x, y = points
    for i in range(0, lat.size, 7):
        got = gexo.forward(float(lat[i]), float(lon[i]), int(zone[i]), int(datum[i]))
        assert bits(got).tolist() == bits([x[i], y[i]]).tolist(), i


def test_table_per_point_zones_threads_and_layouts(points):
    datum, zone, lat, lon, x, y = points
    for d in range(3):
        sel = datum == d
        la, lo, z = lat[sel], lon[sel], zone[sel]
        want = bits(x[sel]), bits(y[sel])
        variants = {
            "per-point zones": gexo.forward(la, lo, z, d),
            "int32 zones, all cores": gexo.forward(la, lo, z.astype(np.int32), d, threads=0),
            "Roman zones": gexo.forward(la, lo, np.array(gexo.ROMAN)[z - 1], d),
            "uint8 zones, 3 threads": gexo.forward(la, lo, z.astype(np.uint8), d, threads=3),
            "float zones": gexo.forward(la, lo, z.astype(float), d),
            "strided": gexo.forward(np.repeat(la, 2)[::2], np.repeat(lo, 2)[::2], z, d),
            "reversed": tuple(r[::-1] for r in gexo.forward(la[::-1], lo[::-1], z[::-1], d)),
            "pandas Series": gexo.forward(pd.Series(la), pd.Series(lo), pd.Series(z), d),
            "lists": gexo.forward(la.tolist(), lo.tolist(), z.tolist(), d),
        }
        for path, (gx_, gy_) in variants.items():
            assert np.array_equal(bits(gx_), want[0]), (d, path)
            assert np.array_equal(bits(gy_), want[1]), (d, path)


def test_many_points_on_threads_same_bits(c_gexo):
    # Long enough for several threads and many chunks, in two layouts.
    rng = np.random.default_rng(5)
    lat = rng.uniform(30, 40, 20000)
    lon = rng.uniform(135, 145, 20000)
    x1, y1 = gexo.forward(lat, lon, 9)
    for threads in (0, 2, 7):
        x, y = gexo.forward(lat, lon, 9, threads=threads)
        assert np.array_equal(bits(x), bits(x1)) and np.array_equal(bits(y), bits(y1))
        xs, ys = gexo.forward(lat.reshape(100, 200).T, lon.reshape(100, 200).T, 9,
                              threads=threads)
        assert np.array_equal(bits(xs.T.ravel()), bits(x1))
        assert np.array_equal(bits(ys.T.ravel()), bits(y1))
        # Strided inputs and outputs, and per-point zones: through buffers.
        xs, ys = np.empty((20000, 3)), np.empty((20000, 3))
        gexo.forward(np.repeat(lat, 2)[::2], np.repeat(lon, 2)[::2], 9, threads=threads,
                     out=(xs[:, 1], ys[:, 2]))
        assert np.array_equal(bits(xs[:, 1]), bits(x1)) and np.array_equal(bits(ys[:, 2]), bits(y1))
        xz, yz = gexo.forward(lat, lon, np.full(20000, 9), threads=threads)
        assert np.array_equal(bits(xz), bits(x1)) and np.array_equal(bits(yz), bits(y1))
    cx, cy = c_gexo.forward(1, 9, lat[::97], lon[::97])
    assert np.array_equal(bits(x1[::97]), bits(cx)) and np.array_equal(bits(y1[::97]), bits(cy))


def test_nan_in_nan_out():
    x, y = gexo.forward([np.nan, 36.0, np.inf], [140.0, np.nan, 140.0], 9)
    assert np.isnan(x).all() and np.isnan(y).all()
    lat, lon = gexo.inverse([np.nan, 0.0], [0.0, np.nan], 9)
    assert np.isnan(lat).all() and np.isnan(lon).all()
    assert np.isnan(gexo.convergence(np.nan, 140.0, 9))
    assert np.isnan(gexo.scale(36.0, np.nan, 9))
    assert all(np.isnan(v) for v in gexo.forward(np.nan, 140.0, 9))
    assert all(np.isnan(v) for v in gexo.forward(np.nan, 140.0, 9, method="fast"))


def test_inverse_convergence_scale_same_on_every_path():
    rng = np.random.default_rng(7)
    lat = rng.uniform(30, 40, 5000)
    lon = rng.uniform(135, 145, 5000)
    zones = rng.integers(7, 11, 5000)
    p = {z: gexo.Projection(z) for z in range(7, 11)}
    for function in ("convergence", "scale"):
        one = np.array([getattr(p[z], function)(a, b) for a, b, z in zip(lat, lon, zones)])
        many = getattr(gexo, function)(lat, lon, zones, threads=0)
        assert np.array_equal(bits(one), bits(many)), function
    x, y = gexo.forward(lat, lon, zones)
    one = np.array([p[z].inverse(a, b) for a, b, z in zip(x, y, zones)])
    la, lo = gexo.inverse(x, y, zones, threads=3)
    assert np.array_equal(bits(one[:, 0]), bits(la)) and np.array_equal(bits(one[:, 1]), bits(lo))
    la9, lo9 = gexo.inverse(x, y, 9)
    one9 = np.array([p[9].inverse(a, b) for a, b in zip(x, y)])
    assert np.array_equal(bits(one9[:, 0]), bits(la9))
    assert np.array_equal(bits(one9[:, 1]), bits(lo9))
