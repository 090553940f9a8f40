// The fast batch convergence and scale factor. Compiled once for every SIMD
// instruction set the build targets, like the fast projections; the first
// call picks the best one the processor runs.
#include "simd/fast_factors.h"

#include "core/fpguard.h"
#include "core/tables.h"
#include "simd/conformal.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "simd/fast_factors.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
// foreach_target.h must come first.
#include "simd/vector_ops.h"
#include <hwy/highway.h>
// The kernels' own polynomials, sine and cosine, and arctangent.
#include "simd/fast_math-inl.h"

#ifndef GEXO_FAST_FACTORS_CONSTANTS
#define GEXO_FAST_FACTORS_CONSTANTS
namespace gx::detail {

// What the vector code reads for one zone and datum, from tm_constants.
struct fast_factors_constants {
    double lam0;                       // longitude of origin, radians
    double conformal[conformal_terms]; // the conformal latitude's polynomial G (conformal.h)
    double ecc2;                       // e^2, the first eccentricity squared
    double dalpha[5];                  // 2 j alpha_j, the derivative series' coefficients
    double radius_ratio;               // rectifying_radius / a, the point scale's constant factor
};

} // namespace gx::detail
#endif

HWY_BEFORE_NAMESPACE();
namespace gx::detail::HWY_NAMESPACE {
namespace hn = GEXO_VECTOR_OPS;

// Convergence (degrees) and scale of one vector of positions; NaN where the
// tangent of the conformal latitude is beyond 1e8 (within about 6e-7 degrees
// of a pole, where the kernel's cosine of the latitude may reach 0 and the
// exact path answers instead) or NaN.
template <class D, class V>
HWY_INLINE void factors(D d, const fast_factors_constants& c, V lat, V lon, V& gamma_out,
                        V& scale_out) {
    const V one = hn::Set(d, 1.0);
    const V inv_rho = hn::Set(d, 1.0 / rho);

    // Tangent of the conformal latitude, from the fast forward's polynomial:
    // t |cos phi| = s G(s^2).
    V s, cp;
    sin_abs_cos(d, hn::Mul(lat, inv_rho), s, cp);
    const V t = hn::Div(hn::Mul(s, poly(d, hn::Mul(s, s), c.conformal)), cp);
    V sdl, cdl;
    sin_cos(d, hn::MulSub(lon, inv_rho, hn::Set(d, c.lam0)), sdl, cdl);

    // The double angles of zeta' from rational identities (see
    // convergence_and_scale).
    const V d2 = hn::MulAdd(t, t, one);
    const V rd = hn::Sqrt(d2);
    const V denom = hn::MulAdd(cdl, cdl, hn::Mul(t, t));
    const V inv = hn::Div(one, denom);
    const V s2x = hn::Mul(hn::Mul(hn::Add(t, t), cdl), inv);
    const V c2x = hn::Mul(hn::Mul(hn::Sub(cdl, t), hn::Add(cdl, t)), inv);
    const V ch2e = hn::Mul(hn::MulAdd(sdl, sdl, d2), inv);
    const V sh2e = hn::Mul(hn::Mul(hn::Add(sdl, sdl), rd), inv);

    // 1 + sum_j 2j alpha_j cos(2j zeta') = p - i q by Clenshaw's recurrence.
    const V cr = hn::Mul(c2x, ch2e);
    const V ci = hn::Neg(hn::Mul(s2x, sh2e));
    const V ar = hn::Add(cr, cr);
    const V ai = hn::Add(ci, ci);
    V pr = hn::Set(d, c.dalpha[4]); // b_5
    V pi = hn::Zero(d);
    V br = hn::MulAdd(ar, pr, hn::Set(d, c.dalpha[3])); // b_4
    V bi = hn::Mul(ai, pr);
    for (int j = 2; j >= 0; --j) {
        const V nr =
            hn::Sub(hn::MulAdd(ar, br, hn::NegMulAdd(ai, bi, hn::Set(d, c.dalpha[j]))), pr);
        const V ni = hn::Sub(hn::MulAdd(ar, bi, hn::Mul(ai, br)), pi);
        pr = br;
        pi = bi;
        br = nr;
        bi = ni;
    }
    const V p = hn::Add(one, hn::Sub(hn::MulSub(br, cr, hn::Mul(bi, ci)), pr));
    const V q = hn::Neg(hn::Sub(hn::MulAdd(br, ci, hn::Mul(bi, cr)), pi));

    const V gammap = atan2v(d, hn::Mul(sdl, t), hn::Mul(cdl, rd));
    const V gamma = hn::Mul(hn::Add(gammap, atan2v(d, q, p)), hn::Set(d, rho));
    const V sphere_scale = hn::Div(hn::Sqrt(hn::NegMulAdd(hn::Mul(hn::Set(d, c.ecc2), s), s, one)),
                                   hn::Mul(cp, hn::Sqrt(denom)));
    const V scale =
        hn::Mul(hn::Mul(hn::Set(d, c.radius_ratio), hn::Sqrt(hn::MulAdd(p, p, hn::Mul(q, q)))),
                sphere_scale);
    const auto ok = hn::Lt(hn::Abs(t), hn::Set(d, 1e8));
    gamma_out = hn::IfThenElse(ok, gamma, hn::NaN(d));
    scale_out = hn::IfThenElse(ok, scale, hn::NaN(d));
}

void factors_block(const fast_factors_constants& c, const double* lat, const double* lon,
                   double* gamma, double* scale, std::size_t n) {
    const hn::ScalableTag<double> d;
    using V = hn::Vec<decltype(d)>;
    const std::size_t lanes = hn::Lanes(d);
    std::size_t i = 0;
    // Two vectors at a time, which the build lets the compiler interleave.
    for (; i + 2 * lanes <= n; i += 2 * lanes) {
        V g0, s0, g1, s1;
        factors(d, c, hn::LoadU(d, lat + i), hn::LoadU(d, lon + i), g0, s0);
        factors(d, c, hn::LoadU(d, lat + i + lanes), hn::LoadU(d, lon + i + lanes), g1, s1);
        if (gamma != nullptr) {
            hn::StoreU(g0, d, gamma + i);
            hn::StoreU(g1, d, gamma + i + lanes);
        }
        if (scale != nullptr) {
            hn::StoreU(s0, d, scale + i);
            hn::StoreU(s1, d, scale + i + lanes);
        }
    }
    for (; i + lanes <= n; i += lanes) {
        V g, s;
        factors(d, c, hn::LoadU(d, lat + i), hn::LoadU(d, lon + i), g, s);
        if (gamma != nullptr) hn::StoreU(g, d, gamma + i);
        if (scale != nullptr) hn::StoreU(s, d, scale + i);
    }
    if (i < n) {
        // The last, partial vector through a buffer: no read or write past n.
        constexpr std::size_t max_lanes = HWY_MAX_BYTES / sizeof(double);
        HWY_ALIGN double ba[max_lanes] = {};
        HWY_ALIGN double bb[max_lanes] = {};
        const std::size_t rest = n - i;
        std::copy_n(lat + i, rest, ba);
        std::copy_n(lon + i, rest, bb);
        V g, s;
        factors(d, c, hn::Load(d, ba), hn::Load(d, bb), g, s);
        hn::Store(g, d, ba);
        hn::Store(s, d, bb);
        if (gamma != nullptr) std::copy_n(ba, rest, gamma + i);
        if (scale != nullptr) std::copy_n(bb, rest, scale + i);
    }
}

} // namespace gx::detail::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace gx::detail {

HWY_EXPORT(factors_block);

void factors_fast(const tm_constants& c, const double* lat, const double* lon, double* gamma,
                  double* scale, std::size_t n) {
    fp_guard guard; // before the arithmetic on the constants below
    fast_factors_constants f{};
    f.lam0 = c.fwd.lam0;
    conformal_coefficients(c.fwd.ecc, f.conformal);
    f.ecc2 = c.fwd.ecc * c.fwd.ecc;
    for (int j = 1; j <= 5; ++j)
        f.dalpha[j - 1] = (2.0 * j) * c.fwd.alpha[j - 1];
    f.radius_ratio = c.fwd.rectifying_radius / c.a;
    HWY_DYNAMIC_DISPATCH(factors_block)(f, lat, lon, gamma, scale, n);
}

} // namespace gx::detail
#endif
