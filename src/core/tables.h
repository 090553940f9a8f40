// Constant data of the coordinate system as the projection reads it: the
// reference ellipsoids and the origins of the zones, taken from the public
// tables (gexo/datum.hpp, gexo/zone.hpp), and the rules that turn them into
// radians.
#pragma once

#include "gexo/datum.hpp"
#include "gexo/zone.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace gx::detail {

struct ellipsoid {
    double a; // semi-major axis, metres
    double F; // inverse flattening
};

struct zone_origin {
    double lat;    // latitude of origin, whole degrees north
    double lon_dm; // longitude of origin, degrees.minutes form (140.15 is 140 deg 15 min)
};

inline constexpr std::uint32_t datum_count = ::gx::ellipsoids.size(); // codes 0 to 2
inline constexpr std::int32_t zone_min = ::gx::zone::first;
inline constexpr std::int32_t zone_max = ::gx::zone::last;

// Degrees per radian; angles become radians by division, never by multiplication.
inline constexpr double rho = 57.29577951308232;
// Scale factor on the central meridian.
inline constexpr double m0 = 0.9999;

inline constexpr std::array<ellipsoid, datum_count> ellipsoids = [] {
    std::array<ellipsoid, datum_count> e{};
    for (std::size_t i = 0; i < e.size(); ++i)
        e[i] = {::gx::ellipsoids[i].a, ::gx::ellipsoids[i].inverse_flattening};
    return e;
}();

inline constexpr std::array<zone_origin, ::gx::zones.size()> zones = [] {
    std::array<zone_origin, ::gx::zones.size()> z{};
    for (std::size_t i = 0; i < z.size(); ++i)
        z[i] = {::gx::zones[i].origin_latitude, ::gx::zones[i].origin_longitude_dm};
    return z;
}();

// Code 0 is Bessel, 1 is GRS80, and every other code WGS84.
constexpr const ellipsoid& ellipsoid_for(std::int32_t datum) {
    return datum == 0 ? ellipsoids[0] : datum == 1 ? ellipsoids[1] : ellipsoids[2];
}

// The zone number must be 1 to 19; it is not tested here.
constexpr const zone_origin& zone_for(std::int32_t zone) {
    return zones[static_cast<std::size_t>(zone - zone_min)];
}

// decode_dm, degrees.minutes to decimal degrees: gexo/zone.hpp.

} // namespace gx::detail
