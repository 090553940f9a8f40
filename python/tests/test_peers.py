"""Agreement with PROJ (through pyproj) and with itself: forward and inverse
within 1e-8 m of pyproj on GRS80 within 10 degrees of the central meridian,
the fast method within 1e-8 m of exact, and the inverse round trip."""

import re

import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import gexo
from conftest import ORIGINS

# Points anywhere, on purpose: the warnings about them are tested in test_positions.py.
pytestmark = pytest.mark.filterwarnings("ignore::gexo.PositionWarning")

pyproj = pytest.importorskip("pyproj")


def points(zone, n, seed):
    """Latitudes within 10 degrees of the zone's origin (20 to 46 N at most),
    longitudes within 10 degrees of its central meridian."""
    rng = np.random.default_rng(seed)
    lat0, lon0 = ORIGINS[zone - 1]
    lat = np.clip(lat0 + rng.uniform(-10, 10, n), 20, 46)
    lon = lon0 + rng.uniform(-10, 10, n)
    return lat, lon


def exact_origin(transformer, zone):
    """The same PROJ pipeline with the central meridian to full precision: PROJ
    writes the EPSG origins to 15 digits (139.833333333333 for 139 deg 50 min),
    which moves Y by about 3e-8 m in the zones whose meridian has minutes."""
    lon0 = ORIGINS[zone - 1][1]
    definition = re.sub(r"lon_0=\S+", f"lon_0={lon0!r}", transformer.definition)
    assert f"lon_0={lon0!r}" in definition
    return pyproj.Transformer.from_pipeline(definition)


@pytest.mark.parametrize("zone", range(1, 20))
def test_forward_and_inverse_against_pyproj(zone):
    lat, lon = points(zone, 2000, zone)
    code = f"EPSG:{gexo.Projection(zone).epsg}"
    epsg = pyproj.Transformer.from_crs("EPSG:6668", code)
    to_plane = exact_origin(epsg, zone)
    px, py = to_plane.transform(lat, lon)  # JGD2011 axis order: latitude, longitude -> X, Y
    for method in ("exact", "fast"):
        x, y = gexo.forward(lat, lon, zone, method=method)
        assert np.abs(x - px).max() < 1e-8, method
        assert np.abs(y - py).max() < 1e-8, method
    # The EPSG transformer as it is: the same, but for its rounded origin.
    ex, ey = epsg.transform(lat, lon)
    origin_exact = f"lon_0={ORIGINS[zone - 1][1]!r} " in epsg.definition
    tolerance = 1e-8 if origin_exact else 5e-8
    assert np.abs(x - ex).max() < tolerance and np.abs(y - ey).max() < tolerance
    # Back: compare on the ground, in metres.
    to_geo = exact_origin(pyproj.Transformer.from_crs(code, "EPSG:6668"), zone)
    plat, plon = to_geo.transform(px, py)
    glat, glon = gexo.inverse(px, py, zone)
    metres_per_degree = 111_320.0
    assert np.abs(glat - plat).max() * metres_per_degree < 1e-8
    assert (np.abs(glon - plon) * np.cos(np.radians(plat))).max() * metres_per_degree < 1e-8


@pytest.mark.parametrize("datum, frame", [("jgd2000", 2443), ("tokyo", 30161)])
def test_projection_from_epsg_matches_pyproj_crs(datum, frame):
    # The zone of an EPSG code is the same projection pyproj knows by that code:
    # the projection parameters (origin and scale) compared through one point.
    p = gexo.Projection.from_epsg(frame + 8)
    assert (p.zone, p.datum) == (9, datum)
    crs = pyproj.CRS.from_epsg(frame + 8)
    params = {pv.name: pv.value for pv in crs.coordinate_operation.params}
    lat0 = params["Latitude of natural origin"]
    lon0 = params["Longitude of natural origin"]
    assert gexo.forward(lat0, lon0, 9, datum) == (0.0, 0.0)
    assert params["Scale factor at natural origin"] == 0.9999


@settings(max_examples=300, deadline=None)
@given(zone=st.integers(1, 19), datum=st.sampled_from([0, 1, 2]),
       dlat=st.floats(-10, 10), dlon=st.floats(-10, 10))
def test_inverse_round_trip(zone, datum, dlat, dlon):
    lat0, lon0 = ORIGINS[zone - 1]
    lat, lon = lat0 + dlat, lon0 + dlon
    x, y = gexo.forward(lat, lon, zone, datum)
    back = gexo.inverse(x, y, zone, datum)
    assert abs(back[0] - lat) < 1e-12 and abs(back[1] - lon) < 1e-12
    # And the arrays' path gives the same bits as the scalars'.
    xa, ya = gexo.forward(np.array([lat, lat]), np.array([lon, lon]), zone, datum)
    assert xa[1] == x and ya[1] == y


@settings(max_examples=50, deadline=None)
@given(st.lists(st.tuples(st.integers(1, 19), st.floats(-8, 8), st.floats(-8, 8)),
                min_size=1, max_size=300))
def test_fast_method_within_1e8_of_exact_any_zones(rows):
    zone = np.array([r[0] for r in rows])
    lat = np.array([ORIGINS[z - 1][0] + r[1] for z, r in zip(zone, rows)])
    lon = np.array([ORIGINS[z - 1][1] + r[2] for z, r in zip(zone, rows)])
    ex, ey = gexo.forward(lat, lon, zone)
    fx, fy = gexo.forward(lat, lon, zone, method="fast")
    assert np.abs(fx - ex).max() < 1e-8 and np.abs(fy - ey).max() < 1e-8
    # The fast inverse (or, in a build without one, the exact one) round trips.
    la, lo = gexo.inverse(ex, ey, zone, method="fast")
    assert np.abs(la - lat).max() < 1e-9 and np.abs(lo - lon).max() < 1e-9


@pytest.mark.parametrize("function", ["inverse", "convergence", "scale"])
def test_fast_method_of_the_other_functions(function):
    # Where this build's C++ API has a fast batch form, within the fast path's
    # accuracy of exact; where it has none, exactly the exact results.
    rng = np.random.default_rng(9)
    zone = rng.integers(1, 20, 3000)
    lat0 = np.array([ORIGINS[z - 1][0] for z in zone])
    lon0 = np.array([ORIGINS[z - 1][1] for z in zone])
    lat = np.clip(lat0 + rng.uniform(-10, 10, zone.size), -80, 80)
    lon = lon0 + rng.uniform(-10, 10, zone.size)
    if function == "inverse":
        a, b = gexo.forward(lat, lon, zone)
    else:
        a, b = lat, lon
    exact = np.atleast_2d(getattr(gexo, function)(a, b, zone, threads=0))
    fast = np.atleast_2d(getattr(gexo, function)(a, b, zone, method="fast", threads=0))
    if function in gexo.FAST_PATHS:
        tolerance = {"inverse": 1e-12, "convergence": 1e-12, "scale": 1e-13}[function]
        assert np.abs(fast - exact).max() < tolerance
    else:
        assert np.array_equal(fast.view(np.uint64), exact.view(np.uint64))
