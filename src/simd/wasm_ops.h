// The vector operations of the batch kernels (fast.cpp, fast_inverse.cpp,
// fast_factors.cpp, fast_math-inl.h) for WebAssembly's 128-bit SIMD, two
// doubles a vector, under highway's names: the kernels use these instead of
// highway's (vector_ops.h chooses). highway 1.0 has no 64-bit floating point
// on WebAssembly, and its portable target, which the compiler can only turn
// into SIMD piece by piece, ran the kernels at about half the speed.
//
// Each operation is the one IEEE operation highway's portable target does
// lane by lane (MulAdd a product then a sum, each rounded: there is no fused
// multiply-add), so the results are the same; Round is WebAssembly's
// `nearest` (ties to even), Min and Max its `pmin` and `pmax` (one
// instruction each; NaN is the callers' to handle). The vector library's
// functions (Exp, Sin, Cos, Sinh, Atanh), which the kernels call only far
// outside a zone, are the C library's, lane by lane.
#pragma once

#if !defined(__wasm_simd128__)
#error "simd/wasm_ops.h is for WebAssembly built with -msimd128"
#endif

#include <wasm_simd128.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace gx::wasm_ops {

// A type tag, as highway's: the element type; always two lanes.
template <class T> struct Simd { using type = T; };
template <class T> using ScalableTag = Simd<T>;
template <class D> using RebindToUnsigned = Simd<std::uint64_t>;

template <class T> struct Vec128 { v128_t raw; };
// All bits of a lane set where true.
template <class T> struct Mask128 { v128_t raw; };
template <class D> using Vec = Vec128<typename D::type>;

template <class T> constexpr std::size_t Lanes(Simd<T>) {
    return 16 / sizeof(T);
}

using VD = Vec128<double>;
using VU = Vec128<std::uint64_t>;
using MD = Mask128<double>;
using MU = Mask128<std::uint64_t>;

// Construction, loads and stores.
inline VD Set(Simd<double>, double v) {
    return {wasm_f64x2_splat(v)};
}
inline VU Set(Simd<std::uint64_t>, std::uint64_t v) {
    return {wasm_i64x2_splat(static_cast<std::int64_t>(v))};
}
inline VD Zero(Simd<double>) {
    return {wasm_f64x2_splat(0.0)};
}
inline VD NaN(Simd<double>) {
    return {wasm_f64x2_splat(NAN)};
}
inline VD SignBit(Simd<double>) {
    return {wasm_f64x2_splat(-0.0)};
}
inline VD LoadU(Simd<double>, const double* p) {
    return {wasm_v128_load(p)};
}
inline VD Load(Simd<double> d, const double* p) {
    return LoadU(d, p);
}
inline void StoreU(VD v, Simd<double>, double* p) {
    wasm_v128_store(p, v.raw);
}
inline void Store(VD v, Simd<double> d, double* p) {
    StoreU(v, d, p);
}

// Arithmetic.
inline VD Add(VD a, VD b) {
    return {wasm_f64x2_add(a.raw, b.raw)};
}
inline VU Add(VU a, VU b) {
    return {wasm_i64x2_add(a.raw, b.raw)};
}
inline VD Sub(VD a, VD b) {
    return {wasm_f64x2_sub(a.raw, b.raw)};
}
inline VD Mul(VD a, VD b) {
    return {wasm_f64x2_mul(a.raw, b.raw)};
}
inline VD Div(VD a, VD b) {
    return {wasm_f64x2_div(a.raw, b.raw)};
}
inline VD Sqrt(VD a) {
    return {wasm_f64x2_sqrt(a.raw)};
}
inline VD Abs(VD a) {
    return {wasm_f64x2_abs(a.raw)};
}
inline VD Neg(VD a) {
    return {wasm_f64x2_neg(a.raw)};
}
inline VD Round(VD a) {
    return {wasm_f64x2_nearest(a.raw)};
}
inline VD Min(VD a, VD b) {
    return {wasm_f64x2_pmin(a.raw, b.raw)};
}
inline VD Max(VD a, VD b) {
    return {wasm_f64x2_pmax(a.raw, b.raw)};
}
// mul x + add, mul x - sub, add - mul x: the product rounded, then the sum.
inline VD MulAdd(VD mul, VD x, VD add) {
    return Add(Mul(mul, x), add);
}
inline VD MulSub(VD mul, VD x, VD sub) {
    return Sub(Mul(mul, x), sub);
}
inline VD NegMulAdd(VD mul, VD x, VD add) {
    return Sub(add, Mul(mul, x));
}
template <int bits> VU ShiftLeft(VU v) {
    return {wasm_i64x2_shl(v.raw, bits)};
}

