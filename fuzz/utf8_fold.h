// The fuzzers' own reading of UTF-8 as the text layer folds it, written
// apart from the library so that the two can be compared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace fuzz_oracle {

// Well-formed UTF-8, folded as the grammar reads it: full-width ASCII as
// ASCII, the ideographic space as a space, the minus sign as '-'; nothing
// for text that is not UTF-8.
inline std::optional<std::string> folded(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
        if ((b >= 0x80 && b < 0xC2) || b > 0xF4 || i + n > s.size()) return std::nullopt;
        std::uint32_t c = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
        for (std::size_t k = 1; k < n; ++k) {
            const auto t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80) return std::nullopt;
            c = (c << 6) | (t & 0x3F);
        }
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < least[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
        if (c >= 0xFF01 && c <= 0xFF5E) {
            out += static_cast<char>(c - 0xFEE0);
        } else if (c == 0x3000) {
            out += ' ';
        } else if (c == 0x2212) {
            out += '-';
        } else {
            out.append(s, i, n);
        }
        i += n;
    }
    return out;
}

} // namespace fuzz_oracle
