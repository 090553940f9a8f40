// Numbers and angles as people write them in survey files.
#pragma once

#include <string_view>

namespace gexo_cli {

enum class parse_status {
    ok,
    not_a_number,        // not a decimal number or an angle
    minutes_range,       // minutes of 60 or more
    seconds_range,       // seconds of 60 or more
    not_finite,          // nan or inf, or beyond the range of doubles
    wrong_hemisphere,    // N/S on a longitude or E/W on a latitude
    sign_and_hemisphere, // a sign and a hemisphere letter, or two letters
    marks_out_of_order,  // unit marks not degrees, then minutes, then seconds
    fraction_not_last,   // a fraction on a part that is not the last
    last_mark_missing,   // no mark on the last part, and a hemisphere letter after it
};

enum class axis { latitude, longitude };

// A decimal number: optional sign, digits with an optional fraction (or a
// fraction alone), optional exponent. The whole text must be the number.
parse_status parse_number(std::string_view text, double& value);

// An angle in degrees, by this grammar (blanks around the whole are ignored):
//
//   angle     = [letter [blanks]] body [[blanks] letter]  with at most one
//               letter, or  sign body
//   letter    = N or S for a latitude, E or W for a longitude (upper case;
//               S and W are negative)
//   sign      = + or -
//   body      = decimal | marked | colon | packed (with packed set, only packed)
//   decimal   = as parse_number, without its sign
//   marked    = D dmark [[blanks] M mmark [[blanks] S smark]]
//   dmark     = d or ° (U+00B0) or 度
//   mmark     = m or ' or ′ (U+2032) or ’ (U+2019) or 分
//   smark     = s or " or '' or ″ (U+2033) or ” (U+201D) or 秒
//   colon     = D : M [: S]   (: or the fullwidth ：, no blanks)
//   packed    = DDDMMSS[.sss] as one number: 360613.5 is 36°06′13.5″
//
// D, M and S are digits; the last part given may have a fraction (36.25°,
// 36°30.5′), the others not. Minutes and seconds are below 60. The mark of
// the last part of a marked angle may be left out (36°06′13.5) unless a
// hemisphere letter follows it. Anything else is an error, never another
// number: marks out of order or skipped (36°13″), two letters or a sign and a
// letter, a letter of the other axis, lower-case letters (n, e), upper-case
// marks (D, M).
//
// Sexagesimal values are converted with one rounding: the result is the double
// nearest to the exact value of degrees + minutes/60 + seconds/3600.
parse_status parse_angle(std::string_view text, axis ax, bool packed, double& value);

// The zone number from "1" to "19" or a Roman numeral "I" to "XIX" (any case);
// 0 when it is neither.
int parse_zone(std::string_view text);

// The datum code (0 Bessel, 1 GRS80, 2 WGS84) from a name or a code; -1 when unknown.
int parse_datum(std::string_view text);

} // namespace gexo_cli
