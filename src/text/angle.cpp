// Angles and decimal numbers as people type them (the grammar is written in
// gexo/text.hpp).
#include "core/fpguard.h"
#include "gexo/text.hpp"
#include "text/decimal.h"
#include "text/unicode.h"

#include <fast_float/fast_float.h>

#include <cmath>
#include <system_error>

namespace gx {

namespace {

using text::code_point;
using text::digits;
using text::folded_at;
using text::folded_before;

// s from byte i on (i <= s.size()); substr would check, and bring in the C++
// runtime's exceptions, which the companion DLL does without.
std::string_view rest_of(std::string_view s, std::size_t i) {
    return {s.data() + i, s.size() - i};
}

constexpr int other_axis = 2; // hemisphere(): a hemisphere of the other axis

// The sign of a hemisphere letter (folded) for the axis: 1 or -1 (S and W
// negative), 0 for no letter, other_axis for a letter of the other axis.
int hemisphere(char32_t c, angle_axis ax) {
    const bool lat = ax != angle_axis::longitude;
    const bool lon = ax != angle_axis::latitude;
    switch (c) {
    case U'N':
        return lat ? 1 : other_axis;
    case U'S':
        return lat ? -1 : other_axis;
    case U'E':
        return lon ? 1 : other_axis;
    case U'W':
        return lon ? -1 : other_axis;
    default:
        return 0;
    }
}

// 北緯 (north latitude), 南緯, 東経 (east longitude), 西経 at the start of s:
// its sign as hemisphere() gives it and its length in bytes, or 0.
int hemisphere_word(std::string_view s, angle_axis ax, std::size_t& size) {
    struct word {
        std::string_view text;
        char32_t letter;
    };
    static constexpr word words[] = {
        {"\xE5\x8C\x97\xE7\xB7\xAF", U'N'}, // 北緯
        {"\xE5\x8D\x97\xE7\xB7\xAF", U'S'}, // 南緯
        {"\xE6\x9D\xB1\xE7\xB5\x8C", U'E'}, // 東経
        {"\xE8\xA5\xBF\xE7\xB5\x8C", U'W'}, // 西経
    };
    for (const word& w : words) {
        if (s.starts_with(w.text)) {
            size = w.text.size();
            return hemisphere(w.letter, ax);
        }
    }
    return 0;
}

enum unit { degrees_unit, minutes_unit, seconds_unit, colon_unit, no_unit };

struct mark {
    unit u = no_unit;
    std::size_t size = 0;
    bool kanji_seconds = false; // 秒, after which the seconds' decimals may follow
};

// The unit mark (or colon) at the start of s.
mark mark_at(std::string_view s) {
    if (s.empty()) return {};
    const code_point c = folded_at(s, 0);
    switch (c.c) {
    case U'd':
    case 0x00B0: // ° degree sign
    case 0x00BA: // º masculine ordinal, typed for a degree sign
    case 0x02DA: // ˚ ring above, typed for a degree sign
    case 0x5EA6: // 度
        return {degrees_unit, c.size};
    case U'\'':
        // Two apostrophes are the seconds' mark.
        if (s.size() > c.size && folded_at(s, c.size).c == U'\'') {
            return {seconds_unit, c.size + folded_at(s, c.size).size};
        }
        return {minutes_unit, c.size};
    case U'm':
    case 0x2032: // ′ prime
    case 0x2019: // ’ right single quotation mark, often typed for a prime
    case 0x5206: // 分
        return {minutes_unit, c.size};
    case U's':
    case U'"':
    case 0x2033: // ″ double prime
    case 0x201D: // ” right double quotation mark, often typed for a double prime
        return {seconds_unit, c.size};
    case 0x79D2: // 秒
        return {seconds_unit, c.size, true};
    case U':':
        return {colon_unit, c.size};
    default:
        return {};
    }
}

// One part of a sexagesimal angle: whole digits, optionally a point and a
// fraction; where it is in the text.
struct part {
    digits whole;
    digits fraction;
    bool has_point = false;
    std::size_t begin = 0, end = 0;
};

// The part at byte i of s; false when there is none.
bool read_part(std::string_view s, std::size_t i, part& p) {
    p.begin = i;
    p.whole = text::digits_at(s, i);
    i = p.whole.end();
    p.fraction = digits();
    p.has_point = false;
    if (i < s.size()) {
        const code_point c = folded_at(s, i);
        if (c.c == U'.') {
            p.has_point = true;
            p.fraction = text::digits_at(s, i + c.size);
            i = p.fraction.end();
        }
    }
    p.end = i;
    return !(p.whole.empty() && p.fraction.empty());
}

void skip_blanks(std::string_view s, std::size_t& i) {
    while (i < s.size()) {
        const code_point c = folded_at(s, i);
        if (!text::is_blank(c.c)) break;
        i += c.size;
    }
}

// Degrees from whole degrees and minutes and the last part with its
// fraction; parts = 2: the minutes are the last part, no seconds.
text_status sexagesimal(const digits& deg, const digits& min, const digits& last_whole,
                        const digits& last_fraction, int parts, double& value) {
    const unsigned last = text::capped_value(last_whole, 60);
    if (parts == 3) {
        const unsigned m = text::capped_value(min, 60);
        if (m >= 60) return text_status::minutes_range;
        if (last >= 60) return text_status::seconds_range;
        return text::nearest_sexagesimal(deg, m * 60 + last, last_fraction, 3600, value);
    }
    if (last >= 60) return text_status::minutes_range;
    return text::nearest_sexagesimal(deg, last, last_fraction, 60, value);
}

// DDDMMSS.sss: the last two whole digits are seconds, the two before them
// minutes, the rest degrees (missing digits are zeros).
text_status packed_angle(const part& p, double& value) {
    const std::size_t n = p.whole.count();
    const std::size_t lead = n > 4 ? n - 4 : 0;
    const digits deg = p.whole.first(lead);
    unsigned d[4] = {0, 0, 0, 0};
    std::size_t k = 4 - (n - lead);
    for (auto r = p.whole.after(lead).read(); !r.done();)
        d[k++] = r.next();
    const unsigned minutes = d[0] * 10 + d[1];
    const unsigned seconds = d[2] * 10 + d[3];
    if (minutes >= 60) return text_status::minutes_range;
    if (seconds >= 60) return text_status::seconds_range;
    return text::nearest_sexagesimal(deg, minutes * 60 + seconds, p.fraction, 3600, value);
}

// Plain decimal degrees in ASCII between blanks, by far the most common form,
// in one pass: the same value as the general path gives them. False for any
// other text.
bool plain_decimal(std::string_view text, double& value) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    if (text.empty()) return false;
    const char first = text.front();
    if (!((first >= '0' && first <= '9') || first == '-' || first == '.')) return false;
    const char* e = text.data() + text.size();
    const auto r = fast_float::from_chars(text.data(), e, value);
    return r.ptr == e && r.ec == std::errc() && std::isfinite(value);
}

text_status angle(std::string_view text, angle_axis ax, bool packed, double& value) {
    text = text::trim(text);
    if (text.empty()) return text_status::not_a_number;

    // A decimal number with its sign (not plain ASCII: "+36.5", "３６．５",
    // "−36.5"), or nan, inf, a number beyond the doubles' range: not finite.
    if (!packed) {
        const text_status s = text::read_decimal(text, true, value);
        if (s == text_status::ok || s == text_status::not_finite) return s;
    } else if (double v = 0; text::read_decimal(text, true, v) == text_status::not_finite) {
        return text_status::not_finite;
    }

    // A hemisphere before or after the body, not both, not with a sign.
    int sign = 1;
    int hemispheres = 0;
    bool trailing_letter = false;
    for (const bool front : {true, false}) {
        if (text.empty()) break;
        std::size_t size = 0;
        int h = 0;
        if (front) {
            h = hemisphere_word(text, ax, size);
            if (h == 0) {
                const code_point c = folded_at(text, 0);
                h = hemisphere(c.c, ax);
                size = c.size;
            }
        } else {
            const code_point c = folded_before(text, text.size());
            h = hemisphere(c.c, ax);
            size = c.size;
        }
        if (h == 0) continue;
        if (h == other_axis) return text_status::wrong_hemisphere;
        sign = h;
        ++hemispheres;
        trailing_letter = !front;
        if (front) {
            text.remove_prefix(size);
        } else {
            text.remove_suffix(size);
        }
        text = text::trim(text);
    }
    if (hemispheres > 1) return text_status::sign_and_hemisphere;
    if (text.empty()) return text_status::not_a_number;
    {
        const code_point c = folded_at(text, 0);
        if (c.c == U'-' || c.c == U'+') {
            if (hemispheres > 0) return text_status::sign_and_hemisphere;
            sign = c.c == U'-' ? -1 : 1;
            text.remove_prefix(c.size);
        }
    }
    if (text.empty()) return text_status::not_a_number;
    {
        const char32_t c = folded_at(text, 0).c;
        if (!(text::is_digit(c) || c == U'.')) return text_status::not_a_number;
    }

    if (packed) {
        // DDDMMSS.sss as one unsigned decimal number.
        part p;
        if (!read_part(text, 0, p) || p.end != text.size() || p.whole.empty()) {
            return text_status::not_a_number;
        }
        const text_status s = packed_angle(p, value);
        value = sign * value;
        return s;
    }

    // Decimal degrees after a hemisphere (without one, the whole text was
    // tried above).
    if (hemispheres > 0) {
        double v = 0;
        const text_status s = text::read_decimal(text, false, v);
        if (s == text_status::ok || s == text_status::not_finite) {
            value = sign * v;
            return s;
        }
    }

    // Parts, each followed by its unit's mark, or separated by colons.
    part parts[3];
    int count = 0;
    bool colons = false;
    bool last_marked = false;
    std::size_t i = 0;
    while (i < text.size()) {
        if (count == 3) return text_status::not_a_number;
        part& p = parts[count];
        if (!read_part(text, i, p)) return text_status::not_a_number;
        i = p.end;
        const mark m = mark_at(rest_of(text, i));
        last_marked = m.u != no_unit;
        if (m.u == no_unit) {
            // Only the last part may go without its mark (or colon).
            if (i != text.size()) return text_status::not_a_number;
            ++count;
            break;
        }
        if (m.u == colon_unit) {
            if (count > 0 && !colons) return text_status::not_a_number;
            colons = true;
        } else {
            if (colons) return text_status::not_a_number;
            if (m.u != count) return text_status::marks_out_of_order;
        }
        ++count;
        i += m.size;
        if (m.kanji_seconds && !p.has_point && i < text.size() &&
            text::is_digit(folded_at(text, i).c)) {
            // 13秒58925: the seconds' decimals after 秒, the end of the angle.
            p.fraction = text::digits_at(text, i);
            p.has_point = true;
            i = p.fraction.end();
            if (i != text.size()) return text_status::not_a_number;
            break;
        }
        if (colons) {
            // A colon needs a part after it.
            if (i == text.size()) return text_status::not_a_number;
        } else {
            skip_blanks(text, i);
        }
    }
    if (count == 0) return text_status::not_a_number;
    if (colons && count == 1) return text_status::not_a_number;
    if (!colons && !last_marked && trailing_letter) return text_status::last_mark_missing;
    for (int k = 0; k + 1 < count; ++k) {
        if (parts[k].has_point) return text_status::fraction_not_last;
        if (parts[k].whole.empty()) return text_status::not_a_number;
    }
    if (count == 1) {
        // Degrees alone, with their mark: a decimal number.
        double v = 0;
        const text_status s = text::read_decimal(
            rest_of(text, parts[0].begin).substr(0, parts[0].end - parts[0].begin), false, v);
        value = sign * v;
        return s;
    }
    const part& last = parts[count - 1];
    if (last.whole.empty() && last.fraction.empty()) return text_status::not_a_number;
    const text_status s = sexagesimal(parts[0].whole, count == 3 ? parts[1].whole : digits(),
                                      last.whole, last.fraction, count, value);
    value = sign * value;
    return s;
}

} // namespace

