// The reference ellipsoids of Japan's plane rectangular coordinates, and the
// names users give them: the one table of these facts, read by the library's
// projection, the gexo command, the Python package and the companion DLL.
//
//   gx::ellipsoid_of(gx::datum::grs80).inverse_flattening   // 298.257222101
//   gx::find_datum_name("tokyo")->datum                      // gx::datum::bessel
#ifndef GEXO_DATUM_HPP
#define GEXO_DATUM_HPP

#include <array>
#include <cstdint>
#include <string_view>

namespace gx {

// The reference ellipsoid; the values are the datum codes of the C function.
enum class datum : std::int32_t {
    bessel = 0, // Bessel 1841 (Tokyo datum)
    grs80 = 1,  // GRS80 (JGD2000, JGD2011)
    wgs84 = 2,  // WGS84
};

struct ellipsoid {
    gx::datum datum;
    std::string_view name;     // "Bessel 1841", "GRS80", "WGS84"
    double a;                  // semi-major axis, metres
    double inverse_flattening; // 1/f
};

// In the order of the datum codes.
inline constexpr auto ellipsoids = std::to_array<ellipsoid>({
    {datum::bessel, "Bessel 1841", 6377397.155, 299.152813},
    {datum::grs80, "GRS80", 6378137.0, 298.257222101},
    {datum::wgs84, "WGS84", 6378137.0, 298.257223563},
});

// True for a value of the enumeration (a code from 0 to 2).
constexpr bool is_datum_code(std::int32_t code) noexcept {
    return code >= 0 && static_cast<std::size_t>(code) < ellipsoids.size();
}

// The ellipsoid of a datum value of the enumeration.
constexpr const ellipsoid& ellipsoid_of(gx::datum d) noexcept {
    return ellipsoids[static_cast<std::size_t>(d)];
}

// The geodetic datums (reference frames) of Japan whose zones have EPSG codes
// (gx::zone::epsg); none for WGS84, which has no codes in this system.
enum class frame { none, tokyo, jgd2000, jgd2011 };

struct frame_info {
    gx::frame frame;
    std::string_view name;  // "tokyo", "jgd2000", "jgd2011": a name of datum_names
    std::string_view title; // "Tokyo", "JGD2000", "JGD2011"
    gx::datum datum;        // its ellipsoid
};

inline constexpr auto frames = std::to_array<frame_info>({
    {frame::tokyo, "tokyo", "Tokyo", datum::bessel},
    {frame::jgd2000, "jgd2000", "JGD2000", datum::grs80},
    {frame::jgd2011, "jgd2011", "JGD2011", datum::grs80},
});

// The entry of a frame other than none.
constexpr const frame_info& frame_info_of(gx::frame f) noexcept {
    return frames[static_cast<std::size_t>(f) - 1];
}

// A name of a datum as users type it (the gexo command's -d, the Python
// package's datum=, the worksheet functions' datum argument), compared
// without regard to ASCII case.
struct datum_name {
    std::string_view text;      // as written in this table: lower case
    std::string_view canonical; // the name it stands for ("0" stands for "bessel")
    gx::datum datum;            // the ellipsoid
    gx::frame frame;            // whose EPSG codes (Tokyo for "bessel", JGD2011 for "grs80")
};

inline constexpr datum_name datum_names[] = {
    {"grs80", "grs80", datum::grs80, frame::jgd2011},
    {"jgd2000", "jgd2000", datum::grs80, frame::jgd2000},
    {"jgd2011", "jgd2011", datum::grs80, frame::jgd2011},
    {"\xE6\x97\xA5\xE6\x9C\xAC\xE6\xB8\xAC\xE5\x9C\xB0\xE7\xB3\xBB"
     "2000",
     "jgd2000", datum::grs80, frame::jgd2000}, // 日本測地系2000
    {"\xE6\x97\xA5\xE6\x9C\xAC\xE6\xB8\xAC\xE5\x9C\xB0\xE7\xB3\xBB"
     "2011",
     "jgd2011", datum::grs80, frame::jgd2011}, // 日本測地系2011
    {"1", "grs80", datum::grs80, frame::jgd2011},
    {"bessel", "bessel", datum::bessel, frame::tokyo},
    {"tokyo", "tokyo", datum::bessel, frame::tokyo},
    {"\xE6\x97\xA5\xE6\x9C\xAC\xE6\xB8\xAC\xE5\x9C\xB0\xE7\xB3\xBB", "tokyo", datum::bessel,
     frame::tokyo}, // 日本測地系, the Tokyo datum
    {"0", "bessel", datum::bessel, frame::tokyo},
    {"wgs84", "wgs84", datum::wgs84, frame::none},
    {"2", "wgs84", datum::wgs84, frame::none},
};

// The entry of a name as written in the table (lower case, no blanks), or
// nullptr; gx::parse_datum (gexo/text.hpp) reads what users type.
constexpr const datum_name* find_datum_name(std::string_view text) noexcept {
    for (const datum_name& n : datum_names) {
        if (n.text == text) return &n;
    }
    return nullptr;
}

} // namespace gx

#endif // GEXO_DATUM_HPP
