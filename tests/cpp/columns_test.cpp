// Batches over columns of any stride (gx::run_batch): arrays of structs,
// broadcast and reversed columns, zones of 4 and 8 bytes, in place; the bits
// of the span forms on any number of threads; the errors.
#include "cases.h"
#include "gexo.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace {

using gx::test::bits;

// A station as a program may keep it: the values of each point side by side.
struct station {
    double lat, lon;
    std::int64_t zone;
    double x, y;
    std::int32_t zone32;
};

// Every column over the stations steps by this many bytes, so a column that starts at a field of
// s[0] reaches the same field of each later station.
constexpr std::ptrdiff_t stride = sizeof(station);

// Seed 7 makes every run draw the same points. The first 1200 of every 3000 are in zone 9, giving
// long runs of one zone; the rest take zones 1 to 19 at random. For example, i = 3100 gives 3100 %
// 3000 = 100, so zone 9. Each point lies within 1.5 degrees of latitude and 1 of longitude of its
// zone's origin, which is inverse at X = Y = 0.
std::vector<station> stations(std::size_t n) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> dlat(-1.5, 1.5), dlon(-1.0, 1.0);
    std::vector<station> s(n);
    for (std::size_t i = 0; i < n; ++i) {
        const int z = i % 3000 < 1200 ? 9 : static_cast<int>(1 + rng() % 19);
        const gx::latlon o = gx::inverse(gx::datum::grs80, gx::zone(z), 0.0, 0.0);
        // x and y start at zero and are filled by the forward batch; zone and zone32 hold the same
        // number, read at two widths.
        s[i] = {o.lat + dlat(rng), o.lon + dlon(rng), z, 0.0, 0.0, z};
    }
    return s;
}

// A read-only column over one double field of every station, starting at the given field of the
// first.
gx::column<const double> in(const double& first) {
    return {&first, stride};
}

// The writable column of the same shape, so results land in the structs' own x and y.
gx::column<double> out(double& first) {
    return {&first, stride};
}

constexpr gx::method methods[] = {gx::method::exact, gx::method::fast};

// Every operation over an array of structs, zones of either width, against
// the span forms on contiguous copies.
TEST(Columns, ArrayOfStructsGivesTheBitsOfTheSpanForms) {
    // 6000 points cover two 3000-point cycles of zone runs and mixed zones.
    const std::size_t n = 6000;
    std::vector<station> s = stations(n);
    std::vector<double> lat(n), lon(n);
    std::vector<int> zones(n);
    for (std::size_t i = 0; i < n; ++i) {
        lat[i] = s[i].lat;
        lon[i] = s[i].lon;
        zones[i] = static_cast<int>(s[i].zone);
    }
    // The zone columns read straight out of the structs, at 8 and 4 bytes, with the struct's
    // stride.
    const gx::column<const std::int64_t> z64{&s[0].zone, stride};
    const gx::column<const std::int32_t> z32{&s[0].zone32, stride};
    for (const gx::method m : methods) {
        std::vector<double> x(n), y(n), g(n), k(n), la(n), lo(n);
        // The reference results come from the span forms on contiguous copies of the same points.
        gx::forward(gx::datum::grs80, zones, lat, lon, x, y, m);
        gx::convergence_and_scale(gx::datum::grs80, zones, lat, lon, g, k, m);
        gx::inverse(gx::datum::grs80, zones, x, y, la, lo, m);
        for (const unsigned threads : {1u, 0u}) {
            for (const bool wide : {false, true}) {
                const auto run = [&](gx::operation op, const gx::batch& b) {
                    if (wide) {
                        gx::run_batch(gx::datum::grs80, z64, op, b, m, threads);
                    } else {
                        gx::run_batch(gx::datum::grs80, z32, op, b, m, threads);
                    }
                };
                // Forward must run first: the inverse below reads the x and y it writes into the
                // structs.
                run(gx::operation::forward,
                    {n, in(s[0].lat), in(s[0].lon), out(s[0].x), out(s[0].y)});
                for (std::size_t i = 0; i < n; ++i) {
                    ASSERT_EQ(bits(s[i].x), bits(x[i])) << i;
                    ASSERT_EQ(bits(s[i].y), bits(y[i])) << i;
                }
                std::vector<double> r(n), t(n);
                run(gx::operation::inverse,
                    {n, in(s[0].x), in(s[0].y), {r.data(), 8}, {t.data(), 8}});
                EXPECT_EQ(r, la);
                EXPECT_EQ(t, lo);
                run(gx::operation::convergence,
                    {n, in(s[0].lat), in(s[0].lon), {r.data(), 8}, {nullptr, 0}});
                EXPECT_EQ(r, g);
                run(gx::operation::scale, {n, in(s[0].lat), in(s[0].lon), {r.data(), 8}, {}});
                EXPECT_EQ(r, k);
                run(gx::operation::convergence_and_scale,
                    {n, in(s[0].lat), in(s[0].lon), {r.data(), 8}, {t.data(), 8}});
                EXPECT_EQ(r, g);
                EXPECT_EQ(t, k);
            }
        }
    }
}

