// The fast batch projection against the exact one, on every SIMD instruction
// set this build carries that the processor runs.
#include "cases.h"
#include "core/projection.h"
#include "core/tables.h"
#include "guarded.h"
#include "hostile_fenv.h"
#include "simd/conformal.h"
#include "simd/fast.h"

#include <GeographicLib/TransverseMercatorExact.hpp>
#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace {

using gx::detail::forward_fast;
using gx::detail::forward_fast_parallel;
using gx::detail::forward_point;
using gx::detail::make_series;
using gx::detail::series;
using gx::test::expect_environment_kept;
using gx::test::guarded;

constexpr double nan_v = std::numeric_limits<double>::quiet_NaN();
constexpr double inf_v = std::numeric_limits<double>::infinity();

// Runs fn once on each instruction set, switching the run-time choice.
void on_each_target(const std::function<void()>& fn) {
    for (const std::int64_t target : hwy::SupportedAndGeneratedTargets()) {
        hwy::SetSupportedTargetsForTest(target);
        hwy::SupportedTargets(); // makes the dispatcher choose again
        SCOPED_TRACE(hwy::TargetName(target));
        ASSERT_STREQ(gx::detail::fast_target_name(), hwy::TargetName(target));
        fn();
    }
    hwy::SetSupportedTargetsForTest(0);
    hwy::SupportedTargets();
}

struct batch {
    std::vector<double> lat, lon, x, y;
    void add(double la, double lo) {
        lat.push_back(la);
        lon.push_back(lo);
    }
    void run(const series& s) {
        x.assign(lat.size(), 0.0);
        y.assign(lat.size(), 0.0);
        forward_fast(s, lat.data(), lon.data(), x.data(), y.data(), lat.size());
    }
};

double lon0_deg(const series& s) {
    return s.lam0 * gx::detail::rho;
}

// Positions spread evenly (golden-ratio sequences) over latitudes -lim to
// lim and 10 degrees either side of the central meridian, plus the corners.
batch spread(const series& s, double lim, int count) {
    batch b;
    const double lon0 = lon0_deg(s);
    for (int i = 0; i < count; ++i) {
        const double u = std::fmod(i * 0.6180339887498949, 1.0);
        const double v = std::fmod(i * 0.7548776662466927, 1.0);
        b.add(-lim + 2.0 * lim * u, lon0 - 10.0 + 20.0 * v);
    }
    for (const double la : {-lim, 0.0, lim}) {
        for (const double dl : {-10.0, 0.0, 10.0})
            b.add(la, lon0 + dl);
    }
    return b;
}

// Within 10 degrees of the central meridian and up to 80 degrees of latitude
// the fast path stays within 1e-8 m of the exact one, for every zone and
// datum. (Nearer the poles the exact path's own rounding grows beyond that.)
TEST(FastForward, AgreesWithExactPathEverywhereNearTheCentralMeridian) {
    double worst = 0.0;
    for (std::int32_t datum = 0; datum <= 2; ++datum) {
        for (std::int32_t zone = gx::zone::first; zone <= gx::zone::last; ++zone) {
            SCOPED_TRACE("datum " + std::to_string(datum) + " zone " + std::to_string(zone));
            const series s = make_series(datum, zone);
            batch b = spread(s, 80.0, 600);
            std::vector<gx::detail::xy> exact;
            for (std::size_t i = 0; i < b.lat.size(); ++i)
                exact.push_back(forward_point(s, b.lat[i], b.lon[i]));
            on_each_target([&] {
                b.run(s);
                bool differs = false;
                for (std::size_t i = 0; i < b.lat.size(); ++i) {
                    ASSERT_NEAR(b.x[i], exact[i].x, 1e-8) << b.lat[i] << " " << b.lon[i];
                    ASSERT_NEAR(b.y[i], exact[i].y, 1e-8) << b.lat[i] << " " << b.lon[i];
                    worst = std::max(
                        {worst, std::fabs(b.x[i] - exact[i].x), std::fabs(b.y[i] - exact[i].y)});
                    differs = differs || b.x[i] != exact[i].x || b.y[i] != exact[i].y;
                }
                EXPECT_TRUE(differs) << "the fast path gave the exact bits: was it used?";
            });
        }
    }
    std::printf("fast forward vs exact: largest difference %.3g m\n", worst);
}

// The published points of the exact path, to the same 1e-8 m.
TEST(FastForward, GivesThePublishedPoints) {
    // The published points near the zones (the first seven of the table).
    const auto points = std::span(gx::test::reference_points).first(7);
    on_each_target([&] {
        for (const gx::test::point_case& p : points) {
            double x = 0.0;
            double y = 0.0;
            forward_fast(make_series(p.datum, p.zone), &p.lat, &p.lon, &x, &y, 1);
            EXPECT_NEAR(x, p.x, 1e-8) << p.zone << " " << p.lat << " " << p.lon;
            EXPECT_NEAR(y, p.y, 1e-8) << p.zone << " " << p.lat << " " << p.lon;
        }
    });
}

