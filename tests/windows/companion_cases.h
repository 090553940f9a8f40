// The calls that the companion DLL (GEXOX.dll) is run on, with the results of
// the Linux C++ API (gexo.hpp) and of the table of spellings
// (tests/text/spellings.tsv), and as a text file for the Windows test host.
// One call per line, every double as its 64 bits in hexadecimal:
//
//   FUNCTION DATUM ZONE A B EXPECTED      (gexo_x ... gexo_scale)
//   FUNCTION TEXT EXPECTED                (gexo_deg, gexo_zone, gexo_datum; TEXT:
//                                          "u" and the UTF-16 units in hexadecimal)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gx::wintest {

enum class companion_fn { x, y, lat, lon, convergence, scale, deg, zone, datum };
inline constexpr int companion_fn_count = 9;
// The first six take four numbers by reference, the others one text.
inline constexpr int companion_number_fn_count = 6;
inline bool takes_text(companion_fn f) {
    return static_cast<int>(f) >= companion_number_fn_count;
}

// The export's plain name ("gexo_lat") and the bytes of arguments its 32-bit
// stdcall form removes (the @N of "_gexo_lat@16").
const char* export_name(companion_fn f);
std::uint32_t argument_bytes(companion_fn f);

// The export ordinals. On 32-bit Windows the seven functions of the first
// release keep theirs (plain names 1 to 7, decorated names 8 to 14), and
// gexo_zone and gexo_datum follow (plain names 15 and 16, decorated 17 and
// 18). On 64-bit Windows the plain names are 1 to companion_fn_count in order.
inline constexpr int first_release_fn_count = 7;
inline std::uint32_t plain_ordinal(companion_fn f, bool win32) {
    const auto k = static_cast<std::uint32_t>(f);
    return !win32 || k < first_release_fn_count ? k + 1 : k + first_release_fn_count + 1;
}
inline std::uint32_t decorated_ordinal(companion_fn f) {
    const auto k = static_cast<std::uint32_t>(f);
    return k < first_release_fn_count ? k + first_release_fn_count + 1 : k + companion_fn_count + 1;
}
// One past the highest ordinal.
inline std::uint32_t past_ordinal(bool win32) {
    return win32 ? 2 * companion_fn_count + 1 : companion_fn_count + 1;
}

struct companion_case {
    companion_fn fn = companion_fn::x;
    std::int32_t datum = 1;
    std::int32_t zone = 9;
    double a = 0.0;      // latitude or X
    double b = 0.0;      // longitude or Y
    std::u16string text; // the argument of a function of text, without its NUL
    double expected = 0.0;
};

// How far a Windows DLL's result may be from the Linux one: 1e-8 m for X and
// Y, the same distance on the ground as an angle for latitude, longitude,
// convergence and angles from text (1e-13 degrees is 1.1e-8 m of latitude),
// 1e-15 for the scale factor (1e-13 relative beyond 2); zones and datums exactly.
double companion_tolerance(companion_fn f);
// The same NaN/infinity class and sign, and finite values within the tolerance.
bool companion_agrees(const companion_case& c, double got);

std::string describe(const companion_case& c);
std::string to_line(const companion_case& c);
bool from_line(const std::string& line, companion_case& c);
bool write_companion_file(const std::string& path, const std::vector<companion_case>& cases);
// Empty on failure, with the reason in *error.
std::vector<companion_case> read_companion_file(const std::string& path,
                                                std::string* error = nullptr);

// The table, computed on Linux (not available in the Windows hosts): every
// function on every datum and zone around the zone's origin, the reference
// points, the rejected calls (NaN) and the special positions, and angles,
// zones and datums as text (the table of spellings).
std::vector<companion_case> make_companion_table();

} // namespace gx::wintest
