"""Positions checked as the gexo command checks its rows: those that look wrong
for their zone are converted and warned about (gexo.PlausibilityWarning), those
the projection cannot give are NaN and warned about (gexo.DomainWarning)."""

import importlib
import re
import warnings

import numpy as np
import pandas as pd
import pytest

import gexo
from conftest import bits

LAT, LON = 36.103774791666666, 140.08785504166664
SWAPPED = "latitude 140.087855042 is beyond 90 degrees (latitude and longitude swapped?)"
WEST = ("longitude -140.087855042 is outside Japan (122°E to 155°E), and the point lies "
        "6933.7 km east of zone IX's central meridian (139°50′E), more than 150 km: a wrong "
        "sign, or a wrong zone?")
ZONE_I = ("the point lies 954.9 km east of zone I's central meridian (129°30′E), more than "
          "150 km: a wrong zone?")
SOUTH = ("latitude -36.103774792 is outside Japan (20°N to 46°N), and the point lies 7981.8 km "
         "south of zone IX's origin, more than 700 km: a wrong sign, or a wrong zone?")


def caught(call):
    """What call() returns, and the warnings it gives."""
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        result = call()
    return result, seen


def only(seen, category):
    found = [w for w in seen if issubclass(w.category, category)]
    assert len(found) == 1, [str(w.message) for w in seen]
    return found[0]


P9 = gexo.Projection(9)


