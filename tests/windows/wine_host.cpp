// A Windows program that loads GEXO.dll the way a host does (LoadLibraryA,
// GetProcAddress) and runs the case table on it, written for the 64-bit DLL
// under Wine:
//
//   gexo_wine_host DLL CASES REPORT display|nodisplay [ACP]
//
// With "display" every rejected call must open the real message box: a
// watcher thread finds it, reads its caption and text, makes a call of its
// own meanwhile (a notice blocks only its own thread) and presses OK; the
// call must return +infinity only after that. With ACP 932 the box's wide
// text must also be the Japanese sentence. With "nodisplay" no box can be
// shown and rejected calls must still return +infinity. The report goes to
// the REPORT file; the exit code is 0 when every check passed.
#include "case_file.h"

#include <windows.h>

#include <immintrin.h>

#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace gx::wintest;
using gexo_fn = double (*)(const std::int32_t*, const std::int32_t*, const double*, const double*,
                           const char*);

FILE* report = nullptr;
int failures = 0;

void say(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(report, fmt, ap);
    va_end(ap);
    std::fputc('\n', report);
    std::fflush(report);
}

void check(bool ok, const std::string& what) {
    if (ok) return;
    ++failures;
    if (failures <= 50) say("FAIL %s", what.c_str());
}

