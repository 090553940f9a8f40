// The batch forms over points of several zones: each point's results have the
// bits of its own zone's batch, on any number of threads, in place too; a bad
// zone is refused before anything is written; a zone changed by another
// thread during the call never leads outside the arrays.
#include "cases.h"
#include "gexo.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace {

using gx::test::bits;

constexpr gx::datum datums[] = {gx::datum::bessel, gx::datum::grs80, gx::datum::wgs84};
constexpr gx::method methods[] = {gx::method::exact, gx::method::fast};

struct points {
    std::vector<int> zones;
    std::vector<double> lat, lon;
};

// Runs of zone IX longer and shorter than the library's chunks, and single
// points of every zone between them, each near its own zone's origin.
points mixed(gx::datum d, std::size_t n) {
    std::mt19937_64 rng(21);
    std::uniform_real_distribution<double> dlat(-2.0, 2.0), dlon(-1.5, 1.5);
    points p;
    for (std::size_t i = 0; i < n; ++i) {
        const int z = i % 2500 < 1500 || i % 97 < 60 ? 9 : static_cast<int>(1 + rng() % 19);
        const gx::latlon origin = gx::inverse(d, gx::zone(z), 0.0, 0.0);
        p.zones.push_back(z);
        p.lat.push_back(origin.lat + dlat(rng));
        p.lon.push_back(origin.lon + dlon(rng));
    }
    return p;
}

std::span<const double> one(const std::vector<double>& v, std::size_t i) {
    return {&v[i], 1};
}

std::span<double> one(std::vector<double>& v, std::size_t i) {
    return {&v[i], 1};
}

// Every operation by every method on every datum, on 1, 3 and all threads,
// against the one-zone batch of each point alone (whose bits do not depend on
// the batch around the point).
TEST(ByZone, EachPointGetsTheBitsOfItsOwnZone) {
    const std::size_t n = 7000;
    for (const gx::datum d : datums) {
        const points p = mixed(d, n);
        for (const gx::method m : methods) {
            std::vector<double> ex(n), ey(n), elat(n), elon(n), eg(n), ek(n);
            for (std::size_t i = 0; i < n; ++i) {
                const gx::projection q(d, gx::zone(p.zones[i]));
                q.forward(one(p.lat, i), one(p.lon, i), one(ex, i), one(ey, i), m);
                q.inverse(one(ex, i), one(ey, i), one(elat, i), one(elon, i), m);
                q.convergence_and_scale(one(p.lat, i), one(p.lon, i), one(eg, i), one(ek, i), m);
            }
            for (const unsigned threads : {1u, 3u, 0u}) {
                std::vector<double> x(n), y(n), lat(n), lon(n), g(n), k(n), g1(n), k1(n);
                gx::forward(d, p.zones, p.lat, p.lon, x, y, m, threads);
                gx::inverse(d, p.zones, ex, ey, lat, lon, m, threads);
                gx::convergence_and_scale(d, p.zones, p.lat, p.lon, g, k, m, threads);
                gx::convergence(d, p.zones, p.lat, p.lon, g1, m, threads);
                gx::scale(d, p.zones, p.lat, p.lon, k1, m, threads);
                for (std::size_t i = 0; i < n; ++i) {
                    const std::string where = "point " + std::to_string(i) + ", zone " +
                                              std::to_string(p.zones[i]) + ", " +
                                              std::to_string(threads) + " threads";
                    ASSERT_EQ(bits(x[i]), bits(ex[i])) << where;
                    ASSERT_EQ(bits(y[i]), bits(ey[i])) << where;
                    ASSERT_EQ(bits(lat[i]), bits(elat[i])) << where;
                    ASSERT_EQ(bits(lon[i]), bits(elon[i])) << where;
                    ASSERT_EQ(bits(g[i]), bits(eg[i])) << where;
                    ASSERT_EQ(bits(k[i]), bits(ek[i])) << where;
                    ASSERT_EQ(bits(g1[i]), bits(eg[i])) << where;
                    ASSERT_EQ(bits(k1[i]), bits(ek[i])) << where;
                }
            }
        }
    }
}

