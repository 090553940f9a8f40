/*
 * Checks the projection internals and the pointer-based entry point projxy. The checks cover zone
 * longitudes decoded from a degrees.minutes form, the ellipsoid chosen for each datum code, and
 * reference values to the last bit. They also cover the geometry: the origin, symmetry about the
 * meridian, folding past the pole, the equator 90 degrees off, and non-finite inputs. The helper
 * project calls projxy through pointers as an outside caller would. It preloads the result with a
 * sentinel so that a call which writes nothing shows up.
 */
#include "cases.h"
#include "core/projection.h"
#include "core/tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace gx::detail;
using gx::test::bits;

double project(std::int32_t selector, std::int32_t datum, std::int32_t zone, double lat,
               double lon) {
    // The sentinel stays in place whenever projxy leaves its output untouched;
    // OtherSelectorsWriteNothing depends on that.
    double result = -12345.0;
    projxy(&selector, &datum, &zone, &lat, &lon, &result);
    return result;
}

TEST(Tables, DecodesDegreesMinutesLongitudesAsComputed) {
    // These are the decoded doubles with their rounding. Zone 1, 129 degrees 30 minutes, decodes
    // to 129.50000000000003, not 129.5.
    const double expected[19] = {129.50000000000003,
                                 131.0,
                                 132.16666666666666,
                                 133.50000000000003,
                                 134.33333333333331,
                                 136.0,
                                 137.16666666666666,
                                 138.50000000000003,
                                 139.83333333333334,
                                 140.83333333333334,
                                 140.25,
                                 142.25,
                                 144.25,
                                 142.0,
                                 127.5,
                                 124.0,
                                 131.0,
                                 136.0,
                                 154.0};
    // The sizes are checked first so that indexing expected and gx::zones by zone - 1 stays in
    // range.
    ASSERT_EQ(std::size(expected), gx::zones.size()) << "a zone without its published value";
    for (std::int32_t zone = 1; zone <= static_cast<std::int32_t>(std::size(expected)); ++zone) {
        EXPECT_EQ(bits(decode_dm(zone_for(zone).lon_dm)), bits(expected[zone - 1])) << zone;
        EXPECT_EQ(bits(gx::zones[static_cast<std::size_t>(zone - 1)].origin_longitude()),
                  bits(expected[zone - 1]))
            << zone;
    }
    // Dividing by rho turns degrees into radians. 36 degrees gives pi/5, and 139.5 read as 139
    // degrees 50 minutes (139.8333...) gives 2.44055...
    EXPECT_EQ(bits(36.0 / rho), bits(0.6283185307179586));
    EXPECT_EQ(bits(decode_dm(139.5) / rho), bits(2.4405520707054045));
}

TEST(Tables, SelectsEllipsoidWithWgs84ForEveryOtherCode) {
    // Code 0 selects the Bessel inverse flattening and code 1 the GRS80 one.
    EXPECT_EQ(ellipsoid_for(0).F, 299.152813);
    EXPECT_EQ(ellipsoid_for(1).F, 298.257222101);
    // Every other code, including 2, the unknown 3 and 7, negatives and INT32_MIN, falls to the
    // WGS84 semi-major axis and flattening.
    for (std::int32_t code : {2, 3, 7, -1, std::numeric_limits<std::int32_t>::min()}) {
        EXPECT_EQ(ellipsoid_for(code).a, 6378137.0) << code;
        EXPECT_EQ(ellipsoid_for(code).F, 298.257223563) << code;
    }
}

TEST(Projection, ReproducesReferenceValuesToTheLastBit) {
    for (const auto& c : gx::test::reference_points) {
        SCOPED_TRACE(testing::Message() << "datum " << c.datum << " zone " << c.zone << " lat "
                                        << c.lat << " lon " << c.lon);
        EXPECT_EQ(bits(project(1, c.datum, c.zone, c.lat, c.lon)), bits(c.x));
        // The pole values are +0 or -0 depending on the side; only the value is fixed.
        const double y = project(2, c.datum, c.zone, c.lat, c.lon);
        if (c.y == 0.0) {
            EXPECT_EQ(y, 0.0);
        } else {
            EXPECT_EQ(bits(y), bits(c.y));
        }
    }
}

TEST(Projection, ZoneOriginsAndCentralMeridians) {
    for (std::int32_t datum = 0; datum <= 2; ++datum) {
        for (std::int32_t zone = gx::zone::first; zone <= gx::zone::last; ++zone) {
            SCOPED_TRACE(testing::Message() << "datum " << datum << " zone " << zone);
            const double lat0 = zone_for(zone).lat;
            const double lon0 = decode_dm(zone_for(zone).lon_dm);
            // At the origin x is only within 1e-8 of zero, but y is exactly zero there.
            EXPECT_LT(std::abs(project(1, datum, zone, lat0, lon0)), 1e-8);
            EXPECT_EQ(project(2, datum, zone, lat0, lon0), 0.0);
            // The same origin written in decimal degrees, as a user would.
            const double lon_decimal = std::round(lon0 * 12.0) / 12.0;
            EXPECT_LT(std::abs(project(2, datum, zone, lat0, lon_decimal)), 1e-8);
            // Along the decoded central meridian y stays exactly zero at every latitude tried:
            // -89, -82, and so on up to 87.
            for (double lat = -89.0; lat <= 89.0; lat += 7.0) {
                EXPECT_EQ(project(2, datum, zone, lat, lon0), 0.0) << lat;
            }
        }
    }
}

