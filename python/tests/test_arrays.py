"""Array-likes, broadcasting, outputs, threads and the interpreter lock."""

import os
import signal
import threading
import time
import tracemalloc

import numpy as np
import pandas as pd
import pytest

import gexo
from conftest import bits

# Points anywhere, on purpose: the warnings about them are tested in test_positions.py.
pytestmark = pytest.mark.filterwarnings("ignore::gexo.PositionWarning")

LAT = 36.103774791666666
LON = 140.08785504166664
X, Y = 11543.688321483321, 22916.243554318808


def test_scalars_give_python_floats():
    for lat, lon in [(LAT, LON), (np.float64(LAT), np.float64(LON)), (np.array(LAT), LON),
                     (np.float32(36), 140)]:
        for result in (gexo.forward(lat, lon, 9), gexo.inverse(X, Y, 9),
                       gexo.forward(lat, lon, 9, method="fast"),
                       gexo.inverse(np.float64(X), Y, 9, method="fast")):
            assert type(result) is tuple and [type(v) for v in result] == [float, float]
        assert type(gexo.convergence(lat, lon, 9)) is float
        assert type(gexo.scale(lat, lon, np.int8(9))) is float
    assert gexo.forward(np.array(LAT), np.array(LON), np.array(9)) == (X, Y)


@pytest.mark.parametrize("lat_shape, lon_shape, zone_shape, shape", [
    ((5,), (), None, (5,)),
    ((), (4,), None, (4,)),
    ((3, 1), (1, 4), None, (3, 4)),
    ((2, 3, 4), (4,), None, (2, 3, 4)),
    ((3, 4), (3, 4), (4,), (3, 4)),
    ((), (), (6,), (6,)),
    ((3, 1), (), (1, 5), (3, 5)),
    ((0,), (), None, (0,)),
    ((0, 3), (3,), (1, 3), (0, 3)),
])
def test_broadcasting(lat_shape, lon_shape, zone_shape, shape):
    rng = np.random.default_rng(1)
    lat = rng.uniform(35, 37, lat_shape)
    lon = rng.uniform(139, 141, lon_shape)
    zone = 9 if zone_shape is None else rng.integers(8, 11, zone_shape)
    for method in ("exact", "fast"):
        x, y = gexo.forward(lat, lon, zone, method=method)
        assert x.shape == shape and y.shape == shape and x.dtype == np.float64
        la, lo, z = np.broadcast_arrays(lat, lon, zone)
        for i in np.ndindex(shape):
            want = gexo.forward(float(la[i]), float(lo[i]), int(z[i]))
            if method == "exact":
                assert (x[i], y[i]) == want
            else:
                assert abs(x[i] - want[0]) < 1e-8 and abs(y[i] - want[1]) < 1e-8
    c = gexo.convergence(lat, lon, zone)
    assert c.shape == shape


def test_layouts_give_the_same_bits():
    rng = np.random.default_rng(2)
    lat = rng.uniform(35, 37, (40, 30))
    lon = rng.uniform(139, 141, (40, 30))
    x, y = gexo.forward(lat, lon, 9)
    for la, lo in [(np.asfortranarray(lat), np.asfortranarray(lon)),
                   (lat.T.copy().T, lon),
                   (np.repeat(lat, 3, axis=1)[:, ::3], lon)]:
        for method in ("exact", "fast"):
            gx_, gy_ = gexo.forward(la, lo, 9, method=method)
            wx, wy = gexo.forward(lat, lon, 9, method=method)
            assert np.array_equal(bits(gx_), bits(wx)) and np.array_equal(bits(gy_), bits(wy))
    assert np.array_equal(bits(gexo.forward(lat.astype(np.float32), lon, 9)[0]),
                          bits(gexo.forward(lat.astype(np.float32).astype(float), lon, 9)[0]))
    assert np.array_equal(bits(x), bits(gexo.forward(lat, lon, 9)[0]))
    # Another byte order, and float64 data at an odd address.
    big = lat.astype(">f8"), lon.astype(">f8"), np.full(lat.shape, 9, dtype=">i8")
    assert np.array_equal(bits(gexo.forward(*big)[0]), bits(x))
    raw = np.zeros(lat.size * 8 + 1, dtype=np.uint8)
    odd = raw[1:].view(np.float64).reshape(lat.shape)
    odd[...] = lat
    assert not odd.flags.aligned
    for method in ("exact", "fast"):
        assert np.array_equal(bits(gexo.forward(odd, lon, 9, method=method)[0]),
                              bits(gexo.forward(lat, lon, 9, method=method)[0]))
    assert np.array_equal(bits(gexo.forward(odd, lon, np.array(9))[0]), bits(x))