// The exact results are those of the one-point forms; all points of one zone
// take that zone's own batch.
TEST(ByZone, ExactGivesTheOnePointBits) {
    const points p = mixed(gx::datum::grs80, 3000);
    const std::size_t n = p.zones.size();
    std::vector<double> x(n), y(n);
    gx::forward(gx::datum::grs80, p.zones, p.lat, p.lon, x, y);
    for (std::size_t i = 0; i < n; ++i) {
        const gx::xy c = gx::forward(gx::datum::grs80, gx::zone(p.zones[i]), p.lat[i], p.lon[i]);
        ASSERT_EQ(bits(x[i]), bits(c.x)) << i;
        ASSERT_EQ(bits(y[i]), bits(c.y)) << i;
    }
    const std::vector<int> nine(n, 9);
    std::vector<double> x9(n), y9(n), x1(n), y1(n);
    gx::forward(gx::datum::grs80, nine, p.lat, p.lon, x9, y9, gx::method::fast, 0);
    gx::projection(gx::datum::grs80, gx::zone(9)).forward(p.lat, p.lon, x1, y1, gx::method::fast);
    for (std::size_t i = 0; i < n; ++i) {
        ASSERT_EQ(bits(x9[i]), bits(x1[i])) << i;
        ASSERT_EQ(bits(y9[i]), bits(y1[i])) << i;
    }
}

// Outputs in the input arrays, crossed too, on several threads.
TEST(ByZone, InPlace) {
    const points p = mixed(gx::datum::wgs84, 5000);
    const std::size_t n = p.zones.size();
    for (const gx::method m : methods) {
        std::vector<double> x(n), y(n);
        gx::forward(gx::datum::wgs84, p.zones, p.lat, p.lon, x, y, m);
        std::vector<double> a = p.lat, b = p.lon;
        gx::forward(gx::datum::wgs84, p.zones, a, b, a, b, m, 3);
        std::vector<double> c = p.lon, e = p.lat; // x over longitudes, y over latitudes
        gx::forward(gx::datum::wgs84, p.zones, e, c, c, e, m, 0);
        for (std::size_t i = 0; i < n; ++i) {
            ASSERT_EQ(bits(a[i]), bits(x[i])) << i;
            ASSERT_EQ(bits(b[i]), bits(y[i])) << i;
            ASSERT_EQ(bits(c[i]), bits(x[i])) << i;
            ASSERT_EQ(bits(e[i]), bits(y[i])) << i;
        }
        std::vector<double> g(n), k(n);
        gx::convergence_and_scale(gx::datum::wgs84, p.zones, p.lat, p.lon, g, k, m);
        a = p.lat;
        b = p.lon;
        gx::convergence_and_scale(gx::datum::wgs84, p.zones, a, b, a, b, m, 3);
        for (std::size_t i = 0; i < n; ++i) {
            ASSERT_EQ(bits(a[i]), bits(g[i])) << i;
            ASSERT_EQ(bits(b[i]), bits(k[i])) << i;
        }
    }
}

// A zone out of range, spans of other lengths, a bad datum or method: gx::error
// before anything is written.
TEST(ByZone, RefusesBadArgumentsBeforeWriting) {
    const std::vector<double> lat(5000, 36.0), lon(5000, 140.0);
    std::vector<int> zones(5000, 9);
    zones[10] = 10;
    std::vector<double> x(5000, 7.0), y(5000, 7.0);
    for (const int bad : {0, 20, -9, 1 << 30}) {
        zones[4321] = bad;
        for (const gx::method m : methods) {
            try {
                gx::forward(gx::datum::grs80, zones, lat, lon, x, y, m, 0);
                ADD_FAILURE() << bad << " accepted";
            } catch (const gx::error& e) {
                EXPECT_EQ(std::string(e.what()), "gx::zone: zone number must be 1 to 19, not " +
                                                     std::to_string(bad) + " (zones[4321])");
            }
            EXPECT_THROW(gx::convergence(gx::datum::grs80, zones, lat, lon, x, m), gx::error);
        }
        for (std::size_t i = 0; i < x.size(); ++i) {
            ASSERT_EQ(x[i], 7.0) << i;
            ASSERT_EQ(y[i], 7.0) << i;
        }
    }
    zones[4321] = 9;
    const std::vector<int> shorter(4999, 9);
    EXPECT_THROW(gx::forward(gx::datum::grs80, shorter, lat, lon, x, y), gx::error);
    EXPECT_THROW(gx::inverse(static_cast<gx::datum>(3), zones, lat, lon, x, y), gx::error);
    EXPECT_THROW(gx::scale(gx::datum::grs80, zones, lat, lon, x, static_cast<gx::method>(2)),
                 gx::error);
    // Nothing to do: no error.
    gx::forward(gx::datum::grs80, std::span<const int>(), {}, {}, {}, {});
}

