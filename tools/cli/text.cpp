#include "text.h"

namespace gexo_cli {

std::size_t utf8_length(std::string_view s) {
    if (s.empty()) return 0;
    const auto b = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned c = b(0);
    if (c < 0x80) return 1;
    std::size_t n = 0;
    unsigned lo = 0x80, hi = 0xBF; // range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) lo = 0xA0; // no overlong forms
        if (c == 0xED) hi = 0x9F; // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90; // no overlong forms
        if (c == 0xF4) hi = 0x8F; // nothing beyond U+10FFFF
    } else {
        return 0;
    }
    if (s.size() < n || b(1) < lo || b(1) > hi) return 0;
    for (std::size_t i = 2; i < n; ++i) {
        if ((b(i) & 0xC0) != 0x80) return 0;
    }
    return n;
}

namespace {

// Appends the character at the start of s (printable or escaped); returns its length.
std::size_t put_char(std::string& out, std::string_view s) {
    static const char hex[] = "0123456789ABCDEF";
    // A byte of an input that is not text in its encoding travels as an
    // escape, U+DC00 + the byte (encoding.h): shown as that byte.
    if (s.size() >= 3 && s[0] == '\xED' && static_cast<unsigned char>(s[1]) >= 0xB2 &&
        static_cast<unsigned char>(s[1]) <= 0xB3 &&
        (static_cast<unsigned char>(s[2]) & 0xC0) == 0x80) {
        const unsigned x = (static_cast<unsigned char>(s[1]) & 0x03u) << 6 |
                           (static_cast<unsigned char>(s[2]) & 0x3Fu);
        out += "\\x";
        out += hex[x >> 4];
        out += hex[x & 15];
        return 3;
    }
    const std::size_t n = utf8_length(s);
    const auto c = static_cast<unsigned char>(s[0]);
    // C1 control characters (U+0080 to U+009F) are escaped as well.
    const bool control = n == 1 ? (c < 0x20 || c == 0x7F)
                                : n == 2 && c == 0xC2 && static_cast<unsigned char>(s[1]) < 0xA0;
    if (n == 1 && c == '\t') {
        out += "\\t";
    } else if (n == 0 || control) {
        const std::size_t bytes = n == 0 ? 1 : n;
        for (std::size_t i = 0; i < bytes; ++i) {
            const auto x = static_cast<unsigned char>(s[i]);
            out += "\\x";
            out += hex[x >> 4];
            out += hex[x & 15];
        }
        return bytes;
    } else {
        out.append(s.substr(0, n));
    }
    return n;
}

} // namespace

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty())
        text.remove_prefix(put_char(out, text));
    return out;
}

std::string excerpt(std::string_view text, std::size_t limit) {
    std::string out = "'";
    std::size_t chars = 0;
    while (!text.empty() && chars < limit) {
        text.remove_prefix(put_char(out, text));
        ++chars;
    }
    if (!text.empty()) out += "...";
    out += "'";
    return out;
}

} // namespace gexo_cli
