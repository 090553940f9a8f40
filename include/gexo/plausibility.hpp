// Positions that project but are unlikely to be what was meant: a longitude
// with a lost sign, a point given the wrong zone. The gexo command warns about
// them; they are converted all the same.
//
//   const gx::xy c = p.forward(36.0, -140.0);
//   gx::doubts_of(36.0, -140.0, c)   // doubt_outside_japan | doubt_far_from_meridian | ...
//
// And the words for positions, or plane coordinates, that the projection
// cannot give (gx::domain_fault): the gexo command's bad rows.
#ifndef GEXO_PLAUSIBILITY_HPP
#define GEXO_PLAUSIBILITY_HPP

#include "gexo.hpp"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace gx {

// Where the islands of Japan lie, with a margin: latitudes 20°N to 46°N,
// longitudes 122°E to 155°E.
inline constexpr double japan_lat_min = 20.0;
inline constexpr double japan_lat_max = 46.0;
inline constexpr double japan_lon_min = 122.0;
inline constexpr double japan_lon_max = 155.0;

// How far from the central meridian a point may lie before it is doubted:
// 150 km. The zones follow prefectures, and on land no zone reaches this far
// from its meridian (the farthest is Cape Sada in zone IV, about 140 km);
// only the islands north-east of Hokkaido, in zone XIII, lie farther.
inline constexpr double default_warn_distance_m = 150000.0;

// How far north or south of its zone's origin a point may lie before it is
// doubted: 700 km. The farthest points of any zone are islands: Sofu-gan,
// the southernmost of the Izu islands in zone IX, about 690 km south of
// 36°N, and Yoron in zone I, about 665 km south of 33°N; on the main
// islands no zone reaches 300 km. Hokkaido given zone IX lies beyond it,
// and so does an X in millimetres read as metres, unless the point lies
// within 700 m of the origin's parallel.
inline constexpr double far_north_south_m = 700000.0;

enum doubt : std::uint8_t {
    doubt_none = 0,
    doubt_outside_japan = 1,     // latitude or longitude outside Japan's
    doubt_far_from_meridian = 2, // |Y| beyond the distance allowed
    doubt_far_from_origin = 4,   // |X| beyond far_north_south_m
};

constexpr bool latitude_in_japan(double lat) {
    return lat >= japan_lat_min && lat <= japan_lat_max;
}
constexpr bool longitude_in_japan(double lon) {
    return lon >= japan_lon_min && lon <= japan_lon_max;
}

// The doubts about a position (degrees) and its X and Y (metres: X north
// of the zone's origin, Y east of its central meridian). Values that are not
// finite are not doubted here: no projection gives them a position.
inline std::uint8_t doubts_of(double lat, double lon, xy projected,
                              double max_distance_m = default_warn_distance_m) {
    std::uint8_t d = doubt_none;
    if (std::isfinite(lat) && std::isfinite(lon) &&
        !(latitude_in_japan(lat) && longitude_in_japan(lon))) {
        d |= doubt_outside_japan;
    }
    if (std::isfinite(projected.y) && std::abs(projected.y) > max_distance_m) {
        d |= doubt_far_from_meridian;
    }
    if (std::isfinite(projected.x) && std::abs(projected.x) > far_north_south_m) {
        d |= doubt_far_from_origin;
    }
    return d;
}

// The words for the doubts, as the gexo command and the Python package give
// them: in the C++ API (libgexocpp).

// The sentence that explains the doubts (from doubts_of) about a position in
// a zone, e.g. "longitude -140 is outside Japan (122°E to 155°E), and the
// point lies 6955.6 km east of zone IX's central meridian (139°50′E), more
// than 150 km: a wrong sign, or a wrong zone?"; empty for doubt_none.
GX_API std::string doubt_text(std::uint8_t doubts, zone z, double lat, double lon, xy projected,
                              double max_distance_m = default_warn_distance_m);

// The sentence that says why a position (forward: a latitude and a
// longitude) or a pair of plane coordinates (inverse: X and Y) lies beyond
// what the projection p gives, for the fault from p.check_position or
// p.check_xy; a_text and b_text show a and b as the caller has them (the
// gexo command: the row's text, quoted), or are empty for the values with
// up to 9 decimals (beyond 1e15 in their shortest form). E.g. "X 1000000000
// lies beyond the north pole: zone IX's X runs from -13986109.6486 to
// 6015821.4166 m (a wrong unit or column?)"; empty for domain_fault::none.
GX_API std::string domain_text(const projection& p, domain_fault fault, bool inverse, double a,
                               double b, std::string_view a_text = {},
                               std::string_view b_text = {});

} // namespace gx

#endif // GEXO_PLAUSIBILITY_HPP
