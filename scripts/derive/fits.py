#!/usr/bin/python3
"""Makes the fast kernels' polynomial fits and constants (src/simd/): prints
them as the C++ arrays that src/simd/fast_math-inl.h holds, with the largest
error of each.

Each fit is a polynomial P in z = x^2 for an even function (f = P(x^2)) or
for the odd part beyond x (f = x + x^3 P(x^2)), on |x| <= R: mpmath's chebyfit
interpolates the function of z at the Chebyshev nodes of [0, R^2] in
40-digit arithmetic, and each coefficient is rounded to the nearest double.
Interpolation at those nodes is within a small factor of the best (minimax)
polynomial of its degree, and the errors are far below what the kernels need
(1.5e-15 rad is 1e-8 m on the ground), so nothing finer is wanted.

The error of a fit is the largest |fit(x) - f(x)| on the range, the fit taken
with its double coefficients and evaluated exactly: what the coefficients
give, without the rounding of the kernel's own arithmetic (a few units in the
last place more, which the kernels' tests measure against the exact paths).

usage: fits.py     prints the arrays and the constants
"""
import mpmath as mp

import command

DIGITS = 40


def odd_part(f):
    """(f(x) - x) / x^3 as a function of z = x^2."""
    return lambda z: (f(mp.sqrt(z)) - mp.sqrt(z)) / z**1.5


def even(f):
    return lambda z: f(mp.sqrt(z))


# name: (kind, the function, its function of z, R, number of coefficients, what)
FITS = {
    "sin_c": ("odd", mp.sin, odd_part(mp.sin), lambda: mp.pi / 4, 6, "sin r = r + r^3 P(r^2), |r| <= pi/4"),
    "cos_c": ("even", mp.cos, even(mp.cos), lambda: mp.pi / 4, 7, "cos r = P(r^2), |r| <= pi/4"),
    "sinh_c": ("odd", mp.sinh, odd_part(mp.sinh), lambda: mp.mpf(1) / 4, 4,
               "sinh e = e + e^3 P(e^2), |e| <= 1/4"),
    "cosh_c": ("even", mp.cosh, even(mp.cosh), lambda: mp.mpf(1) / 4, 6, "cosh e = P(e^2), |e| <= 1/4"),
    "atan_c": ("odd", mp.atan, odd_part(mp.atan), lambda: mp.tan(mp.pi / 8), 10,
               "atan u = u + u^3 P(u^2), |u| <= tan(pi/8)"),
    "atanh_c": ("odd", mp.atanh, odd_part(mp.atanh), lambda: mp.mpf(1) / 4, 8,
                "atanh u = u + u^3 P(u^2), |u| <= 1/4"),
}


def fit(name):
    """The coefficients c[0], c[1], ... of P (lowest power first) as doubles."""
    kind, f, g, R, terms, what = FITS[name]
    with mp.workdps(DIGITS):
        p = mp.chebyfit(g, [0, R() ** 2], terms)
        return [float(c) for c in reversed(p)]


def fit_error(name, coefs, samples=4000):
    """The largest |fit - f| on [0, R] (both are odd or even), the
    coefficients as given, evaluated in 40-digit arithmetic."""
    kind, f, g, R, terms, what = FITS[name]
    with mp.workdps(DIGITS):
        r = R()
        worst = mp.mpf(0)
        for i in range(samples + 1):
            # denser near the end, where the error of an odd fit is largest
            x = r * mp.sin(mp.pi / 2 * i / samples)
            z = x * x
            p = mp.mpf(0)
            for c in reversed(coefs):
                p = p * z + mp.mpf(c)
            approx = p if kind == "even" else x + x**3 * p
            worst = max(worst, abs(approx - f(x)))
        return float(worst)


def taylor_error(kind, limit, terms):
    """The error of the Taylor polynomial of sin or cos (or sinh, cosh) to
    the given number of terms at |d| = limit: the first term left out bounds
    it (the series alternate or, for sinh and cosh, the rest is smaller than
    the first term left out times 1/(1 - d^2/20) < 1.01)."""
    with mp.workdps(DIGITS):
        d = mp.mpf(limit)
        power = (2 * terms + 1) if kind in ("sin", "sinh") else 2 * terms
        return float(d**power / mp.factorial(power) * mp.mpf("1.01"))


def split(value, bits, parts):
    """value as a sum of doubles, all but the last truncated to bits
    significant bits, so that a product of the first parts by an integer
    below 2^(53 - bits) is exact (Cody and Waite's reduction)."""
    out = []
    with mp.workdps(DIGITS):
        rest = value()
        for i in range(parts):
            if i == parts - 1:
                out.append(float(rest))
            else:
                e = mp.floor(mp.log(abs(rest), 2))
                scale = mp.mpf(2) ** (bits - 1 - e)
                out.append(float(mp.floor(rest * scale) / scale))
            rest -= mp.mpf(out[-1])
    return out


# The reductions' constants: name -> (value, bits of the leading parts, parts).
SPLITS = {
    "pi/2, with FMA": (lambda: mp.pi / 2, 53, 2),
    "pi/2, without FMA": (lambda: mp.pi / 2, 33, 3),
    "2 pi": (lambda: 2 * mp.pi, 20, 3),
}

CONSTANTS = {
    "2 / pi": lambda: 2 / mp.pi,
    "1 / (2 pi)": lambda: 1 / (2 * mp.pi),
    "pi / 4": lambda: mp.pi / 4,
    "pi / 2": lambda: mp.pi / 2,
    "pi": lambda: mp.pi,
    "tan(pi / 8)": lambda: mp.tan(mp.pi / 8),
}


def constant(name):
    with mp.workdps(DIGITS):
        return float(CONSTANTS[name]())


def cpp_array(name, coefs):
    body = ", ".join(repr(c) for c in coefs)
    return f"constexpr double {name}[{len(coefs)}] = {{{body}}};"


def lines(arguments):
    out = []
    for name in FITS:
        coefs = fit(name)
        out.append(f"// {FITS[name][5]}: error {fit_error(name, coefs):.2g}")
        out.append(cpp_array(name, coefs))
    for name, (value, bits, parts) in SPLITS.items():
        out.append(f"// {name} in {parts} parts: {', '.join(repr(v) for v in split(value, bits, parts))}")
    for name in CONSTANTS:
        out.append(f"// {name} = {constant(name)!r}")
    return out


if __name__ == "__main__":
    command.run("the fits", "Prints the fast kernels' polynomial fits and constants as C++ arrays, "
                "with the largest error of each.", lines)
