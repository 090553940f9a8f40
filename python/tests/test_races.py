"""Arrays written by another Python thread while a call runs with the
interpreter's lock released: the points written get unspecified results (here:
those of one of the zones written, or NaN) or the call a ValueError, but the
interpreter never crashes and nothing outside the arrays is touched. (Before,
a zone changed after the check gave -0.0, or indexed outside a table.)

Each case runs in a child process, so that a crash fails the test instead of
ending the test run."""

import subprocess
import sys
import textwrap

import pytest

CHILD = textwrap.dedent("""
    import sys, threading
    import numpy as np
    import gexo

    dtype, layout, method, threads, bad = sys.argv[1:]
    n = 3 << 19  # two parts where the engine copies the zones
    lat = np.linspace(35.0, 37.0, n)
    lon = np.linspace(139.0, 141.0, n)
    expected = {z: gexo.forward(lat, lon, z, method=method, threads=0) for z in (9, 10, 11)}
    store = np.empty(2 * n if layout == "strided" else n, dtype=dtype)
    zones = store[::2] if layout == "strided" else store
    bad = int(bad)
    stop = False

    def writer(x):
        # Once the first results are written (the zones have been checked),
        # zones of the second half become XI, a zone absent when they were
        # checked, 64 at a time, each through `bad` (0: none) for a moment.
        while x[0] == 0 and not stop:
            pass
        i = 0
        while not stop:
            j = n // 2 + (np.arange(i, i + 64) * 7919) % (n // 2)
            if bad:
                zones[j] = bad
            zones[j] = 11
            i += 64

    seen = {"results": 0, "errors": 0, "in_xi": 0, "nan": 0}
    for call in range(4):
        zones[:] = np.where(np.arange(n) % 3 == 0, 10, 9)
        x, y = np.zeros(n), np.zeros(n)
        stop = False
        t = threading.Thread(target=writer, args=(x,))
        t.start()
        try:
            gexo.forward(lat, lon, zones, method=method, threads=int(threads), out=(x, y))
        except ValueError as e:
            assert "zone must be 1 to 19" in str(e), e
            seen["errors"] += 1
            continue
        finally:
            stop = True
            t.join()
        ok = np.isnan(x) & np.isnan(y)
        for z, (ex, ey) in expected.items():
            ok |= (x == ex) & (y == ey)
        assert ok.all(), (int((~ok).sum()), x[~ok][:3], zones[~ok][:3])
        seen["results"] += 1
        seen["in_xi"] += int(((x == expected[11][0]) & (y == expected[11][1])).sum())
        seen["nan"] += int(np.isnan(x).sum())
    print(seen)
""")



@pytest.mark.parametrize("dtype, layout", [("int64", "contiguous"), ("int32", "contiguous"),
                                           ("int32", "strided")])
@pytest.mark.parametrize("method, threads", [("exact", 0), ("fast", 1)])
@pytest.mark.parametrize("bad", [0, 200, 1 << 40])
def test_zones_written_during_a_call(dtype, layout, method, threads, bad):
    if dtype == "int32" and bad == 1 << 40:
        bad = 1 << 30
    done = subprocess.run([sys.executable, "-c", CHILD, dtype, layout, method, str(threads),
                           str(bad)], capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, (done.returncode, done.stderr[-2000:])
    seen = eval(done.stdout.strip().splitlines()[-1])
    assert seen["results"] + seen["errors"] == 4
    if bad == 0:
        assert seen["errors"] == 0  # only zones were ever written


CHECKED = textwrap.dedent("""
    import sys, threading, warnings
    import numpy as np
    import gexo

    threads = int(sys.argv[1])
    n = 1 << 19  # one slice: the positions are checked right after this call computes
    lat = np.full(n, 10.0)  # outside Japan: every position is doubtful, its zone named
    lon = np.full(n, 139.8)
    expected = gexo.forward(10.0, 139.8, 9, check=False)
    zones = np.full(n, 9)
    x, y = np.zeros(n), np.zeros(n)

    def writer():
        # Once the first results are written, every zone becomes 200.
        while x[0] == 0:
            pass
        zones[:] = 200

    t = threading.Thread(target=writer)
    t.start()
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", gexo.PositionWarning)
            gexo.forward(lat, lon, zones, threads=threads, out=(x, y))
    except ValueError as e:
        assert "zone must be 1 to 19" in str(e), e
    else:
        ok = (np.isnan(x) & np.isnan(y)) | ((x == expected[0]) & (y == expected[1]))
        assert ok.all(), int((~ok).sum())
    finally:
        t.join()
""")


@pytest.mark.parametrize("threads", [1, 0])
def test_zones_written_before_the_positions_are_checked(threads):
    # The check names each doubtful position's zone after the computation:
    # the zone the computation used, not one written meanwhile (a zone out of
    # range read there threw on the check's threads and ended the process, or
    # indexed a table of projections out of bounds).
    for _ in range(3):
        done = subprocess.run([sys.executable, "-c", CHECKED, str(threads)],
                              capture_output=True, text=True, timeout=120)
        assert done.returncode == 0, (done.returncode, done.stderr[-2000:])
