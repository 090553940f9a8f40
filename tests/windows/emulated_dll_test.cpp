// The 32-bit GEXO.dll run in a CPU emulator, called as a 32-bit Windows host
// calls it, on the same calls as the Linux build.
#include "call_cases.h"
#include "case_table.h"
#include "emulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

using namespace gx::wintest;

constexpr std::uint16_t x87_top_mask = 0x3800;

class EmulatedDll : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        dll_ = std::make_unique<emulated_dll>(GEXO_WIN32_DLL);
        cases_ = std::make_unique<std::vector<host_case>>(make_case_table());
        dll_->call_entry(1); // process attach, as the loader does
    }
    static void TearDownTestSuite() {
        dll_.reset();
        cases_.reset();
    }
    static std::uint32_t gexo_by_name(const char* name) {
        const std::uint32_t rva = dll_->image().export_rva(name);
        return rva ? dll_->base() + rva : 0;
    }

    // One call checked as a Windows caller sees it; returns the result.
    static double checked_call(std::uint32_t fn, const host_case& c, const caller_env& env,
                               std::uint32_t misalign) {
        const call_outcome out =
            dll_->call_gexo(fn, c.datum, c.zone, c.lat, c.lon, c.item_pointer(), env, misalign);
        EXPECT_EQ(out.fault, "");
        if (!out.fault.empty()) return std::nan("");
        EXPECT_EQ(out.popped, 20u) << "the callee removes its 20 bytes of arguments";
        // Exactly one value on the x87 stack: TOP one below its start, only
        // that register tagged, the caller's modes and flags as they were.
        EXPECT_EQ(out.x87_after.status & x87_top_mask, 7u << 11);
        EXPECT_EQ(out.x87_after.tags & 0x3FFF, 0x3FFF) << "registers 0 to 6 empty";
        EXPECT_NE(out.x87_after.tags >> 14, 3) << "register 7 holds the result";
        EXPECT_EQ(out.x87_after.control, env.x87.control);
        EXPECT_EQ(out.x87_after.status & ~x87_top_mask, env.x87.status);
        EXPECT_EQ(out.mxcsr_after, env.mxcsr);

        if (c.notice == notice_kind::none) {
            EXPECT_TRUE(out.notices.empty());
        } else {
            EXPECT_EQ(out.notices.size(), 1u);
            if (out.notices.empty()) return out.st0;
            const notice_record& n = out.notices[0];
            EXPECT_EQ(n.owner, 0u);
            EXPECT_EQ(n.field, expected_field(c.notice));
            EXPECT_EQ(n.caption, " caution !");
            EXPECT_EQ(n.style, 0x10000u);
            EXPECT_EQ(n.x87_control, 0x027F) << "the box is shown in the default environment";
            EXPECT_EQ(n.mxcsr & 0xFFC0u, 0x1F80u);
            EXPECT_FALSE(in_writable_section(n.text_address)) << "the field is constant data";
        }
        return out.st0;
    }

    static bool in_writable_section(std::uint32_t address) {
        for (const pe_section& s : dll_->image().sections()) {
            const std::uint32_t start = dll_->base() + s.rva;
            if (address >= start && address < start + s.virtual_size)
                return (s.characteristics & 0x80000000) != 0;
        }
        return false;
    }

    static std::unique_ptr<emulated_dll> dll_;
    static std::unique_ptr<std::vector<host_case>> cases_;
};

std::unique_ptr<emulated_dll> EmulatedDll::dll_;
std::unique_ptr<std::vector<host_case>> EmulatedDll::cases_;

TEST_F(EmulatedDll, NeedsNoImportBeyondTheStubs) {
    EXPECT_EQ(dll_->unknown_imports(), std::vector<std::string>{});
}

TEST_F(EmulatedDll, EntryPointReportsSuccessForEveryNotificationAndDoesNothingElse) {
    for (std::uint32_t reason : {1u, 2u, 3u, 0u}) { // attach, thread attach/detach, detach
        SCOPED_TRACE(reason);
        const auto before = dll_->writable_bytes();
        const call_outcome out = dll_->call_entry(reason);
        EXPECT_EQ(out.fault, "");
        EXPECT_EQ(out.eax, 1u) << "TRUE";
        EXPECT_EQ(out.popped, 12u) << "stdcall, three arguments";
        EXPECT_TRUE(out.imports_called.empty());
        EXPECT_EQ(dll_->writable_bytes(), before);
        EXPECT_LT(out.instructions, 32u) << "a handler that does nothing is short";
    }
    ASSERT_EQ(dll_->call_entry(1).eax, 1u);
}

TEST_F(EmulatedDll, BothNamesAndBothOrdinalsLeadToOneFunction) {
    const std::uint32_t fn = gexo_by_name("gexo");
    ASSERT_NE(fn, 0u);
    EXPECT_EQ(gexo_by_name("_gexo@20"), fn);
    EXPECT_EQ(dll_->base() + dll_->image().export_rva(1u), fn);
    EXPECT_EQ(dll_->base() + dll_->image().export_rva(2u), fn);
    EXPECT_EQ(gexo_by_name("gexo@20"), 0u);
    EXPECT_EQ(gexo_by_name("_gexo"), 0u);
}

