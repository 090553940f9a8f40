// A Windows program that loads GEXO.dll the way a host does (LoadLibraryA,
// GetProcAddress) and runs the case table on it, under Wine; built for both
// the 32-bit and the 64-bit DLL:
//
//   gexo_wine_host DLL CASES REPORT display|nodisplay|notices [ACP]
//
// The 32-bit host finds the function under both names and both ordinals and
// calls it through a probe that checks the standard calling convention: 20
// bytes of arguments removed by the callee, EBX, ESI, EDI and EBP kept, the
// result alone on the x87 stack, the caller's control words as they were.
//
// With "display" every rejected call must open the real message box: a
// watcher thread finds it, reads its caption and text, makes a call of its
// own meanwhile (a notice blocks only its own thread) and presses OK; the
// call must return +infinity only after that. With ACP 932 the box's wide
// text must also be the Japanese sentence. With "nodisplay" no box can be
// shown and rejected calls must still return +infinity. "notices" is
// "display" for the rejected calls alone (another code page's boxes, where
// every call is slow). The report goes to
// the REPORT file; the exit code is 0 when every check passed.
#include "case_file.h"
#include "host_util.h"
#include "stdcall_probe.h"

#include <windows.h>

#include <immintrin.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#if defined(__i386__)
#define HOST_STDCALL __stdcall
#else
#define HOST_STDCALL
#endif

namespace {

using namespace gx::wintest;
using gexo_fn = double(HOST_STDCALL*)(const std::int32_t*, const std::int32_t*, const double*,
                                      const double*, const char*);

constexpr bool is_32_bit = sizeof(void*) == 4;

// The sentences the notices read in code page 932.
const wchar_t* japanese(notice_kind k) {
    switch (k) {
    case notice_kind::datum: // 測地系の指定が、対象外です。
        return L"\u6E2C\u5730\u7CFB\u306E\u6307\u5B9A\u304C\u3001\u5BFE\u8C61\u5916\u3067\u3059"
               L"\u3002";
    case notice_kind::zone: // 系の指定が、範囲外です。
        return L"\u7CFB\u306E\u6307\u5B9A\u304C\u3001\u7BC4\u56F2\u5916\u3067\u3059\u3002";
    case notice_kind::item: // 項目名が、対象外です。
        return L"\u9805\u76EE\u540D\u304C\u3001\u5BFE\u8C61\u5916\u3067\u3059\u3002";
    default:
        return L"";
    }
}

// What the watcher saw of one box.
struct box_seen {
    std::string caption; // GetWindowTextA
    std::string text;    // GetDlgItemTextA of the message
    std::wstring wtext;  // GetDlgItemTextW of the message
    bool owned = false;  // has an owner window
    int buttons = 0;
    bool ok_button = false;
    bool foreground = false;
    double side_call = 0; // the watcher's own call while the box was up
};

struct watcher_state {
    gexo_fn gexo = nullptr;
    std::atomic<bool> armed{false};   // a rejected call is about to be made
    std::atomic<bool> pressed{false}; // OK was pressed on its box
    std::atomic<bool> quit{false};
    box_seen seen;
};

struct find_box {
    DWORD pid;
    HWND box;
};

BOOL CALLBACK find_box_proc(HWND w, LPARAM lp) {
    auto* f = reinterpret_cast<find_box*>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    char cls[64];
    if (pid == f->pid && IsWindowVisible(w) && GetClassNameA(w, cls, sizeof cls) &&
        std::strcmp(cls, "#32770") == 0) {
        f->box = w;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK count_buttons(HWND w, LPARAM lp) {
    auto* s = reinterpret_cast<box_seen*>(lp);
    char cls[64];
    if (GetClassNameA(w, cls, sizeof cls) && _stricmp(cls, "Button") == 0) {
        ++s->buttons;
        s->ok_button = s->ok_button || GetDlgCtrlID(w) == IDOK;
    }
    return TRUE;
}

DWORD WINAPI watcher(void* p) {
    auto* st = static_cast<watcher_state*>(p);
    while (!st->quit) {
        if (!st->armed) {
            Sleep(1);
            continue;
        }
        find_box f{GetCurrentProcessId(), nullptr};
        EnumWindows(find_box_proc, reinterpret_cast<LPARAM>(&f));
        if (!f.box) {
            Sleep(1);
            continue;
        }
        box_seen s;
        char buf[512] = {};
        GetWindowTextA(f.box, buf, sizeof buf);
        s.caption = buf;
        std::memset(buf, 0, sizeof buf);
        GetDlgItemTextA(f.box, 0xFFFF, buf, sizeof buf); // the message text control
        s.text = buf;
        wchar_t wbuf[512] = {};
        GetDlgItemTextW(f.box, 0xFFFF, wbuf, 512);
        s.wtext = wbuf;
        s.owned = GetWindow(f.box, GW_OWNER) != nullptr;
        EnumChildWindows(f.box, count_buttons, reinterpret_cast<LPARAM>(&s));
        s.foreground = GetForegroundWindow() == f.box;
        // Another thread's call goes on while the box is up.
        const std::int32_t datum = 1, zone = 9;
        const double lat = 36.103774791666666, lon = 140.08785504166664;
        s.side_call = st->gexo(&datum, &zone, &lat, &lon, "X");
        st->seen = s;
        st->armed = false;
        st->pressed = true;
        PostMessageA(f.box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(f.box, IDOK)));
        while (IsWindow(f.box))
            Sleep(1);
    }
    return 0;
}

// One call from a caller whose environment is `env`; `after` is the
// environment the caller has right after it. The 32-bit call goes through the
// probe, which checks the calling convention as well.
double call_gexo(gexo_fn fn, const host_case& c, const fp_state& env, fp_state& after,
                 const std::string& what) {
#if defined(__i386__)
    const auto addr = [](const void* p) {
        return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p));
    };
    const stdcall_outcome o = call_stdcall(
        reinterpret_cast<const void*>(fn),
        {addr(&c.datum), addr(&c.zone), addr(&c.lat), addr(&c.lon), addr(c.item_pointer())}, env);
    check(o.tags_before == 0xFFFF, what + ": the probe's x87 stack was not empty");
    check(o.popped == 20, what + ": the callee removed " + std::to_string(o.popped) +
                              " bytes of arguments, not 20");
    check(o.registers_kept, what + ": EBX, ESI, EDI or EBP changed");
    check(o.one_value_on_x87_stack(), what + ": x87 stack after the call: status " +
                                          std::to_string(o.sw) + ", tags " +
                                          std::to_string(o.tags));
    after = {o.cw, static_cast<std::uint16_t>(o.sw & 0x00FF), o.mxcsr};
    return o.result;
#else
    load_state(env);
    const double r = fn(&c.datum, &c.zone, &c.lat, &c.lon, c.item_pointer());
    after = read_state();
    load_state(windows_default);
    check(((after.sw >> 11) & 7) == 0, what + ": the x87 stack moved");
    after.sw &= 0x00FF;
    return r;
#endif
}

