// The fast batch inverse projection. Compiled once for every SIMD
// instruction set the build targets, like the fast forward (fast.cpp); the
// first call picks the best one the processor runs. Multiply-adds are fused
// where the instruction set has FMA.
#include "fast_inverse.h"

#include "fpguard.h"
#include "parallel.h"
#include "tables.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "fast_inverse.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
// foreach_target.h must come first.
#include <hwy/contrib/math/math-inl.h>
#include <hwy/highway.h>

#ifndef GEXO_FAST_INVERSE_CONSTANTS
#define GEXO_FAST_INVERSE_CONSTANTS
namespace gx::detail {

// What the vector code reads for one zone and datum, from tm_constants.
struct fast_inverse_constants {
    double qs;       // meridian arc of the origin, scaled by m0
    double inv_abar; // 1 / the rectifying radius scaled by m0
    double beta[6];  // Krueger's inverse coefficients
    double delta[6]; // conformal to geodetic latitude
    double lon0;     // longitude of origin, degrees
};

} // namespace gx::detail
#endif

HWY_BEFORE_NAMESPACE();
namespace gx::detail::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// c[0] + c[1] z + ... + c[N-1] z^(N-1), as two Horner chains in z^2 (even
// and odd coefficients) that run side by side: half the latency of one.
template <std::size_t N, class D, class V> HWY_INLINE V poly(D d, V z, const double (&c)[N]) {
    const V z2 = hn::Mul(z, z);
    constexpr std::size_t last_even = (N - 1) / 2 * 2;
    constexpr std::size_t last_odd = N >= 2 ? (N - 2) / 2 * 2 + 1 : 0;
    V even = hn::Set(d, c[last_even]);
    for (std::size_t i = last_even; i >= 2; i -= 2)
        even = hn::MulAdd(even, z2, hn::Set(d, c[i - 2]));
    if constexpr (N == 1) {
        return even;
    } else {
        V odd = hn::Set(d, c[last_odd]);
        for (std::size_t i = last_odd; i >= 3; i -= 2)
            odd = hn::MulAdd(odd, z2, hn::Set(d, c[i - 2]));
        return hn::MulAdd(odd, z, even);
    }
}

// Polynomial fits (Chebyshev, on the ranges named; the largest error of the
// function in brackets, far below the 1.5e-15 rad that 1e-8 m is on the
// ground): sin r = r + r^3 P(r^2) and cos r on |r| <= pi/4 [1e-17, 5e-17];
// sinh e = e + e^3 P(e^2) and cosh e on |e| <= 0.25 [5e-17, 1e-19];
// atan u = u + u^3 P(u^2) on |u| <= tan(pi/8) [7e-17].
constexpr double sin_c[6] = {-0.16666666666666666,    0.008333333333330948,
                             -0.00019841269836758574, 2.755731610255244e-06,
                             -2.5051131845003624e-08, 1.5918129294866608e-10};
constexpr double cos_c[7] = {1.0,
                             -0.4999999999999925,
                             0.041666666666472306,
                             -0.0013888888869978658,
                             2.4801578538562985e-05,
                             -2.755523388484742e-07,
                             2.0630454379662294e-09};
constexpr double sinh_c[4] = {0.1666666666666637, 0.008333333334863599, 0.00019841257599970108,
                              2.758865161646291e-06};
constexpr double cosh_c[6] = {1.0,
                              0.5000000000000001,
                              0.041666666666653585,
                              0.0013888888897816876,
                              2.480155975505471e-05,
                              2.7596488357534196e-07};
constexpr double atan_c[10] = {-0.3333333333333325,  0.19999999999898407,  -0.1428571426609662,
                               0.11111109636534361,  -0.09090852557176049, 0.0769105515839315,
                               -0.06649613695291669, 0.05736332165907643,  -0.04483334622272886,
                               0.02275052699336167};