def test_pandas_series_and_missing_values():
    s_lat = pd.Series([LAT, 35.0, np.nan], index=[10, 20, 30])
    s_lon = pd.Series([LON, 139.0, 140.0], index=[10, 20, 30])
    x, y = gexo.forward(s_lat, s_lon, 9)
    assert isinstance(x, np.ndarray) and (x[0], y[0]) == (X, Y) and np.isnan(x[2])
    nullable = pd.Series([LAT, None], dtype="Float64")
    x, y = gexo.forward(nullable, LON, 9)
    assert x[0] == X and np.isnan(x[1])
    x, _ = gexo.forward([LAT, None], LON, 9)  # None in a list: a missing value
    assert x[0] == X and np.isnan(x[1])
    zones = pd.Series(["IX", "ix", " 9"])
    x, _ = gexo.forward(LAT, LON, zones)
    assert x.tolist() == [X, X, X]


def test_outputs_preallocated_and_in_place():
    rng = np.random.default_rng(3)
    lat = rng.uniform(35, 37, 10000)
    lon = rng.uniform(139, 141, 10000)
    wx, wy = gexo.forward(lat, lon, 9)
    x, y = np.empty(10000), np.empty(10000)
    result = gexo.forward(lat, lon, 9, out=(x, y))
    assert result[0] is x and result[1] is y
    assert np.array_equal(bits(x), bits(wx)) and np.array_equal(bits(y), bits(wy))
    for method in ("exact", "fast"):
        for threads in (1, 0):
            a, b = lat.copy(), lon.copy()
            ref = gexo.forward(lat, lon, 9, method=method)
            gexo.forward(a, b, 9, method=method, threads=threads, out=(a, b))  # in place
            assert np.array_equal(bits(a), bits(ref[0])) and np.array_equal(bits(b), bits(ref[1]))
            a, b = lat.copy(), lon.copy()
            gexo.forward(a, b, 9, method=method, threads=threads, out=(b, a))  # swapped
            assert np.array_equal(bits(b), bits(ref[0])) and np.array_equal(bits(a), bits(ref[1]))
    # Outputs that overlap the inputs shifted by one element: the inputs are
    # read before they are overwritten.
    buf = np.concatenate([lat, [0.0]])
    other = np.empty(10000)
    gexo.forward(buf[:-1], lon, 9, out=(buf[1:], other))
    assert np.array_equal(bits(buf[1:]), bits(wx)) and np.array_equal(bits(other), bits(wy))
    # Strided outputs: both results into one array of pairs.
    pairs = np.empty((10000, 2))
    gexo.forward(lat, lon, 9, out=(pairs[:, 0], pairs[:, 1]))
    assert np.array_equal(bits(pairs[:, 0]), bits(wx))
    assert np.array_equal(bits(pairs[:, 1]), bits(wy))
    c = np.empty(10000)
    assert gexo.convergence(lat, lon, 9, out=c) is c
    assert np.array_equal(bits(c), bits(gexo.convergence(lat, lon, 9)))


def _layouts(shape):
    """Writeable float64 arrays of a shape in every layout NumPy makes: C and
    Fortran order, transposed, reversed, strided, and views that no single
    stride walks (written through a buffer)."""
    rows, cols = shape
    return {
        "C": np.empty(shape),
        "Fortran": np.empty(shape, order="F"),
        "transposed": np.empty((cols, rows)).T,
        "reversed": np.empty(shape)[::-1, ::-1],
        "strided": np.empty((rows, 2 * cols))[:, ::2],
        "column pairs": np.empty((rows, cols, 2))[:, :, 0],
        "no one stride": np.empty((2 * cols, rows + 1)).T[:rows, ::2],
    }


