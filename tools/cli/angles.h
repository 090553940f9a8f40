// Numbers and angles as people write them in survey files.
#pragma once

#include <string_view>

namespace gexo_cli {

enum class parse_status {
    ok,
    not_a_number,  // not a decimal number or an angle
    minutes_range, // minutes of 60 or more
    seconds_range, // seconds of 60 or more
    not_finite,    // nan or inf
};

// A decimal number: optional sign, digits, fraction, exponent. The whole text
// must be the number.
parse_status parse_number(std::string_view text, double& value);

// An angle in degrees. Decimal degrees ("36.1037747916"), or sexagesimal with
// symbols ("36°06′13.58925″", "36°06'13.58925\"", "36d06m13.58925s") or
// colons ("36:06:13.58925"); the last part may have a fraction, the others are
// whole numbers. A sign or a hemisphere letter (N/S/E/W before or after; S and
// W are negative) may be given. With packed set, a plain number is
// DDDMMSS.sss ("360613.58925" is 36°06′13.58925″).
//
// Sexagesimal values are converted with one rounding: the result is the double
// nearest to the exact value of degrees + minutes/60 + seconds/3600.
parse_status parse_angle(std::string_view text, bool packed, double& value);

// The zone number from "1" to "19" or a Roman numeral "I" to "XIX" (any case);
// 0 when it is neither.
int parse_zone(std::string_view text);

// The datum code (0 Bessel, 1 GRS80, 2 WGS84) from a name or a code; -1 when unknown.
int parse_datum(std::string_view text);

} // namespace gexo_cli
