#!/usr/bin/python3
"""Derives the series of the transverse Mercator projection in the third
flattening n, as exact rationals: the coefficients that src/core writes as
fractions, and the ones tests/core/series_test.py checks the code against.

  A0 ... A5      the meridian arc, S(phi) = a / (1 + n) (A0 phi + sum_j Aj sin 2j phi)
  alpha1 ...     Krueger's forward series: zeta = zeta' + sum_j alpha_j sin 2j zeta'
  beta1 ...      Krueger's inverse series: zeta' = zeta - sum_j beta_j sin 2j zeta
  delta1 ...     conformal to geodetic latitude: phi = chi + sum_j delta_j sin 2j chi
  c1 ...         geodetic to conformal latitude: chi = phi + sum_j c_j sin 2j phi (not
                 used by the code: the step towards the others)

where phi is the geodetic latitude, chi the conformal one, mu the rectifying
one, zeta' = xi' + i eta' the transverse Mercator of the conformal sphere and
zeta = xi + i eta the projection divided by the rectifying radius. On the
central meridian (eta = 0) zeta' is chi and zeta is mu, so Krueger's series
are the series of mu - chi in chi and of chi - mu in mu; being analytic, the
same series hold off the meridian with the complex zeta' and zeta.

The algebra is plain: every quantity is a series in n whose coefficients are
trigonometric polynomials, held as exact rationals in the basis exp(i k x).
The conformal latitude comes from its closed form chi = gd(gd^-1(phi) - e
atanh(e sin phi)) (gd the Gudermannian, e^2 = 4n / (1 + n)^2) by Taylor
expansion in the second term; the meridian arc from the binomial series of
its integrand; everything else from these by substitution (Taylor expansion
of f(x + eps) in the small eps) and by reversion (fixed-point iteration,
which gains one order in n a step). Each step truncates at n^order.

usage: series.py [ORDER]    prints every series to n^ORDER (1 to 10, default 6)
"""
from fractions import Fraction
from math import factorial

import command


class Q2:
    """A number a + b i with a, b rational."""

    __slots__ = ("re", "im")

    def __init__(self, re=0, im=0):
        self.re = Fraction(re)
        self.im = Fraction(im)

    def __add__(self, o):
        return Q2(self.re + o.re, self.im + o.im)

    def __mul__(self, o):
        return Q2(self.re * o.re - self.im * o.im, self.re * o.im + self.im * o.re)

    def scaled(self, f):
        return Q2(self.re * f, self.im * f)

    def __bool__(self):
        return bool(self.re) or bool(self.im)


class Series:
    """sum over (p, k) of c[p, k] n^p exp(i k x), truncated after n^order."""

    def __init__(self, order, terms=None):
        self.order = order
        self.c = {}
        for key, v in (terms or {}).items():
            if key[0] <= order and v:
                self.c[key] = v

    @classmethod
    def sin(cls, order, k, coef):
        """coef sin(k x), coef a polynomial in n given as {power: rational}."""
        terms = {}
        for p, v in coef.items():
            # sin kx = (exp(ikx) - exp(-ikx)) / 2i
            terms[(p, k)] = Q2(0, -Fraction(v) / 2)
            terms[(p, -k)] = Q2(0, Fraction(v) / 2)
        return cls(order, terms)

    @classmethod
    def cos(cls, order, k, coef):
        terms = {}
        for p, v in coef.items():
            terms[(p, k)] = terms.get((p, k), Q2()) + Q2(Fraction(v) / 2)
            terms[(p, -k)] = terms.get((p, -k), Q2()) + Q2(Fraction(v) / 2)
        return cls(order, terms)

    @classmethod
    def const(cls, order, coef):
        return cls(order, {(p, 0): Q2(v) for p, v in coef.items()})

    def __add__(self, o):
        r = dict(self.c)
        for key, v in o.c.items():
            r[key] = r.get(key, Q2()) + v
        return Series(self.order, r)

    def __neg__(self):
        return self.scaled(-1)

    def __sub__(self, o):
        return self + (-o)

    def scaled(self, f):
        return Series(self.order, {key: v.scaled(Fraction(f)) for key, v in self.c.items()})

    def __mul__(self, o):
        r = {}
        for (p1, k1), v1 in self.c.items():
            for (p2, k2), v2 in o.c.items():
                if p1 + p2 > self.order:
                    continue
                key = (p1 + p2, k1 + k2)
                r[key] = r.get(key, Q2()) + v1 * v2
        return Series(self.order, r)

    def derivative(self):
        """d/dx: exp(ikx) -> i k exp(ikx)."""
        return Series(self.order, {(p, k): v * Q2(0, k) for (p, k), v in self.c.items()})

    def lowest_power(self):
        return min((p for p, _ in self.c), default=self.order + 1)

    def compose(self, eps):
        """f(x + eps(x)) for f = self, by Taylor's series; eps must be O(n)."""
        assert eps.lowest_power() >= 1
        result = Series(self.order)
        term = self
        power = Series.const(self.order, {0: 1})
        for m in range(self.order + 1):
            result = result + (term * power).scaled(Fraction(1, factorial(m)))
            term = term.derivative()
            power = power * eps
        return result

    def sine_coefficients(self):
        """The series as sum_k b_k sin(k x): {k: {power: rational}}; fails
        unless the series is odd and real."""
        out = {}
        for (p, k), v in self.c.items():
            if k == 0:
                raise ValueError("not an odd series: constant term")
            mirror = self.c.get((p, -k), Q2())
            if v.re != 0 or mirror.re != 0 or v.im != -mirror.im:
                raise ValueError("not a real sine series")
            if k > 0:
                # b sin kx contributes -b/2 i at exp(ikx)
                out.setdefault(k, {})[p] = -2 * v.im
        return out