// Beyond 80 degrees the exact path's own rounding grows (sin phi near 1 feeds
// atanh: 1e-5 m near the poles); the fast path keeps its accuracy up to the
// poles, checked against GeographicLib's exact transverse Mercator (from
// which Krueger's series to n^5 differs by 1e-10 m) for every zone and datum,
// to 2e-8 m: X reaches 1.4e7 m in the south, where one unit in the last
// place of a double is 1.9e-9 m.
TEST(FastForward, KeepsItsAccuracyUpToThePoles) {
    double worst = 0.0;
    for (std::int32_t datum = 0; datum <= 2; ++datum) {
        const gx::detail::ellipsoid& e = gx::detail::ellipsoid_for(datum);
        const GeographicLib::TransverseMercatorExact tm(e.a, 1.0 / e.F, gx::detail::m0);
        for (std::int32_t zone = gx::zone::first; zone <= gx::zone::last; ++zone) {
            SCOPED_TRACE("datum " + std::to_string(datum) + " zone " + std::to_string(zone));
            const series s = make_series(datum, zone);
            const double lon0 = gx::detail::decode_dm(gx::detail::zone_for(zone).lon_dm);
            double e0 = 0.0;
            double n0 = 0.0; // GeographicLib's northing is from the equator
            tm.Forward(lon0, gx::detail::zone_for(zone).lat, lon0, e0, n0);
            batch b;
            for (int i = 0; i < 120; ++i) {
                const double u = std::fmod(i * 0.6180339887498949, 1.0);
                const double v = std::fmod(i * 0.7548776662466927, 1.0);
                b.add((i % 2 == 0 ? 1.0 : -1.0) * (80.0 + 10.0 * u), lon0 - 10.0 + 20.0 * v);
            }
            for (const double la : {90.0, -90.0, 89.9999995, -89.99999})
                b.add(la, lon0 + 7.0);
            std::vector<double> rx, ry;
            for (std::size_t i = 0; i < b.lat.size(); ++i) {
                double east = 0.0;
                double north = 0.0;
                tm.Forward(lon0, b.lat[i], b.lon[i], east, north);
                rx.push_back(north - n0);
                ry.push_back(east);
            }
            on_each_target([&] {
                b.run(s);
                for (std::size_t i = 0; i < b.lat.size(); ++i) {
                    const double m = std::hypot(b.x[i] - rx[i], b.y[i] - ry[i]);
                    ASSERT_LE(m, 2e-8) << b.lat[i] << " " << b.lon[i];
                    worst = std::max(worst, m);
                }
            });
        }
    }
    std::printf("fast forward vs exact transverse Mercator, 80 to 90 degrees: largest "
                "difference %.3g m\n",
                worst);
}

// Far from the zone (10 to 80 degrees from the central meridian, where eta
// leaves its polynomial and the angles their first octant) the fast path
// follows the exact one to the rounding of the values, 1e-14 of them. The
// far positions share vectors with near ones, which must not change them.
TEST(FastForward, FollowsTheExactPathFarFromTheZone) {
    for (const std::int32_t datum : {0, 1}) {
        for (const std::int32_t zone : {1, 9, 13, 19}) {
            SCOPED_TRACE("datum " + std::to_string(datum) + " zone " + std::to_string(zone));
            const series s = make_series(datum, zone);
            const double lon0 = lon0_deg(s);
            batch b;
            for (int i = 0; i < 400; ++i) {
                const double u = std::fmod(i * 0.6180339887498949, 1.0);
                const double v = std::fmod(i * 0.7548776662466927, 1.0);
                const double dl = (i % 3 == 0 ? 1.0 : -1.0) * (i % 5 == 0 ? 2.0 : 10.0 + 70.0 * v);
                b.add(-85.0 + 170.0 * u, lon0 + dl);
            }
            on_each_target([&] {
                b.run(s);
                for (std::size_t i = 0; i < b.lat.size(); ++i) {
                    const gx::detail::xy e = forward_point(s, b.lat[i], b.lon[i]);
                    const double tol = 1e-8 + 1e-14 * std::hypot(e.x, e.y);
                    ASSERT_NEAR(b.x[i], e.x, tol) << b.lat[i] << " " << b.lon[i];
                    ASSERT_NEAR(b.y[i], e.y, tol) << b.lat[i] << " " << b.lon[i];
                }
            });
        }
    }
}