// The whole table through each way a host can find the function, from
// stacks at every 4-byte alignment; results within 1e-8 m of the Linux build.
TEST_F(EmulatedDll, CaseTableAgreesWithTheLinuxBuild) {
    const std::uint32_t entries[] = {gexo_by_name("gexo"), gexo_by_name("_gexo@20"),
                                     dll_->base() + dll_->image().export_rva(1u),
                                     dll_->base() + dll_->image().export_rva(2u)};
    double largest = 0.0;
    std::size_t compared = 0, bit_equal = 0;
    std::uint32_t misalign = 0;
    for (std::uint32_t fn : entries) {
        ASSERT_NE(fn, dll_->base());
        for (const host_case& c : *cases_) {
            SCOPED_TRACE(describe(c));
            const double r = checked_call(fn, c, caller_env{}, misalign);
            misalign = (misalign + 4) & 15;
            EXPECT_TRUE(agrees(r, c.expected, tolerance_m))
                << "got " << r << ", the Linux build " << c.expected;
            if (std::isfinite(c.expected) && std::isfinite(r)) {
                largest = std::max(largest, std::fabs(r - c.expected));
                ++compared;
                bit_equal += std::memcmp(&r, &c.expected, sizeof r) == 0;
            }
        }
    }
    std::printf("32-bit DLL in the emulator: %zu finite results, %zu bit-identical to the Linux "
                "build, largest difference %.3g m\n",
                compared, bit_equal, largest);
    RecordProperty("largest_difference_m", std::to_string(largest));
}

TEST_F(EmulatedDll, RejectedCallsNeverReadThePosition) {
    const std::uint32_t fn = gexo_by_name("gexo");
    for (const auto& t : gx::test::call_cases) {
        if (t.expected == gx::test::outcome::x || t.expected == gx::test::outcome::y) continue;
        const call_outcome out = dll_->call_gexo(fn, t.datum, t.zone, 0.0, 0.0, t.item,
                                                 caller_env{}, 0, /*unreadable_position=*/true);
        EXPECT_EQ(out.fault, "") << t.datum << " " << t.zone;
        EXPECT_EQ(out.st0, HUGE_VAL);
        EXPECT_EQ(out.notices.size(), 1u);
    }
}

// Callers with other floating-point environments get the same bits and get
// their environment back: exceptions unmasked on both units, other rounding
// and precision, flags already raised, flush-to-zero.
TEST_F(EmulatedDll, CallerEnvironmentChangesNothing) {
    const std::uint32_t fn = gexo_by_name("gexo");
    struct env_case {
        const char* what;
        caller_env env;
    };
    const env_case envs[] = {
        {"x87 and SSE exceptions unmasked", {{0x0240, 0, 0xFFFF}, 0x0000}},
        {"unmasked, rounding upward", {{0x0A40, 0, 0xFFFF}, 0x4000}},
        {"rounding down, 64-bit x87 precision", {{0x077F, 0, 0xFFFF}, 0x3F80}},
        {"toward zero, 24-bit x87 precision", {{0x0C7F, 0, 0xFFFF}, 0x7F80}},
        {"flags already raised", {{0x027F, 0x003F, 0xFFFF}, 0x1FBF}},
        {"flush-to-zero and denormals-are-zero", {{0x027F, 0, 0xFFFF}, 0x9FC0}},
    };
    std::vector<double> reference;
    for (const host_case& c : *cases_)
        reference.push_back(checked_call(fn, c, caller_env{}, 0));
    for (const env_case& e : envs) {
        SCOPED_TRACE(e.what);
        for (std::size_t i = 0; i < cases_->size(); ++i) {
            const host_case& c = (*cases_)[i];
            SCOPED_TRACE(describe(c));
            const double r = checked_call(fn, c, e.env, 8);
            EXPECT_EQ(std::memcmp(&r, &reference[i], sizeof r), 0) << r << " " << reference[i];
        }
    }
}

// The unmasked-caller test above means something only if the emulator traps
// what real hardware traps. It does for the x87 unit; it does not emulate
// SSE exception traps at all, hence the next test.
TEST_F(EmulatedDll, EmulatorTrapsAnUnmaskedX87DivisionByZero) {
    const std::vector<std::uint8_t> divide = {0xD9, 0xE8, 0xD9, 0xEE, 0xDE, 0xF9, // fld1 fldz fdivp
                                              0x9B, 0xDD, 0xD8, 0xC3}; // fwait, fstp st0, ret
    EXPECT_EQ(dll_->run_code(divide, caller_env{}).fault, "");
    EXPECT_NE(dll_->run_code(divide, {{0x0240, 0, 0xFFFF}, 0x1F80}).fault, "");
}

// Every math function of the C runtime is entered in the default
// environment, whatever the caller's.
TEST_F(EmulatedDll, MathFunctionsRunInTheDefaultEnvironment) {
    const std::uint32_t fn = gexo_by_name("gexo");
    const caller_env unmasked_upward{{0x0A40, 0, 0xFFFF}, 0x4000};
    const host_case& c = cases_->front();
    const call_outcome out =
        dll_->call_gexo(fn, c.datum, c.zone, c.lat, c.lon, c.item_pointer(), unmasked_upward);
    ASSERT_EQ(out.fault, "");
    ASSERT_FALSE(out.math_entries.empty());
    for (const auto& e : out.math_entries) {
        EXPECT_EQ(e.x87_control, 0x027F) << e.name;
        EXPECT_EQ(e.mxcsr & 0xFFC0u, 0x1F80u) << e.name; // the flags may be raised
    }
}

} // namespace
