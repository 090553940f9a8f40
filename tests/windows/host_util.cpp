/*
 * Implements the helpers the Windows test hosts share: one report file that say() appends to and
 * flushes line by line, a count of failed checks, and reading and loading the thread's x87 control
 * and status words and MXCSR through inline assembly. say() drops every line while no report is
 * open, so open_report must come first. The crash filter installed by report_crashes() writes its
 * last lines through the same file and then closes it.
 */
#include "host_util.h"

#include <windows.h>

#include <immintrin.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace gx::wintest {

namespace {

FILE* report = nullptr;
int failed = 0;

// The 28-byte block that fnstenv stores as seven dwords, with the control word in the low half of
// the first and the status word in the low half of the second.
struct x87_env {
    std::uint32_t words[7];
};

// Writes the exception code and address, closes the report and ends the process with exit code 3,
// so a fault inside a DLL still leaves a final result line.
LONG WINAPI on_crash(EXCEPTION_POINTERS* e) {
    say("FAIL unhandled exception 0x%08lX at %p", e->ExceptionRecord->ExceptionCode,
        e->ExceptionRecord->ExceptionAddress);
    say("RESULT FAIL");
    close_report();
    ExitProcess(3);
}

} // namespace

bool open_report(const wchar_t* path) {
    report = _wfopen(path, L"w");
    return report != nullptr;
}

void close_report() {
    if (report) std::fclose(report);
    report = nullptr;
}

void say(const char* fmt, ...) {
    if (!report) return;
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(report, fmt, ap);
    va_end(ap);
    std::fputc('\n', report);
    std::fflush(report);
}

void check(bool ok, const std::string& what) {
    if (ok) return;
    ++failed;
    // Every failure is counted for failures(), but only the first 50 get a line.
    if (failed <= 50) say("FAIL %s", what.c_str());
}

int failures() {
    return failed;
}

std::string narrow(const wchar_t* w) {
    char buf[MAX_PATH * 2];
    // With -1 the terminator is converted too; twice MAX_PATH bytes leaves room for multibyte
    // characters.
    WideCharToMultiByte(CP_ACP, 0, w, -1, buf, sizeof buf, nullptr, nullptr);
    return buf;
}

std::string hex(const std::string& bytes) {
    std::string s;
    char b[4];
    for (char c : bytes) {
        std::snprintf(b, sizeof b, "%02X ", static_cast<unsigned>(static_cast<unsigned char>(c)));
        s += b;
    }
    return s;
}

bool same_bits(double a, double b) {
    // Compares representations, so +0 and -0 differ and a NaN equals a NaN with the same bits.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

double seconds_now() {
    LARGE_INTEGER t, f;
    QueryPerformanceCounter(&t);
    QueryPerformanceFrequency(&f);
    return static_cast<double>(t.QuadPart) / static_cast<double>(f.QuadPart);
}

fp_state read_state() {
    fp_state s;
    asm volatile("fnstcw %0" : "=m"(s.cw));
    asm volatile("fnstsw %0" : "=m"(s.sw));
    s.mxcsr = _mm_getcsr();
    return s;
}

void load_state(const fp_state& s) {
    x87_env e;
    // The whole current environment is stored first so that fldenv writes back the tag word and
    // pointers unchanged; only the low 16 bits of the first two dwords are replaced.
    asm volatile("fnstenv %0" : "=m"(e));
    e.words[0] = (e.words[0] & 0xFFFF0000u) | s.cw;
    e.words[1] = (e.words[1] & 0xFFFF0000u) | s.sw;
    asm volatile("fldenv %0" : : "m"(e));
    _mm_setcsr(s.mxcsr);
}

bool x87_loads_round() {
    const std::uint16_t single_precision = 0x007F; // all masked, 24-bit precision
    // 1 + 2^-40 needs more than 24 mantissa bits, so a load rounded to 24-bit precision gives 1.0
    // and the stored value differs; fnclex then drops the precision flag that rounding raises.
    volatile double in = 1.0 + 0x1p-40;
    double out = 0.0, v = in;
    std::uint16_t saved;
    asm volatile("fnstcw %0\n\t"
                 "fldcw %2\n\t"
                 "fldl %3\n\t"
                 "fstpl %1\n\t"
                 "fnclex\n\t"
                 "fldcw %0"
                 : "=m"(saved), "=m"(out)
                 : "m"(single_precision), "m"(v));
    return out != v;
}

void report_crashes() {
    SetUnhandledExceptionFilter(on_crash);
}

} // namespace gx::wintest
