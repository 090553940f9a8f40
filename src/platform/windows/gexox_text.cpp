// gexo_deg, gexo_zone and gexo_datum of GEXOX.dll: an angle, a zone and a
// datum written as text, read by the library's text layer (gexo/text.hpp),
// the very reader of the gexo command and the Python package. The text comes
// as UTF-16 (VBA's StrPtr of a String), so that the degree, prime and double
// prime signs and Japanese text arrive whatever the system's code page is;
// it is turned into UTF-8 here. A text with an unpaired surrogate is no
// text, and a text longer than 128 units is no angle, zone or datum anyone
// writes: both give NaN without being read.
#include "gexo/text.hpp"
#include "gexox.h"

#include <cstdint>
#include <limits>
#include <string_view>

namespace {

constexpr double failed = std::numeric_limits<double>::quiet_NaN();
constexpr std::size_t max_units = 128;

// The UTF-8 form of a NUL-terminated UTF-16 text, in `out` (room for
// 3 * max_units bytes); false for a text too long or not well formed.
bool to_utf8(const std::uint16_t* text, char* out, std::size_t& size) {
    if (text == nullptr) return false;
    std::size_t n = 0;
    for (std::size_t i = 0; text[i] != 0; ++i) {
        if (i == max_units) return false;
        std::uint32_t c = text[i];
        if (c >= 0xDC00 && c <= 0xDFFF) return false; // a low surrogate alone
        if (c >= 0xD800 && c <= 0xDBFF) {
            const std::uint32_t low = text[i + 1];
            if (low < 0xDC00 || low > 0xDFFF) return false; // a high surrogate alone
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out[n++] = static_cast<char>(c);
        } else if (c < 0x800) {
            out[n++] = static_cast<char>(0xC0 | (c >> 6));
            out[n++] = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out[n++] = static_cast<char>(0xE0 | (c >> 12));
            out[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out[n++] = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out[n++] = static_cast<char>(0xF0 | (c >> 18));
            out[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out[n++] = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    size = n;
    return true;
}

} // namespace

extern "C" double GEXOX_CALL gexo_deg(const std::uint16_t* text) {
    char utf8[3 * max_units];
    std::size_t n = 0;
    if (!to_utf8(text, utf8, n)) return failed;
    double v = 0.0; // read in the default floating-point environment, whatever the caller's
    return gx::parse_angle(std::string_view(utf8, n), gx::angle_axis::any, false, v) ==
                   gx::text_status::ok
               ? v
               : failed;
}

extern "C" double GEXOX_CALL gexo_zone(const std::uint16_t* text) {
    char utf8[3 * max_units];
    std::size_t n = 0;
    if (!to_utf8(text, utf8, n)) return failed;
    const int zone = gx::parse_zone(std::string_view(utf8, n));
    return zone != 0 ? zone : failed;
}

extern "C" double GEXOX_CALL gexo_datum(const std::uint16_t* text) {
    char utf8[3 * max_units];
    std::size_t n = 0;
    if (!to_utf8(text, utf8, n)) return failed;
    const gx::datum_name* d = gx::parse_datum(std::string_view(utf8, n));
    return d != nullptr ? static_cast<double>(d->datum) : failed;
}
