// What the Windows test hosts (the programs that load the DLLs under Wine)
// share: their report file, checks, the caller's floating-point environment,
// and a crash report in place of a debugger.
#pragma once

#include <cstdint>
#include <string>

namespace gx::wintest {

// The report: one line per say(); failed checks are counted, the first 50
// are reported.
bool open_report(const wchar_t* path);
void close_report();
void say(const char* fmt, ...) __attribute__((format(gnu_printf, 1, 2)));
void check(bool ok, const std::string& what);
int failures();

std::string narrow(const wchar_t* w); // in the ANSI code page
std::string hex(const std::string& bytes);
bool same_bits(double a, double b);
double seconds_now();

// The x87 control and status words and MXCSR of the calling thread.
struct fp_state {
    std::uint16_t cw, sw;
    std::uint32_t mxcsr;
};

// What Windows gives every thread: all exceptions masked, round to nearest,
// 53-bit x87 precision.
inline constexpr fp_state windows_default = {0x027F, 0, 0x1F80};

fp_state read_state();
void load_state(const fp_state& s); // control word, status flags and MXCSR as given

// Callers with other floating-point environments, each with what it shows.
struct caller_env {
    const char* what;
    fp_state env;
};
inline constexpr caller_env other_envs[] = {
    {"x87 and SSE exceptions unmasked", {0x0240, 0, 0x0000}},
    {"unmasked, rounding upward", {0x0A40, 0, 0x4000}},
    {"rounding down, 64-bit x87 precision", {0x077F, 0, 0x3F80}},
    {"toward zero, 24-bit x87 precision", {0x0C7F, 0, 0x7F80}},
    {"flags already raised", {0x027F, 0x003F, 0x1FBF}},
    {"flush-to-zero and denormals-are-zero", {0x027F, 0, 0x9FC0}},
    {"64-bit x87 precision (a thread's default under 32-bit Wine)", {0x037F, 0, 0x1F80}},
};

// Whether loading a double onto the x87 stack rounds it to the precision
// control. Processors load exactly; QEMU's software x87 rounds, so that under
// it a caller with 24-bit precision gets a 24-bit result from any function
// that returns a double in ST(0).
bool x87_loads_round();

// A processor exception (an unmasked floating-point exception, a bad
// pointer) ends the run at once with a report line.
void report_crashes();

} // namespace gx::wintest