@pytest.mark.parametrize("layout", list(_layouts((2, 2))))
def test_outputs_of_any_layout(layout):
    rng = np.random.default_rng(7)
    shape = (6, 5)
    lat = rng.uniform(35, 37, shape)
    lon = rng.uniform(139, 141, shape)
    zones = rng.integers(8, 11, shape)
    for zone in (9, zones):
        for method in ("exact", "fast"):
            wx, wy = gexo.forward(lat, lon, zone, method=method)
            x, y = _layouts(shape)[layout], _layouts(shape)[layout]
            assert gexo.forward(lat, lon, zone, method=method, out=(x, y)) == (x, y)
            assert np.array_equal(bits(x), bits(wx)) and np.array_equal(bits(y), bits(wy))
            # In place, the inputs in that layout too.
            a, b = _layouts(shape)[layout], _layouts(shape)[layout]
            a[...], b[...] = lat, lon
            gexo.forward(a, b, zone, method=method, out=(a, b))
            assert np.array_equal(bits(a), bits(wx)) and np.array_equal(bits(b), bits(wy))
            # Swapped: X over the longitudes, Y over the latitudes.
            a[...], b[...] = lat, lon
            gexo.forward(a, b, zone, method=method, out=(b, a))
            assert np.array_equal(bits(b), bits(wx)) and np.array_equal(bits(a), bits(wy))
        c = _layouts(shape)[layout]
        assert gexo.convergence(lat, lon, zone, out=c) is c
        assert np.array_equal(bits(c), bits(gexo.convergence(lat, lon, zone)))


def test_outputs_overlapping_inputs_of_another_layout():
    rng = np.random.default_rng(8)
    lat = rng.uniform(35, 37, (1200, 5))
    lon = rng.uniform(139, 141, (1200, 5))
    wx, wy = gexo.forward(lat, lon, 9)
    # X over the latitudes, both in Fortran order, one element further on;
    # the inputs are read before anything is written.
    buf = np.zeros(lat.size + 1)
    a = buf[:-1].reshape(lat.shape, order="F")
    a[...] = lat
    x = buf[1:].reshape(lat.shape, order="F")
    other = np.empty(lat.shape)
    gexo.forward(a, lon, 9, out=(x, other))
    assert np.array_equal(bits(x), bits(wx)) and np.array_equal(bits(other), bits(wy))
    # The Fortran-ordered latitudes as the transposed longitudes' output.
    a = np.asfortranarray(lat)
    b = lon.T.copy().T
    gexo.forward(a, b, 9, out=(a.T.T, b))
    assert np.array_equal(bits(a), bits(wx)) and np.array_equal(bits(b), bits(wy))


def test_results_keep_the_inputs_layout():
    lat = np.asfortranarray(np.linspace(35, 37, 12).reshape(3, 4))
    x, y = gexo.forward(lat, lat + 104, 9)
    assert x.flags.f_contiguous and y.flags.f_contiguous
    assert np.array_equal(bits(x), bits(gexo.forward(np.ascontiguousarray(lat), lat + 104, 9)[0]))


def test_no_copy_of_large_float64_inputs():
    n = 1_000_000
    lat = np.random.default_rng(4).uniform(35, 37, n)
    lon = np.full(n, 140.0)
    x, y = np.empty(n), np.empty(n)
    series = pd.Series(lat), pd.Series(lon)
    gexo.forward(lat, lon, 9, out=(x, y))  # first call: caches warm
    fortran = (np.asfortranarray(lat.reshape(1000, 1000)),
               np.asfortranarray(lon.reshape(1000, 1000)))
    for args in [(lat, lon), series, (lat, 140.0), (lat[::2], lon[::2]), fortran]:
        for method in ("exact", "fast"):
            tracemalloc.start()
            try:
                if args[0].ndim == 2:
                    gexo.forward(*args, 9, method=method, out=(x.reshape(1000, 1000, order="F"),
                                                               y.reshape(1000, 1000, order="F")))
                elif args[0].shape[0] == n:
                    gexo.forward(*args, 9, method=method, threads=0, out=(x, y))
                else:
                    gexo.forward(*args, 9, method=method, out=(x[::2], y[::2]))
                peak = tracemalloc.get_traced_memory()[1]
            finally:
                tracemalloc.stop()
            assert peak < 100_000, (method, peak)  # an input copy would be 8 MB


def test_the_interpreter_lock_is_released():
    # While one thread computes, this one keeps running: it notes the time
    # (every 0.1 ms at most) all through the computation. Holding the
    # interpreter's lock, the computation would leave it no turn in between.
    n = 2_000_000
    lat = np.full(n, 36.0)
    lon = np.full(n, 140.0)
    call = []

    def work():
        t0 = time.perf_counter()
        gexo.forward(lat, lon, 9)  # exact, one thread: a few tenths of a second
        call.append((t0, time.perf_counter()))

    worker = threading.Thread(target=work)
    worker.start()
    stamps = [time.perf_counter()]
    while worker.is_alive():
        now = time.perf_counter()
        if now - stamps[-1] > 1e-4:
            stamps.append(now)
    worker.join()
    t0, t1 = call[0]
    margin = 0.1 * (t1 - t0)
    inside = [t for t in stamps if t0 + margin < t < t1 - margin]
    assert len(inside) > 10, (len(inside), t1 - t0)