def power_series(order, coef_of_power):
    """{p: coef} for p = 0 .. order."""
    return {p: Fraction(coef_of_power(p)) for p in range(order + 1)}


def poly_mul(a, b, order):
    r = {}
    for p1, v1 in a.items():
        for p2, v2 in b.items():
            if p1 + p2 <= order:
                r[p1 + p2] = r.get(p1 + p2, 0) + v1 * v2
    return {p: v for p, v in r.items() if v}


def poly_pow(a, m, order):
    r = {0: Fraction(1)}
    for _ in range(m):
        r = poly_mul(r, a, order)
    return r


def poly_inverse(a, order):
    """1 / a for a(0) != 0."""
    a0 = a[0]
    r = {0: 1 / a0}
    for p in range(1, order + 1):
        s = sum(a.get(j, 0) * r.get(p - j, 0) for j in range(1, p + 1))
        r[p] = -s / a0
    return {p: v for p, v in r.items() if v}


def e2_power(m, order):
    """e^(2m) = (4n)^m (1 + n)^(-2m) as a polynomial in n."""
    return {p + m: 4**m * binomial(-2 * m, p) for p in range(order + 1 - m)}


def binomial(x, k):
    """x choose k for any rational x."""
    r = Fraction(1)
    for j in range(k):
        r = r * (Fraction(x) - j) / (j + 1)
    return r


def conformal_latitude(order):
    """chi - phi as a series in n of trigonometric polynomials in phi.

    chi = gd(psi0 - eps) with psi0 = gd^-1(phi) and eps = e atanh(e sin phi)
    = sum_j e^(2j+2) sin^(2j+1) phi / (2j+1), which is O(n). The derivatives
    of gd at psi0 are (cos phi d/dphi)^(m-1) cos phi, since dphi/dpsi = cos phi.
    """
    sin_phi = Series.sin(order, 1, {0: 1})
    cos_phi = Series.cos(order, 1, {0: 1})
    eps = Series(order)
    odd_power = sin_phi
    for j in range(order):
        coef = e2_power(j + 1, order)
        eps = eps + Series.const(order, {p: v / (2 * j + 1) for p, v in coef.items()}) * odd_power
        odd_power = odd_power * sin_phi * sin_phi
    result = Series(order)
    deriv = cos_phi  # gd'(psi0)
    power = Series.const(order, {0: 1})
    for m in range(1, order + 1):
        power = power * (-eps)
        result = result + (deriv * power).scaled(Fraction(1, factorial(m)))
        deriv = cos_phi * deriv.derivative()
    return result


def meridian_arc(order):
    """A0 and A1 ... as polynomials in n ({power: rational}).

    S(phi) / a = (1 - n)^2 (1 + n) integral of (1 + 2n cos 2phi + n^2)^(-3/2)
    dphi, and 1 + 2n cos 2phi + n^2 = (1 + n w)(1 + n / w) with w = exp(2i
    phi): the coefficient of w^j is c_j = sum_q b_(q+j) b_q n^(2q+j), b_p =
    binomial(-3/2, p); the integral is c_0 phi + sum_j c_j sin(2j phi) / j.
    With S = a / (1 + n) (A0 phi + ...): Aj = (1 - n^2)^2 c_j / j (c_0 for A0).
    """
    b = [binomial(Fraction(-3, 2), p) for p in range(order + 1)]
    factor = {0: Fraction(1), 2: Fraction(-2), 4: Fraction(1)}  # (1 - n^2)^2
    coefs = []
    for j in range(order + 1):
        cj = {}
        q = 0
        while 2 * q + j <= order:
            cj[2 * q + j] = b[q + j] * b[q]
            q += 1
        aj = poly_mul(factor, cj, order)
        if j > 0:
            aj = {p: v / j for p, v in aj.items()}
        coefs.append(aj)
    return coefs


