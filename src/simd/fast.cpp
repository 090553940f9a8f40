// The fast batch forward projection. This file is compiled once for every
// SIMD instruction set the build targets (SSSE3, SSE4, AVX2, AVX-512 and a
// portable baseline on x86-64); the first call picks the best one the
// processor runs. Inside the vector code the library's multiply-adds are
// fused where the instruction set has FMA: this path is not bound to the
// exact path's operation order, only to its accuracy.
#include "simd/fast.h"

#include "core/fpguard.h"
#include "core/tables.h"
#include "simd/parallel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "simd/fast.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
// foreach_target.h must come first.
#include <hwy/contrib/math/math-inl.h>
#include <hwy/highway.h>

#ifndef GEXO_FAST_CONSTANTS
#define GEXO_FAST_CONSTANTS
namespace gx::detail {

// What the vector code reads for one zone and datum, derived from series.
struct fast_constants {
    double lam0;     // longitude of origin, radians
    double k;        // first eccentricity
    double half_k;   // k / 2
    double alpha[5]; // Krueger's coefficients
    double abar;     // rectifying radius scaled by m0
    double qs;       // meridian arc of the origin, scaled by m0
};

} // namespace gx::detail
#endif

HWY_BEFORE_NAMESPACE();
namespace gx::detail::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// a minus the nearest multiple of 2 pi; angles within pi pass unchanged.
// 2 pi is split in three so that with or without FMA the first two products
// and differences are exact for up to 2^33 turns (the math library's own
// reduction fails beyond about 3e8 turns).
template <class D, class V> HWY_INLINE V reduce_turn(D d, V a) {
    const V m = hn::Round(hn::Mul(a, hn::Set(d, 0.15915494309189535)));
    a = hn::NegMulAdd(m, hn::Set(d, 6.283180236816406), a);
    a = hn::NegMulAdd(m, hn::Set(d, 5.070360202807933e-06), a);
    return hn::NegMulAdd(m, hn::Set(d, 2.9774189921946493e-12), a);
}

// X and Y of one vector of positions.
template <class D, class V>
HWY_INLINE void project(D d, const fast_constants& c, V lat, V lon, V& xo, V& yo) {
    const V one = hn::Set(d, 1.0);
    const V rho_v = hn::Set(d, rho);

    // Radians, divided as the exact path divides them.
    const V phi = reduce_turn(d, hn::Div(lat, rho_v));
    const V dl = reduce_turn(d, hn::Sub(hn::Div(lon, rho_v), hn::Set(d, c.lam0)));

    // Tangent of the conformal latitude. With psi = atanh(sin phi) and
    // q = atanh(k sin phi), t = sinh(psi - k q) = (s cosh kq - sinh kq) / |cos phi|;
    // with w = exp(k q) that is ((s - 1) w^2 + (s + 1)) / (2 |cos phi| w).
    // Unlike atanh(sin phi) this keeps its accuracy towards the poles.
    const V s = hn::Sin(d, phi);
    const V cp = hn::Abs(hn::Cos(d, phi));
    const V ks = hn::Mul(hn::Set(d, c.k), s);
    const V w = hn::Exp(
        d, hn::Mul(hn::Set(d, c.half_k), hn::Log(d, hn::Div(hn::Add(one, ks), hn::Sub(one, ks)))));
    const V t = hn::Div(hn::MulAdd(hn::Mul(hn::Sub(s, one), w), w, hn::Add(s, one)),
                        hn::Mul(hn::Add(cp, cp), w));

    // Transverse Mercator of the conformal sphere.
    const V sdl = hn::Sin(d, dl);
    const V cdl = hn::Cos(d, dl);
    const V xi = hn::Atan(d, hn::Div(t, cdl)); // one-argument: folds like the exact path
    const V d2 = hn::MulAdd(t, t, one);        // t^2 + 1
    const V rd = hn::Sqrt(d2);
    const V u = hn::Div(sdl, rd); // tanh eta
    const auto edge = hn::Eq(hn::Abs(u), one);
    const V eta = hn::IfThenElse(edge, hn::CopySign(hn::Set(d, HUGE_VAL), u), hn::Atanh(d, u));

    // Double angles without further elementary functions: with tan xi = t / cos dl
    // and tanh eta = sin dl / sqrt(t^2 + 1), all four share the denominator
    // e = t^2 + cos^2 dl (= t^2 + 1 - sin^2 dl).
    const V inv = hn::Div(one, hn::MulAdd(cdl, cdl, hn::Mul(t, t)));
    const V s2x = hn::Mul(hn::Mul(hn::Add(t, t), cdl), inv);               // sin 2xi
    const V c2x = hn::Mul(hn::Mul(hn::Sub(cdl, t), hn::Add(cdl, t)), inv); // cos 2xi
    const V ch2e = hn::Mul(hn::MulAdd(sdl, sdl, d2), inv);                 // cosh 2eta
    const V sh2e = hn::Mul(hn::Mul(hn::Add(sdl, sdl), rd), inv);           // sinh 2eta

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

    const V abar = hn::Set(d, c.abar);
    const V x = hn::MulSub(abar, hn::Add(xi, sr), hn::Set(d, c.qs));
    // Where eta is infinite the exact sum has 0 times infinity: NaN.
    xo = hn::IfThenElse(hn::IsInf(eta), hn::NaN(d), x);
    yo = hn::Mul(abar, hn::Add(eta, si));
}

void forward_block(const fast_constants& c, const double* HWY_RESTRICT lat,
                   const double* HWY_RESTRICT lon, double* HWY_RESTRICT x, double* HWY_RESTRICT y,
                   std::size_t n) {
    const hn::ScalableTag<double> d;
    using V = hn::Vec<decltype(d)>;
    const std::size_t lanes = hn::Lanes(d);
    std::size_t i = 0;
    for (; i + lanes <= n; i += lanes) {
        V xv, yv;
        project(d, c, hn::LoadU(d, lat + i), hn::LoadU(d, lon + i), xv, yv);
        hn::StoreU(xv, d, x + i);
        hn::StoreU(yv, d, y + i);
    }
    if (i < n) {
        // The last, partial vector through a buffer: no read or write past n.
        constexpr std::size_t max_lanes = HWY_MAX_BYTES / sizeof(double);
        HWY_ALIGN double bl[max_lanes] = {};
        HWY_ALIGN double bo[max_lanes] = {};
        const std::size_t rest = n - i;
        std::copy_n(lat + i, rest, bl);
        std::copy_n(lon + i, rest, bo);
        V xv, yv;
        project(d, c, hn::Load(d, bl), hn::Load(d, bo), xv, yv);
        hn::Store(xv, d, bl);
        hn::Store(yv, d, bo);
        std::copy_n(bl, rest, x + i);
        std::copy_n(bo, rest, y + i);
    }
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
    fast_constants c{};
    c.lam0 = s.lam0;
    c.k = s.k;
    c.half_k = 0.5 * s.k;
    std::copy(std::begin(s.alpha), std::end(s.alpha), c.alpha);
    c.abar = s.abar;
    c.qs = s.qs;
    fp_guard guard;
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