@pytest.mark.parametrize("call, category, text", [
    # Latitude and longitude swapped: not a position; NaN, as the command's bad row.
    (lambda: gexo.forward(LON, LAT, 9), gexo.DomainWarning, SWAPPED),
    (lambda: gexo.forward(LON, LAT, 9, method="fast"), gexo.DomainWarning, SWAPPED),
    (lambda: P9.forward(LON, LAT), gexo.DomainWarning, SWAPPED),
    (lambda: gexo.convergence(LON, LAT, 9), gexo.DomainWarning, SWAPPED),
    (lambda: gexo.scale(LON, LAT, 9), gexo.DomainWarning, SWAPPED),
    (lambda: gexo.forward(-95, 140, 9), gexo.DomainWarning, "latitude -95 is beyond 90"),
    # A lost sign, a wrong zone: converted all the same.
    (lambda: gexo.forward(LAT, -LON, 9), gexo.PlausibilityWarning, WEST),
    (lambda: gexo.forward(LAT, -LON, "IX", method="fast"), gexo.PlausibilityWarning, WEST),
    (lambda: P9.forward(LAT, -LON), gexo.PlausibilityWarning, WEST),
    (lambda: gexo.forward(LAT, LON, 1), gexo.PlausibilityWarning, ZONE_I),
    (lambda: gexo.forward(-LAT, LON, 9), gexo.PlausibilityWarning, SOUTH),
    (lambda: gexo.convergence(LAT, LON, 1), gexo.PlausibilityWarning, ZONE_I),
    (lambda: gexo.scale(LAT, LON, 1, method="fast"), gexo.PlausibilityWarning, ZONE_I),
    (lambda: gexo.Projection(1).scale(LAT, LON), gexo.PlausibilityWarning, ZONE_I),
    (lambda: gexo.inverse(11543.688321483321, 965600.0, 9), gexo.PlausibilityWarning,
     "the point lies 965.6 km east of zone IX's central meridian"),
    (lambda: gexo.inverse(-3985144.116029223, 0.0, 9), gexo.PlausibilityWarning,
     "latitude 0 is outside Japan (20°N to 46°N), and the point lies 3985.1 km south of zone "
     "IX's origin, more than 700 km: a wrong sign, or a wrong zone?"),
    # Sapporo given zone IX: near its meridian, 785 km north of its origin; X in
    # millimetres read as metres that lands inside Japan.
    (lambda: gexo.forward(43.0621, 141.3544, 9), gexo.PlausibilityWarning,
     "the point lies 785.1 km north of zone IX's origin, more than 700 km: a wrong zone?"),
    (lambda: gexo.inverse(1032883.9, -33970.8, 9), gexo.PlausibilityWarning,
     "the point lies 1032.9 km north of zone IX's origin"),
    # What the projection cannot give, in every function and method, as the
    # command's bad rows: an X beyond a pole (X in millimetres), a Y beyond its
    # reach, a longitude 90 degrees or more from the central meridian (the
    # forward folds there), a position too far east or west.
    (lambda: gexo.inverse(1e9, 0.0, 9), gexo.DomainWarning,
     "X 1000000000 lies beyond the north pole: zone IX's X runs from -13986109.6486 to "
     "6015821.4166 m (a wrong unit or column?)"),
    (lambda: gexo.inverse(-1e300, 0.0, 9, method="fast"), gexo.DomainWarning,
     "X -1e+300 lies beyond the south pole"),
    (lambda: P9.inverse(0.0, 3e7), gexo.DomainWarning,
     "Y 30000000 lies beyond the projection's reach: |Y| stays below 18386469.6089 m"),
    (lambda: gexo.forward(36.0, 40.0, 9), gexo.DomainWarning,
     "longitude 40 lies 99.8 degrees west of zone IX's central meridian (139°50′E): the "
     "projection gives X and Y only less than 90 degrees from it (a wrong zone or sign?)"),
    (lambda: gexo.forward(36.0, 40.0, "IX", method="fast"), gexo.DomainWarning,
     "longitude 40 lies 99.8 degrees west"),
    (lambda: gexo.forward(36.0, 1e300, 9), gexo.DomainWarning,
     "longitude 1e+300 is no longitude: beyond 720 degrees east or west"),
    (lambda: gexo.forward(36.0, 1e300, 9, method="fast"), gexo.DomainWarning,
     "longitude 1e+300 is no longitude"),
    (lambda: gexo.scale(36.0, -1e20, 9), gexo.DomainWarning, "longitude -1e+20 is no longitude"),
    (lambda: gexo.convergence(90.0, 320.0, 9), gexo.DomainWarning,
     "longitude 320 lies 179.8 degrees west"),
    (lambda: gexo.scale(0.5, 225.0, 9, method="fast"), gexo.DomainWarning,
     "the position lies too far from zone IX's central meridian (139°50′E): the "
     "projection's Y reaches only 18386.5 km east and west of it"),
    (lambda: gexo.forward(0.5, 225.0, 9, check=False), gexo.DomainWarning,
     "the position lies too far from zone IX's central meridian"),
], ids=lambda v: v if isinstance(v, str) else "")
def test_a_position_is_checked(call, category, text):
    result, seen = caught(call)
    w = only(seen, gexo.PositionWarning)
    assert w.category is category
    assert text in str(w.message) and str(w.message).startswith("gexo.")
    assert w.filename == __file__  # the caller's line, not the package's
    assert (w.message.count, w.message.total, w.message.positions) == (1, 1, [None])
    values = np.ravel(result)
    assert np.isnan(values).all() == (category is gexo.DomainWarning)


def test_warnings_name_how_many_and_which():
    lat = np.full((3, 4), LAT)
    lon = np.full((3, 4), LON)
    lon[0, 1] = -LON
    lat[2, 3] = -LAT
    lat[1, 2] = LON  # swapped: rejected
    zones = np.full((3, 4), 9)
    zones[2, 0] = 1
    for layout in (lambda a: a, np.asfortranarray, lambda a: a.T.copy().T):
        for zone in (9, zones):
            (x, y), seen = caught(lambda: gexo.forward(layout(lat), layout(lon), zone))
            doubt = only(seen, gexo.PlausibilityWarning).message
            want = [(0, 1), (2, 3)] if isinstance(zone, int) else [(0, 1), (2, 0), (2, 3)]
            assert (doubt.count, doubt.total, doubt.positions) == (len(want), 12, want)
            assert str(doubt).startswith(f"gexo.forward: {len(want)} of 12 positions look "
                                         "wrong for their zone (converted all the same; "
                                         "check=False turns this off):\n  [0, 1]: longitude")
            bad = only(seen, gexo.DomainWarning).message
            assert bad.positions == [(1, 2)] and "cannot be projected" in str(bad)
            assert np.isnan(x[1, 2]) and np.isnan(y[1, 2])
            assert np.isfinite(np.delete(x.ravel(), 6)).all()
    # The first five, of many; one dimension: plain indices.
    lon = np.full(100, LON)
    lon[10::10] = -LON
    _, seen = caught(lambda: gexo.forward(LAT, lon, 9))
    doubt = only(seen, gexo.PlausibilityWarning).message
    assert (doubt.count, doubt.positions) == (9, [10, 20, 30, 40, 50])
    assert "9 of 100 positions look wrong for their zone (converted all the same; check=False " \
           "turns this off), the first 5:\n  [10]: longitude -140.087855042" in str(doubt)
    assert str(doubt).count("\n  [") == 5