#if defined(__i386__)
// Functions with gexo's arguments whose conventions the probe must tell
// apart: the right one, and one that leaves the arguments to the caller.
double __stdcall stdcall_five(const std::int32_t*, const std::int32_t*, const double*,
                              const double*, const char*) {
    return 5.0;
}
double __cdecl cdecl_five(const std::int32_t*, const std::int32_t*, const double*, const double*,
                          const char*) {
    return 5.0;
}

// The probe itself, before it judges the DLL: it must see 20 bytes removed
// by a stdcall function and none by a cdecl one.
void check_the_probe() {
    const std::int32_t d = 1, z = 9;
    const double a = 0.0, b = 0.0;
    const auto addr = [](const void* p) {
        return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p));
    };
    const std::initializer_list<std::uint32_t> args = {addr(&d), addr(&z), addr(&a), addr(&b), 0};
    const stdcall_outcome good =
        call_stdcall(reinterpret_cast<const void*>(&stdcall_five), args, windows_default);
    const stdcall_outcome bad =
        call_stdcall(reinterpret_cast<const void*>(&cdecl_five), args, windows_default);
    check(good.popped == 20 && good.registers_kept && good.one_value_on_x87_stack() &&
              good.result == 5.0,
          "the probe misjudges a stdcall function");
    check(bad.popped == 0 && bad.result == 5.0, "the probe misses a cdecl function");
}
#endif

bool env_kept(const fp_state& after, const fp_state& env) {
    return after.cw == env.cw && after.sw == env.sw && after.mxcsr == env.mxcsr;
}

std::string env_text(const fp_state& s) {
    char b[96];
    std::snprintf(b, sizeof b, "x87 control 0x%04X, status 0x%04X, MXCSR 0x%04X",
                  static_cast<unsigned>(s.cw), static_cast<unsigned>(s.sw),
                  static_cast<unsigned>(s.mxcsr));
    return b;
}

