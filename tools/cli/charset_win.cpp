// The system's converter on Windows: code page 932 (what Japanese Windows
// and its spreadsheets write as Shift_JIS) to and from UTF-32LE, through the
// system's own tables (MultiByteToWideChar, WideCharToMultiByte).
#include "charset.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

namespace gexo_cli {

namespace {

constexpr UINT cp932 = 932;

// The direction, kept in state_.
char decoding = 'd'; // CP932 to UTF-32LE
char encoding = 'e'; // UTF-32LE to CP932

// A null name matches nothing, which leads the constructor to throw.
bool is(const char* name, std::string_view wanted) {
    return name != nullptr && std::string_view(name) == wanted;
}

} // namespace

charset_converter::charset_converter(const char* to, const char* from) {
    if (is(from, "CP932") && is(to, "UTF-32LE")) {
        state_ = &decoding;
    } else if (is(from, "UTF-32LE") && is(to, "CP932")) {
        state_ = &encoding;
    } else {
        throw std::runtime_error(std::string("Windows cannot convert ") + (from ? from : "?") +
                                 " to " + (to ? to : "?") + " here");
    }
}

charset_converter::~charset_converter() = default;

bool charset_converter::convert(const char* in, std::size_t n, char* out, std::size_t room,
                                std::size_t& written) {
    written = 0;
    // Empty input succeeds, with nothing written, before any system call.
    if (n == 0) return true;
    // Longer inputs are refused, so the int length below cannot overflow.
    if (n > 0x10000) return false;
    const int len = static_cast<int>(n);
    if (state_ == &decoding) {
        std::wstring w(n, L'\0');
        // The output buffer is given n units, the input's length. MB_ERR_INVALID_CHARS makes an
        // invalid sequence fail instead of being replaced.
        const int k = MultiByteToWideChar(cp932, MB_ERR_INVALID_CHARS, in, len, w.data(), len);
        if (k <= 0) return false;
        for (int i = 0; i < k; ++i) {
            std::uint32_t cp = static_cast<std::uint16_t>(w[static_cast<std::size_t>(i)]);
            // A high surrogate followed by another unit is joined with it: units 0xD83D and 0xDE00
            // give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < k) {
                const std::uint32_t low =
                    static_cast<std::uint16_t>(w[static_cast<std::size_t>(++i)]);
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            }
            if (written + 4 > room) return false;
            // Writes the code point as four bytes, least significant first, as UTF-32LE wants.
            for (int b = 0; b < 4; ++b)
                out[written++] = static_cast<char>((cp >> (8 * b)) & 0xFF);
        }
        return true;
    }
    // UTF-32LE to UTF-16, then to CP932 with no best-fit substitutes.
    if (n % 4 != 0) return false;
    std::wstring w;
    for (std::size_t i = 0; i < n; i += 4) {
        std::uint32_t cp = 0;
        // Builds each little-endian unit from its fourth byte down to its first.
        for (int b = 3; b >= 0; --b)
            cp = cp << 8 | static_cast<unsigned char>(in[i + static_cast<std::size_t>(b)]);
        // A value beyond Unicode or in the surrogate range fails the whole call.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return false;
        // Code points past the basic plane become a surrogate pair: 0x1F600 gives 0xD83D and then
        // 0xDE00.
        if (cp >= 0x10000) {
            w += static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
            w += static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            w += static_cast<wchar_t>(cp);
        }
    }
    BOOL substituted = FALSE;
    // With WC_NO_BEST_FIT_CHARS and the substituted flag, any character without an exact CP932
    // form fails the call instead of being approximated. The room passed is clamped to what an int
    // holds.
    const int k = WideCharToMultiByte(
        cp932, WC_NO_BEST_FIT_CHARS, w.data(), static_cast<int>(w.size()), out,
        static_cast<int>(std::min<std::size_t>(room, 0x7FFFFFFF)), nullptr, &substituted);
    if (k <= 0 || substituted) return false;
    written = static_cast<std::size_t>(k);
    return true;
}

} // namespace gexo_cli