// The corrections of Krueger's inverse series below small_d (in a zone they
// stay below 2e-3): sin d = d - d^3/6 + d^5/120 and cos d = 1 - d^2/2 +
// d^4/24, errors below 3e-17, and the same for sinh and cosh.
constexpr double small_d = 0.004;
constexpr double small_sin_c[2] = {-0.16666666666666666, 0.008333333333333333};
constexpr double small_cos_c[3] = {1.0, -0.5, 0.041666666666666664};
constexpr double small_sinh_c[2] = {0.16666666666666666, 0.008333333333333333};
constexpr double small_cosh_c[3] = {1.0, 0.5, 0.041666666666666664};

constexpr double pi_v = 3.141592653589793;

// sin and cos of any angle (accurate to about 1e-16 for |a| below about
// 1e6): the nearest multiple k of pi/2 taken off in three parts (exact with
// or without FMA), the polynomials on [-pi/4, pi/4], then the quadrant.
template <class D, class V> HWY_INLINE void sin_cos(D d, V a, V& s, V& c) {
    const V k = hn::Round(hn::Mul(a, hn::Set(d, 0.6366197723675814)));
    V r = hn::NegMulAdd(k, hn::Set(d, 1.5707963267341256), a);
    r = hn::NegMulAdd(k, hn::Set(d, 6.077100506303966e-11), r);
    r = hn::NegMulAdd(k, hn::Set(d, 2.0222662487959506e-21), r);
    const V z = hn::Mul(r, r);
    const V sr = hn::MulAdd(hn::Mul(r, z), poly(d, z, sin_c), r);
    const V cr = poly(d, z, cos_c);
    // The quadrant's two low bits, from the integer k in the low mantissa
    // bits of k + 1.5 * 2^52.
    const hn::RebindToUnsigned<D> du;
    const auto q = hn::BitCast(du, hn::Add(k, hn::Set(d, 6755399441055744.0)));
    const auto one_u = hn::Set(du, 1);
    const auto odd = hn::RebindMask(d, hn::Eq(hn::And(q, one_u), one_u));
    // sin: quadrants 2 and 3 negative; cos: quadrants 1 and 2.
    const V sign_s = hn::BitCast(d, hn::ShiftLeft<62>(hn::And(q, hn::Set(du, 2))));
    const V sign_c = hn::BitCast(d, hn::ShiftLeft<62>(hn::And(hn::Add(q, one_u), hn::Set(du, 2))));
    s = hn::Xor(hn::IfThenElse(odd, cr, sr), sign_s);
    c = hn::Xor(hn::IfThenElse(odd, sr, cr), sign_c);
}

// atan2(y, x), one division: with m and M the smaller and larger of |x| and
// |y|, atan(m / M) or, above pi/8, pi/4 + atan((m - M) / (m + M)), then the
// octant. Both zero give zero; NaN is the caller's to handle.
template <class D, class V> HWY_INLINE V atan2v(D d, V y, V x) {
    const V ax = hn::Abs(x);
    const V ay = hn::Abs(y);
    const V big = hn::Max(ax, ay);
    const V small = hn::Min(ax, ay);
    const auto upper = hn::Gt(small, hn::Mul(big, hn::Set(d, 0.41421356237309503)));
    const V num = hn::IfThenElse(upper, hn::Sub(small, big), small);
    const V den = hn::IfThenElse(upper, hn::Add(small, big), big);
    const V u = hn::IfThenZeroElse(hn::Eq(den, hn::Zero(d)), hn::Div(num, den));
    const V z = hn::Mul(u, u);
    V a = hn::MulAdd(hn::Mul(u, z), poly(d, z, atan_c), u);
    a = hn::IfThenElse(upper, hn::Add(a, hn::Set(d, 0.7853981633974483)), a);
    a = hn::IfThenElse(hn::Gt(ay, ax), hn::Sub(hn::Set(d, 1.5707963267948966), a), a);
    a = hn::IfThenElse(hn::Lt(x, hn::Zero(d)), hn::Sub(hn::Set(d, pi_v), a), a);
    return hn::CopySign(a, y);
}

