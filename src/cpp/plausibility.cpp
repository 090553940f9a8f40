// The words for the doubts about a position (gexo/plausibility.hpp): the
// gexo command's warnings, and the Python package's.
#include "gexo/plausibility.hpp"
#include "core/tables.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace gx {

namespace {

constexpr std::string_view romans[19] = {"I",    "II",  "III",  "IV",    "V",   "VI",   "VII",
                                         "VIII", "IX",  "X",    "XI",    "XII", "XIII", "XIV",
                                         "XV",   "XVI", "XVII", "XVIII", "XIX"};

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

// The zone's central meridian in whole minutes east, from its origin as the
// projection reads it (139°50′ is 8390).
int meridian_minutes(zone z) {
    const double degrees = detail::decode_dm(detail::zone_for(z.number()).lon_dm);
    return static_cast<int>(std::lround(degrees * 60.0));
}

} // namespace

std::string doubt_text(std::uint8_t doubts, zone z, double lat, double lon, double easting,
                       double max_distance_m) {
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
        const int m = meridian_minutes(z);
        char meridian[32];
        std::snprintf(meridian, sizeof meridian, "%d°%02d′E", m / 60, m % 60);
        t += t.empty() ? "the point lies " : ", and the point lies ";
        t += number(std::abs(easting) / 1000.0, 1) + " km " + (easting < 0 ? "west" : "east") +
             " of zone " + std::string(romans[z.number() - 1]) + "'s central meridian (" +
             meridian + "), more than " + short_number(max_distance_m / 1000.0) + " km";
    }
    if (doubts == (doubt_outside_japan | doubt_far_from_meridian)) {
        t += ": a wrong sign, or a wrong zone?";
    } else if ((doubts & doubt_far_from_meridian) != 0) {
        t += ": a wrong zone?";
    } else if (doubts != doubt_none) {
        t += ": a wrong sign or a slip?";
    }
    return t;
}

} // namespace gx
