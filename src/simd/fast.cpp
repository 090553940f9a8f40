// The fast batch forward projection. This file is compiled once for every
// SIMD instruction set the build targets (SSSE3, SSE4, AVX2, AVX-512 and a
// portable baseline on x86-64); the first call picks the best one the
// processor runs. Inside the vector code multiply-adds are fused where the
// instruction set has FMA: this path is not bound to the exact path's
// operation order, only to its accuracy. Its sines, cosines, arctangent and
// inverse hyperbolic tangent are the kernels' own (fast_math-inl.h); only
// far from the zone does eta come from the vector library.
#include "simd/fast.h"

#include "core/fpguard.h"
#include "core/tables.h"
#include "simd/conformal.h"
#include "simd/parallel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "simd/fast.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
// foreach_target.h must come first.
#include "simd/vector_ops.h"
#include <hwy/contrib/math/math-inl.h>
#include <hwy/highway.h>
// The kernels' own polynomials, sine and cosine, arctangent and inverse
// hyperbolic tangent.
#include "simd/fast_math-inl.h"
// The walk over a batch, K vectors at a time.
#include "simd/blocks-inl.h"

#ifndef GEXO_FAST_CONSTANTS
#define GEXO_FAST_CONSTANTS
namespace gx::detail {

// What the vector code reads for one zone and datum, derived from series.
struct fast_constants {
    double lam0;                       // longitude of origin, radians
    double conformal[conformal_terms]; // the conformal latitude's polynomial G (conformal.h)
    double alpha[5];                   // Krueger's coefficients
    double rectifying_radius;          // rectifying radius scaled by m0
    double origin_arc;                 // meridian arc of the origin, scaled by m0
};

} // namespace gx::detail
#endif

