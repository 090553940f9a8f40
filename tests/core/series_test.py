#!/usr/bin/python3
"""The series coefficients of the exact paths against their derivation.

Each coefficient line of src/core (the forward's alpha_j and A_j, the
inverse's beta_j and delta_j, the inverse's Taylor polynomials) is read from
the source and evaluated in exact rational arithmetic with sympy, each
number in it taken as the simplest fraction whose nearest double it is (a
fraction written as 127.0 / 288 is divided as written; a decimal must be the
double nearest its fraction). The result must equal, term by term, the series
that scripts/derive/series.py derives, to the order the code keeps, with no
term beyond it. The derivation itself is checked against the closed forms
with mpmath at high precision.

usage: series_test.py SOURCE_DIR
"""
import math
import os
import re
import sys
from fractions import Fraction

import mpmath as mp
import sympy

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
from derivation_check import SOURCE, failures, run  # noqa: E402
import series  # noqa: E402

LITERAL = re.compile(r"(?<![\w.])(\d+\.\d*(?:[eE][-+]?\d+)?|\d+[eE][-+]?\d+|\d+)(?![\w.])")


def nearest_fraction(text):
    """The fraction with the smallest denominator whose nearest double is the
    literal's double."""
    x = float(text)
    exact = Fraction(x)
    if exact.denominator == 1:
        return exact
    lo, hi = 1, 1
    while float(exact.limit_denominator(hi)) != x:
        lo, hi = hi, hi * 2
    while lo < hi:
        mid = (lo + hi) // 2
        if float(exact.limit_denominator(mid)) == x:
            hi = mid
        else:
            lo = mid + 1
    return exact.limit_denominator(hi)


def exact(expr, env):
    """A C++ expression of doubles as an exact sympy expression."""
    def literal(m):
        f = nearest_fraction(m.group(1))
        return f"sympy.Rational({f.numerator}, {f.denominator})"
    return eval(LITERAL.sub(literal, " ".join(expr.split())), {"sympy": sympy}, env)


def body(path, start):
    """The text of the function or block that starts at the line containing start."""
    text = open(os.path.join(SOURCE, path), encoding="utf-8").read()
    i = text.index(start)
    j = text.index("{", i)
    depth = 0
    for k in range(j, len(text)):
        depth += {"{": 1, "}": -1}.get(text[k], 0)
        if depth == 0:
            return text[i:k + 1]
    raise ValueError(start)


def definitions(region, env, names):
    """Adds the region's 'const double NAME = ...;' for the names given."""
    for name, expr in re.findall(r"const double (\w+) = ([^;]+);", region):
        if name in names:
            env[name] = exact(expr, env)
    return env


def assignment(region, target):
    m = re.search(r"(?<![\w.])" + re.escape(target) + r"\s*=(?!=)\s*([^;]+);", region)
    if not m:
        raise ValueError(f"no assignment to {target}")
    return m.group(1)


def check_poly(label, value, var, expected, order):
    """value, a sympy expression, against {power: Fraction} to var^order."""
    poly = sympy.Poly(sympy.expand(value), var)
    got = {m[0]: Fraction(int(c.p), int(c.q)) for m, c in zip(poly.monoms(), poly.coeffs())}
    want = {p: v for p, v in expected.items() if p <= order}
    if got != want:
        failures.append(f"{label}: the code has {series.format_poly(got, str(var))}, "
                        f"the derivation {series.format_poly(want, str(var))}")
    else:
        print(f"ok  {label} = {series.format_poly(got, str(var))}")


