#include "plausibility.h"

#include "text.h"
#include "zones.h"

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
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// A number as the user gave it, more or less: up to 9 decimals, no trailing zeros.
std::string short_number(double v) {
    std::string s = number(v, 9);
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    if (s == "-0") s = "0";
    return s;
}

// "zone IX's central meridian (139°50′E)".
std::string meridian_of(int zone) {
    const int m = central_meridian_minutes(zone);
    char meridian[32];
    std::snprintf(meridian, sizeof meridian, "%d°%02d′E", m / 60, m % 60);
    return "zone " + std::string(roman_zone(zone)) + "'s central meridian (" + meridian + ")";
}

} // namespace

int central_meridian_minutes(int zone) {
    return zone >= 1 && zone <= 19 ? meridians[zone - 1] : 0;
}

std::uint8_t doubts_of(double lat, double lon, double northing, double easting,
                       double max_distance_m) {
    std::uint8_t d = doubt_none;
    if (std::isfinite(lat) && std::isfinite(lon) &&
        !(lat >= japan_lat_min && lat <= japan_lat_max && lon >= japan_lon_min &&
          lon <= japan_lon_max)) {
        d |= doubt_outside_japan;
    }
    if (std::isfinite(easting) && std::abs(easting) > max_distance_m) d |= doubt_far_from_meridian;
    if (std::isfinite(northing) && std::abs(northing) > far_north_south_m) {
        d |= doubt_far_from_origin;
    }
    return d;
}

std::string doubt_text(std::uint8_t doubts, int zone, double lat, double lon, double northing,
                       double easting, double max_distance_m) {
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
        t += t.empty() ? "the point lies " : ", and the point lies ";
        t += number(std::abs(easting) / 1000.0, 1) + " km " + (easting < 0 ? "west" : "east") +
             " of " + meridian_of(zone) + ", more than " + short_number(max_distance_m / 1000.0) +
             " km";
    }
    // Far from the origin too says nothing more than far from the meridian.
    if ((doubts & doubt_far_from_origin) != 0 && (doubts & doubt_far_from_meridian) == 0) {
        t += t.empty() ? "the point lies " : ", and the point lies ";
        t += number(std::abs(northing) / 1000.0, 1) + " km " + (northing < 0 ? "south" : "north") +
             " of zone " + std::string(roman_zone(zone)) + "'s origin, more than " +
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

std::string domain_text(gx::domain_fault fault, bool inverse, int zone, const gx::plane_domain& d,
                        std::string_view a_text, std::string_view b_text, double a, double b) {
    switch (fault) {
    case gx::domain_fault::none:
        break;
    case gx::domain_fault::latitude:
        return "latitude " + excerpt(a_text) + " lies beyond the poles";
    case gx::domain_fault::longitude: {
        const double dl = std::remainder(b - central_meridian_minutes(zone) / 60.0, 360.0);
        std::string t = "longitude " + excerpt(b_text);
        if (std::isfinite(dl)) {
            t += " lies " + number(std::abs(dl), 1) + " degrees " + (dl < 0 ? "west" : "east") +
                 " of " + meridian_of(zone);
        } else {
            t += " is not finite";
        }
        return t + ": the projection gives X and Y only less than 90 degrees from it (a wrong zone "
                   "or sign?)";
    }
    case gx::domain_fault::north_south:
        return "X " + excerpt(a_text) + " lies beyond the " + (a > 0 ? "north" : "south") +
               " pole: zone " + std::string(roman_zone(zone)) + "'s X runs from " +
               number(d.x_min, 4) + " to " + number(d.x_max, 4) + " m (a wrong unit or column?)";
    case gx::domain_fault::east_west:
        if (inverse) {
            return "Y " + excerpt(b_text) +
                   " lies beyond the projection's reach: |Y| stays below " + number(d.y_max, 4) +
                   " m (a wrong unit or column?)";
        }
        return "latitude " + excerpt(a_text) + " and longitude " + excerpt(b_text) +
               " lie too far from " + meridian_of(zone) + ": the projection's Y reaches only " +
               number(d.y_max / 1000.0, 1) + " km east and west of it";
    }
    return {};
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