HWY_BEFORE_NAMESPACE();
namespace gx::detail::HWY_NAMESPACE {
namespace hn = GEXO_VECTOR_OPS;

// a minus the nearest multiple of 2 pi; angles within pi pass unchanged.
// 2 pi is split in three so that without FMA the first two products and
// differences are exact for up to 2^33 turns (the sine and cosine's own
// reduction without FMA is exact below about 1e6 radians); 2 pi truncated to
// 20 bits, the rest to 20 bits, then the remainder (scripts/derive/fits.py).
template <class D, class V> HWY_INLINE V reduce_turn(D d, V a) {
    const V m = hn::Round(hn::Mul(a, hn::Set(d, 0.15915494309189535)));
    a = hn::NegMulAdd(m, hn::Set(d, 6.283180236816406), a);
    a = hn::NegMulAdd(m, hn::Set(d, 5.070360202807933e-06), a);
    return hn::NegMulAdd(m, hn::Set(d, 2.9774189921946493e-12), a);
}

// The forward of one vector of positions, in stages. The block runs each
// stage for several vectors in turn, so that the processor works on one
// vector's stage while another's waits for its results (one vector's stages
// depend on each other all the way).
//
// The sphere's coordinates are kept as fractions: with C = |cos phi| and
// T = t C, where t is the tangent of the conformal latitude, tan xi = T / (C
// cos dl) and tanh eta = C sin dl / R, R = sqrt(T^2 + C^2), and the double
// angles all have the denominator E = T^2 + C^2 cos^2 dl. No division by
// C, which is 0 at the poles.
template <class V> struct fwd_state {
    V phi, dl;       // latitude and longitude difference, radians
    V s, c;          // sin phi, |cos phi|
    V sdl, cdl;      // sine and cosine of the longitude difference
    V tc, denom, r2; // T, E (the double angles' denominator) and R^2
    V r;             // R
    V csd;           // C sin dl
    V u;             // tanh eta
    V xi, eta;       // on the conformal sphere
};

// a / rho rounded once, as the exact path divides. With FMA the product by
// 1 / rho corrected once by its exact remainder (Markstein: correctly
// rounded when 1 / rho is), cheaper than a division.
template <class D, class V> HWY_INLINE V radians(D d, V a) {
#if HWY_NATIVE_FMA
    const V inv = hn::Set(d, 1.0 / rho);
    const V q = hn::Mul(a, inv);
    return hn::MulAdd(hn::NegMulAdd(q, hn::Set(d, rho), a), inv, q);
#else
    return hn::Div(a, hn::Set(d, rho));
#endif
}

// Radians, divided as the exact path divides them.
template <class D, class V>
HWY_INLINE void stage_radians(D d, const fast_constants& c, V lat, V lon, fwd_state<V>& st) {
    st.phi = radians(d, lat);
    st.dl = hn::Sub(radians(d, lon), hn::Set(d, c.lam0));
#if !HWY_NATIVE_FMA
    // Beyond 1e5 radians the whole turns taken off first.
    const V big = hn::Set(d, 1e5);
    if (HWY_UNLIKELY(!hn::AllFalse(d, hn::Gt(hn::Max(hn::Abs(st.phi), hn::Abs(st.dl)), big)))) {
        st.phi = reduce_turn(d, st.phi);
        st.dl = reduce_turn(d, st.dl);
    }
#endif
}

// T = s G(s^2), the fractions' numerators and denominators, xi, and eta =
// atanh(C sin dl / R) by its polynomial within |tanh eta| <= 0.25 (14
// degrees from the central meridian at the equator; far_eta beyond).
template <class D, class V>
HWY_INLINE void stage_sphere(D d, const fast_constants& c, fwd_state<V>& st) {
    st.tc = hn::Mul(st.s, poly<true>(d, hn::Mul(st.s, st.s), c.conformal));
    const V t2 = hn::Mul(st.tc, st.tc);
    const V ccd = hn::Mul(st.c, st.cdl);
    st.denom = hn::MulAdd(ccd, ccd, t2);
    st.r2 = hn::MulAdd(st.c, st.c, t2);
    st.r = hn::Sqrt(st.r2);
    st.csd = hn::Mul(st.c, st.sdl);
    // xi = atan(t / cos dl), one-argument: beyond 90 degrees from the central
    // meridian it folds like the exact path.
    const V sign = hn::And(hn::Xor(st.tc, st.cdl), hn::SignBit(d));
    st.xi = hn::Or(atan_ratio<true>(d, hn::Abs(st.tc), hn::Abs(ccd)), sign);
    st.u = hn::Div(st.csd, st.r);
    const V z = hn::Mul(st.u, st.u);
    st.eta = hn::MulAdd(hn::Mul(st.u, z), poly<true>(d, z, atanh_c), st.u);
}

// Where |tanh eta| > 0.25, eta from the vector library's function, and
// infinity where tanh eta is +-1.
template <class D, class V> HWY_INLINE void far_eta(D d, fwd_state<V>& st) {
    const auto far = hn::Gt(hn::Abs(st.u), hn::Set(d, atanh_small));
    const auto edge = hn::Eq(hn::Abs(st.u), hn::Set(d, 1.0));
    const V f = hn::IfThenElse(edge, hn::CopySign(hn::Set(d, HUGE_VAL), st.u), hn::Atanh(d, st.u));
    st.eta = hn::IfThenElse(far, f, st.eta);
}

// Krueger's series on the double angles, and X and Y.
template <class D, class V>
HWY_INLINE void stage_series(D d, const fast_constants& c, const fwd_state<V>& st, V& xo, V& yo) {
    // sin 2xi = 2 T C cos dl / E, cos 2xi = (C^2 cos^2 dl - T^2) / E,
    // cosh 2eta = (R^2 + C^2 sin^2 dl) / E, sinh 2eta = 2 C sin dl R / E.
    const V inv = hn::Div(hn::Set(d, 1.0), st.denom);
    const V ccd = hn::Mul(st.c, st.cdl);
    const V s2x = hn::Mul(hn::Mul(hn::Add(st.tc, st.tc), ccd), inv);
    const V c2x = hn::Mul(hn::Mul(hn::Sub(ccd, st.tc), hn::Add(ccd, st.tc)), inv);
    const V ch2e = hn::Mul(hn::MulAdd(st.csd, st.csd, st.r2), inv);
    const V sh2e = hn::Mul(hn::Mul(hn::Add(st.csd, st.csd), st.r), inv);

    // sum_j alpha_j sin(2 j zeta), zeta = xi + i eta, by Clenshaw's recurrence
    // b_j = alpha_j + 2 cos(2 zeta) b_(j+1) - b_(j+2); the sum is b_1 sin(2 zeta).
    const V ar = hn::Mul(hn::Add(c2x, c2x), ch2e);          // 2 cos 2zeta, real part
    const V ai = hn::Neg(hn::Mul(hn::Add(s2x, s2x), sh2e)); // and imaginary part
    V pr = hn::Set(d, c.alpha[4]);                          // b_5
    V pi = hn::Zero(d);
    V br = hn::MulAdd(ar, pr, hn::Set(d, c.alpha[3])); // b_4
    V bi = hn::Mul(ai, pr);
    for (int j = 2; j >= 0; --j) {
        const V nr = hn::Sub(hn::MulAdd(ar, br, hn::NegMulAdd(ai, bi, hn::Set(d, c.alpha[j]))), pr);
        const V ni = hn::Sub(hn::MulAdd(ar, bi, hn::Mul(ai, br)), pi);
        pr = br;
        pi = bi;
        br = nr;
        bi = ni;
    }
    const V szr = hn::Mul(s2x, ch2e); // sin 2zeta
    const V szi = hn::Mul(c2x, sh2e);
    const V sr = hn::MulSub(br, szr, hn::Mul(bi, szi));
    const V si = hn::MulAdd(br, szi, hn::Mul(bi, szr));

    const V radius = hn::Set(d, c.rectifying_radius);
    xo = hn::MulSub(radius, hn::Add(st.xi, sr), hn::Set(d, c.origin_arc));
    yo = hn::Mul(radius, hn::Add(st.eta, si));
}

// Where eta is infinite (only from far_eta) the exact sum has 0 times
// infinity: X NaN, and Y that infinity.
template <class D, class V>
HWY_INLINE void infinite_eta(D d, const fwd_state<V>& st, V& xo, V& yo) {
    const auto inf = hn::IsInf(st.eta);
    xo = hn::IfThenElse(inf, hn::NaN(d), xo);
    yo = hn::IfThenElse(inf, st.eta, yo);
}

// K vectors of positions, stage by stage.
template <std::size_t K, class D>
HWY_INLINE void project(D d, const fast_constants& c, const double* lat, const double* lon,
                        double* x, double* y) {
    using V = hn::Vec<D>;
    const std::size_t lanes = hn::Lanes(d);
    fwd_state<V> st[K];
    for (std::size_t k = 0; k < K; ++k)
        stage_radians(d, c, hn::LoadU(d, lat + k * lanes), hn::LoadU(d, lon + k * lanes), st[k]);
    // Sines and cosines; where every angle of the K vectors is within pi/4
    // (all of a zone's longitude differences, the latitudes of most zones)
    // without the reduction by pi/2. One test for all K: zones around 45
    // degrees take the general path throughout instead of guessing wrong.
    const V quarter = hn::Set(d, 0.7853981633974483);
    auto phi_in = hn::Le(hn::Abs(st[0].phi), quarter);
    auto dl_in = hn::Le(hn::Abs(st[0].dl), quarter);
    for (std::size_t k = 1; k < K; ++k) {
        phi_in = hn::And(phi_in, hn::Le(hn::Abs(st[k].phi), quarter));
        dl_in = hn::And(dl_in, hn::Le(hn::Abs(st[k].dl), quarter));
    }
    if (HWY_LIKELY(hn::AllTrue(d, phi_in))) {
        for (std::size_t k = 0; k < K; ++k)
            sin_cos_octant<true>(d, st[k].phi, st[k].s, st[k].c);
    } else {
        for (std::size_t k = 0; k < K; ++k)
            sin_abs_cos<true>(d, st[k].phi, st[k].s, st[k].c);
    }
    if (HWY_LIKELY(hn::AllTrue(d, dl_in))) {
        for (std::size_t k = 0; k < K; ++k)
            sin_cos_octant<true>(d, st[k].dl, st[k].sdl, st[k].cdl);
    } else {
        for (std::size_t k = 0; k < K; ++k)
            sin_cos<true>(d, st[k].dl, st[k].sdl, st[k].cdl);
    }
    for (std::size_t k = 0; k < K; ++k)
        stage_sphere(d, c, st[k]);
    // The branches test all K vectors at once: within a branch the compiler
    // interleaves the vectors' instructions.
    auto far = hn::Gt(hn::Abs(st[0].u), hn::Set(d, atanh_small));
    for (std::size_t k = 1; k < K; ++k)
        far = hn::Or(far, hn::Gt(hn::Abs(st[k].u), hn::Set(d, atanh_small)));
    const bool any_far = !hn::AllFalse(d, far);
    if (HWY_UNLIKELY(any_far)) {
        for (std::size_t k = 0; k < K; ++k)
            far_eta(d, st[k]);
    }
    V xv[K], yv[K];
    for (std::size_t k = 0; k < K; ++k)
        stage_series(d, c, st[k], xv[k], yv[k]);
    if (HWY_UNLIKELY(any_far)) {
        for (std::size_t k = 0; k < K; ++k)
            infinite_eta(d, st[k], xv[k], yv[k]);
    }
    for (std::size_t k = 0; k < K; ++k) {
        hn::StoreU(xv[k], d, x + k * lanes);
        hn::StoreU(yv[k], d, y + k * lanes);
    }
}

void forward_block(const fast_constants& c, const double* HWY_RESTRICT lat,
                   const double* HWY_RESTRICT lon, double* HWY_RESTRICT x, double* HWY_RESTRICT y,
                   std::size_t n) {
    const hn::ScalableTag<double> d;
    // k::value vectors (always inlined, as the kernels: one function).
    const auto kernel = [&](auto k, auto... p) __attribute__((always_inline)) {
        project<k.value>(d, c, p...);
    };
    over_blocks<4>(d, lat, lon, x, y, n, kernel);
}

std::int64_t block_target() {
    return HWY_TARGET;
}

} // namespace gx::detail::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace gx::detail {

