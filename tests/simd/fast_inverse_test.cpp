// The fast batch inverse against the exact one, on every SIMD instruction set
// this build carries that the processor runs.
#include "core/domain.h"
#include "core/inverse.h"
#include "core/projection.h"
#include "gexo/zone.hpp"
#include "guarded.h"
#include "hostile_fenv.h"
#include "simd/fast_inverse.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using gx::detail::inverse_fast;
using gx::detail::inverse_fast_parallel;
using gx::detail::inverse_point;
using gx::detail::make_constants;
using gx::detail::tm_constants;
using gx::test::expect_environment_kept;
using gx::test::guarded;

constexpr double nan_v = std::numeric_limits<double>::quiet_NaN();
constexpr double inf_v = std::numeric_limits<double>::infinity();
constexpr double deg = 0.017453292519943295;

// Runs fn once on each instruction set, switching the run-time choice.
void on_each_target(const std::function<void()>& fn) {
    for (const std::int64_t target : hwy::SupportedAndGeneratedTargets()) {
        hwy::SetSupportedTargetsForTest(target);
        hwy::SupportedTargets(); // makes the dispatcher choose again
        SCOPED_TRACE(hwy::TargetName(target));
        ASSERT_STREQ(gx::detail::fast_inverse_target_name(), hwy::TargetName(target));
        fn();
    }
    hwy::SetSupportedTargetsForTest(0);
    hwy::SupportedTargets();
}

// Distance on the ground (metres, on a sphere of 6400 km) between two
// positions at latitude lat.
double ground_m(double lat, double dlat, double dlon) {
    return std::hypot(dlat * deg * 6.4e6, dlon * deg * 6.4e6 * std::cos(lat * deg));
}

struct points {
    std::vector<double> x, y, lat, lon;
    void add(double px, double py) {
        x.push_back(px);
        y.push_back(py);
    }
    void run(const tm_constants& c) {
        lat.assign(x.size(), 0.0);
        lon.assign(x.size(), 0.0);
        inverse_fast(c, x.data(), y.data(), lat.data(), lon.data(), x.size());
    }
};

// X and Y of positions spread evenly (golden-ratio sequences) over latitudes
// -lim to lim and 10 degrees either side of the central meridian, corners
// included: the exact forward's.
points spread(const tm_constants& c, double lim, int count) {
    points p;
    auto add = [&](double lat, double dl) {
        const gx::detail::xy f = gx::detail::forward_point(c.fwd, lat, c.lon0 + dl);
        p.add(f.x, f.y);
    };
    for (int i = 0; i < count; ++i) {
        const double u = std::fmod(i * 0.6180339887498949, 1.0);
        const double v = std::fmod(i * 0.7548776662466927, 1.0);
        add(-lim + 2.0 * lim * u, -10.0 + 20.0 * v);
    }
    for (const double lat : {-lim, 0.0, lim}) {
        for (const double dl : {-10.0, 0.0, 10.0})
            add(lat, dl);
    }
    return p;
}

// Within 10 degrees of the central meridian the fast inverse stays within
// 1e-8 m on the ground of the exact one, for every zone and datum, from 84
// degrees south to 84 degrees north.
TEST(FastInverse, AgreesWithExactPathNearTheCentralMeridian) {
    double worst = 0.0;
    for (std::int32_t datum = 0; datum <= 2; ++datum) {
        for (std::int32_t zone = gx::zone::first; zone <= gx::zone::last; ++zone) {
            SCOPED_TRACE("datum " + std::to_string(datum) + " zone " + std::to_string(zone));
            const tm_constants c = make_constants(datum, zone);
            points p = spread(c, 84.0, 700);
            std::vector<gx::detail::geographic> exact;
            for (std::size_t i = 0; i < p.x.size(); ++i)
                exact.push_back(inverse_point(c, p.x[i], p.y[i]));
            on_each_target([&] {
                p.run(c);
                bool differs = false;
                for (std::size_t i = 0; i < p.x.size(); ++i) {
                    const double m =
                        ground_m(exact[i].lat, p.lat[i] - exact[i].lat, p.lon[i] - exact[i].lon);
                    ASSERT_LE(m, 1e-8) << p.x[i] << " " << p.y[i];
                    worst = std::max(worst, m);
                    differs = differs || p.lat[i] != exact[i].lat || p.lon[i] != exact[i].lon;
                }
                EXPECT_TRUE(differs) << "the fast path gave the exact bits: was it used?";
            });
        }
    }
    std::printf("fast inverse vs exact: largest difference %.3g m\n", worst);
}

