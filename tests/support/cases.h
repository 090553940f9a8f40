// Reference values of the projection, and helpers shared by the tests.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace gx::test {

inline std::uint64_t bits(double v) {
    return std::bit_cast<std::uint64_t>(v);
}

inline constexpr std::uint64_t positive_infinity_bits = 0x7FF0000000000000;

struct point_case {
    std::int32_t datum;
    std::int32_t zone;
    double lat;
    double lon;
    double x; // northing, metres
    double y; // easting, metres
};

// Published check values; a faithful implementation reproduces every bit.
inline constexpr point_case reference_points[] = {
    {1, 9, 36.103774791666666, 140.08785504166664, 11543.688321483321, 22916.243554318808},
    {0, 9, 36.103774791666666, 140.08785504166664, 11542.461126354989, 22913.505561845926},
    {2, 9, 36.103774791666666, 140.08785504166664, 11543.688321668655, 22916.243554188168},
    {1, 1, 33.5, 130.0, 55560.7956897635, 46456.85804299412},
    {0, 13, 43.0, 145.0, -110806.21457970515, 61142.35680233016},
    {2, 19, 24.3, 153.98, -188298.82347298786, -2030.0871208221968},
    // Equator on the central meridian of zone 9.
    {1, 9, 0.0, 139.83333333333334, -3985144.116029223, 0.0},
    {0, 9, 0.0, 139.83333333333334, -3984747.538713028, 0.0},
    {2, 9, 0.0, 139.83333333333334, -3985144.1161367875, 0.0},
    // One degree either side of the central meridian.
    {1, 9, 36.0, 140.83333333333334, 462.47349603660405, 90156.09894540615},
    {1, 9, 36.0, 138.83333333333334, 462.47349603660405, -90156.09894540845},
    // The poles.
    {1, 9, 90.0, 141.0, 6015821.416628318, 0.0},
    {1, 9, -90.0, 141.0, -13986109.648686765, 0.0},
    {1, 9, 89.9999995, 141.0, 6015821.416628318, 0.0},
    // Latitude beyond 90 degrees folds back.
    {1, 9, 80.0, 141.0, 4899334.067676498, 22622.00149763483},
    {1, 9, 100.0, 141.0, 4899334.067676498, 22622.00149763483},
    // 100 degrees from the central meridian: the arctangent folds the northing.
    {1, 9, 36.0, 239.83333333333334, -12493542.890436396, 6948593.16159716},
    {1, 9, 90.0, 239.83333333333334, -13986109.648686765, 0.0},
};

} // namespace gx::test
