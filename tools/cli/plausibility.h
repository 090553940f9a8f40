// Rows that convert but are unlikely to be what was meant: a longitude with
// the wrong sign, a point in the wrong zone. They are converted as given and
// reported as warnings, never as errors. And the sentence for rows the
// projection has no answer for, which are errors.
#pragma once

#include "gexo.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gexo_cli {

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

// The doubts about a position (degrees), its northing X (metres from the
// zone's origin, positive north) and its easting Y (metres from the zone's
// central meridian, positive east). Values that are not finite are not
// doubted here: they fail their row elsewhere.
std::uint8_t doubts_of(double lat, double lon, double northing, double easting,
                       double max_distance_m);

// Central meridian of a zone (1 to 19), in minutes of arc east of Greenwich.
int central_meridian_minutes(int zone);

// The sentence that explains the doubts about a row, e.g. "longitude -140
// is outside Japan (122°E to 155°E), and the point lies 6955.6 km east of
// zone IX's central meridian (139°50′E): a wrong sign, or a wrong zone?"
std::string doubt_text(std::uint8_t doubts, int zone, double lat, double lon, double northing,
                       double easting, double max_distance_m);

// Why a row's numbers lie beyond what the projection gives (a bad row): the
// row's latitude and longitude (forward) or X and Y (inverse) as it writes
// them, and their values; d is the zone's projection's domain. E.g. "X
// '1000000000' lies beyond the north pole: zone IX's X runs from
// -13986109.6487 to 6015821.4166 m (a wrong unit or column?)".
std::string domain_text(gx::domain_fault fault, bool inverse, int zone, const gx::plane_domain& d,
                        std::string_view a_text, std::string_view b_text, double a, double b);

// Collects the warnings of a run: a count and the first few, printed at the end.
class warning_report {
  public:
    explicit warning_report(std::size_t shown = 5) : shown_(shown) {}

    // One doubtful row: where it is ("FILE:LINE") and why.
    void add(std::string where, std::string text);
    std::size_t count() const { return count_; }

    // The summary line and the first rows, for standard error; empty when
    // there was no warning. `rows` is the number of rows converted.
    std::string text(std::size_t rows) const;

  private:
    std::size_t shown_;
    std::size_t count_ = 0;
    std::vector<std::string> first_;
};

} // namespace gexo_cli
