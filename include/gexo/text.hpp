// What people type: angles, metres, zones and datum names read from text, and
// angles written in degrees, minutes and seconds. One implementation for the
// gexo command, the Python package and the companion DLL, so that they accept
// and reject exactly the same texts. Texts are UTF-8; a text that is not
// valid UTF-8 is never read as anything.
//
//   double lat;
//   gx::parse_angle("北緯36度06分13.58925秒", gx::angle_axis::latitude, false, lat);
//   // lat == 36.103774791666666
//   gx::parse_zone("第Ⅸ系");                               // 9
//   gx::format_angle(lat, gx::angle_style::dms, 5);        // "36°06′13.58925″"
//
// THE GRAMMAR OF ANGLES. It is what Japanese survey documents, survey
// software and spreadsheets write: the results tables of control points
// (36°06′13.58925″), the notices that define the zones (北緯36度0分0秒0000,
// the seconds' decimals after 秒), survey programs (packed DDDMMSS.sss,
// 360613.58925), spreadsheets (36:06:13.58925, the degree sign typed as d or
// º), Japanese word processing (full-width digits ３６度０６分, 北緯 and 東経).
//
// First, every character is read as its ASCII form where it has one:
// full-width ASCII (U+FF01 to U+FF5E: ３６．５, ：, ＋, －, Ｎ, ｄ) as ASCII,
// the ideographic space U+3000 as a blank, the minus sign U+2212 as '-'. Then:
//
//   angle     = [hemi [blanks]] body [[blanks] letter]   with at most one
//               hemisphere (hemi or letter), or  sign body
//   hemi      = letter | 北緯 | 南緯 (latitudes) | 東経 | 西経 (longitudes)
//   letter    = N or S for a latitude, E or W for a longitude (upper case;
//               S, W, 南緯 and 西経 are negative)
//   sign      = + or -
//   body      = decimal | marked | colon | packed (with packed set, only packed)
//   decimal   = digits [. digits] | . digits, then an optional exponent
//               (e or E, a sign, digits)
//   marked    = D dmark [[blanks] M mmark [[blanks] S smark]]
//             | D dmark [blanks] M mmark [blanks] S 秒 digits   (13秒58925 is 13.58925″)
//   dmark     = d or ° (U+00B0) or º (U+00BA) or ˚ (U+02DA) or 度
//   mmark     = m or ' or ′ (U+2032) or ’ (U+2019) or 分
//   smark     = s or " or '' or ″ (U+2033) or ” (U+201D) or 秒
//   colon     = D : M [: S]   (no blanks)
//   packed    = DDDMMSS[.sss] as one number: 360613.5 is 36°06′13.5″
//   blanks    = spaces, tabs or ideographic spaces; they may also surround
//               the whole text
//
// D, M and S are digits; the last part given may have a fraction (36.25°,
// 36°30.5′), the others not. Minutes and seconds are below 60. The mark of
// the last part of a marked angle may be left out (36°06′13.5) unless a
// hemisphere letter follows it. Anything else is an error, never another
// number: marks out of order or skipped (36°13″), blanks before a mark
// (36 °), two hemispheres or a sign and a hemisphere, a hemisphere of the
// other axis, lower-case letters (n, e), upper-case marks (D, M), kanji
// numerals. With angle_axis::any (the companion DLL, whose texts have no
// axis) every hemisphere letter and word is accepted.
//
// Values of any number of digits are converted with one rounding: the result
// is the double nearest to the exact value of degrees + minutes/60 +
// seconds/3600 (or of the decimal number), ties to even.
//
// ZONES: 9, 09, IX (any case), the Roman numeral characters Ⅸ and ⅸ
// (U+2160 to U+217B: one of Ⅰ to Ⅻ, or Ⅹ followed by one of Ⅰ to Ⅸ, as in
// ⅩⅢ, which CP932 needs for XI to XIX), the kanji numerals 九 and 十三,
// full-width digits and letters, with 第 before or 系 after or both (9系,
// 第Ⅸ系, 第九系), blanks around the whole. Nothing else: no other sequence of
// numeral characters (ⅪⅩ is not XIX), no blanks inside.
//
// DATUMS: the names of gx::datum_names (gexo/datum.hpp), any ASCII case,
// full-width forms, blanks around the whole.
#ifndef GEXO_TEXT_HPP
#define GEXO_TEXT_HPP

#include "gexo/datum.hpp"
#include "gexo/export.hpp"
#include "gexo/zone.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gx {

