// The one-pass reader of plain decimal numbers, the common case of the
// command's input; inline, for the converter's row loop.
#pragma once

#include <fast_float/fast_float.h>

#include <cmath>
#include <cstdint>
#include <system_error>

namespace gexo_cli {

inline constexpr double exact_pow10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                           1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A plain decimal number ([-]digits[.digits]) at p, read to the nearest
// double; returns its end, or nullptr when the text there is not of that
// form (a sign '+', an exponent, no digits, ...) and needs the general
// parser. With at most 15 significant digits and 22 decimals, both the
// digits and the power of ten are exact doubles and the one division
// rounds correctly; longer numbers go to fast_float.
inline const char* plain_decimal(const char* p, const char* end, double& v) {
    const char* const start = p;
    const bool negative = p != end && *p == '-';
    p += negative ? 1 : 0;
    std::uint64_t w = 0;
    int digits = 0;
    int decimals = 0;
    while (p != end && static_cast<unsigned>(*p - '0') < 10) {
        w = w * 10 + static_cast<unsigned>(*p - '0');
        ++digits;
        ++p;
    }
    if (p != end && *p == '.') {
        ++p;
        while (p != end && static_cast<unsigned>(*p - '0') < 10) {
            w = w * 10 + static_cast<unsigned>(*p - '0');
            ++digits;
            ++decimals;
            ++p;
        }
    }
    if (digits == 0 || (p != end && (*p == 'e' || *p == 'E'))) return nullptr;
    if (digits <= 15 && decimals <= 22) {
        const double m = static_cast<double>(w) / exact_pow10[decimals];
        v = negative ? -m : m;
        return p;
    }
    const auto r = fast_float::from_chars(start, p, v);
    if (r.ptr != p || r.ec != std::errc() || !std::isfinite(v)) return nullptr;
    return p;
}

} // namespace gexo_cli
