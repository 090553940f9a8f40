#include "angles.h"

#include <fast_float/fast_float.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <system_error>

namespace gexo_cli {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_space(char c) {
    return c == ' ' || c == '\t';
}

void trim(std::string_view& s) {
    while (!s.empty() && is_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_space(s.back()))
        s.remove_suffix(1);
}

// The sign of a hemisphere letter valid for the axis (S and W negative); 0
// for no letter; 2 for a letter of the other axis.
int hemisphere(char c, axis ax) {
    switch (c) {
    case 'N':
        return ax == axis::latitude ? 1 : 2;
    case 'S':
        return ax == axis::latitude ? -1 : 2;
    case 'E':
        return ax == axis::longitude ? 1 : 2;
    case 'W':
        return ax == axis::longitude ? -1 : 2;
    default:
        return 0;
    }
}

constexpr int colon = 3; // the unit of a colon

// The unit (0 degrees, 1 minutes, 2 seconds, or colon) of the mark at the
// start of s and its length; length 0 when there is none.
std::size_t mark_at(std::string_view s, int& unit) {
    struct mark {
        std::string_view text;
        int unit;
    };
    static constexpr mark marks[] = {
        {"d", 0},
        {"\xC2\xB0", 0},     // ° degree sign
        {"\xE5\xBA\xA6", 0}, // 度
        {"m", 1},
        {"''", 2}, // two apostrophes: seconds (before the one-apostrophe minutes)
        {"'", 1},
        {"\xE2\x80\xB2", 1}, // ′ prime
        {"\xE2\x80\x99", 1}, // ’ right single quotation mark, often typed for a prime
        {"\xE5\x88\x86", 1}, // 分
        {"s", 2},
        {"\"", 2},
        {"\xE2\x80\xB3", 2}, // ″ double prime
        {"\xE2\x80\x9D", 2}, // ” right double quotation mark, often typed for a double prime
        {"\xE7\xA7\x92", 2}, // 秒
        {":", colon},
        {"\xEF\xBC\x9A", colon}, // ： fullwidth colon
    };
    for (const mark& m : marks) {
        if (s.substr(0, m.text.size()) == m.text) {
            unit = m.unit;
            return m.text.size();
        }
    }
    return 0;
}

// One part of a sexagesimal angle: whole digits, optionally a fraction.
struct part {
    std::string_view whole;
    std::string_view fraction; // digits after the point, may be empty
    bool has_point = false;
};

std::size_t read_part(std::string_view s, part& p) {
    std::size_t i = 0;
    while (i < s.size() && is_digit(s[i]))
        ++i;
    p.whole = s.substr(0, i);
    if (i < s.size() && s[i] == '.') {
        p.has_point = true;
        const std::size_t start = ++i;
        while (i < s.size() && is_digit(s[i]))
            ++i;
        p.fraction = s.substr(start, i - start);
    }
    if (p.whole.empty() && p.fraction.empty()) return 0;
    return i;
}

// The value of a digit string, or `cap` when it is larger (any length reads).
unsigned capped_value(std::string_view digits, unsigned cap) {
    unsigned v = 0;
    for (char c : digits)
        v = std::min(cap, v * 10 + static_cast<unsigned>(c - '0'));
    return v;
}

// The double nearest to deg + x / den, for deg a string of digits (whole
// degrees, any length), x = x_whole + 0.x_fraction below den, den 60 or 3600.
//
// The exact value is a rational with the denominator den * 10^k, k the number
// of digits of x_fraction. Unless it is a boundary between two doubles
// (odd / 2^s), it lies at least 1 / (den * 10^k * 2^s) from every boundary,
// and for the doubles it can round to, s < 66 + 3.33 k (it is at least
// 1 / (den * 10^k) when not 0). So the quotient x / den written out to
// 2k + 30 decimals, with one more digit 1 for a remainder, lies on the same
// side of every boundary as the exact value (or on it when the value is),
// and the decimal parser rounds both the same way, ties to even: one
// rounding of the exact value, for any length of input.
parse_status nearest(std::string_view deg, unsigned x_whole, std::string_view x_fraction,
                     unsigned den, double& value) {
    const std::size_t decimals = 2 * x_fraction.size() + 30;
    const std::size_t size = deg.size() + decimals + 3;
    char small[128];
    std::string large; // for long input only
    if (size > sizeof small) large.resize(size);
    char* const text = size > sizeof small ? large.data() : small;
    char* p = text;
    if (deg.empty()) *p++ = '0';
    p = std::copy(deg.begin(), deg.end(), p);
    *p++ = '.';
    unsigned rem = x_whole; // below den
    for (std::size_t i = 0; i < decimals; ++i) {
        const unsigned digit =
            i < x_fraction.size() ? static_cast<unsigned>(x_fraction[i] - '0') : 0;
        rem = rem * 10 + digit;
        *p++ = static_cast<char>('0' + rem / den);
        rem %= den;
    }
    if (rem != 0) *p++ = '1';
    const auto r = fast_float::from_chars(text, p, value);
    if (r.ec != std::errc() || !std::isfinite(value)) return parse_status::not_finite;
    return parse_status::ok;
}

// Degrees from whole degrees and minutes (digit strings) and the last part
// with its fraction; parts = 2: the minutes are the last part, no seconds.
parse_status sexagesimal(std::string_view deg, std::string_view min, std::string_view last_whole,
                         std::string_view last_fraction, int parts, double& value) {
    const unsigned last = capped_value(last_whole, 60);
    if (parts == 3) {
        const unsigned m = capped_value(min, 60);
        if (m >= 60) return parse_status::minutes_range;
        if (last >= 60) return parse_status::seconds_range;
        return nearest(deg, m * 60 + last, last_fraction, 3600, value);
    }
    if (last >= 60) return parse_status::minutes_range;
    return nearest(deg, last, last_fraction, 60, value);
}

} // namespace

