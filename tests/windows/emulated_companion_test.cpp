// The 32-bit companion DLL (GEXOX.dll) run in the CPU emulator, called as a
// 32-bit Windows caller (a VBA Declare) calls it, on its case table.
#include "companion_cases.h"
#include "emulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>

namespace {

using namespace gx::wintest;

// One emulated DLL and one case table are shared by every test of the suite. SetUpTestSuite builds
// both and runs the entry point with reason 1 (process attach on Windows) before any test runs, so
// each test calls into an attached DLL; TearDownTestSuite frees both.
class EmulatedCompanion : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        dll_ = std::make_unique<emulated_dll>(GEXOX_WIN32_DLL);
        cases_ = std::make_unique<std::vector<companion_case>>(make_companion_table());
        dll_->call_entry(1);
    }
    static void TearDownTestSuite() {
        dll_.reset();
        cases_.reset();
    }

    // Export lookups give an absolute address in the emulator, base plus RVA, or 0 when the export
    // is absent; the tests read 0 as "not found".
    static std::uint32_t by_name(const std::string& name) {
        const std::uint32_t rva = dll_->image().export_rva(name);
        return rva ? dll_->base() + rva : 0;
    }
    static std::uint32_t by_ordinal(std::uint32_t ordinal) {
        const std::uint32_t rva = dll_->image().export_rva(ordinal);
        return rva ? dll_->base() + rva : 0;
    }
    // The decorated name is "_" + name + "@" + the argument bytes the callee removes: "@16" for
    // four pointers, "@4" for one text pointer.
    static std::string decorated(companion_fn f) {
        char name[64];
        std::snprintf(name, sizeof name, "_%s@%u", export_name(f),
                      static_cast<unsigned>(argument_bytes(f)));
        return name;
    }

    // One call as VBA makes it: the numbers by reference on a read-only page,
    // or the address of the UTF-16 text. Checks the calling convention and
    // that nothing but the C runtime's math was called.
    static double checked_call(std::uint32_t fn, const companion_case& c, const caller_env& env,
                               std::uint32_t misalign) {
        std::vector<std::uint8_t> block;
        std::vector<std::uint32_t> args;
        const std::uint32_t base = emulated_dll::argument_page;
        // A text takes 2 bytes per UTF-16 unit plus 2 more that resize leaves zero, the
        // terminator: "36" gives a 6-byte block.
        if (takes_text(c.fn)) {
            block.resize(2 * c.text.size() + 2);
            std::memcpy(block.data(), c.text.data(), 2 * c.text.size());
            args = {base};
        } else {
            // The datum sits at offset 0, the zone at 4, a at 8 and b at 16, and the arguments are
            // addresses into the page, so the callee gets four pointers as a by-reference Declare
            // passes them.
            block.resize(24);
            std::memcpy(&block[0], &c.datum, 4);
            std::memcpy(&block[4], &c.zone, 4);
            std::memcpy(&block[8], &c.a, 8);
            std::memcpy(&block[16], &c.b, 8);
            args = {base, base + 4, base + 8, base + 16};
        }
        const call_outcome out = dll_->call_stdcall(fn, block, args, env, misalign);
        EXPECT_EQ(out.fault, "");
        // The fault has already been recorded as a failure; returning NaN lets the loop over the
        // table go on.
        if (!out.fault.empty()) return std::nan("");
        EXPECT_EQ(out.popped, argument_bytes(c.fn)) << "the callee removes its arguments";
        // One result on the x87 stack: TOP (status bits 11 to 13) has gone from 0 to 7, and in the
        // tag word, 2 bits per register with 11 meaning empty, registers 0 to 6 are empty and
        // register 7 is not.
        EXPECT_EQ(out.x87_after.status & 0x3800, 7u << 11);
        EXPECT_EQ(out.x87_after.tags & 0x3FFF, 0x3FFF) << "registers 0 to 6 empty";
        EXPECT_NE(out.x87_after.tags >> 14, 3) << "register 7 holds the result";
        EXPECT_EQ(out.x87_after.control, env.x87.control);
        // Apart from TOP, the status word must be exactly the caller's, so any exception flag the
        // callee raised and left set fails here.
        EXPECT_EQ(out.x87_after.status & ~0x3800, env.x87.status);
        EXPECT_EQ(out.mxcsr_after, env.mxcsr);
        EXPECT_TRUE(out.notices.empty());
        for (const std::string& name : out.imports_called)
            EXPECT_NE(name, "MessageBoxA");
        return out.st0;
    }

    static std::unique_ptr<emulated_dll> dll_;
    static std::unique_ptr<std::vector<companion_case>> cases_;
};

