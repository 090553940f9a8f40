#include "core/inverse.h"

#include "core/domain.h"
#include "core/tables.h"

#include <cmath>
#include <cstddef>
#include <limits>

namespace gx::detail {

namespace {

// Where the corrections of Krueger's inverse series are below this, their
// sines, cosines and hyperbolic functions come from Taylor polynomials, with
// an absolute error below 6e-18 (within the zones, where the corrections stay
// below 2e-3, below 2e-30); beyond it, far outside any zone, from the math
// library.
constexpr double small_angle = 0.05;

// sin d and cos d for |d| < small_angle: their Taylor polynomials to d^7 and
// d^8, the fractions 1/k! divided while compiling (nearest doubles).
inline void small_sincos(double d, double& s, double& c) {
    const double d2 = d * d;
    s = d + d * d2 * ((-1.0 / 6) + d2 * ((1.0 / 120) + d2 * (-1.0 / 5040)));
    c = 1.0 + d2 * (-0.5 + d2 * ((1.0 / 24) + d2 * ((-1.0 / 720) + d2 * (1.0 / 40320))));
}

// sinh d and cosh d for |d| < small_angle.
inline void small_sinhcosh(double d, double& s, double& c) {
    const double d2 = d * d;
    s = d + d * d2 * ((1.0 / 6) + d2 * ((1.0 / 120) + d2 * (1.0 / 5040)));
    c = 1.0 + d2 * (0.5 + d2 * ((1.0 / 24) + d2 * ((1.0 / 720) + d2 * (1.0 / 40320))));
}

} // namespace

tm_constants make_constants(std::int32_t datum, std::int32_t zone) {
    tm_constants c{};
    c.fwd = make_series(datum, zone);
    const ellipsoid& e = ellipsoid_for(datum);
    c.a = e.a;
    c.lon0 = decode_dm(zone_for(zone).lon_dm);

    // The third flattening exactly as the forward derives it.
    const double n = 1.0 / ((e.F - 1.0) + e.F);
    const double n2 = n * n;
    const double n3 = n2 * n;
    const double n4 = n2 * n2;
    const double n5 = n4 * n;
    const double n6 = n3 * n3;
    // Krueger's inverse series, zeta' = zeta - sum_j beta_j sin 2j zeta, one
    // order beyond the forward's; it and the latitude's series below are
    // those scripts/derive/series.py derives (tests/core/series_test.py
    // checks these lines against it; docs/numerics.md).
    c.beta[0] = n / 2 - 2 * n2 / 3 + 37 * n3 / 96 - n4 / 360 - 81 * n5 / 512 + 96199 * n6 / 604800;
    c.beta[1] = n2 / 48 + n3 / 15 - 437 * n4 / 1440 + 46 * n5 / 105 - 1118711 * n6 / 3870720;
    c.beta[2] = 17 * n3 / 480 - 37 * n4 / 840 - 209 * n5 / 4480 + 5569 * n6 / 90720;
    c.beta[3] = 4397 * n4 / 161280 - 11 * n5 / 504 - 830251 * n6 / 7257600;
    c.beta[4] = 4583 * n5 / 161280 - 108847 * n6 / 3991680;
    c.beta[5] = 20648693 * n6 / 638668800;
    // The geodetic latitude from the conformal one, phi = chi + sum_j
    // delta_j sin(2 j chi), to n^6: the neglected terms are about 200 n^7,
    // below 1e-17 radians.
    c.delta[0] =
        n * (2.0 + n * (-2.0 / 3 +
                        n * (-2.0 + n * (116.0 / 45 + n * (26.0 / 45 + n * (-2854.0 / 675))))));
    c.delta[1] =
        n2 *
        (7.0 / 3 + n * (-8.0 / 5 + n * (-227.0 / 45 + n * (2704.0 / 315 + n * (2323.0 / 945)))));
    c.delta[2] = n3 * (56.0 / 15 + n * (-136.0 / 35 + n * (-1262.0 / 105 + n * (73814.0 / 2835))));
    c.delta[3] = n4 * (4279.0 / 630 + n * (-332.0 / 35 + n * (-399572.0 / 14175)));
    c.delta[4] = n5 * (4174.0 / 315 + n * (-144838.0 / 6237));
    c.delta[5] = n6 * (601676.0 / 22275);
    c.y_max = branch_easting(e.a, c.fwd.ecc);
    return c;
}

namespace {

// The inverse of K points side by side: every step is written once per
// point, the same expressions in the same order whatever K is, so that the
// batch (K = 8) gives the bits of the one-point form (K = 1). With several
// points the processor works on one while another waits for a math-library
// call. All inputs are read before any output is written.
template <std::size_t K>
[[gnu::always_inline]] inline void inverse_lanes(const tm_constants& c, const double* x,
                                                 const double* y, double* lat, double* lon) {
    const series& s = c.fwd;
    // Back onto the ellipsoid's transverse Mercator of the rectifying sphere.
    const plane_domain dom = domain_of(c);
    double xi[K];
    double eta[K];
    bool inside[K];
    for (std::size_t k = 0; k < K; ++k) {
        xi[k] = (x[k] + s.origin_arc) / s.rectifying_radius;
        eta[k] = y[k] / s.rectifying_radius;
        inside[k] = plane_fault(dom, x[k], y[k]) == fault_none;
    }

    // The only elementary functions of xi and eta; all multiple angles
    // follow from them. expm1 keeps the relative accuracy of sinh eta.
    double sx[K];
    double cx[K];
    double em[K];
    for (std::size_t k = 0; k < K; ++k) {
        sx[k] = std::sin(xi[k]);
        cx[k] = std::cos(xi[k]);
    }
    for (std::size_t k = 0; k < K; ++k)
        em[k] = std::expm1(eta[k]);

    // The loops below without calls or branches are plain arithmetic on
    // arrays, which the compiler may run on several points per instruction
    // (the same operations, so the same bits).
    double sh[K];
    double ch[K];
    double dxi[K];
    double deta[K];
    for (std::size_t k = 0; k < K; ++k) {
        const double u = 1.0 / (em[k] + 1.0); // e^-eta
        sh[k] = (em[k] + em[k] * u) * 0.5;
        ch[k] = ((em[k] + 1.0) + u) * 0.5;
        const double s2 = (sx[k] + sx[k]) * cx[k];           // sin 2xi
        const double c2 = (cx[k] - sx[k]) * (cx[k] + sx[k]); // cos 2xi
        const double sh2 = (sh[k] + sh[k]) * ch[k];          // sinh 2eta
        const double ch2 = (sh[k] + sh[k]) * sh[k] + 1.0;    // cosh 2eta

        // Krueger's inverse series, sum_j beta_j sin(2 j zeta) with zeta =
        // xi + i eta, by Clenshaw's recurrence b_j = beta_j + 2 cos(2 zeta)
        // b_(j+1) - b_(j+2) in complex arithmetic; the sum is b_1 sin(2 zeta).
        const double ar = (c2 + c2) * ch2;    // 2 cos 2zeta, real part
        const double ai = -((s2 + s2) * sh2); // and imaginary part
        double br = c.beta[5];
        double bi = 0.0;
        double pr = 0.0;
        double pi = 0.0;
#pragma GCC unroll 5
        for (int j = 4; j >= 0; --j) {
            const double nr = ((ar * br - ai * bi) - pr) + c.beta[j];
            const double ni = (ar * bi + ai * br) - pi;
            pr = br;
            pi = bi;
            br = nr;
            bi = ni;
        }
        const double szr = s2 * ch2; // sin 2zeta
        const double szi = c2 * sh2;
        dxi[k] = br * szr - bi * szi;
        deta[k] = br * szi + bi * szr;
    }

    // The conformal sphere's xi' = xi - dxi and eta' = eta - deta, through
    // their sines and hyperbolic sines by the addition theorems, with Taylor
    // polynomials of the small corrections; far outside any zone, where they
    // are not small, from the math library.
    double sxp[K];
    double cxp[K];
    double shp[K];
    for (std::size_t k = 0; k < K; ++k) {
        double sd = 0.0;
        double cd = 0.0;
        double shd = 0.0;
        double chd = 0.0;
        small_sincos(dxi[k], sd, cd);
        small_sinhcosh(deta[k], shd, chd);
        sxp[k] = sx[k] * cd - cx[k] * sd;
        cxp[k] = cx[k] * cd + sx[k] * sd;
        shp[k] = sh[k] * chd - ch[k] * shd;
    }
    for (std::size_t k = 0; k < K; ++k) {
        if (!(std::fabs(dxi[k]) < small_angle && std::fabs(deta[k]) < small_angle)) {
            sxp[k] = std::sin(xi[k] - dxi[k]);
            cxp[k] = std::cos(xi[k] - dxi[k]);
            shp[k] = std::sinh(eta[k] - deta[k]);
        }
    }

    // Sphere to conformal latitude chi and longitude difference:
    // tan chi = sin xi' / r and tan dlam = sinh eta' / cos xi', with
    // r = hypot(sinh eta', cos xi'). The one-argument arctangent is the
    // cheaper one; r is never negative, nor r and sin xi' zero together.
    double r[K];
    double dlam[K];
    double chi[K];
    for (std::size_t k = 0; k < K; ++k)
        r[k] = std::sqrt(shp[k] * shp[k] + cxp[k] * cxp[k]);
    for (std::size_t k = 0; k < K; ++k)
        dlam[k] = cxp[k] > 0.0 ? std::atan(shp[k] / cxp[k]) : std::atan2(shp[k], cxp[k]);
    for (std::size_t k = 0; k < K; ++k)
        chi[k] = std::atan(sxp[k] / r[k]);

    // Conformal to geodetic latitude, by Clenshaw's recurrence on the double
    // angle of chi: sin 2chi = 2 sin xi' r / cosh^2 eta', cos 2chi =
    // (r^2 - sin^2 xi') / cosh^2 eta', with cosh^2 eta' = sin^2 xi' + r^2.
    for (std::size_t k = 0; k < K; ++k) {
        const double q = 1.0 / (sxp[k] * sxp[k] + r[k] * r[k]);
        const double s2c = ((sxp[k] + sxp[k]) * r[k]) * q;
        const double c2c = ((r[k] - sxp[k]) * (r[k] + sxp[k])) * q;
        const double a2 = c2c + c2c;
        double b = c.delta[5];
        double p = 0.0;
#pragma GCC unroll 5
        for (int j = 4; j >= 0; --j) {
            const double nb = (a2 * b - p) + c.delta[j];
            p = b;
            b = nb;
        }
        const double phi = chi[k] + b * s2c;
        constexpr double nan = std::numeric_limits<double>::quiet_NaN();
        lat[k] = inside[k] ? phi * rho : nan;
        lon[k] = inside[k] ? c.lon0 + dlam[k] * rho : nan;
    }
}

} // namespace

geographic inverse_point(const tm_constants& c, double x, double y) {
    geographic g{};
    inverse_lanes<1>(c, &x, &y, &g.lat, &g.lon);
    return g;
}

void inverse_batch(const tm_constants& c, const double* x, const double* y, double* lat,
                   double* lon, std::size_t n) {
    // Eight points at a time: the calls of each step side by side, and the
    // arithmetic between them on two points per instruction; about 1.5 times
    // as fast as one point at a time. The last few one by one.
    constexpr std::size_t lanes = 8;
    std::size_t i = 0;
    for (; i + lanes <= n; i += lanes)
        inverse_lanes<lanes>(c, x + i, y + i, lat + i, lon + i);
    for (; i < n; ++i)
        inverse_lanes<1>(c, x + i, y + i, lat + i, lon + i);
}

convergence_scale convergence_and_scale(const tm_constants& c, double lat, double lon) {
    const series& s = c.fwd;
    // The tangent of the conformal latitude, tan chi = sinh(atanh(sin phi) -
    // e atanh(e sin phi)), as (sin phi cosh w - sinh w) / |cos phi| with
    // w = e atanh(e sin phi), Karney's tau' (2011; docs/numerics.md): the
    // same value, but with the distance to the pole carried by cos phi, not
    // by 1 - sin phi, which keeps only a few bits within a metre of a pole.
    // It stays finite at the poles (cos phi of the double nearest pi/2 is
    // 6e-17), where it gives the limits along the meridian of the longitude
    // given: convergence the longitude difference, scale the pole's. Beyond a
    // pole, as the forward, the latitude mirrored back.
    const double phi = lat / rho;
    const double sphi = std::sin(phi);
    const double cphi = std::fabs(std::cos(phi));
    const double sw = std::sinh(s.ecc * std::atanh(s.ecc * sphi));
    const double t = (sphi * std::sqrt(sw * sw + 1.0) - sw) / cphi; // tan chi
    const double dl = lon / rho - s.lam0;
    const double sdl = std::sin(dl);
    const double cdl = std::cos(dl);

    // The double angles of zeta' = xi' + i eta' without further elementary
    // functions: tan xi' = t / cos dl and tanh eta' = sin dl / sqrt(t^2 + 1)
    // share the denominator t^2 + cos^2 dl.
    const double d2 = t * t + 1.0;
    const double rd = std::sqrt(d2);
    const double denom = t * t + cdl * cdl;
    const double inv = 1.0 / denom;
    const double s2x = ((t + t) * cdl) * inv;         // sin 2xi'
    const double c2x = ((cdl - t) * (cdl + t)) * inv; // cos 2xi'
    const double ch2e = (sdl * sdl + d2) * inv;       // cosh 2eta'
    const double sh2e = ((sdl + sdl) * rd) * inv;     // sinh 2eta'

    // The derivative of Krueger's series, d(xi + i eta)/d(xi' + i eta') =
    // 1 + sum_j 2j alpha_j cos(2j zeta') = p - i q, by Clenshaw's recurrence
    // b_j = 2j alpha_j + 2 cos(2 zeta') b_(j+1) - b_(j+2) in complex
    // arithmetic; the sum is b_1 cos(2 zeta') - b_2.
    const double cr = c2x * ch2e; // cos 2zeta'
    const double ci = -(s2x * sh2e);
    const double ar = cr + cr;
    const double ai = ci + ci;
    double br = 10.0 * s.alpha[4];
    double bi = 0.0;
    double pr = 0.0;
    double pi = 0.0;
#pragma GCC unroll 4
    for (int j = 4; j >= 1; --j) {
        const double nr = ((ar * br - ai * bi) - pr) + (2.0 * j) * s.alpha[j - 1];
        const double ni = (ar * bi + ai * br) - pi;
        pr = br;
        pi = bi;
        br = nr;
        bi = ni;
    }
    const double p = 1.0 + ((br * cr - bi * ci) - pr);
    const double q = -((br * ci + bi * cr) - pi);

    // On the sphere, then the series' rotation and stretch.
    const double gammap = std::atan2(sdl * t, cdl * rd);
    const double gamma = gammap + std::atan2(q, p);
    const double ecc2 = s.ecc * s.ecc;
    // sqrt(1 - e^2 sin^2 phi) sec phi / hypot(tau', cos dl): the sphere's scale.
    const double sphere_scale = std::sqrt(1.0 - ecc2 * sphi * sphi) / (cphi * std::sqrt(denom));
    return {gamma * rho, s.rectifying_radius / c.a * std::sqrt(p * p + q * q) * sphere_scale};
}

void convergence_and_scale_batch(const tm_constants& c, const double* lat, const double* lon,
                                 double* gamma, double* scale, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const convergence_scale r = convergence_and_scale(c, lat[i], lon[i]);
        if (gamma != nullptr) gamma[i] = r.gamma;
        if (scale != nullptr) scale[i] = r.scale;
    }
}

} // namespace gx::detail
