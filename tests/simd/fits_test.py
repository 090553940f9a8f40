#!/usr/bin/python3
"""The fast kernels' polynomial fits and constants against their script.

Every coefficient array of src/simd/fast_math-inl.h must be, bit for bit,
what scripts/derive/fits.py makes, and the error the comment above it
states must hold for those coefficients; the reductions' split constants,
the Taylor polynomials of the small corrections (fast inverse and exact
inverse) and the conformal latitude's polynomial (src/simd/conformal.h)
must keep the errors their comments state.

usage: fits_test.py SOURCE_DIR
"""
import math
import os
import re
import sys
from fractions import Fraction

import mpmath as mp

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
from derivation_check import SOURCE, failures, run  # noqa: E402
import fits  # noqa: E402
import series  # noqa: E402

NUMBER = r"[-+]?\d+(?:\.\d*)?(?:[eE][-+]?\d+)?"


def read(path):
    return open(os.path.join(SOURCE, path), encoding="utf-8").read()


def arrays(text):
    """name -> (values, the comment lines just above)."""
    out = {}
    for m in re.finditer(r"((?://[^\n]*\n)*)constexpr double (\w+)\[\d+\] = \{([^}]*)\};", text):
        values = [float(v) for v in re.findall(NUMBER, m.group(3))]
        out[m.group(2)] = (values, m.group(1))
    return out


def stated_error(comment, label):
    m = re.search(r"errors?(?: is)? below (" + NUMBER + ")", comment)
    if not m:
        failures.append(f"{label}: the comment states no 'error below ...'")
        return None
    return float(m.group(1))


def check_bound(label, measured, bound):
    if bound is None:
        return
    if measured > bound:
        failures.append(f"{label}: error {measured:.3g}, above the {bound:g} stated")
    else:
        print(f"ok  {label}: error {measured:.2g} (stated: below {bound:g})")


def check_fits():
    found = arrays(read("src/simd/fast_math-inl.h"))
    for name in fits.FITS:
        if name not in found:
            failures.append(f"{name}: not in fast_math-inl.h")
            continue
        values, comment = found[name]
        made = fits.fit(name)
        if values != made:
            failures.append(f"{name}: the source has {values}, the script makes {made}")
            continue
        check_bound(name, fits.fit_error(name, values), stated_error(comment, name))


def literals(text, start):
    """The floating-point literals in the function that starts at start."""
    i = text.index(start)
    j = text.index("\n}", i)
    return {float(v) for v in re.findall(r"(?<![\w.])\d+\.\d*(?:[eE][-+]?\d+)?", text[i:j])}


def check_constants():
    math_h = read("src/simd/fast_math-inl.h")
    fast = read("src/simd/fast.cpp")
    wanted = [
        ("quadrant", math_h, "HWY_INLINE V quadrant(",
         {fits.constant("2 / pi")} | set(fits.split(*fits.SPLITS["pi/2, with FMA"]))
         | set(fits.split(*fits.SPLITS["pi/2, without FMA"]))),
        ("reduce_turn", fast, "HWY_INLINE V reduce_turn(",
         {fits.constant("1 / (2 pi)")} | set(fits.split(*fits.SPLITS["2 pi"]))),
        ("atan_ratio", math_h, "HWY_INLINE V atan_ratio(",
         {fits.constant(c) for c in ("tan(pi / 8)", "pi / 4", "pi / 2")}),
    ]
    for label, text, start, want in wanted:
        got = literals(text, start)
        if got != want:
            failures.append(f"{label}: constants {sorted(got)}, the script's {sorted(want)}")
        else:
            print(f"ok  {label}: {', '.join(repr(v) for v in sorted(want))}")
    m = re.search(r"constexpr double pi_v = (" + NUMBER + ");", math_h)
    if not m or float(m.group(1)) != fits.constant("pi"):
        failures.append("pi_v is not the double nearest pi")


def taylor(kind, terms):
    """The Taylor coefficients of P (f = d + d^3 P(d^2) or f = P(d^2)) as the
    doubles nearest them."""
    odd = kind in ("sin", "sinh")
    alternate = kind in ("sin", "cos")
    out = []
    for i in range(terms):
        k = 2 * i + (3 if odd else 0)
        sign = -1 if alternate and (i + odd) % 2 else 1
        out.append(float(Fraction(sign, math.factorial(k))))
    return out


def check_small_corrections():
    text = read("src/simd/fast_inverse.cpp")
    found = arrays(text)
    m = re.search(r"constexpr double small_d = (" + NUMBER + ");", text)
    limit = float(m.group(1))
    comment = text[:m.start()].rsplit("\n\n", 1)[-1]
    bound = stated_error(comment, "small_d")
    for name, kind in (("small_sin_c", "sin"), ("small_cos_c", "cos"),
                       ("small_sinh_c", "sinh"), ("small_cosh_c", "cosh")):
        values = found[name][0]
        want = taylor(kind, len(values))
        if values != want:
            failures.append(f"{name}: {values}, Taylor's {want}")
        terms = len(values) + (1 if kind in ("sin", "sinh") else 0)
        check_bound(f"{name} at |d| < {limit:g}", fits.taylor_error(kind, limit, terms), bound)

    # The exact inverse: its Taylor coefficients are checked exactly by
    # tests/core/series_test.py; here the error at its threshold.
    text = read("src/core/inverse.cpp")
    m = re.search(r"constexpr double small_angle = (" + NUMBER + ");", text)
    limit = float(m.group(1))
    comment = text[:m.start()].rsplit("\n\n", 1)[-1]
    bound = stated_error(comment, "small_angle")
    for kind, terms in (("sin", 4), ("cos", 5), ("sinh", 4), ("cosh", 5)):
        check_bound(f"exact inverse's {kind} at |d| < {limit:g}", fits.taylor_error(kind, limit, terms),
                    bound)


def check_conformal():
    """s G(s^2) with G's six terms against s cosh z - sinh z, z = e atanh(e
    s), on 0 <= s <= 1, for a flattening of 1/298 (e^2 = 0.0067, above all
    three ellipsoids': the error grows with e^2)."""
    text = read("src/simd/conformal.h")
    terms = int(re.search(r"conformal_terms = (\d+);", text).group(1))
    bound = stated_error(text, "conformal_terms")
    g = series.conformal_polynomial(terms)
    with mp.workdps(40):
        n = 1 / (2 * mp.mpf(298) - 1)
        e2 = 4 * n / (1 + n)**2
        e = mp.sqrt(e2)
        coefs = [sum(mp.mpf(v.numerator) / v.denominator * e2**p for p, v in gm.items()) for gm in g]
        worst = mp.mpf(0)
        for i in range(401):
            s = mp.sin(mp.pi / 2 * i / 400)
            z = e * mp.atanh(e * s)
            poly = mp.mpf(0)
            for c in reversed(coefs):
                poly = poly * s * s + c
            worst = max(worst, abs(s * poly - (s * mp.cosh(z) - mp.sinh(z))))
    check_bound(f"conformal polynomial, {terms} terms", float(worst), bound)


if __name__ == "__main__":
    run([check_fits, check_constants, check_small_corrections, check_conformal],
        "the fits and constants are the script's, within their stated errors")