// Far from the zone (more than 14 degrees from the central meridian at the
// equator, and where Krueger's corrections are large) the kernel takes other
// branches; it still follows the exact path there.
TEST(FastInverse, FollowsTheExactPathFarFromTheZone) {
    const tm_constants c = make_constants(1, 9);
    points p;
    for (const double x : {-4e6, -1e6, 0.0, 2e6, 5e6}) {
        for (const double y : {-6e6, -3e6, -1.6e6, 1.7e6, 2.5e6, 4e6, 7e6})
            p.add(x, y);
    }
    on_each_target([&] {
        p.run(c);
        for (std::size_t i = 0; i < p.x.size(); ++i) {
            const gx::detail::geographic e = inverse_point(c, p.x[i], p.y[i]);
            EXPECT_NEAR(p.lat[i], e.lat, 1e-9) << p.x[i] << " " << p.y[i];
            EXPECT_NEAR(p.lon[i], e.lon, 1e-9) << p.x[i] << " " << p.y[i];
        }
    });
}

// Special inputs: NaN and infinities give NaN, the central meridian its
// longitude, the poles their latitude.
TEST(FastInverse, SpecialInputs) {
    const tm_constants c = make_constants(1, 9);
    const gx::detail::xy north = gx::detail::forward_point(c.fwd, 90.0, c.lon0);
    const gx::detail::xy south = gx::detail::forward_point(c.fwd, -90.0, c.lon0);
    on_each_target([&] {
        points p;
        p.add(nan_v, 0.0);    // 0
        p.add(0.0, nan_v);    // 1
        p.add(inf_v, 0.0);    // 2
        p.add(0.0, -inf_v);   // 3
        p.add(0.0, 0.0);      // 4: the origin
        p.add(123456.0, 0.0); // 5: on the central meridian
        p.add(north.x, 0.0);  // 6: north pole
        p.add(south.x, 0.0);  // 7: south pole
        p.run(c);
        for (std::size_t i = 0; i <= 3; ++i) {
            EXPECT_TRUE(std::isnan(p.lat[i])) << i;
            EXPECT_TRUE(std::isnan(p.lon[i])) << i;
        }
        EXPECT_NEAR(p.lat[4], 36.0, 1e-13);
        EXPECT_EQ(p.lon[4], c.lon0);
        EXPECT_EQ(p.lon[5], c.lon0);
        EXPECT_NEAR(p.lat[6], 90.0, 1e-12);
        EXPECT_NEAR(p.lat[7], -90.0, 1e-12);
    });
}

// X and Y beyond what the projection gives (domain.h) are NaN in both
// methods, and the domain's edges are not: the poles, and the last double
// below the branch point's easting. Each case is run alone and among eight
// points of the zone (the exact batch's side-by-side path).
TEST(FastInverse, OutsideThePlaneDomainBothMethodsGiveNaN) {
    for (const auto& [datum, zone] : {std::pair{1, 9}, std::pair{0, 13}, std::pair{2, 19}}) {
        const tm_constants c = make_constants(datum, zone);
        const gx::detail::plane_domain d = gx::detail::domain_of(c);
        const double above_x = std::nextafter(d.x_max, inf_v);
        const double below_x = std::nextafter(d.x_min, -inf_v);
        const double below_y = std::nextafter(d.y_max, 0.0);
        struct plane_case {
            double x, y;
            bool inside;
        };
        const plane_case cases[] = {
            {d.x_max, 0.0, true},
            {above_x, 0.0, false},
            {d.x_min, 0.0, true},
            {below_x, 0.0, false},
            {0.0, below_y, true},
            {0.0, -below_y, true},
            {0.0, d.y_max, false},
            {0.0, -d.y_max, false},
            {d.x_max, 0.9 * d.y_max, true},
            {above_x, 0.5 * d.y_max, false},
            {1e9, 0.0, false},
            {-1e9, 0.0, false},
            {-1e300, 0.0, false},
            {0.0, 1e300, false},
            {3e7, 3e7, false},
            {1e5, 2e7, false},
            {nan_v, 0.0, false},
            {0.0, -inf_v, false},
        };
        const points zone_points = spread(c, 60.0, 7);
        for (const plane_case& pc : cases) {
            SCOPED_TRACE(testing::Message() << datum << " " << zone << " " << pc.x << " " << pc.y);
            // Alone, then after seven points of the zone.
            points p;
            p.add(pc.x, pc.y);
            for (std::size_t i = 0; i < 7; ++i)
                p.add(zone_points.x[i], zone_points.y[i]);
            p.add(pc.x, pc.y);
            const gx::detail::geographic one = inverse_point(c, pc.x, pc.y);
            std::vector<double> lat(p.x.size()), lon(p.x.size());
            gx::detail::inverse_batch(c, p.x.data(), p.y.data(), lat.data(), lon.data(),
                                      p.x.size());
            EXPECT_EQ(std::isnan(one.lat), !pc.inside);
            EXPECT_EQ(std::isnan(one.lon), !pc.inside);
            EXPECT_EQ(std::isnan(lat.back()), !pc.inside);
            EXPECT_EQ(std::isnan(lon.back()), !pc.inside);
            if (pc.inside) {
                EXPECT_TRUE(std::fabs(one.lat) <= 90.0 && std::fabs(one.lon - c.lon0) <= 90.0);
            }
            on_each_target([&] {
                p.run(c);
                for (const std::size_t i : {std::size_t{0}, p.x.size() - 1}) {
                    EXPECT_EQ(std::isnan(p.lat[i]), !pc.inside) << i;
                    EXPECT_EQ(std::isnan(p.lon[i]), !pc.inside) << i;
                    if (pc.inside) {
                        EXPECT_NEAR(p.lat[i], one.lat, 1e-9) << i;
                        EXPECT_NEAR(p.lon[i], one.lon, 1e-9) << i;
                    }
                }
            });
        }
    }
}

