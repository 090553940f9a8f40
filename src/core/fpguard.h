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

#if defined(__i386__) || defined(__x86_64__) || defined(_M_X64)
#include <cstdint>
#include <immintrin.h>
#else
#include <cfenv>
#endif

namespace gx::detail {

#if defined(__i386__) || (defined(__x86_64__) && defined(_WIN32))

// On 32-bit x86 the projection's own arithmetic runs on SSE2, but doubles come
// back in ST(0), and on Windows (32-bit and 64-bit alike) the math library's
// sine, cosine and inverse hyperbolic tangent compute on the x87 unit: both
// environments are the caller's until the guard takes over.
// The x87 environment (control word, status flags, tags) is saved whole and
// put back whole, so the caller's flags are neither lost nor added to.
class fp_guard {
  public:
    // All exceptions masked, round to nearest, 53-bit precision: the x87
    // setting Windows gives every thread.
    static constexpr std::uint16_t default_x87_control = 0x027F;
    static constexpr unsigned default_mxcsr = 0x1F80; // all masked, nearest, no FTZ/DAZ

    fp_guard() : saved_errno_(errno), saved_mxcsr_(_mm_getcsr()) {
        // fnstenv also masks every x87 exception; fnclex then drops pending
        // flags so that nothing of the caller's can trap in here.
        asm volatile("fnstenv %0\n\tfnclex" : "=m"(saved_x87_));
        asm volatile("fldcw %0" : : "m"(default_x87_control));
        _mm_setcsr(default_mxcsr);
    }
    ~fp_guard() {
        asm volatile("fldenv %0" : : "m"(saved_x87_));
        _mm_setcsr(saved_mxcsr_);
        errno = saved_errno_;
    }
    fp_guard(const fp_guard&) = delete;
    fp_guard& operator=(const fp_guard&) = delete;

  private:
    struct x87_environment {
        std::uint32_t words[7]; // 28 bytes: the 32-bit protected-mode layout
    };
    int saved_errno_;
    unsigned saved_mxcsr_;
    x87_environment saved_x87_;
};

#elif defined(__x86_64__) || defined(_M_X64)

// On x86-64 Linux all double arithmetic, the math library's included, runs on SSE,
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
