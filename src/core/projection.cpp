#include "core/projection.h"

#include "core/tables.h"

#include <cmath>

namespace gx::detail {

// Every expression below is written in the order in which it must be
// evaluated: the build forbids contraction into fused multiply-adds and any
// reassociation, so these lines are the arithmetic, operation for operation.

namespace {

// What make_series derives before the meridian arc of the origin, and what
// that arc still needs. Always inlined: in forward_once the compiler can then
// evaluate the arithmetic on the ellipsoid's constants (n, the coefficients)
// while compiling, exactly as at run time (each operation is correctly
// rounded either way), which keeps divisions and a square root off the
// position's chain.
struct series_head {
    series s;
    double phi0;
    double a[6]; // meridian-arc coefficients A0 to A5
    double q;    // m0 a / (1 + n)
};

[[gnu::always_inline]] inline series_head make_head(std::int32_t datum, std::int32_t zone) {
    const zone_origin& z = zone_for(zone);
    const ellipsoid& e = ellipsoid_for(datum);

    series_head h{};
    h.phi0 = z.lat / rho;
    series& s = h.s;
    s.lam0 = decode_dm(z.lon_dm) / rho;

    const double n = 1.0 / ((e.F - 1.0) + e.F);
    const double r = std::sqrt(n);
    s.k = (r + r) / (1.0 + n);

    const double n2 = n * n;
    const double n4 = n2 * n2;
    const double n5 = n * n4;
    s.alpha[0] = ((0.3125 * n - 0.6666666666666666) * n + (0.5 - 0.4409722222222222 * n4)) * n +
                 0.22777777777777777 * n4;
    s.alpha[1] = ((0.2708333333333333 - 0.6 * n) * n + 0.44603174603174606 * n4) * n +
                 0.38680555555555557 * n4;
    s.alpha[2] = (0.25416666666666665 * n2 + 0.5603050595238095 * n4) * n - 0.7357142857142858 * n4;
    s.alpha[3] = 0.30729786706349205 * n4 - 1.0654761904761905 * n5;
    s.alpha[4] = 0.4306671626984127 * n5;

    h.a[0] = (1.0 + 0.25 * n2) + 0.015625 * n4;
    h.a[1] = ((-0.125 * n2 - 0.015625 * n4) * n + n) * -1.5;
    h.a[2] = (n2 - 0.25 * n4) * 0.9375;
    h.a[3] = ((n2 - 0.3125 * n4) * n) * -0.7291666666666666;
    h.a[4] = 0.615234375 * n4;
    h.a[5] = -0.54140625 * n5;

    h.q = (e.a * m0) / (1.0 + n);
    s.abar = h.a[0] * h.q;
    return h;
}

// sin(2 j phi0), the arc's j-th sine, j = 1 to 5.
inline double arc_sine(const series_head& h, int j) {
    return std::sin((2.0 * j) * h.phi0);
}

// The meridian arc of the origin, scaled by m0, from its five sines.
double meridian_arc(const series_head& h, const double (&sines)[5]) {
    double arc = h.a[0] * h.phi0;
    for (int j = 1; j <= 5; ++j)
        arc = arc + h.a[j] * sines[j - 1];
    return h.q * arc;
}

// The forward projection of one position. between(i), i = 0 to 4, runs
// independent work in the gaps of the dependent chain at the head of the
// computation (sine, the two inverse hyperbolic tangents, hyperbolic sine,
// then arctangent and inverse hyperbolic tangent), where the processor
// otherwise waits for each elementary function in turn; arc() gives the
// origin's meridian arc when X is formed.
//
// The order of the calls is chosen for speed only and changes no result:
// every expression is the same, evaluated the same way. A call's
// instructions reach the processor's out-of-order window in program order,
// and the window holds about three calls, so each slow step of the chain is
// followed by work that does not wait for it: two pieces of between() after
// the sine; the two inverse hyperbolic tangents side by side, as they only
// wait for the sine; the longitude difference's sine and cosine behind the
// hyperbolic sine, whose result then goes through a square root and a
// division. Measured against other orders, this one takes about 5 % less.
template <class Between, class Arc>
inline xy forward(const series& s, double lat, double lon, Between&& between, Arc&& arc) {
    const double phi = lat / rho;
    const double lam = lon / rho;

    // Tangent of the conformal latitude.
    const double sphi = std::sin(phi);
    between(0);
    between(1);
    const double p = std::atanh(sphi);
    const double q = std::atanh(sphi * s.k);
    between(2);
    const double t = std::sinh(p - s.k * q);

    // Transverse Mercator of the conformal sphere.
    const double dl = lam - s.lam0;
    const double sdl = std::sin(dl);
    const double cdl = std::cos(dl);
    between(3);
    const double xi = std::atan(t / cdl);
    const double eta = std::atanh(sdl / std::sqrt(t * t + 1.0));
    between(4);

    // Krueger's series, summed from the left.
    double sx = xi;
    double sy = eta;
#pragma GCC unroll 5
    for (int j = 1; j <= 5; ++j) {
        const double m = 2.0 * j;
        const double u = m * xi;
        const double v = m * eta;
        const double su = std::sin(u);
        const double cu = std::cos(u);
        const double chv = std::cosh(v);
        const double shv = std::sinh(v);
        sx = sx + (s.alpha[j - 1] * su) * chv;
        sy = sy + (s.alpha[j - 1] * cu) * shv;
    }
    return {s.abar * sx - arc(), s.abar * sy};
}

} // namespace

series make_series(std::int32_t datum, std::int32_t zone) noexcept {
    series_head h = make_head(datum, zone);
    double sines[5];
    for (int j = 1; j <= 5; ++j)
        sines[j - 1] = arc_sine(h, j);
    h.s.qs = meridian_arc(h, sines);
    return h.s;
}

xy forward_point(const series& s, double lat, double lon) noexcept {
    return forward(
        s, lat, lon, [](int) {}, [&s] { return s.qs; });
}

namespace {

// forward_once's body, also expanded in projxy: the exported function's
// path then makes no call besides those of the elementary functions.
[[gnu::always_inline]] inline xy once(std::int32_t datum, std::int32_t zone, double lat,
                                      double lon) {
    const series_head h = make_head(datum, zone);
    double sines[5];
    return forward(
        h.s, lat, lon, [&](int i) { sines[i] = arc_sine(h, i + 1); },
        [&] { return meridian_arc(h, sines); });
}

} // namespace

xy forward_once(std::int32_t datum, std::int32_t zone, double lat, double lon) noexcept {
    return once(datum, zone, lat, lon);
}

void projxy(const std::int32_t* selector, const std::int32_t* datum, const std::int32_t* zone,
            const double* lat, const double* lon, double* result) noexcept {
    const xy c = once(*datum, *zone, *lat, *lon);
    if (*selector == 1) {
        *result = c.x;
    } else if (*selector == 2) {
        *result = c.y;
    }
}

} // namespace gx::detail
