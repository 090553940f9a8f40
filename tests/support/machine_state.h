// What a call must leave as it found it (x86-64): the SSE control and status
// register, the x87 control and status words, and errno.
#pragma once

#include <immintrin.h>

#include <cerrno>
#include <cstdint>

namespace gx::test {

struct machine_state {
    unsigned mxcsr;
    std::uint16_t x87_control;
    std::uint16_t x87_status;
    int err;
    bool operator==(const machine_state&) const = default;
};

inline machine_state read_state() {
    machine_state s{};
    s.mxcsr = _mm_getcsr();
    asm volatile("fnstcw %0" : "=m"(s.x87_control));
    asm volatile("fnstsw %0" : "=m"(s.x87_status));
    s.err = errno;
    return s;
}

} // namespace gx::test