// Bits.
template <class T> Vec128<T> And(Vec128<T> a, Vec128<T> b) {
    return {wasm_v128_and(a.raw, b.raw)};
}
template <class T> Vec128<T> Or(Vec128<T> a, Vec128<T> b) {
    return {wasm_v128_or(a.raw, b.raw)};
}
template <class T> Vec128<T> Xor(Vec128<T> a, Vec128<T> b) {
    return {wasm_v128_xor(a.raw, b.raw)};
}
template <class T> Mask128<T> And(Mask128<T> a, Mask128<T> b) {
    return {wasm_v128_and(a.raw, b.raw)};
}
template <class T> Mask128<T> Or(Mask128<T> a, Mask128<T> b) {
    return {wasm_v128_or(a.raw, b.raw)};
}
inline VD CopySign(VD magnitude, VD sign) {
    return {wasm_v128_bitselect(sign.raw, magnitude.raw, wasm_f64x2_splat(-0.0))};
}
inline VU BitCast(Simd<std::uint64_t>, VD v) {
    return {v.raw};
}
inline VD BitCast(Simd<double>, VU v) {
    return {v.raw};
}

// Comparisons and masks.
inline MD Eq(VD a, VD b) {
    return {wasm_f64x2_eq(a.raw, b.raw)};
}
inline MU Eq(VU a, VU b) {
    return {wasm_i64x2_eq(a.raw, b.raw)};
}
inline MD Lt(VD a, VD b) {
    return {wasm_f64x2_lt(a.raw, b.raw)};
}
inline MD Le(VD a, VD b) {
    return {wasm_f64x2_le(a.raw, b.raw)};
}
inline MD Gt(VD a, VD b) {
    return {wasm_f64x2_gt(a.raw, b.raw)};
}
inline MD Ge(VD a, VD b) {
    return {wasm_f64x2_ge(a.raw, b.raw)};
}
inline MD IsInf(VD a) {
    return Eq(Abs(a), VD{wasm_f64x2_splat(INFINITY)});
}
inline MD RebindMask(Simd<double>, MU m) {
    return {m.raw};
}
inline MD MaskFromVec(VD v) {
    return {v.raw};
}
inline VD VecFromMask(Simd<double>, MD m) {
    return {m.raw};
}
inline VD IfThenElse(MD m, VD yes, VD no) {
    return {wasm_v128_bitselect(yes.raw, no.raw, m.raw)};
}
inline VD IfThenZeroElse(MD m, VD no) {
    return {wasm_v128_andnot(no.raw, m.raw)};
}
inline bool AllFalse(Simd<double>, MD m) {
    return !wasm_v128_any_true(m.raw);
}
inline bool AllTrue(Simd<double>, MD m) {
    return wasm_i64x2_all_true(m.raw);
}

// The C library's functions, lane by lane.
template <double (*f)(double)> VD each_lane(VD a) {
    return {wasm_f64x2_make(f(wasm_f64x2_extract_lane(a.raw, 0)),
                            f(wasm_f64x2_extract_lane(a.raw, 1)))};
}
inline double exp_(double v) {
    return std::exp(v);
}
inline double sin_(double v) {
    return std::sin(v);
}
inline double cos_(double v) {
    return std::cos(v);
}
inline double sinh_(double v) {
    return std::sinh(v);
}
inline double atanh_(double v) {
    return std::atanh(v);
}
inline VD Exp(Simd<double>, VD a) {
    return each_lane<exp_>(a);
}
inline VD Sin(Simd<double>, VD a) {
    return each_lane<sin_>(a);
}
inline VD Cos(Simd<double>, VD a) {
    return each_lane<cos_>(a);
}
inline VD Sinh(Simd<double>, VD a) {
    return each_lane<sinh_>(a);
}
inline VD Atanh(Simd<double>, VD a) {
    return each_lane<atanh_>(a);
}

} // namespace gx::wasm_ops