#if defined(__SANITIZE_THREAD__)
#define GEXO_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define GEXO_UNDER_TSAN 1
#endif
#endif

// Another thread changes zones while a call runs (a data race the caller must
// not make; the thread sanitizer would rightly report it): once the first
// results are written, it flips zones of the second half between IX and X,
// 64 at a time, each through a number out of range. Each point gets the results of zone
// IX, of zone X or NaN, never anything from outside the arrays (the address
// sanitizer checks that).
TEST(ByZone, ZonesChangedDuringTheCallStayInside) {
#ifdef GEXO_UNDER_TSAN
    GTEST_SKIP() << "a deliberate data race";
#else
    const std::size_t n = 1 << 16;
    std::vector<double> lat(n), lon(n);
    for (std::size_t i = 0; i < n; ++i) {
        lat[i] = 35.0 + 2.0 * static_cast<double>(i) / n;
        lon[i] = 139.0 + 2.0 * static_cast<double>(i % 977) / 977.0;
    }
    std::vector<double> x9(n), y9(n), x10(n), y10(n);
    std::size_t out_of_range = 0; // points whose zone was out of range when read
    for (const gx::method m : methods) {
        gx::forward(gx::datum::grs80, gx::zone(9), lat, lon, x9, y9, m);
        gx::forward(gx::datum::grs80, gx::zone(10), lat, lon, x10, y10, m);
        for (int round = 0; round < 4; ++round) {
            std::vector<int> zones(n);
            for (std::size_t i = 0; i < n; ++i)
                zones[i] = i % 3 == 0 ? 10 : 9;
            std::vector<double> x(n), y(n);
            std::atomic<bool> stop{false};
            std::thread writer([&] {
                std::atomic_ref<double> first(x[0]);
                while (first.load(std::memory_order_relaxed) == 0.0 &&
                       !stop.load(std::memory_order_relaxed)) {
                }
                const int bad[] = {77, -1, 0, 20, 1 << 20};
                const auto place = [n](std::size_t k) { return n / 2 + (k * 7919) % (n / 2); };
                for (std::size_t k = 0; !stop.load(std::memory_order_relaxed); k += 64) {
                    for (std::size_t j = k; j < k + 64; ++j) {
                        std::atomic_ref<int>(zones[place(j)])
                            .store(bad[j % std::size(bad)], std::memory_order_relaxed);
                    }
                    for (std::size_t j = k; j < k + 64; ++j) {
                        std::atomic_ref<int>(zones[place(j)])
                            .store(j % 2 == 0 ? 10 : 9, std::memory_order_relaxed);
                    }
                }
            });
            gx::forward(gx::datum::grs80, zones, lat, lon, x, y, m);
            stop = true;
            writer.join();
            for (std::size_t i = 0; i < n; ++i) {
                const bool in9 = bits(x[i]) == bits(x9[i]) && bits(y[i]) == bits(y9[i]);
                const bool in10 = bits(x[i]) == bits(x10[i]) && bits(y[i]) == bits(y10[i]);
                const bool none = std::isnan(x[i]) && std::isnan(y[i]);
                ASSERT_TRUE(in9 || in10 || none) << i << ": " << x[i] << " " << y[i];
                out_of_range += none;
            }
        }
    }
    // Almost always some: the writer holds each number out of range a while.
    RecordProperty("out_of_range", static_cast<int>(out_of_range));
#endif
}

} // namespace