struct entry {
    const char* how;
    gexo_fn fn;
};

gexo_fn by_name(HMODULE h, const char* name) {
    return reinterpret_cast<gexo_fn>(reinterpret_cast<void*>(GetProcAddress(h, name)));
}

gexo_fn by_ordinal(HMODULE h, unsigned ordinal) {
    return reinterpret_cast<gexo_fn>(
        reinterpret_cast<void*>(GetProcAddress(h, MAKEINTRESOURCEA(ordinal))));
}

// The ways a host finds the function: both names and both ordinals on
// 32-bit Windows, the name and ordinal 1 on 64-bit.
std::vector<entry> find_entries(HMODULE h) {
    std::vector<entry> e = {{"name gexo", by_name(h, "gexo")}, {"ordinal 1", by_ordinal(h, 1)}};
    if (is_32_bit) {
        e.push_back({"name _gexo@20", by_name(h, "_gexo@20")});
        e.push_back({"ordinal 2", by_ordinal(h, 2)});
        check(by_ordinal(h, 3) == nullptr, "no ordinal 3");
        check(by_name(h, "gexo@20") == nullptr, "no export gexo@20");
    } else {
        check(by_ordinal(h, 2) == nullptr, "no ordinal 2");
    }
    for (const entry& x : e) {
        check(x.fn != nullptr, std::string("GetProcAddress by ") + x.how);
        check(x.fn == e[0].fn, std::string(x.how) + " is another function than name gexo");
    }
    return e;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 5 || !open_report(argv[3])) return 2;
    report_crashes();
    const bool notices_only = std::wcscmp(argv[4], L"notices") == 0;
    const bool display = notices_only || std::wcscmp(argv[4], L"display") == 0;
    const unsigned expected_acp = argc > 5 ? static_cast<unsigned>(_wtoi(argv[5])) : 0;
    const fp_state initial = read_state();
    say("%d-bit host, ANSI code page %u, %s, thread started with x87 control word 0x%04X, "
        "MXCSR 0x%04X",
        is_32_bit ? 32 : 64, GetACP(),
        notices_only ? "rejected calls only"
        : display    ? "display"
                     : "no display",
        initial.cw, static_cast<unsigned>(initial.mxcsr));
    if (expected_acp) check(GetACP() == expected_acp, "ANSI code page " + std::to_string(GetACP()));
    // A Windows thread's environment, whatever Wine started this one with.
    load_state(windows_default);

    const std::string dll = narrow(argv[1]);
    HMODULE h = LoadLibraryA(dll.c_str());
    check(h != nullptr, "LoadLibraryA " + dll + " error " + std::to_string(GetLastError()));
    if (!h) {
        say("RESULT FAIL");
        return 1;
    }
#if defined(__i386__)
    check_the_probe();
