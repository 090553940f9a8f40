// Zones as people type them (the grammar is written in
// gexo/text.hpp).
#include "gexo/text.hpp"
#include "text/unicode.h"

namespace gx {

namespace {

using text::code_point;
using text::folded_at;

// The value of a Roman numeral character: Ⅰ to Ⅻ (U+2160 to U+216B) and ⅰ
// to ⅻ (U+2170 to U+217B) are 1 to 12; 0 for any other character.
int roman_character(char32_t c) {
    if (c >= 0x2160 && c <= 0x216B) return static_cast<int>(c - 0x2160) + 1;
    if (c >= 0x2170 && c <= 0x217B) return static_cast<int>(c - 0x2170) + 1;
    return 0;
}

// The value of a kanji numeral from 一 to 九, 10 for 十, 0 for anything else.
int kanji_digit(char32_t c) {
    switch (c) {
    case 0x4E00: // 一
        return 1;
    case 0x4E8C: // 二
        return 2;
    case 0x4E09: // 三
        return 3;
    case 0x56DB: // 四
        return 4;
    case 0x4E94: // 五
        return 5;
    case 0x516D: // 六
        return 6;
    case 0x4E03: // 七
        return 7;
    case 0x516B: // 八
        return 8;
    case 0x4E5D: // 九
        return 9;
    case 0x5341: // 十
        return 10;
    default:
        return 0;
    }
}

// Up to three folded characters of s (more: count is 4).
struct characters {
    char32_t c[3] = {};
    int count = 0;
};

characters read_characters(std::string_view s) {
    characters r;
    for (std::size_t i = 0; i < s.size();) {
        const code_point c = folded_at(s, i);
        if (r.count == 3) {
            r.count = 4;
            break;
        }
        r.c[r.count++] = c.c;
        i += c.size;
    }
    return r;
}

// The number a numeral writes (no blanks, no 第 or 系), or 0.
int numeral(std::string_view s) {
    const characters ch = read_characters(s);
    if (ch.count == 0) return 0;
    // One or two digits: 9, 09, 19.
    if (ch.count <= 2 && text::is_digit(ch.c[0]) && (ch.count == 1 || text::is_digit(ch.c[1]))) {
        int n = 0;
        for (int k = 0; k < ch.count; ++k)
            n = n * 10 + static_cast<int>(ch.c[k] - U'0');
        return n;
    }
    // Roman numeral characters: one of Ⅰ to Ⅻ, or Ⅹ and one of Ⅰ to Ⅸ.
    if (const int a = roman_character(ch.c[0]); a != 0) {
        if (ch.count == 1) return a;
        const int b = roman_character(ch.c[1]);
        return ch.count == 2 && a == 10 && b >= 1 && b <= 9 ? 10 + b : 0;
    }
    // Kanji numerals: 一 to 九, 十, 十一 to 十九.
    if (const int a = kanji_digit(ch.c[0]); a != 0) {
        if (ch.count == 1) return a;
        const int b = kanji_digit(ch.c[1]);
        return ch.count == 2 && a == 10 && b >= 1 && b <= 9 ? 10 + b : 0;
    }
    // ASCII Roman numerals, any case: exactly the zones' own.
    char upper[8];
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size();) {
        const code_point c = folded_at(s, i);
        char32_t u = c.c;
        if (u >= U'a' && u <= U'z') u = u - U'a' + U'A';
        if (!(u == U'I' || u == U'V' || u == U'X') || n == sizeof upper) return 0;
        upper[n++] = static_cast<char>(u);
        i += c.size;
    }
    const std::string_view r(upper, n);
    for (const zone_info& z : zones) {
        if (z.roman == r) return z.number;
    }
    return 0;
}

} // namespace

int parse_zone(std::string_view t) noexcept {
    if (!text::valid_utf8(t)) return 0;
    t = text::trim(t);
    if (t.starts_with("\xE7\xAC\xAC")) t.remove_prefix(3); // 第
    if (t.ends_with("\xE7\xB3\xBB")) t.remove_suffix(3);   // 系
    const int n = numeral(t);
    return zone::valid(n) ? n : 0;
}

} // namespace gx
