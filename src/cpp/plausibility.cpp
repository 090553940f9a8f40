// The words for the doubts about a position (gexo/plausibility.hpp): the
// gexo command's warnings, and the Python package's; and for positions and
// plane coordinates the projection cannot give: the command's bad rows.
#include "gexo/plausibility.hpp"
#include "core/domain.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace gx {

namespace {

std::string number(double v, int decimals) {
    char buf[400]; // the longest double in fixed notation, 309 digits, and the decimals
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return std::string(buf, r.ptr);
}

// A number as the user gave it, more or less: up to 9 decimals, no trailing
// zeros; one of 10^15 or more (or so small that 9 decimals show nothing) in
// its shortest form, 1e+300, whole and short.
std::string short_number(double v) {
    if (v != 0 && (std::abs(v) >= 1e15 || std::abs(v) < 1e-9)) {
        char buf[32];
        return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
    }
    std::string s = number(v, 9);
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    if (s == "-0") s = "0";
    return s;
}

// "20°N to 46°N" and "122°E to 155°E": Japan's bounds.
std::string latitudes() {
    return short_number(japan_lat_min) + "°N to " + short_number(japan_lat_max) + "°N";
}
std::string longitudes() {
    return short_number(japan_lon_min) + "°E to " + short_number(japan_lon_max) + "°E";
}

// "A to B" for the closed range of X from lo to hi, with 4 decimals rounded
// inward: the ends as shown lie within the range (the south pole's X of zone
// IX, -13986109.64869, shows as -13986109.6486, not as -13986109.6487,
// which lies beyond it).
std::string inward(double lo, double hi) {
    return number(std::ceil(lo * 1e4) / 1e4, 4) + " to " + number(std::floor(hi * 1e4) / 1e4, 4);
}

// "zone IX's central meridian (139°50′E)".
std::string meridian_of(zone z) {
    const int m = z.info().meridian_minutes();
    char meridian[32];
    std::snprintf(meridian, sizeof meridian, "%d°%02d′E", m / 60, m % 60);
    return "zone " + std::string(z.roman()) + "'s central meridian (" + meridian + ")";
}

// A value as given; or as the doubts show values, with up to 9 decimals,
// and beyond 1e15 in its shortest form (1e+300, not 301 digits).
std::string shown(double v, std::string_view text) {
    if (!text.empty()) return std::string(text);
    if (std::abs(v) < 1e15) return short_number(v);
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

} // namespace

std::string doubt_text(std::uint8_t doubts, zone z, double lat, double lon, xy projected,
                       double max_distance_m) {
    const double easting = projected.y;
    std::string t;
    if ((doubts & doubt_outside_japan) != 0) {
        const bool lat_out = !latitude_in_japan(lat);
        const bool lon_out = !longitude_in_japan(lon);
        if (lat_out && lon_out) {
            t = "latitude " + short_number(lat) + " and longitude " + short_number(lon) +
                " are outside Japan (" + latitudes() + ", " + longitudes() + ")";
        } else if (lat_out) {
            t = "latitude " + short_number(lat) + " is outside Japan (" + latitudes() + ")";
        } else {
            t = "longitude " + short_number(lon) + " is outside Japan (" + longitudes() + ")";
        }
    }
    if ((doubts & doubt_far_from_meridian) != 0) {
        t += t.empty() ? "the point lies " : ", and the point lies ";
        t += number(std::abs(easting) / 1000.0, 1) + " km " + (easting < 0 ? "west" : "east") +
             " of " + meridian_of(z) + ", more than " + short_number(max_distance_m / 1000.0) +
             " km";
    }
    // Far from the origin too says nothing more than far from the meridian.
    if ((doubts & doubt_far_from_origin) != 0 && (doubts & doubt_far_from_meridian) == 0) {
        const double northing = projected.x;
        t += t.empty() ? "the point lies " : ", and the point lies ";
        t += number(std::abs(northing) / 1000.0, 1) + " km " + (northing < 0 ? "south" : "north") +
             " of zone " + std::string(z.roman()) + "'s origin, more than " +
             short_number(far_north_south_m / 1000.0) + " km";
    }
    const bool far = (doubts & (doubt_far_from_meridian | doubt_far_from_origin)) != 0;
    if ((doubts & doubt_outside_japan) != 0 && far) {
        t += ": a wrong sign, or a wrong zone?";
    } else if (far) {
        t += ": a wrong zone?";
    } else if (doubts != doubt_none) {
        t += ": a wrong sign or a slip?";
    }
    return t;
}

std::string domain_text(const projection& p, domain_fault fault, bool inverse, double a, double b,
                        std::string_view a_text, std::string_view b_text) {
    const zone z = p.zone();
    const plane_domain d = p.domain();
    switch (fault) {
    case domain_fault::none:
        break;
    case domain_fault::latitude:
        return "latitude " + shown(a, a_text) +
               " is beyond 90 degrees (latitude and longitude swapped?)";
    case domain_fault::longitude: {
        const double dl = std::remainder(b - z.info().meridian_minutes() / 60.0, 360.0);
        std::string t = "longitude " + shown(b, b_text);
        if (!std::isfinite(dl)) return t + " is not finite";
        if (!(std::abs(b) <= detail::longitude_bound)) {
            return t + " is no longitude: beyond " + short_number(detail::longitude_bound) +
                   " degrees east or west (a wrong column or unit?)";
        }
        return t + " lies " + number(std::abs(dl), 1) + " degrees " + (dl < 0 ? "west" : "east") +
               " of " + meridian_of(z) +
               ": the projection gives X and Y only less than 90 degrees from it (a wrong zone or "
               "sign?)";
    }
    case domain_fault::north_south:
        return "X " + shown(a, a_text) + " lies beyond the " + (a > 0 ? "north" : "south") +
               " pole: zone " + std::string(z.roman()) + "'s X runs from " +
               inward(d.x_min, d.x_max) + " m (a wrong unit or column?)";
    case domain_fault::east_west:
        if (inverse) {
            return "Y " + shown(b, b_text) +
                   " lies beyond the projection's reach: |Y| stays below " + number(d.y_max, 4) +
                   " m (a wrong unit or column?)";
        }
        return "the position lies too far from " + meridian_of(z) +
               ": the projection's Y reaches only " + number(d.y_max / 1000.0, 1) +
               " km east and west of it";
    }
    return {};
}

} // namespace gx
