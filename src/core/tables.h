// Constant data of the coordinate system: the reference ellipsoids, the
// origins of the nineteen zones, and the rules that turn them into radians.
#pragma once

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

inline constexpr std::uint32_t datum_count = 3; // codes 0 to 2
inline constexpr std::int32_t zone_min = 1;
inline constexpr std::int32_t zone_max = 19;

// Degrees per radian; angles become radians by division, never by multiplication.
inline constexpr double rho = 57.29577951308232;
// Scale factor on the central meridian.
inline constexpr double m0 = 0.9999;

inline constexpr ellipsoid ellipsoids[datum_count] = {
    {6377397.155, 299.152813},  // 0 Bessel 1841
    {6378137.0, 298.257222101}, // 1 GRS80
    {6378137.0, 298.257223563}, // 2 WGS84
};

inline constexpr zone_origin zones[zone_max] = {
    {33.0, 129.3},  {33.0, 131.0},  {36.0, 132.1},  {33.0, 133.3}, {36.0, 134.2},
    {36.0, 136.0},  {36.0, 137.1},  {36.0, 138.3},  {36.0, 139.5}, {40.0, 140.5},
    {44.0, 140.15}, {44.0, 142.15}, {44.0, 144.15}, {26.0, 142.0}, {26.0, 127.3},
    {26.0, 124.0},  {26.0, 131.0},  {20.0, 136.0},  {26.0, 154.0},
};

// Code 0 is Bessel, 1 is GRS80, and every other code WGS84.
constexpr const ellipsoid& ellipsoid_for(std::int32_t datum) {
    return datum == 0 ? ellipsoids[0] : datum == 1 ? ellipsoids[1] : ellipsoids[2];
}

// The zone number must be 1 to 19; it is not tested here.
constexpr const zone_origin& zone_for(std::int32_t zone) {
    return zones[zone - 1];
}

// Degrees.minutes to decimal degrees: whole degrees by truncation, then the
// minutes as ((v - w) * 100) / 60, in exactly this order.
constexpr double decode_dm(double v) {
    const double w = static_cast<double>(static_cast<std::int32_t>(v));
    const double m = ((v - w) * 100.0) / 60.0;
    return w + m;
}

} // namespace gx::detail