enum class angle_axis {
    latitude,  // N, S, 北緯, 南緯
    longitude, // E, W, 東経, 西経
    any,       // every hemisphere letter and word
};

enum class text_status {
    ok,
    not_a_number,        // not a decimal number or an angle
    minutes_range,       // minutes of 60 or more
    seconds_range,       // seconds of 60 or more
    not_finite,          // nan or inf, or beyond the range of doubles
    wrong_hemisphere,    // N/S on a longitude or E/W on a latitude
    sign_and_hemisphere, // a sign and a hemisphere, or two hemispheres
    marks_out_of_order,  // unit marks not degrees, then minutes, then seconds
    fraction_not_last,   // a fraction on a part that is not the last
    last_mark_missing,   // no mark on the last part, and a hemisphere letter after it
    not_utf8,            // the text is not valid UTF-8
};

// An angle in degrees by the grammar above; `packed` reads DDDMMSS.sss. The
// value is set only when the status is ok.
GX_API text_status parse_angle(std::string_view text, angle_axis axis, bool packed,
                               double& degrees) noexcept;

// A decimal number (metres): the decimal form of the grammar with an optional
// sign, after the same reading of full-width characters; no blanks.
GX_API text_status parse_number(std::string_view text, double& value) noexcept;

// Why a text was refused, as the end of a sentence that names it: "has
// minutes of 60 or more", "is not a number or an angle". Empty for ok.
GX_API std::string_view text_problem(text_status status, angle_axis axis) noexcept;

// The zone number of a zone text by the grammar above, or 0.
GX_API int parse_zone(std::string_view text) noexcept;

// The entry of gx::datum_names that a datum text names, or nullptr.
GX_API const datum_name* parse_datum(std::string_view text) noexcept;

// The zones as the messages name them: "1 to 19 or I to XIX".
inline std::string zone_range_text() {
    return std::to_string(zone::first) + " to " + std::to_string(zone::last) + " or " +
           std::string(zones.front().roman) + " to " + std::string(zones.back().roman);
}

enum class angle_style {
    decimal, // 36.103774792
    dms,     // 36°06′13.58925″
    colon,   // 36:06:13.58925
    packed,  // 360613.58925 (DDDMMSS.sss)
};

struct angle_style_name {
    std::string_view name;
    angle_style style;
};

// The names of the styles, as the gexo command's --angles and Python's
// format_angle take them.
inline constexpr angle_style_name angle_styles[] = {{"decimal", angle_style::decimal},
                                                    {"dms", angle_style::dms},
                                                    {"colon", angle_style::colon},
                                                    {"packed", angle_style::packed}};

// The style of a name of angle_styles; nothing when unknown.
GX_API std::optional<angle_style> parse_angle_style(std::string_view name) noexcept;

// An angle split into whole degrees, whole minutes and seconds counted in
// units of 10^-decimals seconds.
struct sexagesimal {
    bool negative = false;
    std::uint64_t degrees = 0;
    unsigned minutes = 0;
    std::uint64_t second_units = 0; // seconds times 10^decimals, below 60 * 10^decimals
};

inline constexpr int max_second_decimals = 15;

// Splits an angle in degrees: the exact binary value of v, in seconds,
// rounded once to a multiple of 10^-decimals (ties to even), then split, so
// that the seconds are always below 60 (59.999996″ with 5 decimals is the
// next minute, 00.00000″). A value that rounds to zero is not negative.
// False for a value that is not finite, of 2^31 degrees or more, or with
// decimals outside 0 to max_second_decimals.
GX_API bool to_sexagesimal(double v, int decimals, sexagesimal& out) noexcept;

// Room that format_angle needs after its output pointer.
inline constexpr std::size_t angle_max_chars = 64;

// Writes v (degrees) in a sexagesimal style with `decimals` decimals of
// seconds and returns the end. Minutes and seconds have two digits
// ("36°06′03.50000″"); the packed style writes the number DDDMMSS.sss without
// leading zeros ("360603.5", "603.5" for 0°06′03.5″). Values that
// to_sexagesimal refuses, and angle_style::decimal, are written as the
// shortest text that reads back to v ("nan", "inf", "36.5"). Every text
// written reads back through parse_angle (packed with `packed` set) to v
// rounded to the decimals of seconds.
GX_API char* format_angle(char* out, double v, angle_style style, int decimals) noexcept;

inline std::string format_angle(double v, angle_style style, int decimals) {
    char buf[angle_max_chars];
    return std::string(buf, format_angle(buf, v, style, decimals));
}

} // namespace gx

#endif // GEXO_TEXT_HPP
