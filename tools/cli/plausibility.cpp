#include "plausibility.h"

#include "zones.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace gexo_cli {

namespace {

// The zones' central meridians, in minutes east (129°30′ is 7770).
constexpr int meridians[19] = {
    129 * 60 + 30, 131 * 60,      132 * 60 + 10, 133 * 60 + 30, 134 * 60 + 20,
    136 * 60,      137 * 60 + 10, 138 * 60 + 30, 139 * 60 + 50, 140 * 60 + 50,
    140 * 60 + 15, 142 * 60 + 15, 144 * 60 + 15, 142 * 60,      127 * 60 + 30,
    124 * 60,      131 * 60,      136 * 60,      154 * 60,
};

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

} // namespace

int central_meridian_minutes(int zone) {
    return zone >= 1 && zone <= 19 ? meridians[zone - 1] : 0;
}

std::uint8_t doubts_of(double lat, double lon, double easting, double max_distance_m) {
    std::uint8_t d = doubt_none;
    if (std::isfinite(lat) && std::isfinite(lon) &&
        !(lat >= japan_lat_min && lat <= japan_lat_max && lon >= japan_lon_min &&
          lon <= japan_lon_max)) {
        d |= doubt_outside_japan;
    }
    if (std::isfinite(easting) && std::abs(easting) > max_distance_m) d |= doubt_far_from_meridian;
    return d;
}

std::string doubt_text(std::uint8_t doubts, int zone, double lat, double lon, double easting,
                       double max_distance_m) {
    std::string t;
    if ((doubts & doubt_outside_japan) != 0) {
        const bool lat_out = !(lat >= japan_lat_min && lat <= japan_lat_max);
        const bool lon_out = !(lon >= japan_lon_min && lon <= japan_lon_max);
        if (lat_out && lon_out) {
            t = "latitude " + short_number(lat) + " and longitude " + short_number(lon) +
                " are outside Japan (20°N to 46°N, 122°E to 155°E)";
        } else if (lat_out) {
            t = "latitude " + short_number(lat) + " is outside Japan (20°N to 46°N)";
        } else {
            t = "longitude " + short_number(lon) + " is outside Japan (122°E to 155°E)";
        }
    }
    if ((doubts & doubt_far_from_meridian) != 0) {
        const int m = central_meridian_minutes(zone);
        char meridian[32];
        std::snprintf(meridian, sizeof meridian, "%d°%02d′E", m / 60, m % 60);
        t += t.empty() ? "the point lies " : ", and the point lies ";
        t += number(std::abs(easting) / 1000.0, 1) + " km " + (easting < 0 ? "west" : "east") +
             " of zone " + std::string(roman_zone(zone)) + "'s central meridian (" + meridian +
             "), more than " + short_number(max_distance_m / 1000.0) + " km";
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

void warning_report::add(std::string where, std::string text) {
    ++count_;
    if (first_.size() < shown_) first_.push_back(std::move(where) + ": warning: " + text);
}

std::string warning_report::text(std::size_t rows) const {
    if (count_ == 0) return {};
    std::string out =
        "gexo: warning: " + std::to_string(count_) + " of " + std::to_string(rows) +
        (rows == 1 ? " row looks wrong for its zone" : " rows look wrong for their zone") +
        " (converted all the same; --no-warnings hides this)" +
        (count_ > first_.size() ? ", the first " + std::to_string(first_.size()) + ":\n" : ":\n");
    for (const auto& l : first_)
        out += l + "\n";
    return out;
}

} // namespace gexo_cli
