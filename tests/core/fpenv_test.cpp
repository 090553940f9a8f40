// Whatever floating-point environment the calling thread has, a call returns
// the bits it returns under the default one, raises no trap, and leaves the
// caller's control modes, exception flags and errno as they were.
#include "cases.h"
#include "gexo.h"
#include "recording_notice.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cfenv>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#if defined(__x86_64__)
#include "machine_state.h"

#include <immintrin.h>

namespace {

using gx::test::bits;
using gx::test::machine_state;
using gx::test::read_state;

void set_x87_control(std::uint16_t cw) {
    asm volatile("fldcw %0" : : "m"(cw));
}

struct call {
    std::int32_t datum, zone;
    double lat, lon;
    const char* item;
};

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// Ordinary points, and every special value the projection meets: the poles,
// the equator at 90 degrees from the central meridian (division by zero and
// 0 x infinity inside), non-finite input, and rejected calls.
const std::vector<call> calls = {
    {1, 9, 36.103774791666666, 140.08785504166664, "X"},
    {1, 9, 36.103774791666666, 140.08785504166664, "Y"},
    {0, 13, 43.0, 145.0, "X"},
    {2, 19, 1e-310, 153.98, "Y"}, // a subnormal latitude
    {1, 9, 90.0, 141.0, "X"},
    {1, 9, -90.0, 141.0, "Y"},
    {1, 9, 0.0, 139.83333333333334 + 90.0, "X"},
    {1, 9, 0.0, 139.83333333333334 + 90.0, "Y"},
    {1, 9, 0.0, 139.83333333333334 - 90.0, "Y"},
    {1, 9, nan, 140.0, "X"},
    {1, 9, 36.0, inf, "Y"},
    {1, 9, 36.0, 1e300, "X"},
    {3, 9, 36.0, 140.0, "X"},
    {1, 20, 36.0, 140.0, "X"},
    {1, 9, 36.0, 140.0, "?"},
};

// Runs every call with the environment that `setup` makes; checks the state
// around each call without doing any floating-point arithmetic in between.
std::vector<std::uint64_t> run_under(const std::function<void()>& setup) {
    std::vector<std::uint64_t> results;
    results.reserve(calls.size());
    std::vector<machine_state> before(calls.size()), after(calls.size());
    const std::fenv_t* dfl = FE_DFL_ENV;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        setup();
        errno = 4321;
        before[i] = read_state();
        const call& c = calls[i];
        const double r = gexo(&c.datum, &c.zone, &c.lat, &c.lon, c.item);
        after[i] = read_state();
        std::uint64_t b;
        std::memcpy(&b, &r, sizeof b);
        results.push_back(b);
        std::fesetenv(dfl);
        set_x87_control(0x037F);
    }
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(before[i], after[i])
            << "call " << i << ": mxcsr " << std::hex << before[i].mxcsr << " -> " << after[i].mxcsr
            << ", x87 cw " << before[i].x87_control << " -> " << after[i].x87_control << ", sw "
            << before[i].x87_status << " -> " << after[i].x87_status << std::dec << ", errno "
            << before[i].err << " -> " << after[i].err;
    }
    gx::test::take_notices();
    return results;
}

class FloatingPointEnvironment : public testing::Test {
  protected:
    void SetUp() override {
        reference_ = run_under([] {});
    }
    void TearDown() override {
        std::fesetenv(FE_DFL_ENV);
        set_x87_control(0x037F);
    }
    void expect_same_results(const std::function<void()>& setup) {
        const auto got = run_under(setup);
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i], reference_[i]) << "call " << i;
        }
    }
    std::vector<std::uint64_t> reference_;
};

TEST_F(FloatingPointEnvironment, DefaultEnvironmentGivesTheReferenceBits) {
    EXPECT_EQ(reference_[0], bits(11543.688321483321));
    EXPECT_EQ(reference_[1], bits(22916.243554318808));
    EXPECT_EQ(reference_[7], bits(inf));
    EXPECT_EQ(reference_[12], gx::test::positive_infinity_bits);
}

TEST_F(FloatingPointEnvironment, EveryExceptionUnmasked) {
    expect_same_results([] { feenableexcept(FE_ALL_EXCEPT); });
}

TEST_F(FloatingPointEnvironment, OtherRoundingModes) {
    for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        SCOPED_TRACE(mode);
        expect_same_results([mode] { std::fesetround(mode); });
    }
}

TEST_F(FloatingPointEnvironment, FlagsAlreadyRaisedStayRaised) {
    expect_same_results([] { std::feraiseexcept(FE_ALL_EXCEPT); });
    expect_same_results([] { std::feraiseexcept(FE_INVALID); });
}

TEST_F(FloatingPointEnvironment, FlushToZeroAndDenormalsAreZero) {
    expect_same_results([] { _mm_setcsr(_mm_getcsr() | 0x8040); });
}

TEST_F(FloatingPointEnvironment, AllOfItAtOnceWithX87Altered) {
    expect_same_results([] {
        std::fesetround(FE_DOWNWARD);
        std::feraiseexcept(FE_OVERFLOW);
        _mm_setcsr(_mm_getcsr() | 0x8040);
        feenableexcept(FE_DIVBYZERO | FE_INVALID);
        set_x87_control(0x0C60); // single precision, toward zero, all unmasked
    });
}

} // namespace

#endif