def test_ctrl_c_stops_a_long_computation():
    # Sixteen slices of 2**20 points on one thread: a second or more. The
    # signal is sent once the first point has been written (or after 50 ms),
    # so it comes during the computation even on a loaded machine; the
    # computation stops after the slice it came in, and the last points are
    # never computed.
    n = 16 << 20
    lat, lon = np.full(n, 36.0), np.full(n, 140.0)
    x, y = np.full(n, 7.0), np.full(n, 7.0)
    done = threading.Event()

    def interrupt_once_started():
        started = time.monotonic()
        while x[0] == 7.0 and time.monotonic() - started < 0.05 and not done.is_set():
            time.sleep(0.001)
        if not done.is_set():
            os.kill(os.getpid(), signal.SIGINT)

    # A process started in the background by a shell without job control
    # inherits SIGINT ignored, and Python then installs no handler for it.
    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    poker = threading.Thread(target=interrupt_once_started)
    poker.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            gexo.forward(lat, lon, 9, out=(x, y))
    finally:
        done.set()
        poker.join()
        signal.signal(signal.SIGINT, previous)
    assert x[-1] == 7.0 and y[-1] == 7.0


def test_threads_do_not_change_results():
    rng = np.random.default_rng(6)
    lat = rng.uniform(30, 45, 50000)
    lon = rng.uniform(128, 146, 50000)
    zones = rng.integers(1, 20, 50000)
    for method in ("exact", "fast"):
        for zone in (9, zones):
            one = gexo.forward(lat, lon, zone, method=method)
            for threads in (0, 3, 64):
                many = gexo.forward(lat, lon, zone, method=method, threads=threads)
                assert np.array_equal(bits(one[0]), bits(many[0]))
                assert np.array_equal(bits(one[1]), bits(many[1]))


def test_projection_objects():
    p = gexo.Projection("IX")
    assert (p.zone, p.datum, p.datum_code, p.epsg) == (9, "jgd2011", 1, 6677)
    assert p.forward(LAT, LON) == (X, Y) == gexo.forward(LAT, LON, 9)
    assert p.inverse(X, Y) == gexo.inverse(X, Y, 9)
    assert p.convergence(LAT, LON) == gexo.convergence(LAT, LON, 9)
    assert p.scale(LAT, LON) == gexo.scale(LAT, LON, 9)
    lat = np.linspace(35, 37, 7)
    assert np.array_equal(p.forward(lat, LON, method="fast")[1],
                          gexo.forward(lat, LON, 9, method="fast")[1])
    import pickle
    q = pickle.loads(pickle.dumps(gexo.Projection(13, "tokyo")))
    assert q == gexo.Projection(13, "tokyo") == gexo.Projection(13, 0) and q.datum == "tokyo"
    assert gexo.Projection(9, "grs80") == gexo.Projection(9, 1) == gexo.Projection(9)
    assert gexo.Projection(9, "jgd2000") != gexo.Projection(9) != gexo.Projection(8)
    assert len({gexo.Projection(9), gexo.Projection("IX", "grs80"), gexo.Projection(9, 2)}) == 2
    assert q.forward(43.0, 145.0) == (-110806.21457970515, 61142.35680233016)
    assert repr(q) == "Projection(zone=13, datum='tokyo')"
    assert hash(q) == hash(eval("gexo." + repr(q)))
    cases = {6669: (1, "jgd2011"), 6687: (19, "jgd2011"), 2443: (1, "jgd2000"),
             2461: (19, "jgd2000"), 30161: (1, "tokyo"), 30179: (19, "tokyo"),
             "EPSG:6677": (9, "jgd2011"), "epsg:30169": (9, "tokyo")}
    for code, (zone, datum) in cases.items():
        r = gexo.Projection.from_epsg(code)
        assert (r.zone, r.datum) == (zone, datum)
        assert r.epsg == int(str(code).split(":")[-1])
    assert gexo.Projection(9, "grs80").epsg == 6677
    assert gexo.Projection(9, "bessel").epsg == 30169
    assert gexo.Projection(9, 2).epsg is None and gexo.Projection(9, 2).datum == "wgs84"


