// Angles written in degrees, minutes and seconds, as surveyors write them.
#include "gexo/text.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

namespace gx {

namespace {

constexpr std::uint64_t pow10(int n) {
    std::uint64_t p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

// a * b as 128 bits (hi, lo), from 32-bit halves: the same on 32-bit and
// 64-bit processors.
void multiply(std::uint64_t a, std::uint64_t b, std::uint64_t& hi, std::uint64_t& lo) {
    const std::uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32;
    const std::uint64_t b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
    const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const std::uint64_t mid = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
    lo = (mid << 32) | (p00 & 0xFFFFFFFFu);
    hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
}

// (hi, lo) >> s for 0 < s < 128, when the result fits 64 bits.
std::uint64_t shift_right(std::uint64_t hi, std::uint64_t lo, int s) {
    if (s >= 64) return hi >> (s - 64);
    return (lo >> s) | (hi << (64 - s));
}

// Whether any of the s lowest bits of (hi, lo) is set, 0 < s < 128.
bool low_bits_set(std::uint64_t hi, std::uint64_t lo, int s) {
    if (s >= 64) return lo != 0 || (s > 64 && (hi & ((std::uint64_t{1} << (s - 64)) - 1)) != 0);
    return (lo & ((std::uint64_t{1} << s) - 1)) != 0;
}

// Writes the decimal digits of v, at least `width` of them (leading zeros).
char* put_uint(char* p, std::uint64_t v, int width) {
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
    const std::uint64_t scale = pow10(decimals);
    p = put_uint(p, units / scale, whole_width);
    if (decimals > 0) {
        *p++ = '.';
        p = put_uint(p, units % scale, decimals);
    }
    return p;
}

} // namespace

std::optional<angle_style> parse_angle_style(std::string_view name) noexcept {
    for (const angle_style_name& s : angle_styles) {
        if (s.name == name) return s.style;
    }
    return std::nullopt;
}

bool to_sexagesimal(double v, int decimals, sexagesimal& out) noexcept {
    if (!std::isfinite(v) || std::fabs(v) >= 2147483648.0 || decimals < 0 ||
        decimals > max_second_decimals) {
        return false;
    }
    out = {};
    // |v| = whole degrees + a fraction, both exact. The value in units of
    // 10^-decimals seconds is whole * K + fraction * K, K = 3600 *
    // 10^decimals, and whole * K is an even integer: rounding the fraction's
    // share alone, ties to even, rounds the sum.
    const double a = std::fabs(v);
    const double whole = std::floor(a);
    const double fraction = a - whole;
    const std::uint64_t K = 3600 * pow10(decimals); // below 2^62
    std::uint64_t degrees = static_cast<std::uint64_t>(whole);
    std::uint64_t units = 0; // of the fraction, at most K
    if (fraction != 0) {
        // fraction = m * 2^-s exactly, m below 2^53, s >= 53; m * K below 2^115.
        int ex = 0;
        const double f = std::frexp(fraction, &ex);
        const auto m = static_cast<std::uint64_t>(std::ldexp(f, 53));
        const int s = 53 - ex;
        if (s < 116) { // else below a quarter of a unit: zero
            std::uint64_t hi = 0, lo = 0;
            multiply(m, K, hi, lo);
            units = shift_right(hi, lo, s);
            const bool half = (shift_right(hi, lo, s - 1) & 1) != 0;
            const bool beyond_half = low_bits_set(hi, lo, s - 1);
            if (half && (beyond_half || (units & 1) != 0)) ++units;
        }
    }
    if (units == K) { // rounded up to the next degree
        ++degrees;
        units = 0;
    }
    const std::uint64_t per_minute = 60 * pow10(decimals);
    out.negative = v < 0 && (degrees != 0 || units != 0);
    out.degrees = degrees;
    out.minutes = static_cast<unsigned>(units / per_minute);
    out.second_units = units % per_minute;
    return true;
}

char* format_angle(char* p, double v, angle_style style, int decimals) noexcept {
    sexagesimal s;
    if (style == angle_style::decimal || !to_sexagesimal(v, decimals, s)) {
        return std::to_chars(p, p + angle_max_chars, v).ptr;
    }
    if (s.negative) *p++ = '-';
    switch (style) {
    case angle_style::dms:
        p = put_uint(p, s.degrees, 1);
        p = put_text(p, "\xC2\xB0"); // °
        p = put_uint(p, s.minutes, 2);
        p = put_text(p, "\xE2\x80\xB2"); // ′
        p = put_seconds(p, s.second_units, decimals, 2);
        p = put_text(p, "\xE2\x80\xB3"); // ″
        break;
    case angle_style::colon:
        p = put_uint(p, s.degrees, 1);
        *p++ = ':';
        p = put_uint(p, s.minutes, 2);
        *p++ = ':';
        p = put_seconds(p, s.second_units, decimals, 2);
        break;
    case angle_style::packed:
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

} // namespace gx