def revert(f, order):
    """For y = x + f(x), f an odd series O(n): x - y as a series in y."""
    g = -f  # x = y - f(x); iterate from x = y
    for _ in range(order):
        g = -f.compose(g)
    return g


def derive(order):
    """Every series to n^order: a dict of name -> list of {power: rational}
    (index j - 1 for the j-th coefficient; A starts at A0)."""
    chi = conformal_latitude(order)  # chi - phi in phi
    arc = meridian_arc(order)
    inv_a0 = poly_inverse(arc[0], order)
    # mu - phi in phi: (Aj / A0) sin 2j phi
    mu = Series(order)
    for j in range(1, order + 1):
        mu = mu + Series.sin(order, 2 * j, poly_mul(arc[j], inv_a0, order))
    delta = revert(chi, order)  # phi - chi in chi
    # mu - chi in chi: (phi - chi) + (mu - phi)(phi(chi))
    alpha = delta + mu.compose(delta)
    beta = -revert(alpha, order)  # -(chi - mu) in mu
    out = {"A": arc}
    for name, s in (("c", chi), ("delta", delta), ("alpha", alpha), ("beta", beta)):
        sines = s.sine_coefficients()
        assert all(k % 2 == 0 for k in sines), name
        out[name] = [sines.get(2 * j, {}) for j in range(1, order + 1)]
    return out


def conformal_polynomial(terms):
    """G's coefficients g_0 ... as polynomials in e^2 ({power of e^2:
    rational}): t |cos phi| = s G(s^2) with s = sin phi and t the tangent of
    the conformal latitude. With z = e atanh(e s) = s Z(s^2), Z(y) = sum_m
    e^(2m+2) y^m / (2m+1): s cosh z - sinh z = s sum_j y^j Z^2j (1/(2j)! -
    Z/(2j+1)!). g_m is exact for any e when every power of y up to m is
    kept: g_m has degree 2m + 1 in e^2."""
    top = 2 * terms + 1
    # polynomials in y whose coefficients are polynomials in E = e^2
    def ymul(a, b):
        r = {}
        for i, ai in a.items():
            for j, bj in b.items():
                if i + j < terms:
                    r[i + j] = poly_add(r.get(i + j, {}), poly_mul(ai, bj, top))
        return r
    z = {m: {m + 1: Fraction(1, 2 * m + 1)} for m in range(terms)}
    g = {}
    power = {0: {0: Fraction(1)}}  # Z^2j
    for j in range(terms):
        zp = ymul(power, z)
        for m in range(terms - j):
            term = poly_add(poly_scale(power.get(m, {}), Fraction(1, factorial(2 * j))),
                            poly_scale(zp.get(m, {}), Fraction(-1, factorial(2 * j + 1))))
            g[m + j] = poly_add(g.get(m + j, {}), term)
        power = ymul(zp, z)
    return [g.get(m, {}) for m in range(terms)]


def poly_add(a, b):
    r = dict(a)
    for p, v in b.items():
        r[p] = r.get(p, 0) + v
    return {p: v for p, v in r.items() if v}


def poly_scale(a, f):
    return {p: v * f for p, v in a.items() if v * f}


def format_poly(coef, var="n"):
    parts = []
    for p in sorted(coef):
        v = coef[p]
        sign = "-" if v < 0 else "+"
        mag = abs(v)
        num = str(mag) if mag != 1 or p == 0 else ""
        mono = "" if p == 0 else (var if p == 1 else f"{var}^{p}")
        body = f"{num} {mono}".strip() if num and mono else (num or mono)
        parts.append(f"{sign} {body}")
    text = " ".join(parts) if parts else "0"
    return text[2:] if text.startswith("+ ") else "-" + text[2:] if text.startswith("- ") else text


def lines(arguments):
    order = arguments.order
    series = derive(order)
    out = [f"# The series of the transverse Mercator projection to n^{order}, exact."]
    for name in ("A", "alpha", "beta", "delta", "c"):
        first = 0 if name == "A" else 1
        for j, coef in enumerate(series[name]):
            out.append(f"{name}{j + first} = {format_poly(coef)}")
    out.append("# The conformal latitude's polynomial, six terms as src/simd/conformal.h keeps:")
    out.append("# t |cos phi| = s G(s^2), G = sum_m g_m s^2m, g_m as polynomials in E = e^2.")
    for m, coef in enumerate(conformal_polynomial(6)):
        out.append(f"g{m} = {format_poly(coef, 'E')}")
    return out


def order_argument(parser):
    parser.add_argument("order", nargs="?", type=int, default=6, choices=range(1, 11),
                        metavar="ORDER", help="the highest power of n kept, 1 to 10 (default 6)")


if __name__ == "__main__":
    command.run("the series",
                "Prints the transverse Mercator series in the third flattening n, exact.",
                lines, order_argument)
