// Angles printed in degrees, minutes and seconds, as surveyors write them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace gexo_cli {

enum class angle_style {
    decimal, // 36.103774792
    symbols, // 36°06′13.58925″
    colons,  // 36:06:13.58925
    packed,  // 360613.58925 (DDDMMSS.sss)
};

// "decimal", "dms", "colon" or "packed"; nothing when unknown.
std::optional<angle_style> parse_angle_style(std::string_view name);

// An angle split into whole degrees, whole minutes and seconds counted in
// units of 10^-decimals seconds.
struct sexagesimal_parts {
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
bool to_sexagesimal(double v, int decimals, sexagesimal_parts& out);

// Room that write_angle needs after p.
inline constexpr int angle_max_chars = 64;

// Writes v (degrees) in a sexagesimal style with `decimals` decimals of
// seconds and returns the end. Minutes and seconds have two digits
// ("36°06′03.50000″"); the packed style writes the number DDDMMSS.sss without
// leading zeros ("360603.5", "603.5" for 0°06′03.5″). Values that
// to_sexagesimal refuses are written as the C library writes them ("nan",
// "inf" or the number in degrees). Not for angle_style::decimal.
char* write_angle(char* p, double v, angle_style style, int decimals);

} // namespace gexo_cli