def check_code():
    derived = series.derive(6)
    n = sympy.Symbol("n")

    head = body("src/core/projection.cpp", "series_head make_head(")
    env = definitions(head, {"n": n}, {"n2", "n3", "n4", "n5", "n6"})
    for j in range(5):
        check_poly(f"alpha{j + 1}", exact(assignment(head, f"s.alpha[{j}]"), env), n,
                   derived["alpha"][j], 5)
    for j in range(6):
        check_poly(f"A{j}", exact(assignment(head, f"h.arc[{j}]"), env), n, derived["A"][j], 5)

    consts = body("src/core/inverse.cpp", "tm_constants make_constants(")
    env = definitions(consts, {"n": n}, {"n2", "n3", "n4", "n5", "n6"})
    for j in range(6):
        check_poly(f"beta{j + 1}", exact(assignment(consts, f"c.beta[{j}]"), env), n,
                   derived["beta"][j], 6)
        check_poly(f"delta{j + 1}", exact(assignment(consts, f"c.delta[{j}]"), env), n,
                   derived["delta"][j], 6)

    # The inverse's Taylor polynomials of the small corrections.
    d = sympy.Symbol("d")
    for function, pairs in (("small_sincos(", (("s", sympy.sin, 7), ("c", sympy.cos, 8))),
                            ("small_sinhcosh(", (("s", sympy.sinh, 7), ("c", sympy.cosh, 8)))):
        region = body("src/core/inverse.cpp", function)
        env = definitions(region, {"d": d}, {"d2"})
        for target, f, degree in pairs:
            taylor = sympy.series(f(d), d, 0, degree + 1).removeO()
            want = {m[0]: Fraction(int(c.p), int(c.q))
                    for m, c in zip(sympy.Poly(taylor, d).monoms(), sympy.Poly(taylor, d).coeffs())}
            check_poly(f"{function[:-1]} {f.__name__}", exact(assignment(region, target), env),
                       d, want, degree)


def value(poly, x):
    return sum(mp.mpf(v.numerator) / v.denominator * x**p for p, v in poly.items())


def check_derivation():
    """The derived series against the closed forms, for GRS80, to n^6."""
    mp.mp.dps = 40
    derived = series.derive(6)
    n = 1 / (2 * mp.mpf("298.257222101") - 1)
    e = mp.sqrt(4 * n) / (1 + n)

    def chi_of(phi):
        return mp.atan(mp.sinh(mp.atanh(mp.sin(phi)) - e * mp.atanh(e * mp.sin(phi))))

    def arc(phi):  # the meridian arc over a, by quadrature
        return mp.quad(lambda p: (1 - e**2) / (1 - e**2 * mp.sin(p)**2)**1.5, [0, phi])

    def sines(coefs, x):
        return sum(value(c, n) * mp.sin(2 * (j + 1) * x) for j, c in enumerate(coefs))

    a0 = value(derived["A"][0], n)
    quarter = arc(mp.pi / 2)
    worst = {}
    for deg in (1, 10, 30, 45, 60, 80, 89):
        phi = mp.radians(deg)
        chi = chi_of(phi)
        mu = mp.pi / 2 * arc(phi) / quarter
        arc_series = (a0 * phi + sum(value(derived["A"][j], n) * mp.sin(2 * j * phi)
                                     for j in range(1, 7))) / (1 + n)
        errors = {
            "meridian arc (A)": arc_series - arc(phi),
            "rectifying radius (A0)": a0 / (1 + n) * mp.pi / 2 - quarter,
            "conformal latitude (c)": phi + sines(derived["c"], phi) - chi,
            "geodetic latitude (delta)": chi + sines(derived["delta"], chi) - phi,
            "forward (alpha)": chi + sines(derived["alpha"], chi) - mu,
            "inverse (beta)": mu - sines(derived["beta"], mu) - chi,
        }
        for k, v in errors.items():
            worst[k] = max(worst.get(k, 0), abs(v))
    for k, v in worst.items():
        # terms of n^7 are about 1e-20 here; 1e-17 leaves room for their coefficients
        if v > 1e-17:
            failures.append(f"the derived {k} series is off by {mp.nstr(v, 3)} rad")
        else:
            print(f"ok  {k}: within {mp.nstr(v, 2)} of the closed form")


if __name__ == "__main__":
    run([check_derivation, check_code],
        "all coefficients are the derivation's")
