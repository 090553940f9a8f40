// Positions that project but are unlikely to be what was meant: a longitude
// with a lost sign, a point given the wrong zone. The gexo command warns about
// them; they are converted all the same.
//
//   const gx::xy c = p.forward(36.0, -140.0);
//   gx::doubts_of(36.0, -140.0, c.y)   // doubt_outside_japan | doubt_far_from_meridian
#ifndef GEXO_PLAUSIBILITY_HPP
#define GEXO_PLAUSIBILITY_HPP

#include <cmath>
#include <cstdint>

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

enum doubt : std::uint8_t {
    doubt_none = 0,
    doubt_outside_japan = 1,     // latitude or longitude outside Japan's
    doubt_far_from_meridian = 2, // |Y| beyond the distance allowed
};

constexpr bool latitude_in_japan(double lat) {
    return lat >= japan_lat_min && lat <= japan_lat_max;
}
constexpr bool longitude_in_japan(double lon) {
    return lon >= japan_lon_min && lon <= japan_lon_max;
}

// The doubts about a position (degrees) and its easting Y (metres from the
// zone's central meridian, positive east). Values that are not finite are
// not doubted here: no projection gives them a position.
inline std::uint8_t doubts_of(double lat, double lon, double easting,
                              double max_distance_m = default_warn_distance_m) {
    std::uint8_t d = doubt_none;
    if (std::isfinite(lat) && std::isfinite(lon) &&
        !(latitude_in_japan(lat) && longitude_in_japan(lon))) {
        d |= doubt_outside_japan;
    }
    if (std::isfinite(easting) && std::abs(easting) > max_distance_m) d |= doubt_far_from_meridian;
    return d;
}

} // namespace gx

// The words for the doubts, as the gexo command and the Python package give
// them: in the C++ API (libgexocpp).
#include "gexo.hpp"

#include <string>

namespace gx {

// The sentence that explains the doubts (from doubts_of) about a position in
// a zone, e.g. "longitude -140 is outside Japan (122°E to 155°E), and the
// point lies 6955.6 km east of zone IX's central meridian (139°50′E), more
// than 150 km: a wrong sign, or a wrong zone?"; empty for doubt_none.
GX_API std::string doubt_text(std::uint8_t doubts, zone z, double lat, double lon, double easting,
                              double max_distance_m = default_warn_distance_m);

} // namespace gx

#endif // GEXO_PLAUSIBILITY_HPP
