// forward_once interleaves the origin's meridian arc with the position's
// computation; it must give the bits of make_series + forward_point, and the
// exported path (projxy) must give the bits of forward_once.
#include "cases.h"
#include "core/projection.h"
#include "core/tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace gx::detail;
using gx::test::bits;

// One input position in degrees; the order lat then lon matches the argument order of
// forward_once, forward_point and projxy.
struct position {
    double lat, lon;
};

// Positions near and far from the central meridian, and the special ones.
std::vector<position> positions(double lon0) {
    // The 400 scattered positions come from fractional parts of i times two fixed constants.
    // Latitude is -89 + 178u, which lies in [-89, 89). Longitude stays within 40 degrees of lon0.
    // For i = 1, u is about 0.618, so the latitude is about 21.0.
    std::vector<position> out;
    for (int i = 0; i < 400; ++i) {
        const double u = std::fmod(i * 0.6180339887498949, 1.0);
        const double v = std::fmod(i * 0.7548776662466927, 1.0);
        out.push_back({-89.0 + 178.0 * u, lon0 - 40.0 + 80.0 * v});
    }
    const double nan_v = std::numeric_limits<double>::quiet_NaN();
    const double inf_v = std::numeric_limits<double>::infinity();
    // The edge cases are both poles, the equator 90 degrees either side of the meridian, 100
    // degrees off it, a latitude beyond the pole, a NaN latitude and an infinite longitude.
    for (const position p :
         {position{90.0, lon0 + 1.0}, position{-90.0, lon0}, position{0.0, lon0 + 90.0},
          position{0.0, lon0 - 90.0}, position{36.0, lon0 + 100.0}, position{100.0, 141.0},
          position{nan_v, lon0}, position{36.0, inf_v}})
        out.push_back(p);
    return out;
}

TEST(OnePass, GivesTheBitsOfMakeSeriesAndForwardPointAndOfProjxy) {
    // Datum 3 has no ellipsoid of its own and takes the WGS84 one, so it is checked as an unknown
    // code.
    for (std::int32_t datum = 0; datum <= 3; ++datum) {
        for (std::int32_t zone = gx::zone::first; zone <= gx::zone::last; ++zone) {
            SCOPED_TRACE("datum " + std::to_string(datum) + " zone " + std::to_string(zone));
            // The series is built once per datum and zone and reused for every position, while
            // forward_once takes datum and zone on every call.
            const series s = make_series(datum, zone);
            for (const position& p : positions(decode_dm(zone_for(zone).lon_dm))) {
                const xy once = forward_once(datum, zone, p.lat, p.lon);
                const xy two = forward_point(s, p.lat, p.lon);
                // Bits rather than values are compared, so NaN results must match and a signed
                // zero must keep its sign.
                ASSERT_EQ(bits(once.x), bits(two.x)) << p.lat << " " << p.lon;
                ASSERT_EQ(bits(once.y), bits(two.y)) << p.lat << " " << p.lon;
                // Selector 1 writes x and selector 2 writes y through the same exported entry
                // point.
                for (const std::int32_t selector : {1, 2}) {
                    double r = 0.0;
                    projxy(&selector, &datum, &zone, &p.lat, &p.lon, &r);
                    ASSERT_EQ(bits(r), bits(selector == 1 ? once.x : once.y))
                        << p.lat << " " << p.lon;
                }
            }
        }
    }
}

} // namespace
