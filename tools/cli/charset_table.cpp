// The converter of charset.h where the C library has no CP932 (emscripten's,
// for the command in WebAssembly): CP932 as glibc's iconv converts it,
// captured from the build machine's iconv by cp932_capture.py, so that the
// command's tables (encoding.cpp) are the very ones of the Linux command. It
// knows the pair encoding.cpp asks for: CP932 and UTF-32LE.
#include "charset.h"

#include "cp932_table.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

namespace gexo_cli {

namespace {

namespace table = cp932_captured;

// The direction is stored in state_ as a small integer cast to a pointer, so nothing is allocated
// and the destructor has nothing to free.
enum direction : std::uintptr_t { decoding = 1, encoding = 2 };

// Binary search in table::pairs, which lower_bound needs sorted by code. The key is the lead byte
// then the trail byte, so lead 0x12 and trail 0x34 search for 0x1234. Returns table::none when the
// pair is absent.
std::uint32_t decode_pair(unsigned lead, unsigned trail) {
    const auto code = static_cast<std::uint16_t>(lead << 8 | trail);
    const auto* end = std::end(table::pairs);
    const auto* p =
        std::lower_bound(std::begin(table::pairs), end, code,
                         [](const table::pair& e, std::uint16_t c) { return e.code < c; });
    return p != end && p->code == code ? p->code_point : table::none;
}

// Binary search in table::codes, which lower_bound needs sorted by code point. Code points above
// 0xFFFF are refused without a search.
bool encode_one(std::uint32_t cp, std::uint16_t& code) {
    if (cp > 0xFFFF) return false;
    const auto* end = std::end(table::codes);
    const auto* p =
        std::lower_bound(std::begin(table::codes), end, cp,
                         [](const table::encoded& e, std::uint32_t c) { return e.code_point < c; });
    if (p == end || p->code_point != cp) return false;
    code = p->code;
    return true;
}

} // namespace

charset_converter::charset_converter(const char* to, const char* from) {
    const std::string_view t = to;
    const std::string_view f = from;
    // Only these two directions are accepted; any other pair throws.
    if (t == "UTF-32LE" && f == "CP932") {
        state_ = reinterpret_cast<void*>(std::uintptr_t{decoding});
    } else if (t == "CP932" && f == "UTF-32LE") {
        state_ = reinterpret_cast<void*>(std::uintptr_t{encoding});
    } else {
        throw std::runtime_error(std::string("the command's CP932 table cannot convert ") + from +
                                 " to " + to);
    }
}

charset_converter::~charset_converter() = default;

bool charset_converter::convert(const char* in, std::size_t n, char* out, std::size_t room,
                                std::size_t& written) {
    written = 0;
    const auto* s = reinterpret_cast<const unsigned char*>(in);
    if (reinterpret_cast<std::uintptr_t>(state_) == decoding) {
        // Each byte is first looked up in the single-byte table. table::none there marks a lead
        // byte, which takes the next byte with it, and a lead byte at the very end of the input
        // fails.
        for (std::size_t i = 0; i < n;) {
            std::uint32_t cp = table::single[s[i]];
            std::size_t used = 1;
            if (cp == table::none) {
                if (i + 1 >= n) return false;
                cp = decode_pair(s[i], s[i + 1]);
                used = 2;
            }
            // Fails on an unknown pair or when fewer than 4 bytes of room remain; written then
            // counts the code points already stored.
            if (cp == table::none || room - written < 4) return false;
            std::memcpy(out + written, &cp, 4); // little-endian, as WebAssembly is
            written += 4;
            i += used;
        }
        return true;
    }
    // The input must be whole 4-byte units. A code below 0x100 becomes one byte, any other code
    // two bytes, high then low: code 0x1234 writes 0x12 and then 0x34.
    if (n % 4 != 0) return false;
    for (std::size_t i = 0; i < n; i += 4) {
        std::uint32_t cp = 0;
        std::memcpy(&cp, in + i, 4);
        std::uint16_t code = 0;
        if (!encode_one(cp, code)) return false;
        if (code < 0x100) {
            if (room - written < 1) return false;
            out[written++] = static_cast<char>(code);
        } else {
            if (room - written < 2) return false;
            out[written++] = static_cast<char>(code >> 8);
            out[written++] = static_cast<char>(code & 0xFF);
        }
    }
    return true;
}

} // namespace gexo_cli