parse_status parse_number(std::string_view text, double& value) {
    const char* b = text.data();
    const char* e = b + text.size();
    if (b != e && *b == '+') {
        ++b;
        if (b == e || *b == '-' || *b == '+') return parse_status::not_a_number;
    }
    if (b == e) return parse_status::not_a_number;
    const auto r = fast_float::from_chars(b, e, value);
    if (r.ptr != e || (r.ec != std::errc() && r.ec != std::errc::result_out_of_range)) {
        return parse_status::not_a_number;
    }
    if (!std::isfinite(value)) return parse_status::not_finite;
    return parse_status::ok;
}

parse_status parse_angle(std::string_view text, axis ax, bool packed, double& value) {
    trim(text);
    if (text.empty()) return parse_status::not_a_number;

    // Plain decimal degrees, by far the most common form, in one pass: the
    // same value as the general path below gives them.
    if (!packed && (is_digit(text.front()) || text.front() == '-' || text.front() == '.')) {
        const char* e = text.data() + text.size();
        const auto r = fast_float::from_chars(text.data(), e, value);
        if (r.ptr == e && r.ec == std::errc() && std::isfinite(value)) return parse_status::ok;
    }

    // nan, inf and numbers beyond the doubles' range: not finite.
    if (double v = 0; parse_number(text, v) == parse_status::not_finite) {
        return parse_status::not_finite;
    }

    // A hemisphere letter before or after the body, not both, not with a sign.
    int sign = 1;
    int letters = 0;
    bool trailing_letter = false;
    for (const bool front : {true, false}) {
        if (text.empty()) break;
        const int h = hemisphere(front ? text.front() : text.back(), ax);
        if (h == 0) continue;
        if (h == 2) return parse_status::wrong_hemisphere;
        sign = h;
        ++letters;
        trailing_letter = !front;
        if (front) {
            text.remove_prefix(1);
        } else {
            text.remove_suffix(1);
        }
        trim(text);
    }
    if (letters > 1) return parse_status::sign_and_hemisphere;
    if (text.empty()) return parse_status::not_a_number;
    if (text.front() == '-' || text.front() == '+') {
        if (letters > 0) return parse_status::sign_and_hemisphere;
        sign = text.front() == '-' ? -1 : 1;
        text.remove_prefix(1);
    }
    if (text.empty() || !(is_digit(text.front()) || text.front() == '.')) {
        return parse_status::not_a_number;
    }

    if (packed) {
        // DDDMMSS.sss as one unsigned decimal number.
        part p;
        if (read_part(text, p) != text.size() || p.whole.empty()) {
            return parse_status::not_a_number;
        }
        // The last two whole digits are seconds, the two before minutes.
        std::string whole(p.whole);
        if (whole.size() < 5) whole.insert(0, 5 - whole.size(), '0');
        const std::string_view w = whole;
        const parse_status s = sexagesimal(w.substr(0, w.size() - 4), w.substr(w.size() - 4, 2),
                                           w.substr(w.size() - 2), p.fraction, 3, value);
        value = sign * value;
        return s;
    }

    // Decimal degrees (with an exponent, or after a letter).
    {
        double v = 0;
        const parse_status s = parse_number(text, v);
        if (s == parse_status::ok || s == parse_status::not_finite) {
            value = sign * v;
            return s;
        }
    }

    // Parts, each followed by its unit's mark, or separated by colons.
    part parts[3];
    int count = 0;
    bool colons = false;
    bool last_marked = false;
    std::string_view rest = text;
    while (!rest.empty()) {
        if (count == 3) return parse_status::not_a_number;
        const std::size_t used = read_part(rest, parts[count]);
        if (used == 0) return parse_status::not_a_number;
        rest.remove_prefix(used);
        int unit = 0;
        const std::size_t m = mark_at(rest, unit);
        last_marked = m != 0;
        if (m == 0) {
            // Only the last part may go without its mark (or colon).
            if (!rest.empty()) return parse_status::not_a_number;
            ++count;
            break;
        }
        if (unit == colon) {
            if (count > 0 && !colons) return parse_status::not_a_number;
            colons = true;
        } else {
            if (colons) return parse_status::not_a_number;
            if (unit != count) return parse_status::marks_out_of_order;
        }
        ++count;
        rest.remove_prefix(m);
        if (colons) {
            // A colon needs a part after it.
            if (rest.empty()) return parse_status::not_a_number;
        } else {
            while (!rest.empty() && is_space(rest.front()))
                rest.remove_prefix(1);
        }
    }
    if (count == 0) return parse_status::not_a_number;
    if (colons && count == 1) return parse_status::not_a_number;
    if (!colons && !last_marked && trailing_letter) return parse_status::last_mark_missing;
    for (int i = 0; i + 1 < count; ++i) {
        if (parts[i].has_point) return parse_status::fraction_not_last;
        if (parts[i].whole.empty()) return parse_status::not_a_number;
    }
    if (count == 1) {
        // Degrees alone, with their mark: a decimal number.
        const std::string_view num =
            text.substr(0, parts[0].whole.size() + parts[0].has_point + parts[0].fraction.size());
        double v = 0;
        const parse_status s = parse_number(num, v);
        value = sign * v;
        return s;
    }
    const part& last = parts[count - 1];
    if (last.whole.empty() && last.fraction.empty()) return parse_status::not_a_number;
    const parse_status s = sexagesimal(parts[0].whole, count == 3 ? parts[1].whole : "", last.whole,
                                       last.fraction, count, value);
    value = sign * value;
    return s;
}

int parse_zone(std::string_view text) {
    trim(text);
    static constexpr std::array<std::string_view, 19> roman = {
        "I",  "II",  "III",  "IV",  "V",  "VI",  "VII",  "VIII",  "IX", "X",
        "XI", "XII", "XIII", "XIV", "XV", "XVI", "XVII", "XVIII", "XIX"};
    if (!text.empty() && is_digit(text.front())) {
        if (text.size() > 2) return 0;
        int n = 0;
        for (char c : text) {
            if (!is_digit(c)) return 0;
            n = n * 10 + (c - '0');
        }
        return n >= 1 && n <= 19 ? n : 0;
    }
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    for (std::size_t i = 0; i < roman.size(); ++i) {
        if (upper == roman[i]) return static_cast<int>(i + 1);
    }
    return 0;
}

int parse_datum(std::string_view text) {
    trim(text);
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (lower == "0" || lower == "bessel" || lower == "tokyo") return 0;
    if (lower == "1" || lower == "grs80" || lower == "jgd2000" || lower == "jgd2011") return 1;
    if (lower == "2" || lower == "wgs84") return 2;
    return -1;
}

} // namespace gexo_cli