std::string narrow(const wchar_t* w) {
    char buf[MAX_PATH * 2];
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

bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The caller's floating-point environment around one call.
struct fp_state {
    std::uint16_t cw, sw;
    std::uint32_t mxcsr;
};

struct x87_env {
    std::uint32_t words[7];
};

fp_state read_state() {
    fp_state s;
    asm volatile("fnstcw %0" : "=m"(s.cw));
    asm volatile("fnstsw %0" : "=m"(s.sw));
    s.mxcsr = _mm_getcsr();
    return s;
}

// Loads the x87 control word and status flags and MXCSR as given.
void load_state(const fp_state& s) {
    x87_env e;
    asm volatile("fnstenv %0" : "=m"(e));
    e.words[0] = (e.words[0] & 0xFFFF0000u) | s.cw;
    e.words[1] = (e.words[1] & 0xFFFF0000u) | s.sw;
    asm volatile("fldenv %0" : : "m"(e));
    _mm_setcsr(s.mxcsr);
}

const fp_state default_state = {0x027F, 0, 0x1F80};

double call_under(gexo_fn gexo, const host_case& c, const fp_state& env, fp_state& after) {
    load_state(env);
    const double r = gexo(&c.datum, &c.zone, &c.lat, &c.lon, c.item_pointer());
    after = read_state();
    load_state(default_state);
    return r;
}

double seconds_now() {
    LARGE_INTEGER t, f;
    QueryPerformanceCounter(&t);
    QueryPerformanceFrequency(&f);
    return static_cast<double>(t.QuadPart) / static_cast<double>(f.QuadPart);
}

// A processor exception (an unmasked floating-point exception, a bad
// pointer) ends the run at once with a report, not in a debugger.
LONG WINAPI on_crash(EXCEPTION_POINTERS* e) {
    say("FAIL unhandled exception 0x%08lX at %p", e->ExceptionRecord->ExceptionCode,
        e->ExceptionRecord->ExceptionAddress);
    say("RESULT FAIL");
    std::fflush(report);
    ExitProcess(3);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 5) return 2;
    report = _wfopen(argv[3], L"w");
    if (!report) return 2;
    SetUnhandledExceptionFilter(on_crash);
    const bool display = std::wcscmp(argv[4], L"display") == 0;
    const unsigned expected_acp = argc > 5 ? static_cast<unsigned>(_wtoi(argv[5])) : 0;
    say("ANSI code page %u, %s", GetACP(), display ? "display" : "no display");
    if (expected_acp) check(GetACP() == expected_acp, "ANSI code page " + std::to_string(GetACP()));

    const std::string dll = narrow(argv[1]);
    HMODULE h = LoadLibraryA(dll.c_str());
    check(h != nullptr, "LoadLibraryA " + dll + " error " + std::to_string(GetLastError()));
    if (!h) {
        say("RESULT FAIL");
        return 1;
    }
    auto gexo = reinterpret_cast<gexo_fn>(reinterpret_cast<void*>(GetProcAddress(h, "gexo")));
    check(gexo != nullptr, "GetProcAddress gexo");
    check(reinterpret_cast<void*>(GetProcAddress(h, MAKEINTRESOURCEA(1))) ==
              reinterpret_cast<void*>(gexo),
          "ordinal 1 is gexo");
    check(GetProcAddress(h, MAKEINTRESOURCEA(2)) == nullptr, "no ordinal 2");
    if (!gexo) {
        say("RESULT FAIL");
        return 1;
    }

    const std::vector<host_case> cases = read_case_file(narrow(argv[2]));
    check(!cases.empty(), "reading the case table");

    watcher_state st;
    st.gexo = gexo;
    HANDLE thread = display ? CreateThread(nullptr, 0, watcher, &st, 0, nullptr) : nullptr;

    double largest = 0.0;
    std::size_t finite = 0, identical = 0, boxes = 0;
    for (const host_case& c : cases) {
        const std::string what = describe(c);
        if (c.notice != notice_kind::none && display) {
            st.pressed = false;
            st.armed = true;
        }
        const double r = gexo(&c.datum, &c.zone, &c.lat, &c.lon, c.item_pointer());
        check(agrees(r, c.expected, tolerance_m),
              what + ": got " + std::to_string(r) + ", Linux " + std::to_string(c.expected));
        if (std::isfinite(r) && std::isfinite(c.expected)) {
            largest = std::max(largest, std::fabs(r - c.expected));
            ++finite;
            identical += same_bits(r, c.expected);
        }
        if (c.notice == notice_kind::none) continue;
        check(same_bits(r, HUGE_VAL), what + ": not +infinity");
        if (!display) continue;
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
    }
    if (display) {
        check(boxes > 0, "no rejected call in the table");
        say("message boxes seen and dismissed: %zu", boxes);
    }

    // Callers with other floating-point environments: on real hardware an
    // unmasked exception inside the call would end this program.
    const struct {
        const char* what;
        fp_state env;
    } envs[] = {
        {"x87 and SSE exceptions unmasked", {0x0240, 0, 0x0000}},
        {"unmasked, rounding upward", {0x0A40, 0, 0x4000}},
        {"rounding down, 64-bit x87 precision", {0x077F, 0, 0x3F80}},
        {"toward zero, 24-bit x87 precision", {0x0C7F, 0, 0x7F80}},
        {"flags already raised", {0x027F, 0x003F, 0x1FBF}},
        {"flush-to-zero and denormals-are-zero", {0x027F, 0, 0x9FC0}},
    };
    std::size_t env_calls = 0;
    for (const host_case& c : cases) {
        if (c.notice != notice_kind::none) continue; // boxes are covered above
        fp_state after;
        const double reference = call_under(gexo, c, default_state, after);
        for (const auto& e : envs) {
            const double r = call_under(gexo, c, e.env, after);
            ++env_calls;
            check(same_bits(r, reference), describe(c) + ": other result under " + e.what);
            check(after.cw == e.env.cw && (after.sw & 0x38FF) == e.env.sw &&
                      after.mxcsr == e.env.mxcsr,
                  describe(c) + ": environment not given back under " + e.what);
        }
    }
    say("calls under other floating-point environments: %zu", env_calls);

    // What the guard costs beside a whole call (not a test: a figure).
    {
        const host_case& c = cases.front();
        const int n = 200000;
        double sink = 0;
        double t0 = seconds_now();
        for (int i = 0; i < n; ++i)
            sink += gexo(&c.datum, &c.zone, &c.lat, &c.lon, "X");
        const double per_call = (seconds_now() - t0) / n;
        t0 = seconds_now();
        for (int i = 0; i < n; ++i) {
            x87_env e;
            unsigned m = _mm_getcsr();
            asm volatile("fnstenv %0\n\tfnclex\n\tfldcw %1" : "=m"(e) : "m"(default_state.cw));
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
    say("%zu cases, %zu finite results, %zu bit-identical to the Linux build, largest difference "
        "%.3g m",
        cases.size(), finite, identical, largest);
    say(failures ? "RESULT FAIL %d" : "RESULT PASS", failures);
    std::fclose(report);
    return failures ? 1 : 0;
}
