// Runs a 32-bit Windows DLL in a CPU emulator (Unicorn): maps its image at its
// base, binds its imports to stubs, and calls its functions as a 32-bit
// Windows caller does. Every stub traps into the emulator's host: the C
// runtime's math functions are answered by the host's math library from the
// arguments on the emulated stack (the value goes back in ST(0) through a
// real x87 load), _errno gives the address of an emulated variable, and
// MessageBoxA records its arguments and environment, raises the inexact flag
// on both units (as Wine's does) and answers IDOK.
//
// The emulator raises x87 exceptions that the control word unmasks, but it
// never raises SSE exceptions; what the math functions are entered with is
// recorded instead.
#pragma once

#include "pe_image.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gx::wintest {

struct x87_env {
    std::uint16_t control = 0x027F; // Windows' default: all masked, nearest, 53-bit
    std::uint16_t status = 0;       // exception flags; TOP 0
    std::uint16_t tags = 0xFFFF;    // all empty
    bool operator==(const x87_env&) const = default;
};

// The floating-point environment of the calling thread.
struct caller_env {
    x87_env x87;
    std::uint32_t mxcsr = 0x1F80;
};

struct notice_record {
    std::uint32_t owner;
    std::uint32_t text_address;
    std::string field; // the 256 bytes at the text address
    std::string caption;
    std::uint32_t style;
    std::uint16_t x87_control; // the environment the box was shown in
    std::uint32_t mxcsr;
};

// The control state a C runtime math function was entered with.
struct math_entry {
    std::string name;
    std::uint16_t x87_control;
    std::uint32_t mxcsr;
};

struct call_outcome {
    std::string fault; // empty when the call returned normally
    std::uint32_t eax = 0;
    double st0 = 0.0;         // the value popped from ST(0) after the call
    std::uint32_t popped = 0; // bytes of arguments the callee removed
    x87_env x87_after;        // x87 environment right after the return
    std::uint32_t mxcsr_after = 0;
    std::vector<notice_record> notices;
    std::vector<std::string> imports_called;
    std::vector<math_entry> math_entries;
    std::uint64_t instructions = 0;
};

class emulated_dll {
  public:
    explicit emulated_dll(const std::string& path);
    ~emulated_dll();
    emulated_dll(const emulated_dll&) = delete;
    emulated_dll& operator=(const emulated_dll&) = delete;

    const pe_image& image() const { return image_; }
    std::uint32_t base() const { return static_cast<std::uint32_t>(image_.image_base()); }
    // Imports that no stub answers (a call of one ends the call with a fault).
    const std::vector<std::string>& unknown_imports() const { return unknown_; }

    // The entry point with (module, reason, 0), stdcall.
    call_outcome call_entry(std::uint32_t reason);
    // gexo at `address` with the five arguments of `c`, stdcall, from a
    // caller whose environment is `env` and whose stack pointer at the call
    // is `misalign` bytes off a 16-byte boundary. The arguments live on a
    // read-only page; with `unreadable_position` the latitude and longitude
    // pointers point into unmapped memory.
    call_outcome call_gexo(std::uint32_t address, std::int32_t datum, std::int32_t zone, double lat,
                           double lon, const char* item, const caller_env& env,
                           std::uint32_t misalign = 0, bool unreadable_position = false);
    // Any stdcall function with 1, 4 or 5 dword arguments and a double
    // result: `block` is copied to the argument page (read-only during the
    // call; its address is argument_page), `args` are pushed right to left.
    call_outcome call_stdcall(std::uint32_t address, const std::vector<std::uint8_t>& block,
                              const std::vector<std::uint32_t>& args, const caller_env& env,
                              std::uint32_t misalign = 0);
    static constexpr std::uint32_t argument_page = 0x00300000;
    // Runs raw 32-bit code at the trampoline's place with `env` loaded; for
    // checking the emulator itself (does it trap what it should?).
    call_outcome run_code(const std::vector<std::uint8_t>& code, const caller_env& env);

    // Bytes of the image's writable sections, to see whether a call wrote any.
    std::vector<std::uint8_t> writable_bytes();

    struct machine;

  private:
    call_outcome run(std::uint32_t trampoline, const caller_env& env, bool pops_result);

    pe_image image_;
    std::vector<std::string> unknown_;
    std::unique_ptr<machine> m_;
};

} // namespace gx::wintest