// The conformal latitude's polynomial: s G(s^2) is s cosh z - sinh z, z = k
// atanh(k s), to 1e-17 for every ellipsoid and any s (a long double
// evaluation of the definition as reference); the coefficients kept for the
// ellipsoids are those of the series, and another k gets its own.
TEST(FastForward, ConformalPolynomialIsTheSeries) {
    for (const double k :
         {make_series(0, 1).ecc, make_series(1, 5).ecc, make_series(2, 19).ecc, 0.05}) {
        double g[gx::detail::conformal_terms];
        double fresh[gx::detail::conformal_terms];
        gx::detail::conformal_coefficients(k, g);
        gx::detail::conformal_polynomial(k, fresh);
        for (std::size_t i = 0; i < gx::detail::conformal_terms; ++i)
            EXPECT_EQ(g[i], fresh[i]) << k << " " << i;
        for (int i = 0; i <= 100; ++i) {
            const long double sl = i / 100.0L;
            const long double kl = k;
            const long double z = kl * std::atanh(kl * sl);
            const long double want = sl * std::cosh(z) - std::sinh(z);
            const double sd = static_cast<double>(sl);
            double p = 0.0;
            for (std::size_t j = gx::detail::conformal_terms; j-- > 0;)
                p = p * (sd * sd) + g[j];
            EXPECT_NEAR(sd * p, static_cast<double>(want), 1e-17 + 2e-16 * std::fabs(sd * p))
                << k << " " << sd;
        }
    }
}

// Special positions: what the fast path gives where the series breaks down.
TEST(FastForward, SpecialPositions) {
    const series s = make_series(1, 9);
    const double lon0 = lon0_deg(s);
    on_each_target([&] {
        batch b;
        b.add(90.0, 141.0);                    // 0: north pole
        b.add(-90.0, 141.0);                   // 1: south pole
        b.add(nan_v, 140.0);                   // 2
        b.add(36.0, nan_v);                    // 3
        b.add(inf_v, 140.0);                   // 4
        b.add(36.0, -inf_v);                   // 5
        b.add(100.0, 141.0);                   // 6: beyond the pole, as 80
        b.add(36.0, lon0 + 100.0);             // 7: folded back by the one-argument arctangent
        b.add(37.5, lon0);                     // 8: central meridian
        b.add(-12.0, lon0);                    // 9: central meridian
        b.add(0.0, lon0 + 90.0);               // 10: equator, 90 degrees off: sin dl is 1
        b.add(36.0, lon0 + 3.0 + 360.0 * 1e9); // 11: a billion turns
        b.add(36.0 + 360.0 * 1e9, lon0 + 3.0); // 12
        b.add(0.0, lon0 - 90.0);               // 13: equator, 90 degrees west
        b.add(-0.0, lon0 + 180.0);             // 14: equator, opposite meridian
        b.add(36.0, lon0 + 90.0);              // 15: 90 degrees off, not on the equator
        b.run(s);
        EXPECT_NEAR(b.x[0], 6015821.416628318, 1e-8);
        EXPECT_NEAR(b.y[0], 0.0, 1e-10);
        EXPECT_NEAR(b.x[1], -13986109.648686765, 1e-8);
        EXPECT_NEAR(b.y[1], 0.0, 1e-10);
        for (std::size_t i = 2; i <= 5; ++i) {
            EXPECT_TRUE(std::isnan(b.x[i])) << i;
            EXPECT_TRUE(std::isnan(b.y[i])) << i;
        }
        EXPECT_NEAR(b.x[6], 4899334.067676498, 1e-8);
        EXPECT_NEAR(b.y[6], 22622.00149763483, 1e-8);
        EXPECT_NEAR(b.x[7], -12493542.890436396, 1e-7);
        EXPECT_NEAR(b.y[7], 6948593.16159716, 1e-7);
        EXPECT_EQ(b.y[8], 0.0);
        EXPECT_EQ(b.y[9], 0.0);
        EXPECT_TRUE(std::isnan(b.x[10]));
        EXPECT_EQ(b.y[10], inf_v);
        for (std::size_t i = 11; i <= 12; ++i) {
            const gx::detail::xy e = forward_point(s, b.lat[i], b.lon[i]);
            EXPECT_NEAR(b.x[i], e.x, 1e-8) << i;
            EXPECT_NEAR(b.y[i], e.y, 1e-8) << i;
        }
        EXPECT_TRUE(std::isnan(b.x[13]));
        EXPECT_EQ(b.y[13], -inf_v);
        for (std::size_t i = 14; i <= 15; ++i) {
            const gx::detail::xy e = forward_point(s, b.lat[i], b.lon[i]);
            EXPECT_NEAR(b.x[i], e.x, 1e-6) << i;
            EXPECT_NEAR(b.y[i], e.y, 1e-6) << i;
        }
    });
}

