// Decimal numbers: gx::parse_number (on the text with its full-width
// characters folded) and the one-pass reader of the converter
// (plain_decimal) against strtod, the reference for correct rounding.
#include "decimal.h"
#include "gexo/text.hpp"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

bool digit(char c) {
    return c >= '0' && c <= '9';
}

// The length of the decimal number at the start of s, as the grammar has it:
// [+-] (digits [. digits*] | . digits) [(e|E) [+-] digits]; 0 if none.
std::size_t decimal_length(const std::string& s, bool exponent) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && digit(s[i]))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && digit(s[i]))
            ++i, ++digits;
    }
    if (digits == 0) return 0;
    if (exponent && i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        const std::size_t first = j;
        while (j < s.size() && digit(s[j]))
            ++j;
        if (j > first) i = j;
    }
    return i;
}

// Well-formed UTF-8 with full-width ASCII, the ideographic space and the
// minus sign folded to ASCII, as the text layer reads them; nothing for text
// that is not UTF-8.
std::optional<std::string> folded(const std::string& s) {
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

[[noreturn]] void fail(const std::string& text, const char* what) {
    std::fprintf(stderr, "'%s': %s\n", text.c_str(), what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    // parse_number: the whole (folded) text is the number, read as strtod
    // reads it; a NUL ends strtod's text but not ours.
    const std::string f = folded(text).value_or("\xFF");
    const double ref = std::strtod(f.c_str(), nullptr);
    double v = 0;
    const gx::text_status st = gx::parse_number(text, v);
    const bool whole = !f.empty() && decimal_length(f, true) == f.size();
    if (whole) {
        if (!std::isfinite(ref)) {
            if (st != gx::text_status::not_finite) fail(text, "overflow not reported");
        } else {
            if (st != gx::text_status::ok) fail(text, "number rejected");
            if (std::bit_cast<std::uint64_t>(v) != std::bit_cast<std::uint64_t>(ref)) {
                fail(text, "parse_number differs from strtod");
            }
        }
    } else if (st == gx::text_status::ok) {
        fail(text, "accepted outside the grammar");
    }

    // plain_decimal: [-]digits[.digits] with no exponent after it.
    const char* b = text.data();
    const char* e = b + text.size();
    double q = 0;
    const char* end = gexo_cli::plain_decimal(b, e, q);
    const std::size_t n = text.empty() || text[0] == '+' ? 0 : decimal_length(text, false);
    const bool exp_after = n < text.size() && (text[n] == 'e' || text[n] == 'E');
    const double qref = std::strtod(text.substr(0, n).c_str(), nullptr);
    // nullptr leaves the text to the general parser: allowed for any text,
    // needed for anything but a finite plain decimal number.
    if (end != nullptr) {
        if (n == 0 || exp_after || !std::isfinite(qref)) fail(text, "plain_decimal accepted");
        if (end != b + n) fail(text, "plain_decimal ends elsewhere");
        if (std::bit_cast<std::uint64_t>(q) != std::bit_cast<std::uint64_t>(qref)) {
            fail(text, "plain_decimal differs from strtod");
        }
    } else if (n > 0 && n <= 16 && !exp_after) {
        fail(text, "plain_decimal refused a short plain number"); // the common case must be quick
    }
    return 0;
}