HWY_EXPORT(forward_block);
HWY_EXPORT(block_target);

void forward_fast(const series& s, const double* lat, const double* lon, double* x, double* y,
                  std::size_t n) {
    fp_guard guard; // before the polynomial's arithmetic, which is inexact
    fast_constants c{};
    c.lam0 = s.lam0;
    conformal_coefficients(s.ecc, c.conformal);
    std::copy(std::begin(s.alpha), std::end(s.alpha), c.alpha);
    c.rectifying_radius = s.rectifying_radius;
    c.origin_arc = s.origin_arc;
    HWY_DYNAMIC_DISPATCH(forward_block)(c, lat, lon, x, y, n);
}

void forward_fast_parallel(const series& s, const double* lat, const double* lon, double* x,
                           double* y, std::size_t n, unsigned threads) {
    // Below this many points per thread, starting a thread costs more than it
    // saves; shares are whole cache lines.
    constexpr std::size_t min_share = 16384;
    constexpr std::size_t doubles_per_line = 8;
    run_in_shares(n, threads, min_share, doubles_per_line,
                  [&](std::size_t begin, std::size_t count) {
                      forward_fast(s, lat + begin, lon + begin, x + begin, y + begin, count);
                  });
}

const char* fast_target_name() {
    return hwy::TargetName(HWY_DYNAMIC_DISPATCH(block_target)());
}

} // namespace gx::detail
#endif
