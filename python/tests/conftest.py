"""Shared fixtures: the C function gexo through ctypes, and the reference
points and tables the tests compare with."""

import ctypes
import glob
import math
import os
from pathlib import Path

import numpy as np
import pytest

REPO = Path(__file__).resolve().parents[2]

# Published check values (datum, zone, lat, lon, X, Y); a faithful
# implementation reproduces every bit. The same table as the C++ tests'.
REFERENCE_POINTS = [
    (1, 9, 36.103774791666666, 140.08785504166664, 11543.688321483321, 22916.243554318808),
    (0, 9, 36.103774791666666, 140.08785504166664, 11542.461126354989, 22913.505561845926),
    (2, 9, 36.103774791666666, 140.08785504166664, 11543.688321668655, 22916.243554188168),
    (1, 1, 33.5, 130.0, 55560.7956897635, 46456.85804299412),
    (0, 13, 43.0, 145.0, -110806.21457970515, 61142.35680233016),
    (2, 19, 24.3, 153.98, -188298.82347298786, -2030.0871208221968),
    (1, 9, 0.0, 139.83333333333334, -3985144.116029223, 0.0),
    (0, 9, 0.0, 139.83333333333334, -3984747.538713028, 0.0),
    (2, 9, 0.0, 139.83333333333334, -3985144.1161367875, 0.0),
    (1, 9, 36.0, 140.83333333333334, 462.47349603660405, 90156.09894540615),
    (1, 9, 36.0, 138.83333333333334, 462.47349603660405, -90156.09894540845),
    (1, 9, 90.0, 141.0, 6015821.416628318, 0.0),
    (1, 9, -90.0, 141.0, -13986109.648686765, 0.0),
    (1, 9, 89.9999995, 141.0, 6015821.416628318, 0.0),
    (1, 9, 80.0, 141.0, 4899334.067676498, 22622.00149763483),
    (1, 9, 100.0, 141.0, 4899334.067676498, 22622.00149763483),
    (1, 9, 36.0, 239.83333333333334, -12493542.890436396, 6948593.16159716),
    (1, 9, 90.0, 239.83333333333334, -13986109.648686765, 0.0),
]

# Each zone's origin: latitude, and longitude in decimal degrees.
ORIGINS = [(33, 129.5), (33, 131.0), (36, 132 + 1 / 6), (33, 133.5), (36, 134 + 1 / 3),
           (36, 136.0), (36, 137 + 1 / 6), (36, 138.5), (36, 139 + 5 / 6), (40, 140 + 5 / 6),
           (44, 140.25), (44, 142.25), (44, 144.25), (26, 142.0), (26, 127.5), (26, 124.0),
           (26, 131.0), (20, 136.0), (26, 154.0)]


# How far east and west the projection reaches: the easting of its branch
# point, 0.9999 a (K(e') - E(e')), per datum code (tests/cpp checks the
# library's against GeographicLib's exact projection).
Y_MAX = {0: 18393988.718472, 1: 18386469.608894, 2: 18386469.624676}


def rejected(datum, zone, lat, lon, y):
    """Where the package gives NaN for the C function's numbers: positions
    whose X and Y are not theirs, which the gexo command rejects as bad rows:
    a latitude beyond a pole, a longitude 90 degrees or more from the central
    meridian (the forward folds there), |Y| beyond the projection's reach.
    Inputs that are not finite give NaN by themselves."""
    datum, zone, lat, lon, y = np.broadcast_arrays(*(np.asarray(v, dtype=float)
                                                     for v in (datum, zone, lat, lon, y)))
    lon0 = np.array([central_meridian(int(z)) for z in zone.ravel()]).reshape(zone.shape)
    y_max = np.array([Y_MAX[int(d)] for d in datum.ravel()]).reshape(datum.shape)
    off = np.array([abs(math.remainder(a - b, 360.0)) if math.isfinite(a) else math.nan
                    for a, b in zip(lon.ravel(), lon0.ravel())]).reshape(lon.shape)
    with np.errstate(invalid="ignore"):
        return np.isfinite(lat) & np.isfinite(lon) & (
            (np.abs(lat) > 90) | (off >= 90) | ~(np.abs(y) < y_max))


