#include "core/projection.h"

#include "core/function_pairs.h"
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
    double arc[6];    // the meridian arc's coefficients A0 to A5
    double arc_scale; // m0 a / (1 + n)
};

[[gnu::always_inline]] inline series_head make_head(std::int32_t datum, std::int32_t zone) {
    const zone_origin& z = zone_for(zone);
    const ellipsoid& e = ellipsoid_for(datum);

    series_head h{};
    h.phi0 = z.lat / rho;
    series& s = h.s;
    s.lam0 = decode_dm(z.lon_dm) / rho;

    // The third flattening n = f / (2 - f) = 1 / (2F - 1), and e^2 = 4n / (1 + n)^2.
    const double n = 1.0 / ((e.F - 1.0) + e.F);
    const double r = std::sqrt(n);
    s.ecc = (r + r) / (1.0 + n);

    const double n2 = n * n;
    const double n4 = n2 * n2;
    const double n5 = n * n4;
    // Krueger's coefficients alpha_j to n^5, and the meridian arc's A_j:
    //   alpha1 = 1/2 n - 2/3 n^2 + 5/16 n^3 + 41/180 n^4 - 127/288 n^5
    //   alpha2 = 13/48 n^2 - 3/5 n^3 + 557/1440 n^4 + 281/630 n^5
    //   alpha3 = 61/240 n^3 - 103/140 n^4 + 15061/26880 n^5
    //   alpha4 = 49561/161280 n^4 - 179/168 n^5
    //   alpha5 = 34729/80640 n^5
    //   A0 = 1 + 1/4 n^2 + 1/64 n^4      A1 = -3/2 (n - 1/8 n^3 - 1/64 n^5)
    //   A2 = 15/16 (n^2 - 1/4 n^4)       A3 = -35/48 (n^3 - 5/16 n^5)
    //   A4 = 315/512 n^4                 A5 = -693/1280 n^5
    // (docs/numerics.md: their derivation and sources; scripts/derive/series.py
    // derives them, tests/core/series_test.py checks these lines against it).
    // Each fraction is divided while compiling, which rounds it to the nearest
    // double. The grouping is the one that gives the published results, and
    // the results depend on it to the last bit: change nothing here.
    s.alpha[0] = (((5.0 / 16) * n - (2.0 / 3)) * n + ((1.0 / 2) - (127.0 / 288) * n4)) * n +
                 (41.0 / 180) * n4;
    s.alpha[1] = (((13.0 / 48) - (3.0 / 5) * n) * n + (281.0 / 630) * n4) * n + (557.0 / 1440) * n4;
    s.alpha[2] = ((61.0 / 240) * n2 + (15061.0 / 26880) * n4) * n - (103.0 / 140) * n4;
    s.alpha[3] = (49561.0 / 161280) * n4 - (179.0 / 168) * n5;
    s.alpha[4] = (34729.0 / 80640) * n5;

    h.arc[0] = (1.0 + (1.0 / 4) * n2) + (1.0 / 64) * n4;
    h.arc[1] = (((-1.0 / 8) * n2 - (1.0 / 64) * n4) * n + n) * (-3.0 / 2);
    h.arc[2] = (n2 - (1.0 / 4) * n4) * (15.0 / 16);
    h.arc[3] = ((n2 - (5.0 / 16) * n4) * n) * (-35.0 / 48);
    h.arc[4] = (315.0 / 512) * n4;
    h.arc[5] = (-693.0 / 1280) * n5;

    h.arc_scale = (e.a * m0) / (1.0 + n);
    s.rectifying_radius = h.arc[0] * h.arc_scale;
    return h;
}

// sin(2 j phi0), the arc's j-th sine, j = 1 to 5.
inline double arc_sine(const series_head& h, int j) {
    return std::sin((2.0 * j) * h.phi0);
}

// The meridian arc of the origin, scaled by m0, from its five sines:
// S(phi0) = m0 a / (1 + n) (A0 phi0 + sum_j A_j sin 2j phi0), summed from the left.
double meridian_arc(const series_head& h, const double (&sines)[5]) {
    double arc = h.arc[0] * h.phi0;
    for (int j = 1; j <= 5; ++j)
        arc = arc + h.arc[j] * sines[j - 1];
    return h.arc_scale * arc;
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

    // The tangent of the conformal latitude chi,
    // tan chi = sinh(atanh(sin phi) - e atanh(e sin phi)).
    const double sphi = std::sin(phi);
    between(0);
    between(1);
    const double p = std::atanh(sphi);
    const double q = std::atanh(sphi * s.ecc);
    between(2);
    const double t = std::sinh(p - s.ecc * q);

    // The transverse Mercator of the conformal sphere (Gauss-Schreiber):
    // tan xi' = tan chi / cos dlam, tanh eta' = sin dlam / sqrt(1 + tan^2 chi).
    const double dl = lam - s.lam0;
    double sdl, cdl;
    sin_cos(dl, sdl, cdl);
    between(3);
    const double xip = std::atan(t / cdl);
    const double etap = std::atanh(sdl / std::sqrt(t * t + 1.0));
    between(4);

    // Krueger's series, xi = xi' + sum_j alpha_j sin 2j xi' cosh 2j eta' and
    // eta = eta' + sum_j alpha_j cos 2j xi' sinh 2j eta', summed from the left
    // (j = 1 first, each term's product in this order); then X = A-bar xi -
    // S(phi0) and Y = A-bar eta, with A-bar the rectifying radius times m0.
    double xi = xip;
    double eta = etap;
#pragma GCC unroll 5
    for (int j = 1; j <= 5; ++j) {
        const double m = 2.0 * j;
        const double u = m * xip;
        const double v = m * etap;
        double su, cu, chv, shv;
        sin_cos(u, su, cu);
        sinh_cosh(v, shv, chv);
        xi = xi + (s.alpha[j - 1] * su) * chv;
        eta = eta + (s.alpha[j - 1] * cu) * shv;
    }
    return {s.rectifying_radius * xi - arc(), s.rectifying_radius * eta};
}

