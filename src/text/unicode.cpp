/*
 * Checks UTF-8 byte by byte from each lead byte, decodes the character at a byte index or ending
 * before one and passes it through fold, and strips blanks from both ends. folded_multibyte,
 * folded_before and trim read bytes without checking them, so text must pass valid_utf8 first, as
 * parse_zone does before calling trim.
 */
#include "text/unicode.h"

#include <cstdint>

namespace gx::text {

bool valid_utf8(std::string_view s) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* const end = p + s.size();
    while (p != end) {
        const unsigned b = *p;
        if (b < 0x80) {
            ++p;
            continue;
        }
        // The lead byte sets the length and the range of the second byte
        // (which excludes overlong forms, surrogates and code points beyond
        // U+10FFFF); every further byte is 80 to BF.
        std::size_t n = 0;
        // E0 needs A0 to BF next (lower is an overlong form below U+0800), ED needs 80 to 9F
        // (higher is a surrogate), F0 needs 90 or more (overlong below U+10000), F4 needs 8F or
        // less (beyond U+10FFFF); C0, C1 and F5 to FF fail below.
        unsigned lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            n = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            n = 3;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            n = 4;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        // A sequence cut short by the end of s fails here, before p[1] or p[k] is read past the
        // end.
        if (static_cast<std::size_t>(end - p) < n) return false;
        if (p[1] < lo || p[1] > hi) return false;
        for (std::size_t k = 2; k < n; ++k) {
            if (p[k] < 0x80 || p[k] > 0xBF) return false;
        }
        p += n;
    }
    return true;
}

code_point folded_multibyte(std::string_view s, std::size_t i) noexcept {
    const auto b = [&](std::size_t k) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(s[i + k]));
    };
    const std::uint32_t b0 = b(0);
    // The lead byte's range picks the length; for example EF BC 93 gives 0xF000 | 0xF00 | 0x13 =
    // U+FF13, which fold makes '3'.
    if (b0 < 0xE0) return {fold(((b0 & 0x1F) << 6) | (b(1) & 0x3F)), 2};
    if (b0 < 0xF0) return {fold(((b0 & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F)), 3};
    return {
        fold(((b0 & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F)),
        4};
}

code_point folded_before(std::string_view s, std::size_t end) noexcept {
    // Steps back over continuation bytes (10xxxxxx) to the lead byte; end must be above 0, and i
    // stops at 0.
    std::size_t i = end - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
        --i;
    return folded_at(s, i);
}

std::string_view trim(std::string_view s) noexcept {
    while (!s.empty()) {
        const code_point c = folded_at(s, 0);
        if (!is_blank(c.c)) break;
        // Removes c.size bytes, the encoded length, so an ideographic space takes three bytes off.
        s.remove_prefix(c.size);
    }
    while (!s.empty()) {
        const code_point c = folded_before(s, s.size());
        if (!is_blank(c.c)) break;
        s.remove_suffix(c.size);
    }
    return s;
}

} // namespace gx::text
