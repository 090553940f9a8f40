// gexo_deg of GEXOX.dll: an angle written as text, in decimal degrees. The
// text comes as UTF-16 (VBA's StrPtr of a String), so that the degree, prime
// and double prime signs and Japanese text arrive whatever the system's code
// page is. The forms are those of the gexo command's angles, and Japanese:
//
//   36.1037747916667     36°06′13.58925″     36°06'13.58925"     36:06:13.58925
//   36d06m13.58925s      36度06分13.58925秒    北緯36度06分13.58925秒    36°06.2264875′
//
// with a sign, or a hemisphere letter before or after (N, S, E, W; S and W
// are negative), or 北緯, 南緯, 東経, 西経 before; fullwidth digits and signs
// count as ASCII ones. Minutes and seconds must be below 60; the parts before
// the last are whole numbers.
//
// The value is the double nearest to the exact value of the text (integer
// arithmetic, one rounding), as the gexo command gives it, for texts of up to
// about 18 significant digits; digits beyond those are dropped.
#include "gexox.h"

#include "core/fpguard.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

constexpr double failed = std::numeric_limits<double>::quiet_NaN();
constexpr std::size_t max_units = 128; // longer texts are no angle anyone writes

// The text's characters with fullwidth and look-alike forms folded:
// fullwidth digits, point, signs and colon to ASCII, the ideographic space to
// a blank, the minus sign to '-'.
char32_t fold(std::uint16_t u) {
    if (u >= 0xFF10 && u <= 0xFF19) return U'0' + (u - 0xFF10);
    switch (u) {
    case 0xFF0E:
        return U'.';
    case 0xFF0B:
        return U'+';
    case 0xFF0D:
    case 0x2212:
        return U'-';
    case 0xFF1A:
        return U':';
    case 0x3000:
    case 0x0009:
        return U' ';
    default:
        return u;
    }
}

enum mark_kind { degrees_mark, minutes_mark, seconds_mark, any_mark, no_mark };

mark_kind mark_of(char32_t c) {
    switch (c) {
    case U':':
        return any_mark;
    case U'd':
    case 0x00B0 /* ° */:
    case 0x00BA /* º */:
    case 0x02DA /* ˚ */:
    case 0x5EA6 /* 度 */:
        return degrees_mark;
    case U'm':
    case U'\'':
    case 0x2032 /* ′ */:
    case 0x2019 /* ’ */:
    case 0x5206 /* 分 */:
        return minutes_mark;
    case U's':
    case U'"':
    case 0x2033 /* ″ */:
    case 0x201D /* ” */:
    case 0x79D2 /* 秒 */:
        return seconds_mark;
    default:
        return no_mark;
    }
}

int hemisphere(char32_t c) {
    switch (c) {
    case U'N':
    case U'E':
        return 1;
    case U'S':
    case U'W':
        return -1;
    default:
        return 0;
    }
}

// 北緯 36, 南緯, 東経, 西経: the hemisphere of a two-character prefix, or 0.
int japanese_hemisphere(char32_t a, char32_t b) {
    if (b == 0x7DEF /* 緯 */) return a == 0x5317 /* 北 */ ? 1 : a == 0x5357 /* 南 */ ? -1 : 0;
    if (b == 0x7D4C /* 経 */) return a == 0x6771 /* 東 */ ? 1 : a == 0x897F /* 西 */ ? -1 : 0;
    return 0;
}

bool is_digit(char32_t c) {
    return c >= U'0' && c <= U'9';
}

// A number of the text: whole digits, then a fraction after a point; where
// they are in the text.
struct part {
    std::size_t whole_begin = 0, whole_end = 0;
    std::size_t fraction_begin = 0, fraction_end = 0;
    bool point = false;
};

std::size_t read_part(const char32_t* s, std::size_t n, std::size_t i, part& p) {
    p.whole_begin = i;
    while (i < n && is_digit(s[i]))
        ++i;
    p.whole_end = i;
    p.fraction_begin = p.fraction_end = i;
    if (i < n && s[i] == U'.') {
        p.point = true;
        p.fraction_begin = ++i;
        while (i < n && is_digit(s[i]))
            ++i;
        p.fraction_end = i;
    }
    const bool any = p.whole_end > p.whole_begin || p.fraction_end > p.fraction_begin;
    return any ? i : 0;
}

// n = n * 10 + digit, false on overflow.
bool append_digit(std::uint64_t& n, char32_t digit) {
    std::uint64_t t;
    if (__builtin_mul_overflow(n, std::uint64_t{10}, &t) ||
        __builtin_add_overflow(t, static_cast<std::uint64_t>(digit - U'0'), &t))
        return false;
    n = t;
    return true;
}

// The double nearest to n / d (d from 1 to 2^63), ties to even: the quotient
// to 54 significant bits by long division, then rounded once with the
// remainder as sticky bit. Integer arithmetic only.
double nearest_quotient(std::uint64_t n, std::uint64_t d) {
    if (n == 0) return 0.0;
    std::uint64_t q = n / d;
    std::uint64_t r = n % d;
    int exponent = 0; // the quotient is (q + r/d) * 2^exponent
    bool sticky = false;
    constexpr std::uint64_t low = std::uint64_t{1} << 53;
    while (q >= 2 * low) { // more than 54 bits: shift the excess into sticky
        sticky = sticky || (q & 1) != 0;
        q >>= 1;
        ++exponent;
    }
    while (q < low) { // fewer than 54 bits: one more bit of the quotient
        r <<= 1;      // r < d <= 2^63, so no overflow
        q <<= 1;
        if (r >= d) {
            r -= d;
            q |= 1;
        }
        --exponent;
    }
    sticky = sticky || r != 0;
    std::uint64_t mantissa = q >> 1; // 53 bits
    if ((q & 1) != 0 && (sticky || (mantissa & 1) != 0)) ++mantissa;
    ++exponent;
    // mantissa * 2^exponent, exactly (53 bits at most, a power of two apart).
    const std::uint64_t scale_bits = static_cast<std::uint64_t>(1023 + exponent) << 52;
    double scale;
    std::memcpy(&scale, &scale_bits, sizeof scale);
    return static_cast<double>(mantissa) * scale;
}

