// Calls a 32-bit stdcall function that returns a double, the way a 32-bit
// Windows caller does, and records what the callee left behind: how many
// bytes of arguments it removed, the callee-saved registers, the x87
// environment with its result still on the stack, and MXCSR. 32-bit x86 only.
#pragma once

#include "host_util.h"

#include <cstdint>
#include <initializer_list>

namespace gx::wintest {

struct stdcall_outcome {
    double result = 0.0;                    // ST(0), popped by the caller
    std::uint32_t popped = 0;               // bytes of arguments the callee removed
    bool registers_kept = false;            // EBX, ESI, EDI and EBP as they were
    std::uint16_t cw = 0, sw = 0, tags = 0; // the x87 environment right after the return
    std::uint32_t mxcsr = 0;
    std::uint16_t tags_before = 0; // the tag word at the call: all empty

    // Exactly the result on the x87 stack: TOP one below 0, only physical
    // register 7 in use.
    bool one_value_on_x87_stack() const {
        return ((sw >> 11) & 7) == 7 && (tags & 0x3FFF) == 0x3FFF && (tags >> 14) != 3;
    }
};

#if defined(__i386__)
// Pushes `args` right to left (the first is the first argument), loads `env`,
// calls `fn` and records the outcome. Not reentrant: one thread at a time.
stdcall_outcome call_stdcall(const void* fn, std::initializer_list<std::uint32_t> args,
                             const fp_state& env);
#endif

} // namespace gx::wintest
