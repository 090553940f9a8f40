// The sine and cosine of one argument, and its hyperbolic sine and cosine, as
// pairs: in WebAssembly from the work the C library (emscripten's musl) does
// for each of them anyway, once instead of twice; elsewhere the two calls.
//
// The results are the C library's own, bit for bit, because each pair runs
// the very code the two functions run:
// * musl's sincos makes the same argument reduction (__rem_pio2) and calls
//   the same kernels (__sin, __cos) with the same arguments as sin and cos,
//   with the same choice of kernel and sign by quadrant. Only below 2^-26 do
//   they differ: sincos's sine calls __sin(x, 0, 0) from |x| = 2^-27 sqrt 2
//   where sin returns x; but there __sin's x - x^3/6 (its further terms
//   smaller still) rounds to x, as x^3/6 < 2^-52 x / 6 is less than half the
//   spacing of doubles next to x, so the sine is x either way.
// * musl's sinh and cosh both start from t = expm1(|x|) for 2^-26 <= |x| <
//   log 2 (cosh from exp beyond, sinh from expm1 up to log(DBL_MAX));
//   sinh_cosh computes that expm1 once and finishes each as musl does, in
//   musl's expressions: cosh = 1 + t t / (2 (1 + t)), sinh = h (2t - t t /
//   (t + 1)) with h = 0.5 with x's sign. Everywhere else it calls both.
// In WebAssembly each of these elementary functions costs 15-20 ns, and the
// forward projection makes eleven such pairs a point: sharing the work saved
// a quarter of its time there. Natively the C library's functions differ
// (glibc, Microsoft's C runtime), and the compiler already pairs sine and
// cosine where the library allows it: the two calls stay.
#pragma once

#include <cmath>

#if defined(__EMSCRIPTEN__)
#include <bit>
#include <cstdint>

extern "C" void sincos(double x, double* s, double* c);
#endif

namespace gx::detail {

// s = sin(x), c = cos(x).
[[gnu::always_inline]] inline void sin_cos(double x, double& s, double& c) {
#if defined(__EMSCRIPTEN__)
    sincos(x, &s, &c);
#else
    s = std::sin(x);
    c = std::cos(x);
#endif
}

// sh = sinh(x), ch = cosh(x).
[[gnu::always_inline]] inline void sinh_cosh(double x, double& sh, double& ch) {
#if defined(__EMSCRIPTEN__)
    // musl's tests, on the high word of |x|: 2^-26 <= |x| (below that, sinh
    // is x and cosh 1 without expm1) and |x| < log 2 (from there cosh uses exp).
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    const std::uint64_t abs_bits = bits & ~(std::uint64_t{1} << 63);
    const auto w = static_cast<std::uint32_t>(abs_bits >> 32);
    if (w >= 0x3ff00000 - (26 << 20) && w < 0x3fe62e42) {
        const double h = (bits >> 63) != 0 ? -0.5 : 0.5;
        const double t = std::expm1(std::bit_cast<double>(abs_bits));
        ch = 1 + t * t / (2 * (1 + t));
        sh = h * (2 * t - t * t / (t + 1));
        return;
    }
#endif
    ch = std::cosh(x);
    sh = std::sinh(x);
}

} // namespace gx::detail