std::unique_ptr<emulated_dll> EmulatedCompanion::dll_;
std::unique_ptr<std::vector<companion_case>> EmulatedCompanion::cases_;

TEST_F(EmulatedCompanion, NeedsNoImportBeyondTheCRuntimeMath) {
    EXPECT_EQ(dll_->unknown_imports(), std::vector<std::string>{});
    for (const pe_import& imp : dll_->image().imports())
        EXPECT_NE(imp.name, "MessageBoxA");
}

TEST_F(EmulatedCompanion, EntryPointReportsSuccessAndDoesNothingElse) {
    // Reasons 1, 2, 3 and 0 in turn: each must return 1 in EAX, remove 12 bytes (three 4-byte
    // arguments), call no import and leave every writable byte as it was.
    for (std::uint32_t reason : {1u, 2u, 3u, 0u}) {
        SCOPED_TRACE(reason);
        const auto before = dll_->writable_bytes();
        const call_outcome out = dll_->call_entry(reason);
        EXPECT_EQ(out.fault, "");
        EXPECT_EQ(out.eax, 1u);
        EXPECT_EQ(out.popped, 12u);
        EXPECT_TRUE(out.imports_called.empty());
        EXPECT_EQ(dll_->writable_bytes(), before);
    }
    // The loop ends with reason 0, so the DLL is attached again before the suite's later tests
    // call into it.
    ASSERT_EQ(dll_->call_entry(1).eax, 1u);
}

// Each function under its plain name and its decorated name, at their
// ordinals (plain_ordinal, decorated_ordinal).
TEST_F(EmulatedCompanion, PlainAndDecoratedNamesAndOrdinalsLeadToOneFunction) {
    std::set<std::uint32_t> seen;
    for (int k = 0; k < companion_fn_count; ++k) {
        const auto f = static_cast<companion_fn>(k);
        const std::uint32_t fn = by_name(export_name(f));
        SCOPED_TRACE(export_name(f));
        ASSERT_NE(fn, 0u);
        EXPECT_EQ(by_name(decorated(f)), fn);
        EXPECT_EQ(by_ordinal(plain_ordinal(f, true)), fn);
        EXPECT_EQ(by_ordinal(decorated_ordinal(f)), fn);
        // Distinct functions must resolve to distinct addresses, or two exports would share one
        // body.
        EXPECT_TRUE(seen.insert(fn).second) << "two names for one function";
    }
    // The ordinal just past the last export must not resolve.
    EXPECT_EQ(by_ordinal(past_ordinal(true)), 0u);
}

// The whole table through all four ways to find each function, from stacks
// at every 4-byte alignment; results within the tolerance of the Linux ones.
TEST_F(EmulatedCompanion, CaseTableAgreesWithLinux) {
    std::map<companion_fn, double> largest;
    std::size_t calls = 0, finite = 0, identical = 0, nan_results = 0;
    // Successive calls start from stack offsets 0, 4, 8 and 12, then wrap: (12 + 4) & 15 is 0.
    std::uint32_t misalign = 0;
    for (const companion_case& c : *cases_) {
        const std::uint32_t entries[] = {by_name(export_name(c.fn)), by_name(decorated(c.fn)),
                                         by_ordinal(plain_ordinal(c.fn, true)),
                                         by_ordinal(decorated_ordinal(c.fn))};
        for (std::uint32_t fn : entries) {
            SCOPED_TRACE(describe(c));
            const double r = checked_call(fn, c, caller_env{}, misalign);
            misalign = (misalign + 4) & 15;
            ++calls;
            EXPECT_TRUE(companion_agrees(c, r)) << "got " << r << ", Linux " << c.expected;
            // Only pairs where both values are finite feed the largest difference and the
            // bit-identical count; NaN results are counted apart.
            if (std::isfinite(r) && std::isfinite(c.expected)) {
                largest[c.fn] = std::max(largest[c.fn], std::fabs(r - c.expected));
                ++finite;
                identical += std::memcmp(&r, &c.expected, sizeof r) == 0;
            }
            nan_results += std::isnan(r);
        }
    }
    std::printf("32-bit GEXOX.dll in the emulator: %zu calls (%zu cases x 4 entry points), %zu "
                "finite results, %zu bit-identical to Linux, %zu NaN; largest differences:",
                calls, cases_->size(), finite, identical, nan_results);
    for (const auto& [f, d] : largest)
        std::printf(" %s %.3g", export_name(f), d);
    std::printf("\n");
}