// The inverse of one vector of points, in stages. The block runs each stage
// for several vectors in turn, so that the processor, which sees a few
// hundred instructions ahead, works on one vector's stage while another's
// waits for its results (one vector's stages depend on each other all the
// way; run one after the other they keep most units idle).
template <class V> struct inv_state {
    V xi, eta;   // on the rectifying sphere
    V sx, cx;    // sin and cos of xi
    V sh, ch;    // sinh and cosh of eta
    V dxi, deta; // Krueger's corrections
    V sxp, cxp;  // sin and cos of xi' = xi - dxi
    V shp;       // sinh of eta' = eta - deta
    V r;         // hypot(sinh eta', cos xi')
    V dlam, chi; // longitude difference, conformal latitude
};

// xi and eta; their sines, cosines and hyperbolic functions.
template <class D, class V>
HWY_INLINE void stage_functions(D d, const fast_inverse_constants& c, V x, V y, inv_state<V>& st) {
    const V inv_abar = hn::Set(d, c.inv_abar);
    st.xi = hn::Mul(hn::Add(x, hn::Set(d, c.qs)), inv_abar);
    st.eta = hn::Mul(y, inv_abar);
    sin_cos(d, st.xi, st.sx, st.cx);
    const V ze = hn::Mul(st.eta, st.eta);
    st.sh = hn::MulAdd(hn::Mul(st.eta, ze), poly(d, ze, sinh_c), st.eta);
    st.ch = poly(d, ze, cosh_c);
}

// Beyond |eta| = 0.25 (14 degrees from the central meridian at the equator)
// sinh and cosh from the exponential.
template <class D, class V> HWY_INLINE void far_eta(D d, inv_state<V>& st) {
    const V half = hn::Set(d, 0.5);
    const auto far = hn::Gt(hn::Abs(st.eta), hn::Set(d, 0.25));
    if (HWY_UNLIKELY(!hn::AllFalse(d, far))) {
        const V e = hn::Exp(d, st.eta);
        const V ei = hn::Div(hn::Set(d, 1.0), e);
        st.sh = hn::IfThenElse(far, hn::Mul(hn::Sub(e, ei), half), st.sh);
        st.ch = hn::IfThenElse(far, hn::Mul(hn::Add(e, ei), half), st.ch);
    }
}

// Krueger's inverse series, sum_j beta_j sin(2 j zeta) with zeta = xi + i
// eta, by Clenshaw's recurrence in complex arithmetic on the double angles.
template <class D, class V>
HWY_INLINE void stage_series(D d, const fast_inverse_constants& c, inv_state<V>& st) {
    const V one = hn::Set(d, 1.0);
    const V s2 = hn::Mul(hn::Add(st.sx, st.sx), st.cx);                 // sin 2xi
    const V c2 = hn::Mul(hn::Sub(st.cx, st.sx), hn::Add(st.cx, st.sx)); // cos 2xi
    const V sh2 = hn::Mul(hn::Add(st.sh, st.sh), st.ch);                // sinh 2eta
    const V ch2 = hn::MulAdd(hn::Add(st.sh, st.sh), st.sh, one);        // cosh 2eta
    const V ar = hn::Mul(hn::Add(c2, c2), ch2);
    const V ai = hn::Neg(hn::Mul(hn::Add(s2, s2), sh2));
    V pr = hn::Set(d, c.beta[5]); // b_6
    V pi = hn::Zero(d);
    V br = hn::MulAdd(ar, pr, hn::Set(d, c.beta[4])); // b_5
    V bi = hn::Mul(ai, pr);
    for (int j = 3; j >= 0; --j) {
        const V nr = hn::Sub(hn::MulAdd(ar, br, hn::NegMulAdd(ai, bi, hn::Set(d, c.beta[j]))), pr);
        const V ni = hn::Sub(hn::MulAdd(ar, bi, hn::Mul(ai, br)), pi);
        pr = br;
        pi = bi;
        br = nr;
        bi = ni;
    }
    const V szr = hn::Mul(s2, ch2); // sin 2zeta
    const V szi = hn::Mul(c2, sh2);
    st.dxi = hn::MulSub(br, szr, hn::Mul(bi, szi));
    st.deta = hn::MulAdd(br, szi, hn::Mul(bi, szr));
}

