#!/usr/bin/env python3
"""Checks libgexo.so, called through ctypes, bit for bit against a second,
separately written evaluation of the same series in Python (which uses the
same C math library), on thousands of points in every zone and datum.

usage: independent_check.py PATH/TO/libgexo.so [POINTS]
"""
import ctypes
import math
import random
import struct
import sys

RHO = 57.29577951308232
ELLIPSOIDS = [(6377397.155, 299.152813), (6378137.0, 298.257222101), (6378137.0, 298.257223563)]
ORIGINS = [(33, 129.3), (33, 131.0), (36, 132.1), (33, 133.3), (36, 134.2), (36, 136.0),
           (36, 137.1), (36, 138.3), (36, 139.5), (40, 140.5), (44, 140.15), (44, 142.15),
           (44, 144.15), (26, 142.0), (26, 127.3), (26, 124.0), (26, 131.0), (20, 136.0),
           (26, 154.0)]


def degrees_minutes(v):
    w = float(int(v))
    return w + ((v - w) * 100.0) / 60.0


def project(datum, zone, lat, lon):
    a, f_inv = ELLIPSOIDS[datum]
    lat0, lon0_dm = ORIGINS[zone - 1]
    phi, lam = lat / RHO, lon / RHO
    phi0, lam0 = lat0 / RHO, degrees_minutes(lon0_dm) / RHO
    n = 1.0 / ((f_inv - 1.0) + f_inv)
    r = math.sqrt(n)
    k = (r + r) / (1.0 + n)
    s = math.sin(phi)
    t = math.sinh(math.atanh(s) - k * math.atanh(s * k))
    dl = lam - lam0
    xi = math.atan(t / math.cos(dl))
    eta = math.atanh(math.sin(dl) / math.sqrt(t * t + 1.0))
    n2 = n * n
    n4 = n2 * n2
    n5 = n * n4
    alpha = [
        ((0.3125 * n - 0.6666666666666666) * n + (0.5 - 0.4409722222222222 * n4)) * n
        + 0.22777777777777777 * n4,
        ((0.2708333333333333 - 0.6 * n) * n + 0.44603174603174606 * n4) * n
        + 0.38680555555555557 * n4,
        (0.25416666666666665 * n2 + 0.5603050595238095 * n4) * n - 0.7357142857142858 * n4,
        0.30729786706349205 * n4 - 1.0654761904761905 * n5,
        0.4306671626984127 * n5,
    ]
    arc = [
        (1.0 + 0.25 * n2) + 0.015625 * n4,
        ((-0.125 * n2 - 0.015625 * n4) * n + n) * -1.5,
        (n2 - 0.25 * n4) * 0.9375,
        ((n2 - 0.3125 * n4) * n) * -0.7291666666666666,
        0.615234375 * n4,
        -0.54140625 * n5,
    ]
    q = (a * 0.9999) / (1.0 + n)
    abar = arc[0] * q
    sx, sy, s_arc = xi, eta, arc[0] * phi0
    for j in range(1, 6):
        m = 2.0 * j
        sx = sx + (alpha[j - 1] * math.sin(m * xi)) * math.cosh(m * eta)
        sy = sy + (alpha[j - 1] * math.cos(m * xi)) * math.sinh(m * eta)
        s_arc = s_arc + arc[j] * math.sin(m * phi0)
    return abar * sx - q * s_arc, abar * sy


def bits(v):
    return struct.unpack("<Q", struct.pack("<d", v))[0]


def main():
    lib = ctypes.CDLL(sys.argv[1])
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 6000
    i32, dbl = ctypes.c_int32, ctypes.c_double
    lib.gexo.restype = dbl
    lib.gexo.argtypes = [ctypes.POINTER(i32), ctypes.POINTER(i32), ctypes.POINTER(dbl),
                         ctypes.POINTER(dbl), ctypes.c_char_p]
    rng = random.Random(20261214)
    mismatches = 0
    for i in range(count):
        datum, zone = i % 3, (i // 3) % 19 + 1
        lat0, lon0_dm = ORIGINS[zone - 1]
        # Mostly near the zone, some far out (up to 60 degrees off the meridian).
        spread = 3.0 if i % 4 else 60.0
        lat = lat0 + rng.uniform(-spread, spread)
        lon = degrees_minutes(lon0_dm) + rng.uniform(-spread, spread)
        want = project(datum, zone, lat, lon)
        args = (ctypes.byref(i32(datum)), ctypes.byref(i32(zone)), ctypes.byref(dbl(lat)),
                ctypes.byref(dbl(lon)))
        got = (lib.gexo(*args, b"X"), lib.gexo(*args, b"y"))
        for name, g, w in zip("XY", got, want):
            if bits(g) != bits(w):
                mismatches += 1
                if mismatches <= 10:
                    print(f"datum {datum} zone {zone} lat {lat!r} lon {lon!r}: "
                          f"{name} {g!r} != {w!r}", file=sys.stderr)
    print(f"{2 * count - mismatches} passed, {mismatches} failed")
    return 1 if mismatches else 0


if __name__ == "__main__":
    sys.exit(main())
