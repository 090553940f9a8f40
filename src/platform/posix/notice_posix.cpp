// Notices where there is no message box: one line on standard error,
// "gexo: caution ! <text>", the Shift_JIS text shown as UTF-8. The line is
// written with a single write so that notices of concurrent calls do not
// interleave, and the call does not wait for anybody.
//
// The library loads no locale or conversion module, so the few Shift_JIS
// characters its notices use are mapped here; the notice fields stay the
// only source of the texts.
#include "core/notice.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <unistd.h>

namespace gx::detail {
namespace {

struct sjis_char {
    std::uint16_t sjis;
    char32_t unicode;
};

// Every double-byte character of the three notices, by Shift_JIS code.
constexpr sjis_char sjis_table[] = {
    {0x8141, U'\u3001'}, {0x8142, U'\u3002'}, {0x82AA, U'\u304C'}, {0x82B7, U'\u3059'},
    {0x82C5, U'\u3067'}, {0x82CC, U'\u306E'}, {0x88CD, U'\u56F2'}, {0x8A4F, U'\u5916'},
    {0x8C6E, U'\u7CFB'}, {0x8D80, U'\u9805'}, {0x8E77, U'\u6307'}, {0x8FDB, U'\u8C61'},
    {0x91AA, U'\u6E2C'}, {0x91CE, U'\u5BFE'}, {0x926E, U'\u5730'}, {0x92E8, U'\u5B9A'},
    {0x94CD, U'\u7BC4'}, {0x96BC, U'\u540D'}, {0x96DA, U'\u76EE'},
};

constexpr char32_t replacement = U'\uFFFD';

char32_t lookup(std::uint16_t code) {
    for (const sjis_char& c : sjis_table) {
        if (c.sjis == code) return c.unicode;
    }
    return replacement;
}

bool is_lead_byte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

std::size_t put_utf8(char32_t c, char* out) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
}

// Appends the Shift_JIS text up to its NUL as UTF-8; at most `room` bytes.
std::size_t append_sjis(const char* text, char* out, std::size_t room) {
    std::size_t len = 0;
    for (std::size_t i = 0; text[i] != '\0' && len + 3 <= room; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        char32_t c;
        if (b < 0x80) {
            c = b;
        } else if (b >= 0xA1 && b <= 0xDF) {
            c = U'\uFF61' + (b - 0xA1); // half-width katakana
        } else if (is_lead_byte(b) && text[i + 1] != '\0') {
            const auto trail = static_cast<unsigned char>(text[++i]);
            c = lookup(static_cast<std::uint16_t>((b << 8) | trail));
        } else {
            c = replacement;
        }
        len += put_utf8(c, out + len);
    }
    return len;
}

std::size_t append_ascii(const char* text, char* out, std::size_t room) {
    std::size_t len = 0;
    while (text[len] != '\0' && len < room) {
        out[len] = text[len];
        ++len;
    }
    return len;
}

} // namespace

void show_notice(const void*, const char* text, const char* caption, unsigned) noexcept {
    // A field holds at most 255 Shift_JIS bytes, at most 3 UTF-8 bytes each.
    char line[1024];
    std::size_t len = append_ascii("gexo:", line, sizeof line);
    len += append_ascii(caption, line + len, 64);
    line[len++] = ' ';
    len += append_sjis(text, line + len, sizeof line - len - 1);
    line[len++] = '\n';

    const int saved_errno = errno;
    std::size_t done = 0;
    while (done < len) {
        const ssize_t n = ::write(STDERR_FILENO, line + done, len - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break; // nowhere to show it: the call still returns +infinity
        }
    }
    errno = saved_errno;
}

} // namespace gx::detail