# The central meridians in degrees.minutes, as the library's table holds them.
MERIDIANS_DM = [129.3, 131.0, 132.1, 133.3, 134.2, 136.0, 137.1, 138.3, 139.5, 140.5, 140.15,
                142.15, 144.15, 142.0, 127.3, 124.0, 131.0, 136.0, 154.0]


def central_meridian(zone):
    """A zone's central meridian in degrees, by the library's arithmetic to
    the last bit (whole degrees, then the minutes: ((v - w) * 100) / 60)."""
    v = MERIDIANS_DM[zone - 1]
    w = float(int(v))
    return w + ((v - w) * 100.0) / 60.0


def as_the_package_gives(datum, zone, lat, lon, y, values):
    """The C function's values (y its Y) with NaN where the package rejects
    the position."""
    return np.where(rejected(datum, zone, lat, lon, y), np.nan, values)


def bits(a):
    """The bit patterns of float64 values, for comparing results exactly."""
    return np.asarray(a, dtype=np.float64).view(np.uint64)


def find_c_library():
    given = os.environ.get("GEXO_C_LIBRARY")
    if given:
        return given
    found = sorted(glob.glob(str(REPO / "build" / "*" / "libgexo.so")))
    return found[0] if found else None


class CFunction:
    """The C function gexo, one coordinate per call, as a host calls it."""

    def __init__(self, path):
        self.lib = ctypes.CDLL(path)
        i32, dbl = ctypes.c_int32, ctypes.c_double
        self.lib.gexo.restype = dbl
        self.lib.gexo.argtypes = [ctypes.POINTER(i32), ctypes.POINTER(i32), ctypes.POINTER(dbl),
                                  ctypes.POINTER(dbl), ctypes.c_char_p]

    def forward(self, datum, zone, lat, lon):
        """X and Y arrays of the points (datum, zone, lat and lon broadcast)."""
        d, z, la, lo = np.broadcast_arrays(datum, zone, np.asarray(lat, float),
                                           np.asarray(lon, float))
        x = np.empty(la.shape)
        y = np.empty(la.shape)
        for i in np.ndindex(la.shape):
            args = (ctypes.byref(ctypes.c_int32(int(d[i]))),
                    ctypes.byref(ctypes.c_int32(int(z[i]))),
                    ctypes.byref(ctypes.c_double(la[i])),
                    ctypes.byref(ctypes.c_double(lo[i])))
            x[i] = self.lib.gexo(*args, b"X")
            y[i] = self.lib.gexo(*args, b"Y")
        return x, y


@pytest.fixture(scope="session")
def c_gexo():
    path = find_c_library()
    if path is None:
        pytest.skip("libgexo.so not found: build the library (cmake --preset ci) or set "
                    "GEXO_C_LIBRARY")
    return CFunction(path)


def table(count_near=40, count_far=12, seed=20260301):
    """Points of every zone and datum: near the zone (within 3 degrees of its
    origin), farther (up to 10 degrees off the central meridian), and odd ones
    (the equator, the poles, past the pole, NaN and infinity).
    Returns arrays datum, zone, lat, lon."""
    rng = np.random.default_rng(seed)
    rows = []
    for datum in range(3):
        for zone in range(1, 20):
            lat0, lon0 = ORIGINS[zone - 1]
            n = count_near + count_far
            spread = np.r_[np.full(count_near, 3.0), np.full(count_far, 10.0)]
            lat = lat0 + rng.uniform(-1, 1, n) * spread
            lon = lon0 + rng.uniform(-1, 1, n) * spread
            odd_lat = [0.0, 90.0, -90.0, 95.0, lat0, np.nan, lat0, np.inf, 0.0]
            odd_lon = [lon0, lon0 + 1, lon0, lon0, lon0 + 90.0, lon0, np.nan, lon0, lon0 + 90.0]
            lat = np.r_[lat, odd_lat]
            lon = np.r_[lon, odd_lon]
            rows.append((np.full(lat.size, datum), np.full(lat.size, zone), lat, lon))
    return tuple(np.concatenate(c) for c in zip(*rows))