// xi' and eta' by the addition theorems, with the polynomials of the small
// corrections.
template <class D, class V> HWY_INLINE void stage_sphere(D d, inv_state<V>& st) {
    const V zd = hn::Mul(st.dxi, st.dxi);
    const V sd = hn::MulAdd(hn::Mul(st.dxi, zd), poly(d, zd, small_sin_c), st.dxi);
    const V cd = poly(d, zd, small_cos_c);
    const V ze = hn::Mul(st.deta, st.deta);
    const V shd = hn::MulAdd(hn::Mul(st.deta, ze), poly(d, ze, small_sinh_c), st.deta);
    const V chd = poly(d, ze, small_cosh_c);
    st.sxp = hn::MulSub(st.sx, cd, hn::Mul(st.cx, sd));
    st.cxp = hn::MulAdd(st.cx, cd, hn::Mul(st.sx, sd));
    st.shp = hn::MulSub(st.sh, chd, hn::Mul(st.ch, shd));
}

// Far outside any zone the corrections are not small: there the functions
// of xi' and eta' themselves.
template <class D, class V> HWY_INLINE void big_corrections(D d, inv_state<V>& st) {
    const V lim = hn::Set(d, small_d);
    const auto big = hn::Or(hn::Ge(hn::Abs(st.dxi), lim), hn::Ge(hn::Abs(st.deta), lim));
    if (HWY_UNLIKELY(!hn::AllFalse(d, big))) {
        const V xip = hn::Sub(st.xi, st.dxi);
        const V etap = hn::Sub(st.eta, st.deta);
        st.sxp = hn::IfThenElse(big, hn::Sin(d, xip), st.sxp);
        st.cxp = hn::IfThenElse(big, hn::Cos(d, xip), st.cxp);
        st.shp = hn::IfThenElse(big, hn::Sinh(d, etap), st.shp);
    }
}

// The longitude difference: atan2(sinh eta', cos xi').
template <class D, class V> HWY_INLINE void stage_longitude(D d, inv_state<V>& st) {
    st.r = hn::Sqrt(hn::MulAdd(st.shp, st.shp, hn::Mul(st.cxp, st.cxp)));
    st.dlam = atan2v(d, st.shp, st.cxp);
}

// The conformal latitude: atan2(sin xi', r).
template <class D, class V> HWY_INLINE void stage_conformal(D d, inv_state<V>& st) {
    st.chi = atan2v(d, st.sxp, st.r);
}

// Conformal to geodetic latitude by Clenshaw's recurrence on the double angle
// of chi; degrees out. NaN or infinite X or Y (or both beyond 1e300 m) gives
// NaN.
template <class D, class V>
HWY_INLINE void stage_latitude(D d, const fast_inverse_constants& c, const inv_state<V>& st, V& lat,
                               V& lon) {
    const V q = hn::Div(hn::Set(d, 1.0), hn::MulAdd(st.sxp, st.sxp, hn::Mul(st.r, st.r)));
    const V s2c = hn::Mul(hn::Mul(hn::Add(st.sxp, st.sxp), st.r), q);
    const V c2c = hn::Mul(hn::Mul(hn::Sub(st.r, st.sxp), hn::Add(st.r, st.sxp)), q);
    const V a2 = hn::Add(c2c, c2c);
    V p = hn::Set(d, c.delta[5]);
    V b = hn::MulAdd(a2, p, hn::Set(d, c.delta[4]));
    for (int j = 3; j >= 0; --j) {
        const V nb = hn::Sub(hn::MulAdd(a2, b, hn::Set(d, c.delta[j])), p);
        p = b;
        b = nb;
    }
    const V rho_v = hn::Set(d, rho);
    const auto finite = hn::IsFinite(hn::Add(st.xi, st.eta));
    lat = hn::IfThenElse(finite, hn::Mul(hn::MulAdd(b, s2c, st.chi), rho_v), hn::NaN(d));
    lon = hn::IfThenElse(finite, hn::MulAdd(st.dlam, rho_v, hn::Set(d, c.lon0)), hn::NaN(d));
}