BAD_ZONES = [0, 20, -1, "XX", "", "0", "IIII", 9.5, True, None, "9x", np.nan, 10**30]


@pytest.mark.parametrize("zone", BAD_ZONES, ids=repr)
def test_bad_zone_names_the_value(zone):
    with pytest.raises(ValueError, match="zone must be 1 to 19 or I to XIX, not " +
                       __import__("re").escape(repr(zone))):
        gexo.forward(LAT, LON, zone)
    with pytest.raises(ValueError, match="zone must be"):
        gexo.Projection(zone)


@pytest.mark.parametrize("zones, value", [
    ([9, 20, 9], "20 (element 1"),
    (np.array([9, 9, 0], dtype=np.int32), "0 (element 2"),
    (np.array([9, 300], dtype=np.uint16), "300 (element 1"),
    ([9.0, 9.5], "9.5 (element 1"),
    (["IX", "XX"], "'XX'"),
    ([9, None], "None"),
    (np.array([True, False]), "array"),
])
def test_bad_zone_in_an_array_names_it(zones, value):
    with pytest.raises(ValueError, match="zone must be 1 to 19 or I to XIX, not " +
                       __import__("re").escape(value)):
        gexo.forward([LAT] * len(zones), LON, zones)


@pytest.mark.parametrize("call, message", [
    (lambda: gexo.forward(LAT, LON, 9, datum="nad83"), "datum must be .* not 'nad83'"),
    (lambda: gexo.forward(LAT, LON, 9, datum=3), "datum must be .* not 3"),
    (lambda: gexo.inverse(X, Y, 9, datum=-1), "not -1"),
    (lambda: gexo.Projection(9, "jgd2024"), "not 'jgd2024'"),
    (lambda: gexo.forward(LAT, LON, 9, method="quick"),
     "method must be 'exact' or 'fast', not 'quick'"),
    (lambda: gexo.scale(LAT, LON, 9, method=1), "method must be 'exact' or 'fast', not 1"),
    (lambda: gexo.forward([1.0, 2.0], [1.0, 2.0, 3.0], 9),
     r"lat and lon do not broadcast together: shapes \(2,\), \(3,\)"),
    (lambda: gexo.forward([1.0, 2.0], 3.0, [9, 9, 9]), r"lat, lon and zone do not broadcast"),
    (lambda: gexo.forward([1.0, 2.0], 3.0, 9, out=(np.empty(3), np.empty(3))), "shape"),
    (lambda: gexo.forward([1.0, 2.0], 3.0, 9, out=(np.zeros(2), np.broadcast_to(0.0, (2,)))),
     "read-only"),
    (lambda: gexo.forward([1.0, 2.0], 3.0, 9, out=(np.zeros(2),) * 2), "overlap"),
    (lambda: gexo.forward(LAT, LON, 9, threads=-1), "threads must be 0"),
    (lambda: gexo.Projection.from_epsg(6668), "EPSG code must be .* not 6668"),
    (lambda: gexo.Projection.from_epsg(6688), "not 6688"),
])
def test_errors(call, message):
    with pytest.raises(ValueError, match=message):
        call()


@pytest.mark.parametrize("call", [
    lambda: gexo.forward("36.1", LON, 9),
    lambda: gexo.forward(None, LON, 9),
    lambda: gexo.inverse(X, {}, 9),
    lambda: gexo.forward(np.array(["2020-01-01"], dtype="M8[D]"), LON, 9),
    lambda: gexo.forward([LAT], [[1 + 2j]], 9),
    lambda: gexo.forward(LAT, LON, 9, out=(np.empty(()), np.empty((), dtype=np.float32))),
    lambda: gexo.forward([LAT], [LON], 9, out=[np.empty(1)]),
    lambda: gexo.forward(LAT, LON, 9, threads=1.5),
])
def test_type_errors(call):
    with pytest.raises(TypeError):
        call()


def test_nothing_is_printed(capfd):
    gexo.forward(LAT, LON, 9)
    gexo.forward([LAT, np.nan], [LON, np.inf], [9, 19], datum="wgs84", method="fast")
    for zone, datum in [(0, 1), (20, 1), (9, 3), (9, -1), ([9, 99], 1)]:
        with pytest.raises(ValueError):
            gexo.forward(LAT, LON, zone, datum)
        with pytest.raises(ValueError):
            gexo.inverse(X, Y, zone, datum, threads=0)
    assert capfd.readouterr() == ("", "")