TEST_F(EmulatedCompanion, CallerEnvironmentChangesNothing) {
    // Each environment gives an x87 control word, a status word and a tag word (0xFFFF, an empty
    // stack), then an MXCSR.
    const caller_env envs[] = {
        {{0x0240, 0, 0xFFFF}, 0x0000},      // all unmasked
        {{0x0A40, 0, 0xFFFF}, 0x4000},      // unmasked, upward
        {{0x077F, 0, 0xFFFF}, 0x3F80},      // down, 64-bit precision
        {{0x0C7F, 0, 0xFFFF}, 0x7F80},      // toward zero, 24-bit precision
        {{0x027F, 0x003F, 0xFFFF}, 0x1FBF}, // flags raised
        {{0x027F, 0, 0xFFFF}, 0x9FC0},      // flush-to-zero
    };
    std::uint32_t fns[companion_fn_count];
    for (int k = 0; k < companion_fn_count; ++k)
        fns[k] = by_name(export_name(static_cast<companion_fn>(k)));
    // Every third case: each kind of call is spread through the table.
    for (std::size_t i = 0; i < cases_->size(); i += 3) {
        const companion_case& c = (*cases_)[i];
        SCOPED_TRACE(describe(c));
        const std::uint32_t fn = fns[static_cast<int>(c.fn)];
        // The reference comes from the default environment at offset 0, the other calls from
        // offset 8; memcmp demands the same bits, NaN payloads included.
        const double reference = checked_call(fn, c, caller_env{}, 0);
        for (const caller_env& e : envs) {
            const double r = checked_call(fn, c, e, 8);
            EXPECT_EQ(std::memcmp(&r, &reference, sizeof r), 0) << r << " " << reference;
        }
    }
}

TEST_F(EmulatedCompanion, MathFunctionsRunInTheDefaultEnvironment) {
    // An unmasked, upward-rounding caller is the case where a math routine entered with the
    // caller's state would differ.
    const caller_env unmasked_upward{{0x0A40, 0, 0xFFFF}, 0x4000};
    std::size_t entries = 0;
    for (const companion_case& c : *cases_) {
        if (takes_text(c.fn)) continue;
        std::vector<std::uint8_t> block(24);
        std::memcpy(&block[0], &c.datum, 4);
        std::memcpy(&block[4], &c.zone, 4);
        std::memcpy(&block[8], &c.a, 8);
        std::memcpy(&block[16], &c.b, 8);
        const std::uint32_t base = emulated_dll::argument_page;
        const call_outcome out =
            dll_->call_stdcall(by_name(export_name(c.fn)), block,
                               {base, base + 4, base + 8, base + 16}, unmasked_upward);
        ASSERT_EQ(out.fault, "") << describe(c);
        // Each recorded entry into a math routine must see control word 0x027F and MXCSR 0x1F80;
        // the 0xFFC0 mask drops the six exception flag bits, which may be set.
        for (const auto& e : out.math_entries) {
            ++entries;
            EXPECT_EQ(e.x87_control, 0x027F) << e.name;
            EXPECT_EQ(e.mxcsr & 0xFFC0u, 0x1F80u) << e.name;
        }
    }
    // More than 1000 entries shows that the math routines were reached, so the checks above did
    // run.
    EXPECT_GT(entries, 1000u);
}

} // namespace