@pytest.mark.parametrize("function", ["forward", "inverse", "convergence"])
def test_many_points_on_many_threads(function):
    # The check runs in parts on the threads too: the count is every part's,
    # the first five the first of all, and in place as well.
    n = 400_000
    lat, lon = np.full(n, LAT), np.full(n, LON)
    wrong = list(range(n // 3, n, n // 7))
    lon[wrong] = -LON
    lat[1] = LON  # swapped
    a, b = (lat, lon) if function != "inverse" else caught(lambda: gexo.forward(lat, lon, 9))[0]
    call = getattr(gexo, function)
    for threads in (1, 0, 5):
        for in_place in (False, True):
            u, v = a.copy(), b.copy()
            out = None if not in_place else (u, v) if function != "convergence" else u
            _, seen = caught(lambda: call(u, v, 9, threads=threads, out=out))
            doubt = only(seen, gexo.PlausibilityWarning).message
            assert (doubt.count, doubt.positions) == (len(wrong), wrong[:5]), (threads, in_place)
            if function != "inverse":  # (the inverse of NaN is NaN, silently)
                assert only(seen, gexo.DomainWarning).message.positions == [1]


def test_in_place_the_positions_are_named_as_given():
    # The inputs are overwritten by the results: what the warning says was
    # read before.
    lat = np.array([LAT, LAT, LON])
    lon = np.array([LON, -LON, LAT])
    want, _ = caught(lambda: gexo.forward(lat, lon, 9, check=False))
    for out in ((lat, lon), (lon, lat)):
        a, b = lat.copy(), lon.copy()
        pair = (a, b) if out[0] is lat else (b, a)
        (x, y), seen = caught(lambda: gexo.forward(a, b, 9, out=pair))
        assert only(seen, gexo.PlausibilityWarning).message.positions == [1]
        assert WEST in str(only(seen, gexo.PlausibilityWarning).message)
        assert SWAPPED in str(only(seen, gexo.DomainWarning).message)
        assert np.array_equal(bits(x), bits(want[0]), equal_nan=True)
    g = np.array([LAT, LON])
    _, seen = caught(lambda: gexo.convergence(g, np.array([LON, LAT]), 1, out=g))
    assert ZONE_I in str(only(seen, gexo.PlausibilityWarning).message)
    assert np.isnan(g[1])
    # The inverse in place: its Y was read before.
    x, y = np.array([0.0, 11543.7]), np.array([0.0, 965600.0])
    _, seen = caught(lambda: gexo.inverse(x, y, 9, out=(x, y)))
    assert "965.6 km east of zone IX" in str(only(seen, gexo.PlausibilityWarning).message)


def test_switched_off():
    lat = np.array([LAT, LAT, LON])
    lon = np.array([LON, -LON, LAT])
    checked, seen = caught(lambda: gexo.forward(lat, lon, 9))
    assert {w.category for w in seen} == {gexo.PlausibilityWarning, gexo.DomainWarning}
    quiet, seen = caught(lambda: gexo.forward(lat, lon, 9, check=False))
    # check=False: no doubts; what the projection cannot give is still NaN and told.
    assert [w.category for w in seen] == [gexo.DomainWarning]
    assert np.array_equal(bits(checked), bits(quiet), equal_nan=True)
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        warnings.simplefilter("ignore", gexo.PositionWarning)
        gexo.forward(lat, lon, 9)
        gexo.scale(LON, LAT, 9)
    assert seen == []
    # The right positions give nothing, nor does NaN.
    _, seen = caught(lambda: gexo.forward([LAT, np.nan], [LON, LON], 9))
    assert seen == []


def test_frames_and_series_are_checked():
    frame = pd.DataFrame({"lat": [LAT, LAT], "lon": [LON, -LON], "kei": [9, 9]})
    _, seen = caught(lambda: gexo.forward(frame.lat, frame.lon, frame.kei))
    assert only(seen, gexo.PlausibilityWarning).message.positions == [1]
    pytest.importorskip("dask")
    on_dask = importlib.import_module("gexo.dask")
    _, seen = caught(lambda: on_dask.forward_frame(frame, zone_column="kei"))
    assert only(seen, gexo.PlausibilityWarning).message.positions == [1]
    _, seen = caught(lambda: on_dask.forward_frame(frame, zone_column="kei", check=False))
    assert seen == []


def test_the_message_is_the_commands():
    # The same sentence as the gexo command's warning for the same row.
    _, seen = caught(lambda: gexo.forward(36.0, -140.0, 9))
    assert re.search(r": longitude -140 is outside Japan \(122°E to 155°E\), and the point lies "
                     r"\d+\.\d km east of zone IX's central meridian \(139°50′E\), more than "
                     r"150 km: a wrong sign, or a wrong zone\?$", str(seen[0].message))


def test_what_the_projection_cannot_give_in_place_and_in_per_point_zones():
    # In place: the latitudes and longitudes are overwritten before the
    # forward's own Y shows a position too far east or west.
    lat, lon = np.array([LAT, 0.5, 36.0]), np.array([LON, 225.0, 40.0])
    (x, y), seen = caught(lambda: gexo.forward(lat, lon, 9, out=(lat, lon)))
    w = only(seen, gexo.DomainWarning).message
    assert (w.count, w.positions) == (2, [1, 2])
    assert "[1]: the position lies too far" in str(w) and "[2]: longitude 40 lies" in str(w)
    assert np.isnan(x[1:]).all() and np.isnan(y[1:]).all() and np.isfinite(x[0])
    # The inverse in place.
    x, y = np.array([1e9, 0.0]), np.array([0.0, 0.0])
    _, seen = caught(lambda: gexo.inverse(x, y, 9, out=(x, y)))
    assert "[0]: X 1000000000 lies beyond the north pole" in str(
        only(seen, gexo.DomainWarning).message)
    assert np.isnan(x[0]) and x[1] == pytest.approx(36.0)
    # Per-point zones: each point within its own zone's bounds (zone I's north
    # pole lies farther north of its origin than zone IX's).
    (la, _), seen = caught(lambda: gexo.inverse([6.1e6, 6.1e6], [0.0, 0.0], [9, 1]))
    assert only(seen, gexo.DomainWarning).message.positions == [0]
    assert np.isnan(la[0]) and np.isfinite(la[1])
    # Convergence and scale by both methods, the same points rejected.
    for method in ("exact", "fast"):
        g, seen = caught(lambda: gexo.convergence([36.0, 0.5, 90.0], [140.0, 225.0, 141.0], 9,
                                                  method=method, check=False))
        assert only(seen, gexo.DomainWarning).message.positions == [1]
        assert np.isnan(g[1]) and g[2] == pytest.approx(141.0 - 139.83333333333334)
    # NaN and infinity in: NaN out, without a word.
    (x, _), seen = caught(lambda: gexo.forward([np.nan, 36.0], [140.0, np.inf], 9))
    assert np.isnan(x).all() and not seen
    (x, _), seen = caught(lambda: gexo.inverse([np.nan, np.inf], [0.0, 0.0], 9))
    assert np.isnan(x).all() and not seen