// One zone: a broadcast longitude (stride 0), a reversed column, in place.
TEST(Columns, OneZoneBroadcastReversedAndInPlace) {
    const std::size_t n = 5000;
    std::vector<double> lat(n), lon(n, 140.25), x(n), y(n);
    for (std::size_t i = 0; i < n; ++i)
        lat[i] = 35.0 + 0.0004 * static_cast<double>(i);
    const gx::projection p(gx::datum::bessel, gx::zone(9));
    // One value read with stride 0 for every point; it equals every lon[i], so the results must
    // match the span form.
    const double lon0 = 140.25;
    for (const gx::method m : methods) {
        p.forward(lat, lon, x, y, m);
        for (const unsigned threads : {1u, 3u}) {
            std::vector<double> rx(n), ry(n);
            // Latitudes read backwards into outputs written backwards.
            gx::run_batch(gx::datum::bessel, gx::zone(9), gx::operation::forward,
                          {n, {&lat[n - 1], -8}, {&lon0, 0}, {&rx[n - 1], -8}, {&ry[n - 1], -8}}, m,
                          threads);
            EXPECT_EQ(rx, x);
            EXPECT_EQ(ry, y);
            // In place in an array of pairs.
            std::vector<double> pairs(2 * n);
            for (std::size_t i = 0; i < n; ++i) {
                pairs[2 * i] = lat[i];
                pairs[2 * i + 1] = lon[i];
            }
            gx::run_batch(gx::datum::bessel, gx::zone(9), gx::operation::forward,
                          {n, {&pairs[0], 16}, {&pairs[1], 16}, {&pairs[0], 16}, {&pairs[1], 16}},
                          m, threads);
            for (std::size_t i = 0; i < n; ++i) {
                ASSERT_EQ(bits(pairs[2 * i]), bits(x[i])) << i;
                ASSERT_EQ(bits(pairs[2 * i + 1]), bits(y[i])) << i;
            }
        }
    }
}

TEST(Columns, Errors) {
    std::vector<double> a(4, 36.0), b(4, 140.0), r(4), s(4, 7.0);
    const gx::batch ok{4, {a.data(), 8}, {b.data(), 8}, {r.data(), 8}, {s.data(), 8}};
    // Returns the text of the gx::error the call throws, or "no error" if it throws none.
    const auto message = [](auto call) {
        try {
            call();
        } catch (const gx::error& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    gx::batch bad = ok;
    // With stride 0, all four points would write to the same double, so this is expected to be
    // rejected.
    bad.s = {s.data(), 0};
    EXPECT_EQ(
        message([&] { gx::run_batch(gx::datum::grs80, gx::zone(9), gx::operation::forward, bad); }),
        "gx::run_batch: an output of stride 0 for 4 points");
    bad = ok;
    bad.a.data = nullptr;
    EXPECT_EQ(
        message([&] { gx::run_batch(gx::datum::grs80, gx::zone(9), gx::operation::inverse, bad); }),
        "gx::run_batch: an input is null");
    bad = ok;
    bad.s.data = nullptr;
    EXPECT_EQ(message([&] {
                  gx::run_batch(gx::datum::grs80, gx::zone(9), gx::operation::convergence_and_scale,
                                bad);
              }),
              "gx::run_batch: an output is null");
    EXPECT_THROW(gx::run_batch(gx::datum::grs80, gx::zone(9), static_cast<gx::operation>(9), ok),
                 gx::error);
    // 2^40 is out of the range 1 to 19; the message gives the value and its index, zones[2].
    const std::int64_t zones[4] = {9, 9, std::int64_t{1} << 40, 9};
    EXPECT_EQ(message([&] {
                  gx::run_batch(gx::datum::grs80, gx::column<const std::int64_t>{zones, 8},
                                gx::operation::forward, ok, gx::method::fast, 0);
              }),
              "gx::zone: zone number must be 1 to 19, not 1099511627776 (zones[2])");
    // s is the output of these failing calls, and it still holds 7.0, so the checks come before
    // any write.
    EXPECT_EQ(s, std::vector<double>(4, 7.0)); // nothing written
    // A single point may write to a column of stride 0.
    double x = 0, y = 0;
    gx::run_batch(gx::datum::grs80, gx::zone(9), gx::operation::forward,
                  {1, {a.data(), 0}, {b.data(), 0}, {&x, 0}, {&y, 0}});
    EXPECT_EQ(bits(x), bits(gx::forward(gx::datum::grs80, gx::zone(9), 36.0, 140.0).x));
    // No points: nothing read, even from null columns.
    gx::run_batch(gx::datum::grs80, gx::column<const std::int32_t>{nullptr, 4},
                  gx::operation::scale, gx::batch{0, {}, {}, {}, {}});
}

} // namespace
