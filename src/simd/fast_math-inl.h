// Vector elementary functions of the fast kernels (fast.cpp,
// fast_inverse.cpp, fast_factors.cpp), for the ranges they need and to the
// accuracy they need
// (about 1e-16 absolute, far below the 1.5e-15 rad that 1e-8 m is on the
// ground), cheaper than the vector library's general ones.
//
// Included once per SIMD target by files that use highway's
// foreach_target.h, hence the toggled guard instead of #pragma once.
#if defined(GEXO_FAST_MATH_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef GEXO_FAST_MATH_INL_H_
#undef GEXO_FAST_MATH_INL_H_
#else
#define GEXO_FAST_MATH_INL_H_
#endif

#include "simd/vector_ops.h"
#include <hwy/highway.h>

#include <cstddef>

HWY_BEFORE_NAMESPACE();
namespace gx::detail::HWY_NAMESPACE {
namespace hn = GEXO_VECTOR_OPS;

// c[0] + c[1] z + ... + c[N-1] z^(N-1), as two Horner chains in z^2 (even
// and odd coefficients) that run side by side: half the latency of one. With
// one_chain, one Horner chain: one multiplication fewer, for a kernel that
// keeps enough vectors in flight to hide the latency (the functions below
// pass the choice on).
template <bool one_chain = false, std::size_t N, class D, class V>
HWY_INLINE V poly(D d, V z, const double (&c)[N]) {
    if constexpr (one_chain) {
        V h = hn::Set(d, c[N - 1]);
        for (std::size_t i = N - 1; i >= 1; --i)
            h = hn::MulAdd(h, z, hn::Set(d, c[i - 1]));
        return h;
    }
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

// The polynomial fits. Each is a polynomial P in z = x^2, the coefficients
// lowest power first, that interpolates the function of z at the Chebyshev
// nodes of the range (scripts/derive/fits.py makes them; docs/numerics.md).
// The error given is the largest of the fit with these coefficients on the
// range, before the rounding of the kernel's arithmetic: all far below the
// 1.5e-15 rad that 1e-8 m is on the ground (tests/simd/fits_test.py checks
// the coefficients and the errors against the script).

// sin r = r + r^3 P(r^2) on |r| <= pi/4, error below 1.5e-17.
constexpr double sin_c[6] = {-0.16666666666666666,    0.008333333333330948,
                             -0.00019841269836758574, 2.755731610255244e-06,
                             -2.5051131845003624e-08, 1.5918129294866608e-10};
// cos r = P(r^2) on |r| <= pi/4, error below 1e-16.
constexpr double cos_c[7] = {1.0,
                             -0.4999999999999925,
                             0.041666666666472306,
                             -0.0013888888869978658,
                             2.4801578538562985e-05,
                             -2.755523388484742e-07,
                             2.0630454379662294e-09};
// sinh e = e + e^3 P(e^2) on |e| <= 1/4, error below 5e-17.
constexpr double sinh_c[4] = {0.1666666666666637, 0.008333333334863599, 0.00019841257599970108,
                              2.758865161646291e-06};
// cosh e = P(e^2) on |e| <= 1/4, error below 3e-18.
constexpr double cosh_c[6] = {1.0,
                              0.5000000000000001,
                              0.041666666666653585,
                              0.0013888888897816876,
                              2.480155975505471e-05,
                              2.7596488357534196e-07};
// atan u = u + u^3 P(u^2) on |u| <= tan(pi/8), error below 6e-17.
constexpr double atan_c[10] = {-0.3333333333333325,  0.19999999999898407,  -0.1428571426609662,
                               0.11111109636534361,  -0.09090852557176049, 0.0769105515839315,
                               -0.06649613695291669, 0.05736332165907643,  -0.04483334622272886,
                               0.02275052699336167};
// atanh u = u + u^3 P(u^2) on |u| <= 1/4, error below 8e-18.
constexpr double atanh_c[8] = {0.33333333333333287, 0.2000000000009649,  0.1428571425336631,
                               0.11111115233521718, 0.09090651861920544, 0.07700982152842295,
                               0.06506094123632396, 0.07395269887839463};
constexpr double atanh_small = 0.25;
constexpr double pi_v = 3.141592653589793;

// sin and cos on |r| <= pi/4.
template <bool one_chain = false, class D, class V>
HWY_INLINE void sin_cos_octant(D d, V r, V& s, V& c) {
    const V z = hn::Mul(r, r);
    s = hn::MulAdd(hn::Mul(r, z), poly<one_chain>(d, z, sin_c), r);
    c = poly<one_chain>(d, z, cos_c);
}

// The number of quarter turns nearest a, and r = a - turns pi/2. With FMA
// pi/2 in two parts: the first difference is exact for any number of turns,
// and the part left out (1.5e-33) stays below 1e-17 for |a| up to 1e16.
// Without, in three parts, the first two pi/2 truncated to 33 bits and the
// rest to 33 bits (Cody and Waite), so that their products by up to 2^20
// turns are exact: accurate for |a| below about 1e6. scripts/derive/fits.py
// makes the parts.
template <class D, class V> HWY_INLINE V quadrant(D d, V a, V& r) {
    const V turns = hn::Round(hn::Mul(a, hn::Set(d, 0.6366197723675814)));
#if HWY_NATIVE_FMA
    r = hn::NegMulAdd(turns, hn::Set(d, 1.5707963267948966), a);
    r = hn::NegMulAdd(turns, hn::Set(d, 6.123233995736766e-17), r);
#else
    r = hn::NegMulAdd(turns, hn::Set(d, 1.5707963267341256), a);
    r = hn::NegMulAdd(turns, hn::Set(d, 6.077100506303966e-11), r);
    r = hn::NegMulAdd(turns, hn::Set(d, 2.0222662487959506e-21), r);
#endif
    return turns;
}

// The two low bits of turns, from the integer turns in the low mantissa
// bits of turns + 1.5 * 2^52.
template <class D, class V> HWY_INLINE auto quadrant_bits(D d, V turns) {
    const hn::RebindToUnsigned<D> du;
    return hn::BitCast(du, hn::Add(turns, hn::Set(d, 6755399441055744.0)));
}

// sin and cos of any angle (to about 1e-16 within the range of quadrant):
// the polynomials on [-pi/4, pi/4], then the quadrant.
template <bool one_chain = false, class D, class V> HWY_INLINE void sin_cos(D d, V a, V& s, V& c) {
    V r;
    const V turns = quadrant(d, a, r);
    V sr, cr;
    sin_cos_octant<one_chain>(d, r, sr, cr);
    const hn::RebindToUnsigned<D> du;
    const auto q = quadrant_bits(d, turns);
    const auto one_u = hn::Set(du, 1);
    const auto odd = hn::RebindMask(d, hn::Eq(hn::And(q, one_u), one_u));
    // sin: quadrants 2 and 3 negative; cos: quadrants 1 and 2.
    const V sign_s = hn::BitCast(d, hn::ShiftLeft<62>(hn::And(q, hn::Set(du, 2))));
    const V sign_c = hn::BitCast(d, hn::ShiftLeft<62>(hn::And(hn::Add(q, one_u), hn::Set(du, 2))));
    s = hn::Xor(hn::IfThenElse(odd, cr, sr), sign_s);
    c = hn::Xor(hn::IfThenElse(odd, sr, cr), sign_c);
}

// sin a and |cos a|: a few operations fewer than sin_cos.
template <bool one_chain = false, class D, class V>
HWY_INLINE void sin_abs_cos(D d, V a, V& s, V& c) {
    V r;
    const V turns = quadrant(d, a, r);
    V sr, cr;
    sin_cos_octant<one_chain>(d, r, sr, cr);
    const hn::RebindToUnsigned<D> du;
    const auto q = quadrant_bits(d, turns);
    const auto one_u = hn::Set(du, 1);
    const auto odd = hn::RebindMask(d, hn::Eq(hn::And(q, one_u), one_u));
    const V sign_s = hn::BitCast(d, hn::ShiftLeft<62>(hn::And(q, hn::Set(du, 2))));
    s = hn::Xor(hn::IfThenElse(odd, cr, sr), sign_s);
    c = hn::Abs(hn::IfThenElse(odd, sr, cr));
}

// atan(ay / ax) for ax, ay >= 0, one division: with m and M the smaller and
// larger of them, atan(m / M) or, above pi/8, pi/4 + atan((m - M) / (m +
// M)), then the octant. Both zero give zero; NaN is the caller's to handle.
template <bool one_chain = false, class D, class V> HWY_INLINE V atan_ratio(D d, V ay, V ax) {
    const V big = hn::Max(ax, ay);
    const V small = hn::Min(ax, ay);
    const auto upper = hn::Gt(small, hn::Mul(big, hn::Set(d, 0.41421356237309503)));
    const V num = hn::IfThenElse(upper, hn::Sub(small, big), small);
    const V den = hn::IfThenElse(upper, hn::Add(small, big), big);
    const V u = hn::IfThenZeroElse(hn::Eq(den, hn::Zero(d)), hn::Div(num, den));
    const V z = hn::Mul(u, u);
    V a = hn::MulAdd(hn::Mul(u, z), poly<one_chain>(d, z, atan_c), u);
    a = hn::IfThenElse(upper, hn::Add(a, hn::Set(d, 0.7853981633974483)), a);
    return hn::IfThenElse(hn::Gt(ay, ax), hn::Sub(hn::Set(d, 1.5707963267948966), a), a);
}

// atan2(y, x).
template <class D, class V> HWY_INLINE V atan2v(D d, V y, V x) {
    V a = atan_ratio(d, hn::Abs(y), hn::Abs(x));
    a = hn::IfThenElse(hn::Lt(x, hn::Zero(d)), hn::Sub(hn::Set(d, pi_v), a), a);
    return hn::CopySign(a, y);
}

} // namespace gx::detail::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif // GEXO_FAST_MATH_INL_H_
