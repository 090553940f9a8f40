// The nineteen zones of Japan's plane rectangular coordinate system: the one
// table of their numbers, Roman numerals, origins and EPSG codes, read by the
// library's projection, the gexo command, the Python package and the
// companion DLL.
//
//   const gx::zone z(9);
//   z.roman();             // "IX"
//   z.origin_latitude();   // 36
//   z.origin_longitude();  // 139.83333333333334, as the projection computes it
//   z.epsg(gx::frame::jgd2011);   // 6677
#ifndef GEXO_ZONE_HPP
#define GEXO_ZONE_HPP

#include "gexo/datum.hpp"
#include "gexo/export.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace gx {

namespace detail {

// Degrees.minutes (139.5 is 139 degrees 50 minutes) to degrees, as the
// projection decodes a zone's origin: whole degrees by truncation, then the
// minutes as ((v - w) * 100) / 60, in exactly this order (139.5 gives
// 139.83333333333334, 129.3 gives 129.50000000000003).
constexpr double decode_dm(double v) {
    const double w = static_cast<double>(static_cast<std::int32_t>(v));
    const double m = ((v - w) * 100.0) / 60.0;
    return w + m;
}

} // namespace detail

struct zone_info {
    int number;                 // 1, 2, ...: the row of the table
    std::string_view roman;     // "I", "II", ...
    double origin_latitude;     // degrees north, whole
    double origin_longitude_dm; // degrees.minutes as published: 139.5 is 139°50′E
    int epsg_tokyo;             // EPSG codes of the zone in the Tokyo datum,
    int epsg_jgd2000;           // in JGD2000
    int epsg_jgd2011;           // and in JGD2011

    // The longitude of the origin (the central meridian) in degrees, as the
    // projection uses it.
    constexpr double origin_longitude() const { return detail::decode_dm(origin_longitude_dm); }
    // The central meridian in whole minutes of arc east (139°50′ is 8390).
    constexpr int meridian_minutes() const {
        const auto w = static_cast<int>(origin_longitude_dm);
        return w * 60 + static_cast<int>((origin_longitude_dm - w) * 100.0 + 0.5);
    }
};

// In the order of the zone numbers. A zone more is a row more here.
// clang-format off
inline constexpr auto zones = std::to_array<zone_info>({
    {1, "I", 33.0, 129.3, 30161, 2443, 6669},
    {2, "II", 33.0, 131.0, 30162, 2444, 6670},
    {3, "III", 36.0, 132.1, 30163, 2445, 6671},
    {4, "IV", 33.0, 133.3, 30164, 2446, 6672},
    {5, "V", 36.0, 134.2, 30165, 2447, 6673},
    {6, "VI", 36.0, 136.0, 30166, 2448, 6674},
    {7, "VII", 36.0, 137.1, 30167, 2449, 6675},
    {8, "VIII", 36.0, 138.3, 30168, 2450, 6676},
    {9, "IX", 36.0, 139.5, 30169, 2451, 6677},
    {10, "X", 40.0, 140.5, 30170, 2452, 6678},
    {11, "XI", 44.0, 140.15, 30171, 2453, 6679},
    {12, "XII", 44.0, 142.15, 30172, 2454, 6680},
    {13, "XIII", 44.0, 144.15, 30173, 2455, 6681},
    {14, "XIV", 26.0, 142.0, 30174, 2456, 6682},
    {15, "XV", 26.0, 127.3, 30175, 2457, 6683},
    {16, "XVI", 26.0, 124.0, 30176, 2458, 6684},
    {17, "XVII", 26.0, 131.0, 30177, 2459, 6685},
    {18, "XVIII", 20.0, 136.0, 30178, 2460, 6686},
    {19, "XIX", 26.0, 154.0, 30179, 2461, 6687},
});
// clang-format on

namespace detail {
[[noreturn]] GX_API void throw_bad_zone(int number);

constexpr bool numbered_in_order() {
    for (std::size_t i = 0; i < zones.size(); ++i) {
        if (zones[i].number != static_cast<int>(i) + 1) return false;
    }
    return true;
}
static_assert(numbered_in_order(), "zone n is zones[n - 1]");
} // namespace detail

// A zone of the plane rectangular coordinate system, 1 (I) to 19 (XIX).
class zone {
  public:
    static constexpr int first = zones.front().number;
    static constexpr int last = zones.back().number;

    // True for the number of a zone.
    static constexpr bool valid(long long number) noexcept {
        return number >= first && number <= last;
    }

    // Any other number throws gx::error.
    constexpr explicit zone(int number) : number_(number) {
        if (!valid(number)) detail::throw_bad_zone(number);
    }
    constexpr int number() const noexcept { return number_; }
    constexpr const zone_info& info() const noexcept {
        return zones[static_cast<std::size_t>(number_ - first)];
    }
    constexpr std::string_view roman() const noexcept { return info().roman; }
    constexpr double origin_latitude() const noexcept { return info().origin_latitude; }
    constexpr double origin_longitude() const noexcept { return info().origin_longitude(); }

    // The zone's EPSG code in a frame; none for frame::none.
    constexpr std::optional<int> epsg(gx::frame f) const noexcept {
        switch (f) {
        case frame::tokyo:
            return info().epsg_tokyo;
        case frame::jgd2000:
            return info().epsg_jgd2000;
        case frame::jgd2011:
            return info().epsg_jgd2011;
        case frame::none:
            break;
        }
        return std::nullopt;
    }

    friend constexpr bool operator==(zone, zone) = default;

  private:
    int number_;
};

struct epsg_zone {
    int zone;        // 1 to 19
    gx::frame frame; // tokyo, jgd2000 or jgd2011 (its ellipsoid: frame_info_of(frame).datum)
};

// The zone and frame of an EPSG code of the coordinate system (6677 is zone
// IX of JGD2011), or nothing.
constexpr std::optional<epsg_zone> zone_of_epsg(long long code) noexcept {
    for (const zone_info& z : zones) {
        for (const frame_info& f : frames) {
            if (zone(z.number).epsg(f.frame) == code) return epsg_zone{z.number, f.frame};
        }
    }
    return std::nullopt;
}

} // namespace gx

#endif // GEXO_ZONE_HPP
