// Decimal numbers: gx::parse_number (on the text with its full-width
// characters folded) and the one-pass reader of the converter
// (plain_decimal) against strtod, the reference for correct rounding.
#include "decimal.h"
#include "gexo/text.hpp"
#include "utf8_fold.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

using fuzz_oracle::folded;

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
