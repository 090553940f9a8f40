// How the forward and inverse kernels (fast.cpp, fast_inverse.cpp) walk a
// batch. Included once per SIMD target, like fast_math-inl.h, hence the
// toggled guard instead of #pragma once.
#if defined(GEXO_BLOCKS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef GEXO_BLOCKS_INL_H_
#undef GEXO_BLOCKS_INL_H_
#else
#define GEXO_BLOCKS_INL_H_
#endif

#include "simd/vector_ops.h"
#include <hwy/highway.h>

#include <algorithm>
#include <cstddef>
#include <type_traits>

HWY_BEFORE_NAMESPACE();
namespace gx::detail::HWY_NAMESPACE {
namespace hn = GEXO_VECTOR_OPS;

// Runs kernel over n points of the inputs a and b into the outputs r and s:
// K vectors at a time, then one at a time, then the last, partial vector
// through a buffer, so that nothing is read or written past n. kernel(k, a,
// b, r, s) does k::value vectors.
template <std::size_t K, class D, class Kernel>
HWY_INLINE void over_blocks(D d, const double* HWY_RESTRICT a, const double* HWY_RESTRICT b,
                            double* HWY_RESTRICT r, double* HWY_RESTRICT s, std::size_t n,
                            Kernel&& kernel) {
    using many = std::integral_constant<std::size_t, K>;
    using one = std::integral_constant<std::size_t, 1>;
    const std::size_t lanes = hn::Lanes(d);
    std::size_t i = 0;
    for (; i + K * lanes <= n; i += K * lanes)
        kernel(many{}, a + i, b + i, r + i, s + i);
    for (; i + lanes <= n; i += lanes)
        kernel(one{}, a + i, b + i, r + i, s + i);
    if (i < n) {
        constexpr std::size_t max_lanes = HWY_MAX_BYTES / sizeof(double);
        HWY_ALIGN double ba[max_lanes] = {};
        HWY_ALIGN double bb[max_lanes] = {};
        const std::size_t rest = n - i;
        std::copy_n(a + i, rest, ba);
        std::copy_n(b + i, rest, bb);
        kernel(one{}, ba, bb, ba, bb);
        std::copy_n(ba, rest, r + i);
        std::copy_n(bb, rest, s + i);
    }
}

} // namespace gx::detail::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif // GEXO_BLOCKS_INL_H_
