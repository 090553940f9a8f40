// Runs the projection in the default floating-point environment, whatever
// the caller's, and gives the caller back its environment afterwards.
//
// Inside: round to nearest, every exception masked, no flush-to-zero. After:
// the caller's control modes, its exception flags (none raised by us, none
// lost) and errno, exactly as they were. Hosts that unmask division by zero
// or invalid would otherwise be killed by a pole or by the equator at
// 90 degrees from the central meridian, and the math library may set errno.
#pragma once

#include <cerrno>

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#else
#include <cfenv>
#endif

namespace gx::detail {

#if defined(__x86_64__) || defined(_M_X64)

// On x86-64 all double arithmetic, the math library's included, runs on SSE,
// so the MXCSR register is the whole environment the projection touches.
// MXCSR is only loaded when it has to change: most callers already run in the
// default modes with the inexact flag raised long ago, and then a call costs
// two reads of the register.
class fp_guard {
  public:
    static constexpr unsigned default_mxcsr = 0x1F80; // all masked, nearest, no FTZ/DAZ
    static constexpr unsigned flag_bits = 0x3F;

    fp_guard() : saved_errno_(errno), saved_mxcsr_(_mm_getcsr()) {
        if ((saved_mxcsr_ & ~flag_bits) != default_mxcsr) _mm_setcsr(default_mxcsr);
    }
    ~fp_guard() {
        if (_mm_getcsr() != saved_mxcsr_) _mm_setcsr(saved_mxcsr_);
        errno = saved_errno_;
    }
    fp_guard(const fp_guard&) = delete;
    fp_guard& operator=(const fp_guard&) = delete;

  private:
    int saved_errno_;
    unsigned saved_mxcsr_;
};

#else

class fp_guard {
  public:
    fp_guard() : saved_errno_(errno) {
        std::feholdexcept(&saved_env_); // saves, clears the flags, masks all
        std::fesetround(FE_TONEAREST);
    }
    ~fp_guard() {
        std::fesetenv(&saved_env_);
        errno = saved_errno_;
    }
    fp_guard(const fp_guard&) = delete;
    fp_guard& operator=(const fp_guard&) = delete;

  private:
    int saved_errno_;
    std::fenv_t saved_env_;
};

#endif

} // namespace gx::detail
