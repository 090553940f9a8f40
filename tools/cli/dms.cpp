/*
 * Formats angles given in degrees as sexagesimal text. to_sexagesimal turns the exact binary value
 * of a double into a whole count of second units, rounded once in 128-bit integers, and then
 * splits that count into degrees, minutes and seconds. write_angle calls it and writes the parts
 * in the chosen style through the put_ helpers. Each helper writes into the caller's buffer, which
 * needs angle_max_chars bytes of room, and returns the new end. parse_angle_style maps option
 * names to styles.
 */
#include "dms.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace gexo_cli {

namespace {

__extension__ typedef unsigned __int128 u128;

constexpr std::uint64_t pow10(int n) {
    std::uint64_t p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

// Writes the decimal digits of v, at least `width` of them (leading zeros).
char* put_uint(char* p, std::uint64_t v, int width) {
    // A uint64 has at most 20 digits and no width passed here exceeds 15, so 24 bytes hold the
    // digits, which are gathered in reverse and then copied out in order.
    char tmp[24];
    int n = 0;
    do {
        tmp[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n < width)
        tmp[n++] = '0';
    while (n > 0)
        *p++ = tmp[--n];
    return p;
}

char* put_text(char* p, std::string_view s) {
    std::memcpy(p, s.data(), s.size());
    return p + s.size();
}

// Seconds with two whole digits (or `whole_width`) and the decimals.
char* put_seconds(char* p, std::uint64_t units, int decimals, int whole_width) {
    // With decimals at most 15, the scale is at most 10^15 and fits a uint64.
    const std::uint64_t scale = pow10(decimals);
    p = put_uint(p, units / scale, whole_width);
    if (decimals > 0) {
        *p++ = '.';
        p = put_uint(p, units % scale, decimals);
    }
    return p;
}

} // namespace

std::optional<angle_style> parse_angle_style(std::string_view name) {
    if (name == "decimal") return angle_style::decimal;
    if (name == "dms") return angle_style::symbols;
    if (name == "colon") return angle_style::colons;
    if (name == "packed") return angle_style::packed;
    return std::nullopt;
}

bool to_sexagesimal(double v, int decimals, sexagesimal_parts& out) {
    if (!std::isfinite(v) || std::abs(v) >= 2147483648.0 || decimals < 0 ||
        decimals > max_second_decimals) {
        return false;
    }
    out = {};
    if (v == 0) return true;
    // v = m * 2^e exactly, m an integer below 2^53.
    int ex = 0;
    const double f = std::frexp(std::abs(v), &ex);
    // frexp gives f in [0.5, 1), so m lies in [2^52, 2^53) and is an exact integer.
    const auto m = static_cast<std::uint64_t>(std::ldexp(f, 53));
    const int e = ex - 53;
    // The value in units of 10^-decimals seconds is m * K * 2^e, K =
    // 3600 * 10^decimals; m * K < 2^53 * 2^62 fits in 128 bits, and so
    // does its shift left (e <= 31 - 53 + 1 < 0 here: |v| < 2^31).
    const u128 q = static_cast<u128>(m) * (3600 * static_cast<u128>(pow10(decimals)));
    u128 n = 0;
    if (e >= 0) {
        n = q << e;
    } else if (-e < 128) {
        // Rounding half to even, for example with s = 2 and q = 6: n = 1, rem = 2 and half = 2, a
        // tie with n odd, so n becomes 2.
        const int s = -e;
        n = q >> s;
        const u128 rem = q - (n << s);
        const u128 half = static_cast<u128>(1) << (s - 1);
        if (rem > half || (rem == half && (n & 1) != 0)) ++n;
    } // else below half a unit: zero
    // For example, v = 0.5 with 0 decimals gives n = 1800 and per_minute = 60, so units = 0,
    // minutes = 30 and degrees = 0.
    const std::uint64_t per_minute = 60 * pow10(decimals);
    const auto units = static_cast<std::uint64_t>(n % per_minute);
    const u128 minutes = n / per_minute;
    // A negative value that rounds to zero units is printed without a sign.
    out.negative = v < 0 && n != 0;
    out.degrees = static_cast<std::uint64_t>(minutes / 60);
    out.minutes = static_cast<unsigned>(minutes % 60);
    out.second_units = units;
    return true;
}

char* write_angle(char* p, double v, angle_style style, int decimals) {
    sexagesimal_parts s;
    // The decimal style, or a refused value, is written by to_chars as the shortest text that
    // reads back to the same double.
    if (style == angle_style::decimal || !to_sexagesimal(v, decimals, s)) {
        return std::to_chars(p, p + angle_max_chars, v).ptr;
    }
    if (s.negative) *p++ = '-';
    switch (style) {
    case angle_style::symbols:
        p = put_uint(p, s.degrees, 1);
        p = put_text(p, "\xC2\xB0"); // °
        p = put_uint(p, s.minutes, 2);
        p = put_text(p, "\xE2\x80\xB2"); // ′
        p = put_seconds(p, s.second_units, decimals, 2);
        p = put_text(p, "\xE2\x80\xB3"); // ″
        break;
    case angle_style::colons:
        p = put_uint(p, s.degrees, 1);
        *p++ = ':';
        p = put_uint(p, s.minutes, 2);
        *p++ = ':';
        p = put_seconds(p, s.second_units, decimals, 2);
        break;
    case angle_style::packed:
        // Leading zero fields are dropped, so 0°06′03.5″ writes minutes at width 1 ("603.5"), and
        // 0°00′03.5″ writes only "3.5".
        if (s.degrees > 0) {
            p = put_uint(p, s.degrees, 1);
            p = put_uint(p, s.minutes, 2);
            p = put_seconds(p, s.second_units, decimals, 2);
        } else if (s.minutes > 0) {
            p = put_uint(p, s.minutes, 1);
            p = put_seconds(p, s.second_units, decimals, 2);
        } else {
            p = put_seconds(p, s.second_units, decimals, 1);
        }
        break;
    case angle_style::decimal:
        break;
    }
    return p;
}

} // namespace gexo_cli
