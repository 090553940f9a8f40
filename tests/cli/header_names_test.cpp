// Column names in English and Japanese, zones as tables write them, and the
// per-zone projections against the one-zone batch.
#include "gexo.hpp"
#include "header_names.h"
#include "zones.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using namespace gexo_cli;

TEST(HeaderNames, RolesInEnglishAndJapanese) {
    const struct {
        const char* name;
        column_role role;
    } cases[] = {
        {"lat", column_role::latitude},
        {"Latitude", column_role::latitude},
        {"緯度", column_role::latitude},
        {" 緯度（度） ", column_role::latitude},
        {"緯度(deg)", column_role::latitude},
        {"φ", column_role::latitude},
        {"LON", column_role::longitude},
        {"経度", column_role::longitude},
        {"経度[度]", column_role::longitude},
        {"λ", column_role::longitude},
        {"X", column_role::northing},
        {"Ｘ", column_role::northing}, // full-width
        {"X座標", column_role::northing},
        {"Ｘ座標（ｍ）", column_role::northing},
        {"X 座標", column_role::northing},
        {"X_north", column_role::northing},
        {"northing", column_role::northing},
        {"Y", column_role::easting},
        {"Y座標", column_role::easting},
        {"y_east", column_role::easting},
        {"Easting", column_role::easting},
        {"系", column_role::zone},
        {"系番号", column_role::zone},
        {"座標系", column_role::zone},
        {"Zone", column_role::zone},
        {"点名", column_role::none},
        {"標高", column_role::none},
        {"", column_role::none},
        {"()", column_role::none},
        {"x2", column_role::none},
        {"latitude2", column_role::none},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(role_of(c.name), c.role) << c.name;
    }
}

TEST(HeaderNames, SameNameOnceNormalized) {
    EXPECT_TRUE(same_name("緯度", " 緯度 "));
    EXPECT_TRUE(same_name("Ｘ座標", "x座標"));
    EXPECT_TRUE(same_name("Point_Name", "point name"));
    EXPECT_TRUE(same_name("標高(m)", "標高"));
    EXPECT_FALSE(same_name("緯度", "経度"));
    EXPECT_EQ(normalized_name("Ｘ座標（ｍ）"), "x座標");
    EXPECT_EQ(normalized_name("(m)"), "(m)");
}

std::uint64_t bits(double v) {
    return std::bit_cast<std::uint64_t>(v);
}

// Points of mixed zones, in any order, give the very bits of each zone's
// own projection, both ways and by either method.
TEST(Zones, MixedZonesGiveEachZonesOwnBits) {
    std::mt19937_64 rng(21);
    std::uniform_real_distribution<double> dlat(-2.0, 2.0), dlon(-1.5, 1.5);
    for (gx::datum d : {gx::datum::bessel, gx::datum::grs80, gx::datum::wgs84}) {
        zone_projections zp(d);
        const std::size_t n = 5000;
        std::vector<std::uint8_t> zones(n);
        std::vector<double> lat(n), lon(n), x(n), y(n), lat2(n), lon2(n);
        for (std::size_t i = 0; i < n; ++i) {
            // Runs of one zone and single points of others.
            zones[i] = static_cast<std::uint8_t>(
                i % 97 < 60 ? 9 : gx::zone::first + rng() % gx::zones.size());
            const gx::projection p(d, gx::zone(zones[i]));
            const gx::latlon origin = p.inverse(0, 0);
            lat[i] = origin.lat + dlat(rng);
            lon[i] = origin.lon + dlon(rng);
        }
        for (gx::method m : {gx::method::exact, gx::method::fast}) {
            zp.forward(zones, lat, lon, x, y, m);
            for (std::size_t i = 0; i < n; ++i) {
                const gx::projection p(d, gx::zone(zones[i]));
                double ex = 0, ey = 0;
                p.forward(std::span<const double>(&lat[i], 1), std::span<const double>(&lon[i], 1),
                          std::span<double>(&ex, 1), std::span<double>(&ey, 1), m);
                ASSERT_EQ(bits(x[i]), bits(ex)) << i;
                ASSERT_EQ(bits(y[i]), bits(ey)) << i;
            }
        }
        zp.forward(zones, lat, lon, x, y);
        zp.inverse(zones, x, y, lat2, lon2);
        for (std::size_t i = 0; i < n; ++i) {
            const gx::latlon g = gx::inverse(d, gx::zone(zones[i]), x[i], y[i]);
            ASSERT_EQ(bits(lat2[i]), bits(g.lat));
            ASSERT_EQ(bits(lon2[i]), bits(g.lon));
        }
    }
    // A single zone takes the plain batch.
    zone_projections zp(gx::datum::grs80);
    const std::vector<std::uint8_t> z9(3, 9);
    const std::vector<double> lat = {36.1, 36.2, 36.3}, lon = {140.1, 139.9, 139.5};
    std::vector<double> x(3), y(3);
    zp.forward(z9, lat, lon, x, y);
    EXPECT_EQ(bits(x[1]), bits(gx::forward(gx::datum::grs80, gx::zone(9), 36.2, 139.9).x));
    const std::vector<std::uint8_t> bad = {9, 20, 9};
    EXPECT_THROW(zp.forward(bad, lat, lon, x, y), gx::error);
}

} // namespace
