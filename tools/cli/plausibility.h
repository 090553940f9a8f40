// Rows that convert but are unlikely to be what was meant: a longitude with
// the wrong sign, a point in the wrong zone. They are converted as given and
// reported as warnings, never as errors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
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

enum doubt : std::uint8_t {
    doubt_none = 0,
    doubt_outside_japan = 1,     // latitude or longitude outside Japan's
    doubt_far_from_meridian = 2, // |Y| beyond the distance allowed
};

// The doubts about a position (degrees) and its easting Y (metres from the
// zone's central meridian, positive east). Values that are not finite are
// not doubted here: they fail their row elsewhere.
std::uint8_t doubts_of(double lat, double lon, double easting, double max_distance_m);

// Central meridian of a zone (1 to 19), in minutes of arc east of Greenwich.
int central_meridian_minutes(int zone);

// The sentence that explains the doubts about a row, e.g. "longitude -140
// is outside Japan (122°E to 155°E), and the point lies 6955.6 km east of
// zone IX's central meridian (139°50′E): a wrong sign, or a wrong zone?"
std::string doubt_text(std::uint8_t doubts, int zone, double lat, double lon, double easting,
                       double max_distance_m);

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