// Any count, short vectors and the side-by-side blocks included, gives what
// the same points give in a long batch, and nothing is read or written
// past the end (the arrays end at inaccessible pages).
TEST(FastInverse, AnyCountGivesTheSameValuesWithinTheArrays) {
    const tm_constants c = make_constants(0, 11);
    points all = spread(c, 60.0, 200);
    on_each_target([&] {
        all.run(c);
        // The widest vector has 8 lanes and the kernel runs 4 side by side.
        for (std::size_t n = 0; n <= 2 * 4 * 8 + 1; ++n) {
            const guarded x(n), y(n), lat(n), lon(n);
            const std::size_t at = 3 + n; // a start that is not vector-aligned
            std::copy_n(all.x.begin() + static_cast<std::ptrdiff_t>(at), n, x.data());
            std::copy_n(all.y.begin() + static_cast<std::ptrdiff_t>(at), n, y.data());
            inverse_fast(c, x.data(), y.data(), lat.data(), lon.data(), n);
            for (std::size_t i = 0; i < n; ++i) {
                EXPECT_EQ(lat.data()[i], all.lat[at + i]) << n << " " << i;
                EXPECT_EQ(lon.data()[i], all.lon[at + i]) << n << " " << i;
            }
        }
    });
}

// Threads split the work and give exactly the single-thread results.
TEST(FastInverse, ThreadsGiveTheSingleThreadResults) {
    const tm_constants c = make_constants(2, 4);
    points one = spread(c, 50.0, 100003);
    one.run(c);
    for (const unsigned threads : {0U, 2U, 3U, 7U, 64U}) {
        std::vector<double> lat(one.x.size() + 1, -1.0);
        std::vector<double> lon(one.x.size() + 1, -1.0);
        inverse_fast_parallel(c, one.x.data(), one.y.data(), lat.data(), lon.data(), one.x.size(),
                              threads);
        for (std::size_t i = 0; i < one.x.size(); ++i) {
            ASSERT_EQ(lat[i], one.lat[i]) << threads << " " << i;
            ASSERT_EQ(lon[i], one.lon[i]) << threads << " " << i;
        }
        EXPECT_EQ(lat.back(), -1.0);
        EXPECT_EQ(lon.back(), -1.0);
    }
}

// The caller's floating-point environment: traps on invalid, division by
// zero and overflow do not fire, the modes and flags come back unchanged, and
// the results are those of the default environment.
TEST(FastInverse, LeavesTheCallersFloatingPointEnvironmentAlone) {
    const tm_constants c = make_constants(1, 9);
    points p = spread(c, 80.0, 40);
    p.add(nan_v, inf_v);
    p.add(inf_v, 0.0);
    p.add(0.0, 1e300);
    p.add(-1e300, 0.0);
    p.add(0.0, 9e6); // far: the vector library's exponential
    on_each_target([&] {
        p.run(c);
        const std::vector<double> lat = p.lat;
        const std::vector<double> lon = p.lon;
        expect_environment_kept(FE_UPWARD, [&] { p.run(c); });
        for (std::size_t i = 0; i < lat.size(); ++i) {
            EXPECT_EQ(std::memcmp(&p.lat[i], &lat[i], sizeof(double)), 0) << i;
            EXPECT_EQ(std::memcmp(&p.lon[i], &lon[i], sizeof(double)), 0) << i;
        }
    });
}

} // namespace