text_status parse_angle(std::string_view text, angle_axis axis, bool packed,
                        double& degrees) noexcept {
    detail::fp_guard guard;
    double v = 0;
    if (!packed && plain_decimal(text, v)) {
        degrees = v;
        return text_status::ok; // ASCII, so UTF-8
    }
    if (!text::valid_utf8(text)) return text_status::not_utf8;
    const text_status s = angle(text, axis, packed, v);
    if (s == text_status::ok) degrees = v;
    return s;
}

text_status parse_number(std::string_view text, double& value) noexcept {
    if (!text::valid_utf8(text)) return text_status::not_utf8;
    detail::fp_guard guard;
    double v = 0;
    const text_status s = text::read_decimal(text, true, v);
    if (s == text_status::ok) value = v;
    return s;
}

std::string_view text_problem(text_status status, angle_axis axis) noexcept {
    switch (status) {
    case text_status::ok:
        return {};
    case text_status::not_a_number:
        return "is not a number or an angle";
    case text_status::minutes_range:
        return "has minutes of 60 or more";
    case text_status::seconds_range:
        return "has seconds of 60 or more";
    case text_status::not_finite:
        return "is not finite";
    case text_status::wrong_hemisphere:
        return axis == angle_axis::latitude ? "has a longitude's hemisphere letter (a latitude "
                                              "takes N or S, or 北緯 or 南緯)"
                                            : "has a latitude's hemisphere letter (a longitude "
                                              "takes E or W, or 東経 or 西経)";
    case text_status::sign_and_hemisphere:
        return "has more than one sign or hemisphere letter";
    case text_status::marks_out_of_order:
        return "has its unit marks out of order (degrees, then minutes, then seconds)";
    case text_status::fraction_not_last:
        return "has a fraction before its last part";
    case text_status::last_mark_missing:
        return "needs the unit mark of its last part before the hemisphere letter";
    case text_status::not_utf8:
        return "is not a number or an angle (it has bytes that are not text)";
    }
    return {};
}

} // namespace gx
