/*
 * Turns column header names into a normalized form and maps them to column roles. normalized_name
 * walks the bytes with next_char to get code points, folds full-width ASCII, the ideographic space
 * and upper case, drops blanks, underscores and a trailing bracketed unit, then writes the rest
 * back as UTF-8 with put_utf8. role_of and same_name compare only these normalized strings,
 * role_of against the names table, so a table entry is reachable only if it is written in
 * normalized form.
 */
#include "header_names.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace gexo_cli {

namespace {

// Decodes the UTF-8 character at s[i] (a byte that is not valid UTF-8
// stands for itself); returns its length.
std::size_t next_char(std::string_view s, std::size_t i, std::uint32_t& cp) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length: 0xC0 to 0xDF two, 0xE0 to 0xEF three, 0xF0 and above four;
    // ASCII and stray continuation bytes (0x80 to 0xBF) count as one.
    std::size_t len = b0 < 0x80 ? 1 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 1;
    if (i + len > s.size()) len = 1;
    if (len == 1) {
        cp = b0;
        return 1;
    }
    // 0x7F >> len keeps the payload bits of the lead byte: five for len 2, four for 3, three for
    // 4; "φ" (CF 86) gives 0x0F, then 0x0F << 6 | 0x06 = 0x3C6.
    cp = b0 & (0x7Fu >> len);
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        // A byte that does not continue the sequence makes the lead byte stand alone, and scanning
        // resumes at the byte after it, so the offending byte is read afresh.
        if ((b & 0xC0) != 0x80) {
            cp = b0;
            return 1;
        }
        cp = cp << 6 | (b & 0x3Fu);
    }
    return len;
}

// The code points from next_char stay below 0x200000, so four bytes always hold them; a lone
// invalid byte such as 0xE9 comes back as the two bytes C3 A9.
void put_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

struct named_role {
    std::string_view name; // normalized
    column_role role;
};

constexpr std::array<named_role, 45> names = {{
    {"lat", column_role::latitude},
    {"latitude", column_role::latitude},
    {"緯度", column_role::latitude},
    {"北緯", column_role::latitude},
    {"b", column_role::latitude},
    {"phi", column_role::latitude},
    {"φ", column_role::latitude},
    {"ϕ", column_role::latitude},
    {"lon", column_role::longitude},
    {"long", column_role::longitude},
    {"lng", column_role::longitude},
    {"longitude", column_role::longitude},
    {"経度", column_role::longitude},
    {"東経", column_role::longitude},
    {"l", column_role::longitude},
    {"lambda", column_role::longitude},
    {"λ", column_role::longitude},
    {"x", column_role::northing},
    {"x座標", column_role::northing},
    {"x座標値", column_role::northing},
    {"xnorth", column_role::northing},
    {"xnorthing", column_role::northing},
    {"northing", column_role::northing},
    {"north", column_role::northing},
    {"n", column_role::northing},
    {"北距", column_role::northing},
    {"y", column_role::easting},
    {"y座標", column_role::easting},
    {"y座標値", column_role::easting},
    {"yeast", column_role::easting},
    {"yeasting", column_role::easting},
    {"easting", column_role::easting},
    {"east", column_role::easting},
    {"e", column_role::easting},
    {"東距", column_role::easting},
    {"zone", column_role::zone},
    {"系", column_role::zone},
    {"系番号", column_role::zone},
    {"系番", column_role::zone},
    {"座標系", column_role::zone},
    {"座標系番号", column_role::zone},
    {"平面直角座標系", column_role::zone},
    {"平面直角座標系番号", column_role::zone},
    {"kei", column_role::zone},
    {"zoneno", column_role::zone},
}};

} // namespace

std::string normalized_name(std::string_view name) {
    // Code points, full-width forms made ASCII.
    std::u32string cps;
    for (std::size_t i = 0; i < name.size();) {
        std::uint32_t cp = 0;
        i += next_char(name, i, cp);
        // Subtracting 0xFEE0 maps U+FF01 to U+FF5E onto '!' to '~': 'Ｘ' (U+FF38) becomes 'X',
        // which the lower-casing then makes 'x'; full-width brackets become ( and ), so the unit
        // check below sees them.
        if (cp >= 0xFF01 && cp <= 0xFF5E) cp -= 0xFEE0; // full-width ASCII
        if (cp == 0x3000) cp = ' ';                     // ideographic space
        if (cp >= 'A' && cp <= 'Z') cp += 'a' - 'A';
        cps.push_back(cp);
    }
    const auto blank = [](char32_t c) { return c == ' ' || c == '\t' || c == '_'; };
    // Blanks and underscores go wherever they stand: "X_north" becomes "xnorth".
    cps.erase(std::remove_if(cps.begin(), cps.end(), blank), cps.end());
    // A trailing unit in brackets, unless the brackets are the whole name.
    if (!cps.empty() && (cps.back() == ')' || cps.back() == ']')) {
        const char32_t open = cps.back() == ')' ? U'(' : U'[';
        // rfind takes the last opening bracket of the same kind: "x座標(m)" is cut to "x座標",
        // "a(b)(c)" to "a(b)", while "(m)" alone stays because at is 0.
        const std::size_t at = cps.rfind(open);
        if (at != std::u32string::npos && at > 0) cps.resize(at);
    }
    std::string out;
    for (char32_t c : cps)
        put_utf8(out, c);
    return out;
}

// A linear search; the first entry equal to the normalized name decides, and no match gives none.
column_role role_of(std::string_view name) {
    const std::string n = normalized_name(name);
    for (const auto& r : names) {
        if (r.name == n) return r.role;
    }
    return column_role::none;
}

bool same_name(std::string_view a, std::string_view b) {
    return normalized_name(a) == normalized_name(b);
}

} // namespace gexo_cli