// The same bits, or both NaN (whose sign bit may depend on the path a
// vector took).
bool same(double a, double b) {
    return std::memcmp(&a, &b, sizeof(double)) == 0 || (std::isnan(a) && std::isnan(b));
}

// Positions of every kind one after another: near the zone, far from it,
// beyond 45 degrees of latitude, special values; the kernel's tests of a
// block then meet each kind in every lane.
batch mixed(const series& s) {
    batch b = spread(s, 60.0, 130);
    const double lon0 = lon0_deg(s);
    const double odd[][2] = {{50.0, lon0 + 2.0},  {36.0, lon0 + 60.0}, {nan_v, lon0},
                             {90.0, lon0 + 1.0},  {0.0, lon0 + 90.0},  {-30.0, lon0 - 170.0},
                             {36.0, -inf_v},      {70.0, lon0 - 1.0},  {36.0, lon0 + 1e12},
                             {-46.0, lon0 + 0.5}, {10.0, lon0 + 20.0}, {100.0, lon0}};
    for (std::size_t i = 0; i < std::size(odd); ++i) {
        b.lat.insert(b.lat.begin() + static_cast<std::ptrdiff_t>(5 * i), odd[i][0]);
        b.lon.insert(b.lon.begin() + static_cast<std::ptrdiff_t>(5 * i), odd[i][1]);
    }
    return b;
}

// Any count, short vectors, partial blocks and the blocks of several vectors
// included, gives what the same positions give in a long batch, whatever
// their neighbours, and nothing is read or written past the end (the arrays
// end at inaccessible pages).
TEST(FastForward, AnyCountGivesTheSameValuesWithinTheArrays) {
    const series s = make_series(0, 11);
    batch all = mixed(s);
    on_each_target([&] {
        all.run(s);
        // The widest vector has 8 lanes and the kernel runs 4 side by side.
        for (std::size_t n = 0; n <= 2 * 4 * 8 + 1; ++n) {
            for (const std::size_t at : {n % 7, 3 + n}) { // starts not vector-aligned
                ASSERT_LE(at + n, all.lat.size());
                const guarded lat(n), lon(n), x(n), y(n);
                std::copy_n(all.lat.begin() + static_cast<std::ptrdiff_t>(at), n, lat.data());
                std::copy_n(all.lon.begin() + static_cast<std::ptrdiff_t>(at), n, lon.data());
                forward_fast(s, lat.data(), lon.data(), x.data(), y.data(), n);
                for (std::size_t i = 0; i < n; ++i) {
                    EXPECT_TRUE(same(x.data()[i], all.x[at + i])) << n << " " << at << " " << i;
                    EXPECT_TRUE(same(y.data()[i], all.y[at + i])) << n << " " << at << " " << i;
                }
            }
        }
    });
}

// Threads split the work and give exactly the single-thread results.
TEST(FastForward, ThreadsGiveTheSingleThreadResults) {
    const series s = make_series(2, 4);
    batch one = spread(s, 50.0, 100003);
    one.run(s);
    for (const unsigned threads : {0U, 2U, 3U, 7U, 64U}) {
        std::vector<double> x(one.lat.size() + 1, -1.0);
        std::vector<double> y(one.lat.size() + 1, -1.0);
        forward_fast_parallel(s, one.lat.data(), one.lon.data(), x.data(), y.data(), one.lat.size(),
                              threads);
        for (std::size_t i = 0; i < one.lat.size(); ++i) {
            ASSERT_EQ(x[i], one.x[i]) << threads << " " << i;
            ASSERT_EQ(y[i], one.y[i]) << threads << " " << i;
        }
        EXPECT_EQ(x.back(), -1.0);
        EXPECT_EQ(y.back(), -1.0);
    }
}

// The caller's floating-point environment: traps on invalid, division by
// zero and overflow do not fire, the modes and flags come back unchanged, and
// the results are those of the default environment, bit for bit.
TEST(FastForward, LeavesTheCallersFloatingPointEnvironmentAlone) {
    const series s = make_series(1, 9);
    batch b = mixed(s);
    b.add(nan_v, inf_v);
    b.add(inf_v, 0.0);
    b.add(1e300, -1e300);
    on_each_target([&] {
        b.run(s);
        const std::vector<double> x = b.x;
        const std::vector<double> y = b.y;
        expect_environment_kept(FE_UPWARD, [&] { b.run(s); });
        for (std::size_t i = 0; i < x.size(); ++i) {
            EXPECT_TRUE(same(b.x[i], x[i])) << i;
            EXPECT_TRUE(same(b.y[i], y[i])) << i;
        }
    });
}

} // namespace
