#include "zones.h"

#include "angles.h"

#include <string>

namespace gexo_cli {

namespace {

constexpr std::string_view romans[20] = {"",    "I",    "II",  "III",  "IV",    "V",   "VI",
                                         "VII", "VIII", "IX",  "X",    "XI",    "XII", "XIII",
                                         "XIV", "XV",   "XVI", "XVII", "XVIII", "XIX"};

} // namespace

std::string_view roman_zone(int zone) {
    return zone >= 1 && zone <= 19 ? romans[zone] : std::string_view{};
}

int parse_zone_text(std::string_view text) {
    // Full-width digits and letters, the Roman numeral characters and the
    // ideographic space made ASCII; anything else kept as it is.
    std::string s;
    for (std::size_t i = 0; i < text.size();) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        if (b0 == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
            const auto b2 = static_cast<unsigned char>(text[i + 2]);
            if (b2 >= 0xA0 && b2 <= 0xAB) { // U+2160 to U+216B: Ⅰ to Ⅻ
                s.append(romans[b2 - 0xA0 + 1]);
                i += 3;
                continue;
            }
            if (b2 >= 0xB0 && b2 <= 0xBB) { // U+2170 to U+217B: ⅰ to ⅻ
                s.append(romans[b2 - 0xB0 + 1]);
                i += 3;
                continue;
            }
        }
        if (b0 == 0xEF && i + 2 < text.size()) {
            // U+FF01 to U+FF5E: EF BC 81 to EF BD 9E.
            const auto b1 = static_cast<unsigned char>(text[i + 1]);
            const auto b2 = static_cast<unsigned char>(text[i + 2]);
            const unsigned cp = (0xFu << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
            if (cp >= 0xFF01 && cp <= 0xFF5E) {
                s += static_cast<char>(cp - 0xFEE0);
                i += 3;
                continue;
            }
        }
        if (text.substr(i, 3) == "\xE3\x80\x80") { // ideographic space
            s += ' ';
            i += 3;
            continue;
        }
        s += text[i];
        ++i;
    }
    std::string_view v = s;
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t'))
        v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t'))
        v.remove_suffix(1);
    if (v.starts_with("第")) v.remove_prefix(std::string_view("第").size());
    if (v.ends_with("系")) v.remove_suffix(std::string_view("系").size());
    if (v.empty() || v.front() == ' ' || v.back() == ' ') return 0;
    return parse_zone(v);
}

} // namespace gexo_cli
