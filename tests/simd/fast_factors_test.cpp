// The fast batch convergence and scale against the exact ones, on every SIMD
// instruction set this build carries that the processor runs.
#include "core/inverse.h"
#include "gexo/zone.hpp"
#include "hostile_fenv.h"
#include "simd/fast_factors.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using gx::detail::factors_fast;
using gx::detail::make_constants;
using gx::detail::tm_constants;
using gx::test::expect_environment_kept;

// Runs fn once on each instruction set, switching the run-time choice.
void on_each_target(const std::function<void()>& fn) {
    for (const std::int64_t target : hwy::SupportedAndGeneratedTargets()) {
        hwy::SetSupportedTargetsForTest(target);
        hwy::SupportedTargets(); // makes the dispatcher choose again
        SCOPED_TRACE(hwy::TargetName(target));
        fn();
    }
    hwy::SetSupportedTargetsForTest(0);
    hwy::SupportedTargets();
}

// Within 10 degrees of the central meridian, 84 S to 84 N, every zone and
// datum: within 1e-13 degrees and 1e-14 of the exact values; every length
// gives the values of a long batch and writes nothing past its end; NaN only
// at the poles, NaN input and where the exact values are not finite.
TEST(FastFactors, AgreeWithExactNearTheCentralMeridian) {
    for (std::int32_t datum = 0; datum <= 2; ++datum) {
        for (std::int32_t zone = gx::zone::first; zone <= gx::zone::last; ++zone) {
            SCOPED_TRACE("datum " + std::to_string(datum) + " zone " + std::to_string(zone));
            const tm_constants c = make_constants(datum, zone);
            std::vector<double> lat, lon;
            for (int i = 0; i < 500; ++i) {
                lat.push_back(-84.0 + 168.0 * std::fmod(i * 0.6180339887498949, 1.0));
                lon.push_back(c.lon0 - 10.0 + 20.0 * std::fmod(i * 0.7548776662466927, 1.0));
            }
            const std::size_t n = lat.size();
            on_each_target([&] {
                std::vector<double> g(n + 1, -1.0), k(n + 1, -1.0);
                factors_fast(c, lat.data(), lon.data(), g.data(), k.data(), n);
                for (std::size_t i = 0; i < n; ++i) {
                    const gx::detail::convergence_scale e =
                        gx::detail::convergence_and_scale(c, lat[i], lon[i]);
                    ASSERT_NEAR(g[i], e.gamma, 1e-13) << lat[i] << " " << lon[i];
                    ASSERT_NEAR(k[i], e.scale, 1e-14) << lat[i] << " " << lon[i];
                }
                EXPECT_EQ(g[n], -1.0);
                EXPECT_EQ(k[n], -1.0);
                for (std::size_t m = 0; m <= 33; ++m) {
                    std::vector<double> gm(m + 1, -1.0);
                    factors_fast(c, lat.data() + 5, lon.data() + 5, gm.data(), nullptr, m);
                    for (std::size_t i = 0; i < m; ++i)
                        ASSERT_EQ(gm[i], g[5 + i]) << m << " " << i;
                    EXPECT_EQ(gm[m], -1.0) << m;
                }
            });
        }
    }
}

TEST(FastFactors, HandsThePolesAndNaNBackAndKeepsTheEnvironment) {
    const tm_constants c = make_constants(1, 9);
    const double nan_v = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> lat{90.0, -90.0, 89.99999999, nan_v, 36.0, 36.0};
    const std::vector<double> lon{141.0, 138.0, 139.0, 140.0, nan_v, 141.0};
    on_each_target([&] {
        std::vector<double> g(lat.size()), k(lat.size());
        expect_environment_kept(FE_DOWNWARD, [&] {
            factors_fast(c, lat.data(), lon.data(), g.data(), k.data(), lat.size());
        });
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_TRUE(std::isnan(g[i])) << i;
            EXPECT_TRUE(std::isnan(k[i])) << i;
        }
        EXPECT_NEAR(g[5], gx::detail::convergence_and_scale(c, 36.0, 141.0).gamma, 1e-13);
    });
}

} // namespace