// K vectors of points, stage by stage.
template <std::size_t K, class D>
HWY_INLINE void invert(D d, const fast_inverse_constants& c, const double* x, const double* y,
                       double* lat, double* lon) {
    using V = hn::Vec<D>;
    const std::size_t lanes = hn::Lanes(d);
    inv_state<V> st[K];
    for (std::size_t k = 0; k < K; ++k)
        stage_functions(d, c, hn::LoadU(d, x + k * lanes), hn::LoadU(d, y + k * lanes), st[k]);
    for (std::size_t k = 0; k < K; ++k)
        far_eta(d, st[k]);
    for (std::size_t k = 0; k < K; ++k)
        stage_series(d, c, st[k]);
    for (std::size_t k = 0; k < K; ++k)
        stage_sphere(d, st[k]);
    for (std::size_t k = 0; k < K; ++k)
        big_corrections(d, st[k]);
    for (std::size_t k = 0; k < K; ++k)
        stage_longitude(d, st[k]);
    for (std::size_t k = 0; k < K; ++k)
        stage_conformal(d, st[k]);
    for (std::size_t k = 0; k < K; ++k) {
        V la, lo;
        stage_latitude(d, c, st[k], la, lo);
        hn::StoreU(la, d, lat + k * lanes);
        hn::StoreU(lo, d, lon + k * lanes);
    }
}

void inverse_block(const fast_inverse_constants& c, const double* HWY_RESTRICT x,
                   const double* HWY_RESTRICT y, double* HWY_RESTRICT lat, double* HWY_RESTRICT lon,
                   std::size_t n) {
    const hn::ScalableTag<double> d;
    const std::size_t lanes = hn::Lanes(d);
    // Four vectors side by side: about a quarter faster than one at a time
    // on AVX2 (the build lets the compiler interleave their instructions).
    constexpr std::size_t K = 4;
    std::size_t i = 0;
    for (; i + K * lanes <= n; i += K * lanes)
        invert<K>(d, c, x + i, y + i, lat + i, lon + i);
    for (; i + lanes <= n; i += lanes)
        invert<1>(d, c, x + i, y + i, lat + i, lon + i);
    if (i < n) {
        // The last, partial vector through a buffer: no read or write past n.
        constexpr std::size_t max_lanes = HWY_MAX_BYTES / sizeof(double);
        HWY_ALIGN double bx[max_lanes] = {};
        HWY_ALIGN double by[max_lanes] = {};
        const std::size_t rest = n - i;
        std::copy_n(x + i, rest, bx);
        std::copy_n(y + i, rest, by);
        invert<1>(d, c, bx, by, bx, by);
        std::copy_n(bx, rest, lat + i);
        std::copy_n(by, rest, lon + i);
    }
}

std::int64_t inverse_target() {
    return HWY_TARGET;
}

} // namespace gx::detail::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace gx::detail {

HWY_EXPORT(inverse_block);
HWY_EXPORT(inverse_target);

void inverse_fast(const tm_constants& c, const double* x, const double* y, double* lat, double* lon,
                  std::size_t n) {
    fp_guard guard; // before the division below, which is inexact
    fast_inverse_constants f{};
    f.qs = c.fwd.qs;
    f.inv_abar = 1.0 / c.fwd.abar;
    std::copy(std::begin(c.beta), std::end(c.beta), f.beta);
    std::copy(std::begin(c.delta), std::end(c.delta), f.delta);
    f.lon0 = c.lon0;
    HWY_DYNAMIC_DISPATCH(inverse_block)(f, x, y, lat, lon, n);
}

void inverse_fast_parallel(const tm_constants& c, const double* x, const double* y, double* lat,
                           double* lon, std::size_t n, unsigned threads) {
    // As the forward: shares of whole cache lines, none below 16384 points.
    constexpr std::size_t min_share = 16384;
    constexpr std::size_t doubles_per_line = 8;
    run_in_shares(n, threads, min_share, doubles_per_line,
                  [&](std::size_t begin, std::size_t count) {
                      inverse_fast(c, x + begin, y + begin, lat + begin, lon + begin, count);
                  });
}

const char* fast_inverse_target_name() {
    return hwy::TargetName(HWY_DYNAMIC_DISPATCH(inverse_target)());
}

} // namespace gx::detail
#endif