#endif
    const std::vector<entry> entries = find_entries(h);
    const std::vector<host_case> cases = read_case_file(narrow(argv[2]));
    check(!cases.empty(), "reading the case table");
    if (failures()) {
        say("RESULT FAIL %d", failures());
        return 1;
    }

    watcher_state st;
    st.gexo = entries[0].fn;
    HANDLE thread = display ? CreateThread(nullptr, 0, watcher, &st, 0, nullptr) : nullptr;

    // One call of the table from a caller in `env`: its result against the
    // Linux build's, the environment given back, and for a rejected call its
    // box, seen by the watcher.
    std::size_t boxes = 0;
    const auto run_case = [&](const entry& e, const host_case& c, const caller_env& env) {
        const std::string what = std::string(e.how) + ", " + describe(c) + ", " + env.what;
        if (c.notice != notice_kind::none && display) {
            st.pressed = false;
            st.armed = true;
        }
        fp_state after;
        const double r = call_gexo(e.fn, c, env.env, after, what);
        check(env_kept(after, env.env), what + ": environment not given back: " + env_text(after));
        check(agrees(r, c.expected, tolerance_m),
              what + ": got " + std::to_string(r) + ", Linux " + std::to_string(c.expected));
        if (c.notice == notice_kind::none) return r;
        check(same_bits(r, HUGE_VAL), what + ": not +infinity");
        if (!display) return r;
        ++boxes;
        check(st.pressed, what + ": returned before OK was pressed on its box");
        st.armed = false;
        const box_seen& s = st.seen;
        const std::string& field = expected_field(c.notice);
        check(s.caption == " caution !", what + ": caption " + hex(s.caption));
        check(s.text == field.substr(0, field.find('\0')), what + ": text bytes " + hex(s.text));
        if (GetACP() == 932)
            check(s.wtext == japanese(c.notice), what + ": the box does not read in Japanese");
        check(!s.owned, what + ": the box has an owner");
        check(s.buttons == 1 && s.ok_button, what + ": not a single OK button");
        check(s.foreground, what + ": the box is not in the foreground");
        check(same_bits(s.side_call, 11543.688321483321) ||
                  std::fabs(s.side_call - 11543.688321483321) < 1e-8,
              what + ": another thread's call during the notice");
        return r;
    };

    // The whole table through every entry.
    const caller_env windows_caller = {"default environment", windows_default};
    double largest = 0.0;
    std::size_t finite = 0, identical = 0;
    for (const entry& e : entries) {
        for (const host_case& c : cases) {
            if (notices_only && c.notice == notice_kind::none) continue;
            const double r = run_case(e, c, windows_caller);
            if (std::isfinite(r) && std::isfinite(c.expected)) {
                largest = std::max(largest, std::fabs(r - c.expected));
                ++finite;
                identical += same_bits(r, c.expected);
            }
        }
    }

    // Callers with other floating-point environments get the same bits, and
    // their environment back, rejected calls and their boxes included: on
    // real hardware an unmasked exception inside the call would end this
    // program.
    std::size_t env_calls = 0;
    const bool skip_24_bit = x87_loads_round();
    if (skip_24_bit && !notices_only)
        say("this x87 unit rounds loaded doubles to its precision control (QEMU's software x87 "
            "does, processors do not): callers with 24-bit precision are left to the emulator");
    for (const host_case& c : cases) {
        if (notices_only) break;
        const double reference = run_case(entries[0], c, windows_caller);
        for (const caller_env& e : other_envs) {
            if (skip_24_bit && (e.env.cw & 0x0300) == 0) continue;
            // A box is shown again only to callers whose environment could
            // make it fail: exceptions unmasked, or flags already raised.
            const bool risky =
                (e.env.cw & 0x3F) != 0x3F || (e.env.mxcsr & 0x1F80) != 0x1F80 || e.env.sw != 0;
            if (c.notice != notice_kind::none && !risky) continue;
            const double r = run_case(entries[0], c, e);
            ++env_calls;
            check(same_bits(r, reference), describe(c) + ", " + e.what + ": another result");
        }
    }
    if (!notices_only) say("calls under other floating-point environments: %zu", env_calls);
    if (display) {
        check(boxes > 0, "no rejected call in the table");
        say("message boxes seen and dismissed: %zu", boxes);
    }

    // What the guard costs beside a whole call (not a test: a figure).
    if (!notices_only) {
        const host_case& c = cases.front();
        const gexo_fn gexo = entries[0].fn;
        // 100000 calls, or fewer where the processor is emulated.
        int n = 0;
        double sink = 0;
        double t0 = seconds_now();
        while (n < 100000 && (n % 1000 != 0 || seconds_now() - t0 < 0.5)) {
            sink += gexo(&c.datum, &c.zone, &c.lat, &c.lon, "X");
            ++n;
        }
        const double per_call = (seconds_now() - t0) / n;
        t0 = seconds_now();
        for (int i = 0; i < n; ++i) {
            std::uint32_t e[7];
            unsigned m = _mm_getcsr();
            asm volatile("fnstenv %0\n\tfnclex\n\tfldcw %1" : "=m"(e) : "m"(windows_default.cw));
            _mm_setcsr(0x1F80);
            asm volatile("fldenv %0" : : "m"(e));
            _mm_setcsr(m);
        }
        const double per_guard = (seconds_now() - t0) / n;
        say("time per call %.0f ns, of which the floating-point guard about %.0f ns (%g)",
            per_call * 1e9, per_guard * 1e9, sink > 0 ? 1.0 : 0.0);
    }

    st.quit = true;
    if (thread) {
        WaitForSingleObject(thread, 5000);
        CloseHandle(thread);
    }
    if (!notices_only)
        say("%zu cases x %zu entry points, %zu finite results, %zu bit-identical to the Linux "
            "build, largest difference %.3g m",
            cases.size(), entries.size(), finite, identical, largest);
    say(failures() ? "RESULT FAIL %d" : "RESULT PASS", failures());
    close_report();
    return failures() ? 1 : 0;
}
