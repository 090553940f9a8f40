// A Windows program that loads the companion GEXOX.dll the way VBA does
// (LoadLibraryA, GetProcAddress) and runs its case table, under Wine; built
// for the 32-bit and the 64-bit DLL:
//
//   gexox_wine_host DLL CASES REPORT
//
// Every function is found under each of its names and ordinals; the 32-bit
// host calls it through the probe that checks the standard calling
// convention (the callee removes 16 bytes of arguments, 4 for a text). The
// results must agree with the Linux ones within the tolerance of the case
// table, callers with other floating-point environments must get the same
// bits and their environment back, and no call may bring in USER32.dll,
// without which no message box can appear. The exit code is 0 when every
// check passed.
#include "companion_cases.h"
#include "host_util.h"
#include "stdcall_probe.h"

#include <windows.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#if defined(__i386__)
#define HOST_STDCALL __stdcall
#else
#define HOST_STDCALL
#endif

namespace {

using namespace gx::wintest;
using number_fn = double(HOST_STDCALL*)(const std::int32_t*, const std::int32_t*, const double*,
                                        const double*);
using text_fn = double(HOST_STDCALL*)(const std::uint16_t*);

constexpr bool is_32_bit = sizeof(void*) == 4;

struct entry {
    std::string how;
    const void* fn;
};

const void* find(HMODULE h, const char* name) {
    return reinterpret_cast<const void*>(GetProcAddress(h, name));
}

const void* find(HMODULE h, unsigned ordinal) {
    return reinterpret_cast<const void*>(GetProcAddress(h, MAKEINTRESOURCEA(ordinal)));
}

// Each function's ways in: its plain name and ordinal, and on 32-bit Windows
// its decorated name and ordinal (plain_ordinal, decorated_ordinal).
std::vector<std::vector<entry>> find_entries(HMODULE h) {
    std::vector<std::vector<entry>> all(companion_fn_count);
    for (int k = 0; k < companion_fn_count; ++k) {
        const auto f = static_cast<companion_fn>(k);
        const std::string plain = export_name(f);
        const auto ordinal = static_cast<unsigned>(plain_ordinal(f, is_32_bit));
        std::vector<entry>& e = all[static_cast<std::size_t>(k)];
        e.push_back({"name " + plain, find(h, plain.c_str())});
        e.push_back({"ordinal " + std::to_string(ordinal), find(h, ordinal)});
        if (is_32_bit) {
            char decorated[64];
            std::snprintf(decorated, sizeof decorated, "_%s@%u", plain.c_str(),
                          static_cast<unsigned>(argument_bytes(f)));
            e.push_back({std::string("name ") + decorated, find(h, decorated)});
            const auto decorated_at = static_cast<unsigned>(decorated_ordinal(f));
            e.push_back({"ordinal " + std::to_string(decorated_at), find(h, decorated_at)});
        }
        for (const entry& x : e) {
            check(x.fn != nullptr, "GetProcAddress by " + x.how);
            check(x.fn == e[0].fn, x.how + " is another function than " + e[0].how);
        }
    }
    const unsigned past = past_ordinal(is_32_bit);
    check(find(h, past) == nullptr, "no ordinal " + std::to_string(past));
    return all;
}

std::string env_text(const fp_state& s) {
    char b[96];
    std::snprintf(b, sizeof b, "x87 control 0x%04X, status 0x%04X, MXCSR 0x%04X",
                  static_cast<unsigned>(s.cw), static_cast<unsigned>(s.sw),
                  static_cast<unsigned>(s.mxcsr));
    return b;
}

// One call from a caller in `env`, its environment given back checked.
double call(const void* fn, const companion_case& c, const fp_state& env, const std::string& what) {
    const std::u16string text = c.text; // NUL-terminated
    fp_state after;
    double r;
#if defined(__i386__)
    const auto addr = [](const void* p) {
        return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p));
    };
    const stdcall_outcome o =
        takes_text(c.fn)
            ? call_stdcall(fn, {addr(text.c_str())}, env)
            : call_stdcall(fn, {addr(&c.datum), addr(&c.zone), addr(&c.a), addr(&c.b)}, env);
    check(o.tags_before == 0xFFFF, what + ": the probe's x87 stack was not empty");
    check(o.popped == argument_bytes(c.fn),
          what + ": the callee removed " + std::to_string(o.popped) + " bytes of arguments");
    check(o.registers_kept, what + ": EBX, ESI, EDI or EBP changed");
    check(o.one_value_on_x87_stack(), what + ": x87 stack after the call: status " +
                                          std::to_string(o.sw) + ", tags " +
                                          std::to_string(o.tags));
    after = {o.cw, static_cast<std::uint16_t>(o.sw & 0x00FF), o.mxcsr};
    r = o.result;