#if defined(__EMSCRIPTEN__)
// forward for N positions side by side, for the batch loop in WebAssembly:
// each step of the chain above is made for all N positions before the next.
// V8 emits each elementary function's call where the program has it, and a
// processor's out-of-order window holds only a few of these calls, so one
// position's dependent chain alone leaves it mostly waiting; the other
// positions' calls of the same step are independent work for those waits.
// Each position gets forward's expressions, evaluated the same way, so its
// bits; the package's tests compare every element with the one-point results.
// Native builds keep their one-position loop, whose code is unchanged.
template <std::size_t N>
inline void forward_group(const series& s, const double (&lat)[N], const double (&lon)[N],
                          xy (&out)[N]) {
    double sphi[N], p[N], q[N], t[N], sdl[N], cdl[N], xip[N], etap[N], xi[N], eta[N];
    for (std::size_t k = 0; k < N; ++k)
        sphi[k] = std::sin(lat[k] / rho);
    for (std::size_t k = 0; k < N; ++k) {
        p[k] = std::atanh(sphi[k]);
        q[k] = std::atanh(sphi[k] * s.ecc);
    }
    for (std::size_t k = 0; k < N; ++k)
        t[k] = std::sinh(p[k] - s.ecc * q[k]);
    for (std::size_t k = 0; k < N; ++k)
        sin_cos(lon[k] / rho - s.lam0, sdl[k], cdl[k]);
    for (std::size_t k = 0; k < N; ++k) {
        xip[k] = std::atan(t[k] / cdl[k]);
        etap[k] = std::atanh(sdl[k] / std::sqrt(t[k] * t[k] + 1.0));
    }
    for (std::size_t k = 0; k < N; ++k) {
        xi[k] = xip[k];
        eta[k] = etap[k];
    }
    for (int j = 1; j <= 5; ++j) {
        const double m = 2.0 * j;
        for (std::size_t k = 0; k < N; ++k) {
            double su, cu, chv, shv;
            sin_cos(m * xip[k], su, cu);
            sinh_cosh(m * etap[k], shv, chv);
            xi[k] = xi[k] + (s.alpha[j - 1] * su) * chv;
            eta[k] = eta[k] + (s.alpha[j - 1] * cu) * shv;
        }
    }
    for (std::size_t k = 0; k < N; ++k)
        out[k] = {s.rectifying_radius * xi[k] - s.origin_arc, s.rectifying_radius * eta[k]};
}
#endif

} // namespace

series make_series(std::int32_t datum, std::int32_t zone) noexcept {
    series_head h = make_head(datum, zone);
    double sines[5];
    for (int j = 1; j <= 5; ++j)
        sines[j - 1] = arc_sine(h, j);
    h.s.origin_arc = meridian_arc(h, sines);
    return h.s;
}

xy forward_point(const series& s, double lat, double lon) noexcept {
    return forward(
        s, lat, lon, [](int) {}, [&s] { return s.origin_arc; });
}

#if defined(__EMSCRIPTEN__)
void forward_points(const series& s, const double* lat, const double* lon, double* x, double* y,
                    std::size_t n) noexcept {
    // Four at a time: against proj4js in Node (CPU time for 2 10^5 points,
    // in one process) one at a time ran at 0.89 times its speed, two at
    // 1.04-1.07, three 1.07, four 1.10-1.12, six and eight 1.01.
    constexpr std::size_t group = 4;
    std::size_t i = 0;
    for (; i + group <= n; i += group) {
        // All of a group's positions are read before any result is written:
        // x and y may be lat and lon themselves.
        double la[group];
        double lo[group];
        for (std::size_t k = 0; k < group; ++k) {
            la[k] = lat[i + k];
            lo[k] = lon[i + k];
        }
        xy r[group];
        forward_group(s, la, lo, r);
        for (std::size_t k = 0; k < group; ++k) {
            x[i + k] = r[k].x;
            y[i + k] = r[k].y;
        }
    }
    for (; i < n; ++i) {
        const xy r = forward_point(s, lat[i], lon[i]);
        x[i] = r.x;
        y[i] = r.y;
    }
}
#endif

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
