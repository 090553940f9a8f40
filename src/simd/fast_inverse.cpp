// The fast batch inverse projection. Compiled once for every SIMD
// instruction set the build targets, like the fast forward (fast.cpp); the
// first call picks the best one the processor runs. Multiply-adds are fused
// where the instruction set has FMA.
#include "simd/fast_inverse.h"

#include "core/domain.h"
#include "core/fpguard.h"
#include "core/tables.h"
#include "simd/parallel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "simd/fast_inverse.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
// foreach_target.h must come first.
#include "simd/vector_ops.h"
#include <hwy/contrib/math/math-inl.h>
#include <hwy/highway.h>
// The kernels' own polynomials, sine and cosine, and arctangent.
#include "simd/fast_math-inl.h"
// The walk over a batch, K vectors at a time.
#include "simd/blocks-inl.h"

#ifndef GEXO_FAST_INVERSE_CONSTANTS
#define GEXO_FAST_INVERSE_CONSTANTS
namespace gx::detail {

// What the vector code reads for one zone and datum, from tm_constants.
struct fast_inverse_constants {
    double origin_arc;            // meridian arc of the origin, scaled by m0
    double inv_rectifying_radius; // 1 / the rectifying radius scaled by m0
    double beta[6];               // Krueger's inverse coefficients
    double delta[6];              // conformal to geodetic latitude
    double lon0;                  // longitude of origin, degrees
    double x_min;                 // the plane domain (domain.h)
    double x_max;
    double y_max;
};

} // namespace gx::detail
#endif

HWY_BEFORE_NAMESPACE();
namespace gx::detail::HWY_NAMESPACE {
namespace hn = GEXO_VECTOR_OPS;

// The corrections of Krueger's inverse series below small_d (in a zone they
// stay below 2e-3): sin d = d - d^3/6 + d^5/120 and cos d = 1 - d^2/2 +
// d^4/24, errors below 3e-17, and the same for sinh and cosh.
constexpr double small_d = 0.004;
constexpr double small_sin_c[2] = {-0.16666666666666666, 0.008333333333333333};
constexpr double small_cos_c[3] = {1.0, -0.5, 0.041666666666666664};
constexpr double small_sinh_c[2] = {0.16666666666666666, 0.008333333333333333};
constexpr double small_cosh_c[3] = {1.0, 0.5, 0.041666666666666664};

// The inverse of one vector of points, in stages. The block runs each stage
// for several vectors in turn, so that the processor, which sees a few
// hundred instructions ahead, works on one vector's stage while another's
// waits for its results (one vector's stages depend on each other all the
// way; run one after the other they keep most units idle).
template <class V> struct inv_state {
    V inside;    // all bits set where X and Y are in the plane domain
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
    const V inv_radius = hn::Set(d, c.inv_rectifying_radius);
    // The exact path's test (plane_fault): NaN fails every comparison.
    const V ym = hn::Set(d, c.y_max);
    const auto inside =
        hn::And(hn::And(hn::Ge(x, hn::Set(d, c.x_min)), hn::Le(x, hn::Set(d, c.x_max))),
                hn::And(hn::Lt(y, ym), hn::Gt(y, hn::Neg(ym))));
    st.inside = hn::VecFromMask(d, inside);
    st.xi = hn::Mul(hn::Add(x, hn::Set(d, c.origin_arc)), inv_radius);
    st.eta = hn::Mul(y, inv_radius);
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
// of chi; degrees out. X and Y outside the plane domain (NaN and infinities
// included) give NaN.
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
    const auto inside = hn::MaskFromVec(st.inside);
    lat = hn::IfThenElse(inside, hn::Mul(hn::MulAdd(b, s2c, st.chi), rho_v), hn::NaN(d));
    lon = hn::IfThenElse(inside, hn::MulAdd(st.dlam, rho_v, hn::Set(d, c.lon0)), hn::NaN(d));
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
    // Four vectors side by side: about a quarter faster than one at a time
    // on AVX2 (the build lets the compiler interleave their instructions).
    // WebAssembly's vectors hold two doubles: eight there, about 7 % faster
    // than four in Node.
#ifdef __wasm_simd128__
    constexpr std::size_t K = 8;
#else
    constexpr std::size_t K = 4;
#endif
    // k::value vectors (always inlined, as the kernels: one function).
    const auto kernel = [&](auto k, auto... p) __attribute__((always_inline)) {
        invert<k.value>(d, c, p...);
    };
    over_blocks<K>(d, x, y, lat, lon, n, kernel);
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
    f.origin_arc = c.fwd.origin_arc;
    f.inv_rectifying_radius = 1.0 / c.fwd.rectifying_radius;
    std::copy(std::begin(c.beta), std::end(c.beta), f.beta);
    std::copy(std::begin(c.delta), std::end(c.delta), f.delta);
    f.lon0 = c.lon0;
    const plane_domain dom = domain_of(c);
    f.x_min = dom.x_min;
    f.x_max = dom.x_max;
    f.y_max = dom.y_max;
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