#else
    load_state(env);
    if (takes_text(c.fn)) {
        r = reinterpret_cast<text_fn>(const_cast<void*>(fn))(
            reinterpret_cast<const std::uint16_t*>(text.c_str()));
    } else {
        r = reinterpret_cast<number_fn>(const_cast<void*>(fn))(&c.datum, &c.zone, &c.a, &c.b);
    }
    after = read_state();
    load_state(windows_default);
    check(((after.sw >> 11) & 7) == 0, what + ": the x87 stack moved");
    after.sw &= 0x00FF;
#endif
    check(after.cw == env.cw && after.sw == env.sw && after.mxcsr == env.mxcsr,
          what + ": environment not given back: " + env_text(after));
    return r;
}

struct tally {
    std::size_t calls = 0, finite = 0, identical = 0, nan = 0;
    double largest = 0.0;
};

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4 || !open_report(argv[3])) return 2;
    report_crashes();
    const fp_state initial = read_state();
    say("%d-bit host for GEXOX.dll, thread started with x87 control word 0x%04X",
        is_32_bit ? 32 : 64, initial.cw);
    load_state(windows_default);
    const bool user32_before = GetModuleHandleA("user32.dll") != nullptr;

    const std::string dll = narrow(argv[1]);
    HMODULE h = LoadLibraryA(dll.c_str());
    check(h != nullptr, "LoadLibraryA " + dll + " error " + std::to_string(GetLastError()));
    if (!h) {
        say("RESULT FAIL");
        return 1;
    }
    const auto entries = find_entries(h);
    std::string error;
    const std::vector<companion_case> cases = read_companion_file(narrow(argv[2]), &error);
    check(!cases.empty(), "reading the case table: " + error);
    if (failures()) {
        say("RESULT FAIL %d", failures());
        return 1;
    }

    // The whole table through every way in.
    std::map<companion_fn, tally> by_fn;
    for (const companion_case& c : cases) {
        for (const entry& e : entries[static_cast<std::size_t>(c.fn)]) {
            const std::string what = e.how + ", " + describe(c);
            const double r = call(e.fn, c, windows_default, what);
            check(companion_agrees(c, r),
                  what + ": got " + std::to_string(r) + ", Linux " + std::to_string(c.expected));
            tally& t = by_fn[c.fn];
            ++t.calls;
            t.nan += std::isnan(r);
            if (std::isfinite(r) && std::isfinite(c.expected)) {
                ++t.finite;
                t.identical += same_bits(r, c.expected);
                t.largest = std::max(t.largest, std::fabs(r - c.expected));
            }
        }
    }

    // Callers with other floating-point environments.
    const bool skip_24_bit = x87_loads_round();
    if (skip_24_bit)
        say("this x87 unit rounds loaded doubles to its precision control (QEMU's software x87 "
            "does, processors do not): callers with 24-bit precision are left to the emulator");
    std::size_t env_calls = 0;
    for (const companion_case& c : cases) {
        const void* fn = entries[static_cast<std::size_t>(c.fn)][0].fn;
        const double reference = call(fn, c, windows_default, describe(c));
        for (const caller_env& e : other_envs) {
            if (skip_24_bit && (e.env.cw & 0x0300) == 0) continue;
            const std::string what = describe(c) + ", " + e.what;
            const double r = call(fn, c, e.env, what);
            ++env_calls;
            check(same_bits(r, reference) || (std::isnan(r) && std::isnan(reference)),
                  what + ": another result");
        }
    }
    say("calls under other floating-point environments: %zu", env_calls);

    check(user32_before || GetModuleHandleA("user32.dll") == nullptr,
          "USER32.dll was loaded: a message box could have been shown");
    say("USER32.dll %s", user32_before                               ? "was loaded before the DLL"
                         : GetModuleHandleA("user32.dll") == nullptr ? "never loaded"
                                                                     : "LOADED");

    std::size_t calls = 0;
    for (const auto& [f, t] : by_fn) {
        calls += t.calls;
        say("%-16s %6zu calls, %6zu finite, %6zu bit-identical to Linux, %4zu NaN, largest "
            "difference %.3g",
            export_name(f), t.calls, t.finite, t.identical, t.nan, t.largest);
    }
    say("%zu cases, %zu calls through %zu ways in per function", cases.size(), calls,
        entries[0].size());
    say(failures() ? "RESULT FAIL %d" : "RESULT PASS", failures());
    close_report();
    return failures() ? 1 : 0;
}
