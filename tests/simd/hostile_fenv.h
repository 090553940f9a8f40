// A caller's floating-point environment that the fast kernels must leave as
// they found it: a rounding mode other than the default, and traps on
// invalid, division by zero and overflow (glibc's feenableexcept).
#pragma once

#include <gtest/gtest.h>

#include <cfenv>

namespace gx::test {

constexpr int hostile_traps = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

// Runs f in that environment, with the rounding mode given and no flag
// raised, and expects f to leave it so: no flag raised, the same rounding
// mode and traps. The environment from before comes back after.
template <class F> void expect_environment_kept(int round, F&& f) {
    std::fenv_t saved;
    std::feholdexcept(&saved);
    std::fesetround(round);
    feenableexcept(hostile_traps);
    f();
    const int raised = std::fetestexcept(FE_ALL_EXCEPT);
    const int round_left = std::fegetround();
    const int traps_left = fegetexcept();
    std::fesetenv(&saved);
    EXPECT_EQ(raised, 0);
    EXPECT_EQ(round_left, round);
    EXPECT_EQ(traps_left, hostile_traps);
}

} // namespace gx::test