// The value in degrees of `count` parts (degrees; minutes; seconds): the
// nearest double to the exact value, computed as one quotient of integers.
// Fraction digits that no longer fit 64 bits (beyond about 18 significant
// digits) are dropped. NaN when the whole parts are too large.
double combine(const char32_t* s, const part* parts, int count) {
    std::uint64_t lead = 0;  // the whole parts before the last, in units of the last
    std::uint64_t units = 1; // units of the last part per degree
    for (int i = 0; i < count; ++i) {
        const part& p = parts[i];
        std::uint64_t whole = 0;
        for (std::size_t k = p.whole_begin; k < p.whole_end; ++k) {
            if (!append_digit(whole, s[k])) return failed;
        }
        if (__builtin_add_overflow(lead, whole, &lead)) return failed;
        if (i + 1 < count) {
            if (__builtin_mul_overflow(lead, std::uint64_t{60}, &lead)) return failed;
            units *= 60;
        }
    }
    // The last part's fraction: n / (units * 10^k), with d below 2^63.
    const part& last = parts[count - 1];
    std::uint64_t n = lead;
    std::uint64_t d = units;
    for (std::size_t k = last.fraction_begin; k < last.fraction_end; ++k) {
        std::uint64_t n10 = n;
        if (d > (std::uint64_t{1} << 63) / 10 || !append_digit(n10, s[k])) break;
        n = n10;
        d *= 10;
    }
    return nearest_quotient(n, d);
}

double parse(const char32_t* s, std::size_t n) {
    std::size_t b = 0;
    std::size_t e = n;
    while (b < e && s[b] == U' ')
        ++b;
    while (e > b && s[e - 1] == U' ')
        --e;
    if (b == e) return failed;

    // A hemisphere before: 北緯 and the like, or a letter followed by a number.
    const std::size_t b0 = b, e0 = e;
    int sign = 1;
    if (e - b > 2 && japanese_hemisphere(s[b], s[b + 1]) != 0) {
        sign = japanese_hemisphere(s[b], s[b + 1]);
        b += 2;
    } else if (e - b > 1 && hemisphere(s[b]) != 0 &&
               (is_digit(s[b + 1]) || s[b + 1] == U' ' || s[b + 1] == U'.')) {
        sign = hemisphere(s[b]);
        ++b;
    } else if (e - b > 1 && hemisphere(s[e - 1]) != 0) {
        // A letter after. Hemisphere letters are upper case and unit marks
        // lower case, so 'S' is south and 's' seconds, never a guess.
        const char32_t before = s[e - 2];
        if (is_digit(before) || before == U'.' || before == U' ' || mark_of(before) != no_mark) {
            sign = hemisphere(s[e - 1]);
            --e;
        }
    }
    const bool lettered = b != b0 || e != e0;
    while (b < e && s[b] == U' ')
        ++b;
    while (e > b && s[e - 1] == U' ')
        --e;
    if (b < e && (s[b] == U'-' || s[b] == U'+')) {
        if (lettered) return failed; // a sign and a hemisphere, not both
        if (s[b] == U'-') sign = -sign;
        ++b;
    }

    // Up to three numbers, degrees, minutes and seconds, each followed by its
    // unit's mark or a colon (the last may go without).
    part parts[3];
    int count = 0;
    std::size_t i = b;
    while (i < e) {
        if (count == 3) return failed;
        const std::size_t end = read_part(s, e, i, parts[count]);
        if (end == 0) return failed;
        i = end;
        while (i < e && s[i] == U' ')
            ++i;
        if (i < e) {
            const mark_kind m = mark_of(s[i]);
            if (m != any_mark && m != static_cast<mark_kind>(count)) return failed;
            ++i;
            while (i < e && s[i] == U' ')
                ++i;
        }
        ++count;
    }
    if (count == 0) return failed;
    for (int k = 0; k + 1 < count; ++k) {
        if (parts[k].point) return failed; // only the last part has a fraction
    }
    for (int k = 1; k < count; ++k) {
        // Minutes and seconds below 60: at most two digits, the first below 6.
        const part& p = parts[k];
        std::size_t w = p.whole_begin;
        while (w + 1 < p.whole_end && s[w] == U'0')
            ++w;
        if (p.whole_end - w > 2 || (p.whole_end - w == 2 && s[w] >= U'6')) return failed;
    }
    const double v = combine(s, parts, count);
    return std::isfinite(v) ? sign * v : failed;
}

} // namespace

extern "C" double GEXOX_CALL gexo_deg(const std::uint16_t* text) {
    if (text == nullptr) return failed;
    char32_t folded[max_units];
    std::size_t n = 0;
    for (; text[n] != 0; ++n) {
        if (n == max_units) return failed;
        folded[n] = fold(text[n]);
    }
    gx::detail::fp_guard guard;
    return parse(folded, n);
}