TEST(Projection, MirrorsAboutTheCentralMeridian) {
    const double lon0 = decode_dm(zone_for(9).lon_dm);
    for (double d : {1.0, 5.0, 30.0}) {
        // East and west at the same offset give equal x and opposite y, with y positive to the
        // east.
        const double xe = project(1, 1, 9, 36.0, lon0 + d);
        const double xw = project(1, 1, 9, 36.0, lon0 - d);
        const double ye = project(2, 1, 9, 36.0, lon0 + d);
        const double yw = project(2, 1, 9, 36.0, lon0 - d);
        EXPECT_NEAR(xe, xw, 1e-8) << d;
        EXPECT_NEAR(ye, -yw, 1e-8) << d;
        EXPECT_GT(ye, 0.0) << d;
    }
}

TEST(Projection, FoldsLatitudesBeyondTheNorthPole) {
    const double at0x = project(1, 1, 9, 0.0, 141.0);
    const double at0y = project(2, 1, 9, 0.0, 141.0);
    // A latitude of 180 folds back to the equator at the same longitude.
    EXPECT_NEAR(project(1, 1, 9, 180.0, 141.0), at0x, 1e-8);
    EXPECT_NEAR(project(2, 1, 9, 180.0, 141.0), at0y, 1e-8);
    EXPECT_NEAR(project(1, 1, 9, 270.0, 141.0), -13986109.648686765, 1e-6);
    // A longitude 180 degrees from zone 9's meridian is back on the meridian's plane: y is near
    // zero and x is a fixed negative value.
    EXPECT_EQ(bits(project(1, 1, 9, 36.0, 319.83333333333337)), bits(-7970288.232058446));
    EXPECT_LT(std::abs(project(2, 1, 9, 36.0, 319.83333333333337)), 1e-8);
}

TEST(Projection, EquatorAtNinetyDegreesFromTheCentralMeridian) {
    for (std::int32_t datum = 0; datum <= 2; ++datum) {
        for (std::int32_t zone = gx::zone::first; zone <= gx::zone::last; ++zone) {
            SCOPED_TRACE(testing::Message() << "datum " << datum << " zone " << zone);
            const double lon0 = decode_dm(zone_for(zone).lon_dm);
            // Exactly 90 degrees off the meridian on the equator, x is NaN and y is infinite, with
            // the sign of the side.
            EXPECT_TRUE(std::isnan(project(1, datum, zone, 0.0, lon0 + 90.0)));
            EXPECT_TRUE(std::isnan(project(1, datum, zone, 0.0, lon0 - 90.0)));
            EXPECT_EQ(project(2, datum, zone, 0.0, lon0 + 90.0),
                      std::numeric_limits<double>::infinity());
            EXPECT_EQ(project(2, datum, zone, 0.0, lon0 - 90.0),
                      -std::numeric_limits<double>::infinity());
        }
    }
}

TEST(Projection, NonFiniteInputsGiveNaN) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inputs[][2] = {{nan, 140.0},  {36.0, nan}, {inf, 140.0},
                                {-inf, 140.0}, {36.0, inf}, {36.0, -inf}};
    for (const auto& in : inputs) {
        // Any NaN or infinite latitude or longitude yields NaN for both x and y.
        EXPECT_TRUE(std::isnan(project(1, 1, 9, in[0], in[1]))) << in[0] << " " << in[1];
        EXPECT_TRUE(std::isnan(project(2, 1, 9, in[0], in[1]))) << in[0] << " " << in[1];
    }
}

TEST(Projection, OtherSelectorsWriteNothing) {
    // Only selectors 1 and 2 write anything; 0, 3, 7 and -1 leave the sentinel.
    for (std::int32_t selector : {0, 3, 7, -1}) {
        EXPECT_EQ(project(selector, 1, 9, 36.0, 140.0), -12345.0) << selector;
    }
}

TEST(Projection, UnknownDatumCodesUseWgs84) {
    for (std::int32_t datum : {3, 7, -1}) {
        for (std::int32_t selector : {1, 2}) {
            // Unknown datum codes must match datum 2 bit for bit, not just approximately.
            EXPECT_EQ(bits(project(selector, datum, 9, 36.1, 140.1)),
                      bits(project(selector, 2, 9, 36.1, 140.1)))
                << datum;
        }
    }
}

TEST(Projection, ThirdFlatteningOfEachEllipsoid) {
    // n = 1 / ((F - 1) + F) is what make_series feeds into k; k squared is e^2.
    const double n_expected[3] = {0.0016741847999938312, 0.0016792203946287445,
                                  0.0016792203863837045};
    for (std::int32_t datum = 0; datum <= 2; ++datum) {
        const double F = ellipsoid_for(datum).F;
        // With F = 299.152813, n = 1 / 597.305626 = 0.0016741848, the Bessel entry.
        EXPECT_EQ(bits(1.0 / ((F - 1.0) + F)), bits(n_expected[datum]));
        const double f = 1.0 / F;
        // The eccentricity is compared with a tolerance, since it comes from a different formula
        // than sqrt(f(2 - f)).
        EXPECT_NEAR(make_series(datum, 9).ecc, std::sqrt(f * (2.0 - f)), 1e-15);
    }
}

} // namespace
