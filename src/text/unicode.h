// UTF-8 as the text layer reads it: strict validation, code points, and the
// folding of full-width and look-alike characters into ASCII.
#pragma once

#include <cstddef>
#include <string_view>

namespace gx::text {

// True for well-formed UTF-8: no stray or missing continuation bytes, no
// overlong forms, no surrogates (U+D800 to U+DFFF), nothing above U+10FFFF.
bool valid_utf8(std::string_view s) noexcept;

struct code_point {
    char32_t c;       // folded (see fold)
    std::size_t size; // bytes in the text
};

// The character as the grammars read it: full-width ASCII (U+FF01 to
// U+FF5E) as ASCII, the ideographic space U+3000 as a space, the minus sign
// U+2212 as '-'; every other character as it is.
constexpr char32_t fold(char32_t c) noexcept {
    if (c >= 0xFF01 && c <= 0xFF5E) return c - 0xFEE0;
    if (c == 0x3000) return U' ';
    if (c == 0x2212) return U'-';
    return c;
}

// The folded character of a lead byte of two to four bytes at byte i.
code_point folded_multibyte(std::string_view s, std::size_t i) noexcept;

// The folded character that starts at byte i of valid UTF-8 (i < s.size()).
inline code_point folded_at(std::string_view s, std::size_t i) noexcept {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) return {b, 1};
    return folded_multibyte(s, i);
}
// The folded character that ends at byte `end` of valid UTF-8 (end > 0).
code_point folded_before(std::string_view s, std::size_t end) noexcept;

constexpr bool is_blank(char32_t folded) noexcept {
    return folded == U' ' || folded == U'\t';
}
constexpr bool is_digit(char32_t folded) noexcept {
    return folded >= U'0' && folded <= U'9';
}

// s without the blanks (spaces, tabs, ideographic spaces) around it; s is
// valid UTF-8.
std::string_view trim(std::string_view s) noexcept;

} // namespace gx::text
