/*
 * Takes latitude and longitude to transverse Mercator x and y. make_series derives a datum and
 * zone's series: origin longitude, the factor k, Krueger's five coefficients, the radius abar and
 * the origin's arc qs. forward_point takes that series and one position to x and y. projxy chains
 * the two for one point and keeps nothing between calls.
 */
#include "projection.h"

#include "tables.h"

#include <cmath>

namespace gx::detail {

// Every expression below is written in the order in which it must be
// evaluated: the build forbids contraction into fused multiply-adds and any
// reassociation, so these lines are the arithmetic, operation for operation.

series make_series(std::int32_t datum, std::int32_t zone) noexcept {
    const zone_origin& z = zone_for(zone);
    const ellipsoid& e = ellipsoid_for(datum);

    const double phi0 = z.lat / rho;
    series s{};
    s.lam0 = decode_dm(z.lon_dm) / rho;

    // n = 1 / (2F - 1), with F - 1 formed first and F added after, as the fixed order requires.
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

    const double a0 = (1.0 + 0.25 * n2) + 0.015625 * n4;
    const double a1 = ((-0.125 * n2 - 0.015625 * n4) * n + n) * -1.5;
    const double a2 = (n2 - 0.25 * n4) * 0.9375;
    const double a3 = ((n2 - 0.3125 * n4) * n) * -0.7291666666666666;
    const double a4 = 0.615234375 * n4;
    const double a5 = -0.54140625 * n5;

    const double q = (e.a * m0) / (1.0 + n);
    s.abar = a0 * q;

    // The origin's meridian arc, summed from the a0 term upward; scaled by q it gives qs, which
    // forward_point subtracts so that x is counted from the origin's latitude.
    double arc = a0 * phi0;
    arc = arc + a1 * std::sin(2.0 * phi0);
    arc = arc + a2 * std::sin(4.0 * phi0);
    arc = arc + a3 * std::sin(6.0 * phi0);
    arc = arc + a4 * std::sin(8.0 * phi0);
    arc = arc + a5 * std::sin(10.0 * phi0);
    s.qs = q * arc;
    return s;
}

xy forward_point(const series& s, double lat, double lon) noexcept {
    const double phi = lat / rho;
    const double lam = lon / rho;

    // Tangent of the conformal latitude.
    const double sphi = std::sin(phi);
    const double p = std::atanh(sphi);
    const double q = std::atanh(sphi * s.k);
    const double t = std::sinh(p - s.k * q);

    // Transverse Mercator of the conformal sphere.
    const double dl = lam - s.lam0;
    const double sdl = std::sin(dl);
    const double cdl = std::cos(dl);
    // One-argument atan: more than 90 degrees from the central meridian cdl is negative, and xi
    // folds back instead of passing pi/2.
    const double xi = std::atan(t / cdl);
    const double eta = std::atanh(sdl / std::sqrt(t * t + 1.0));

    // Krueger's series, summed from the left.
    double sx = xi;
    double sy = eta;
    // Term j adds alpha[j-1] sin(2j xi) cosh(2j eta) to x and alpha[j-1] cos(2j xi) sinh(2j eta)
    // to y; on the central meridian eta is 0, so y stays 0.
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
    return {s.abar * sx - s.qs, s.abar * sy};
}

void projxy(const std::int32_t* selector, const std::int32_t* datum, const std::int32_t* zone,
            const double* lat, const double* lon, double* result) noexcept {
    const xy c = forward_point(make_series(*datum, *zone), *lat, *lon);
    // Selector 1 gives x and 2 gives y; any other value leaves *result unwritten, though the
    // projection is still computed.
    if (*selector == 1) {
        *result = c.x;
    } else if (*selector == 2) {
        *result = c.y;
    }
}

} // namespace gx::detail
