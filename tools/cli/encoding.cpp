#include "encoding.h"

#include "charset.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace gexo_cli {

namespace {

// CP932 as the system's converter defines it (glibc's iconv, or Windows'
// code page functions), captured in tables the first time they are needed:
// every single byte and every two-byte code is decoded by the system, and
// every character decoded is encoded back by it, which gives the code that
// Windows writes for a character with several. Converting through the
// tables then costs a table look-up a character instead of a converter call
// a run of text (a block converted by iconv in one call took about 240 ns a
// line of a typical Japanese CSV file, as long as projecting the line; see
// docs/design.md), with the very same mapping.
struct cp932_tables {
    // Code point of a single byte; 0 for a byte that is not a character
    // by itself (a lead byte or no character at all) except for NUL.
    std::array<std::uint16_t, 256> single{};
    std::array<bool, 256> lead{};
    // Code point of a two-byte code, indexed by lead << 8 | trail; 0: not a
    // code.
    std::unique_ptr<std::uint16_t[]> pair{new std::uint16_t[65536]()};
    // The CP932 code of a BMP code point: a byte below 0x100, a lead and
    // trail byte above; 0: none.
    std::unique_ptr<std::uint16_t[]> code{new std::uint16_t[65536]()};

    // Code point of the two-byte code at s[i]; 0 when s[i] is not a lead
    // byte, is the last byte, or the two are not a code.
    std::uint16_t pair_at(std::string_view s, std::size_t i) const {
        const auto b = static_cast<unsigned char>(s[i]);
        if (!lead[b] || i + 1 >= s.size()) return 0;
        return pair[static_cast<std::size_t>(b << 8 | static_cast<unsigned char>(s[i + 1]))];
    }
};

// Bytes that Windows decodes by best fit alone (to U+0080 and to the
// private-use U+F8F0 to U+F8F3), which no CP932 table holds and no program
// writes for a character: not CP932, whatever the system's converter says.
bool best_fit_only(int b) {
    return b == 0x80 || b == 0xA0 || b >= 0xFD;
}

// The code point of a UTF-32 (host order) buffer of exactly one character.
bool one_code_point(const char* buf, std::size_t n, std::uint32_t& cp) {
    if (n != 4) return false;
    std::memcpy(&cp, buf, 4);
    return true;
}

// Of the codes of one character, the one Windows writes when the system's
// converter does not say: not NEC's selection of IBM's extensions (lead
// bytes ED and EE), and of the rest the lowest (a JIS code before NEC's row
// 13, row 13 before IBM's extensions).
bool preferred(std::uint16_t code, std::uint16_t other) {
    const auto nec_ibm = [](std::uint16_t c) { return c >> 8 == 0xED || c >> 8 == 0xEE; };
    if (nec_ibm(code) != nec_ibm(other)) return !nec_ibm(code);
    return code < other;
}

std::unique_ptr<cp932_tables> build_tables() {
    auto t = std::make_unique<cp932_tables>();
    charset_converter dec("UTF-32LE", "CP932");
    charset_converter enc("CP932", "UTF-32LE");
    char out[16];
    std::size_t written = 0;
    const auto encodes_to = [&](std::uint32_t cp, std::uint16_t& code) {
        char in[4];
        std::memcpy(in, &cp, 4);
        if (!enc.convert(in, 4, out, sizeof out, written)) return false;
        if (written == 1) {
            code = static_cast<unsigned char>(out[0]);
            return true;
        }
        if (written == 2) {
            code = static_cast<std::uint16_t>(static_cast<unsigned char>(out[0]) << 8 |
                                              static_cast<unsigned char>(out[1]));
            return true;
        }
        return false;
    };
    const auto decodes_to = [&t](std::uint16_t code) -> std::uint32_t {
        return code < 0x100 ? (code == 0 ? 0 : t->single[code]) : t->pair[code];
    };
    // Every code a character has, the preferred one kept; then the system's
    // own choice where it makes one among them.
    const auto offer = [&t](std::uint32_t cp, std::uint16_t code) {
        std::uint16_t& c = t->code[cp];
        if (c == 0 || preferred(code, c)) c = code;
    };
    for (int b = 0; b < 256; ++b) {
        if (best_fit_only(b)) continue;
        const char in[1] = {static_cast<char>(b)};
        std::uint32_t cp = 0;
        if (dec.convert(in, 1, out, sizeof out, written) && one_code_point(out, written, cp) &&
            cp < 0x10000) {
            t->single[static_cast<std::size_t>(b)] = static_cast<std::uint16_t>(cp);
            if (b != 0) offer(cp, static_cast<std::uint16_t>(b));
            continue;
        }
        // Not a character by itself: a lead byte when some byte after it
        // makes a character.
        for (int trail = 0x40; trail < 0x100; ++trail) {
            const char two[2] = {static_cast<char>(b), static_cast<char>(trail)};
            if (!dec.convert(two, 2, out, sizeof out, written) ||
                !one_code_point(out, written, cp) || cp == 0 || cp >= 0x10000) {
                continue;
            }
            t->lead[static_cast<std::size_t>(b)] = true;
            const auto index = static_cast<std::uint16_t>(b << 8 | trail);
            t->pair[index] = static_cast<std::uint16_t>(cp);
            offer(cp, index);
        }
    }
    for (std::uint32_t cp = 1; cp < 0x10000; ++cp) {
        std::uint16_t code = 0;
        if (t->code[cp] != 0 && encodes_to(cp, code) && code != 0 && decodes_to(code) == cp) {
            t->code[cp] = code;
        }
    }
    return t;
}

const cp932_tables& tables() {
    static const std::unique_ptr<cp932_tables> t = build_tables();
    return *t;
}

// Writes a BMP code point in UTF-8 at p; returns the end.
char* put_utf8(char* p, std::uint32_t cp) {
    if (cp < 0x80) {
        *p++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *p++ = static_cast<char>(0xC0 | cp >> 6);
        *p++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *p++ = static_cast<char>(0xE0 | cp >> 12);
        *p++ = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        *p++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return p;
}

// Writes a CP932 code of one byte (below 0x100) or two at p; returns the end.
char* put_cp932(char* p, std::uint16_t code) {
    if (code >= 0x100) *p++ = static_cast<char>(code >> 8);
    *p++ = static_cast<char>(code & 0xFF);
    return p;
}

// Writes the escape of a byte, U+DC00 + byte in UTF-8 form; returns the end.
char* put_escape(char* p, unsigned char b) {
    *p++ = '\xED';
    *p++ = static_cast<char>(0xB0 | b >> 6);
    *p++ = static_cast<char>(0x80 | (b & 0x3F));
    return p;
}

// Length of the ASCII run at the start of p[0, n).
std::size_t ascii_run(const char* p, std::size_t n) {
    std::size_t i = 0;
    while (i + 8 <= n) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        if ((w & 0x8080808080808080ULL) != 0) break;
        i += 8;
    }
    while (i < n && static_cast<unsigned char>(p[i]) < 0x80)
        ++i;
    return i;
}

// Copies the ASCII run at in[i] to p; moves i and p past it.
void copy_ascii_run(std::string_view in, std::size_t& i, char*& p) {
    const std::size_t run = ascii_run(in.data() + i, in.size() - i);
    std::memcpy(p, in.data() + i, run);
    p += run;
    i += run;
}

// The text a converter works on: in after the incomplete character or
// sequence that its previous call left in pending, which it empties; joined
// holds the two when there was one.
std::string_view after_pending(std::string& pending, std::string_view in, std::string& joined) {
    if (pending.empty()) return in;
    joined = pending;
    joined.append(in);
    pending.clear();
    return joined;
}

// One UTF-8 sequence at s[i]: its length and code point, 0 when the bytes
// there are not a valid sequence, or -1 when they are the valid start of a
// sequence that the text cuts short.
int utf8_sequence(std::string_view s, std::size_t i, std::uint32_t& cp) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    int len;
    std::uint32_t min;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1Fu;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0Fu;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07u;
        min = 0x10000;
    } else {
        return 0;
    }
    for (int k = 1; k < len; ++k) {
        if (i + static_cast<std::size_t>(k) >= s.size()) {
            return -1; // cut short by the end of the text, valid so far
        }
        const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (b & 0x3Fu);
        // Reject overlong forms, surrogates and values beyond U+10FFFF as
        // early as the second byte tells.
        if (k == 1) {
            if (len == 3 && b0 == 0xE0 && b < 0xA0) return 0;
            if (len == 3 && b0 == 0xED && b >= 0xA0) return 0;
            if (len == 4 && b0 == 0xF0 && b < 0x90) return 0;
            if (len == 4 && b0 == 0xF4 && b >= 0x90) return 0;
        }
    }
    if (cp < min) return 0;
    return len;
}

// The byte behind an escape at s[i] (ED B2 80 to ED B3 BF: the bytes 80 to
// FF, the only ones that are ever not text), or -1.
int escape_at(std::string_view s, std::size_t i) {
    if (i + 2 >= s.size() || s[i] != '\xED') return -1;
    const auto b1 = static_cast<unsigned char>(s[i + 1]);
    const auto b2 = static_cast<unsigned char>(s[i + 2]);
    if (b1 < 0xB2 || b1 > 0xB3 || (b2 & 0xC0) != 0x80) return -1;
    return (b1 & 0x03) << 6 | (b2 & 0x3F);
}

// Whether s[i..] is the start of an escape cut short by the end of s.
bool cut_escape_at(std::string_view s, std::size_t i) {
    return s[i] == '\xED' && i + 2 >= s.size() &&
           (i + 1 == s.size() || (static_cast<unsigned char>(s[i + 1]) >= 0xB2 &&
                                  static_cast<unsigned char>(s[i + 1]) <= 0xB3));
}

std::string lower_alnum(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
    }
    return out;
}

} // namespace

std::optional<encoding> parse_encoding(std::string_view name) {
    const std::string n = lower_alnum(name);
    if (n.size() + 2 < name.size()) return std::nullopt; // more than the odd - or _
    if (n == "utf8") return encoding::utf8;
    if (n == "cp932" || n == "shiftjis" || n == "sjis" || n == "windows31j" || n == "ms932" ||
        n == "mskanji") {
        return encoding::cp932;
    }
    return std::nullopt;
}

const char* encoding_name(encoding e) {
    return e == encoding::utf8 ? "UTF-8" : "CP932";
}

bool is_ascii(std::string_view s) {
    return ascii_run(s.data(), s.size()) == s.size();
}

std::size_t valid_utf8_prefix(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        i += ascii_run(s.data() + i, s.size() - i);
        if (i == s.size()) break;
        std::uint32_t cp;
        const int n = utf8_sequence(s, i, cp);
        if (n <= 0) return i;
        i += static_cast<std::size_t>(n);
    }
    return s.size();
}

std::size_t valid_cp932_prefix(std::string_view s) {
    const cp932_tables& t = tables();
    std::size_t i = 0;
    while (i < s.size()) {
        i += ascii_run(s.data() + i, s.size() - i);
        if (i == s.size()) break;
        const auto b = static_cast<unsigned char>(s[i]);
        if (t.single[b] != 0) {
            ++i;
        } else if (t.pair_at(s, i) != 0) {
            i += 2;
        } else {
            return i;
        }
    }
    return s.size();
}

namespace {

// Bytes of s that do not fit UTF-8 and CP932: the escapes each decoder
// writes. A character cut by the end of an incomplete sample is not counted.
struct misfits {
    std::size_t count = 0;
    std::size_t first = 0; // offset of the first
    std::size_t fits = 0;  // characters of more than one byte that fit
};

misfits count_misfits(std::string_view s, encoding e, bool complete) {
    misfits m;
    std::size_t i = 0;
    const cp932_tables& t = tables();
    while (i < s.size()) {
        i += ascii_run(s.data() + i, s.size() - i);
        if (i == s.size()) break;
        std::size_t n = 0;
        if (e == encoding::utf8) {
            std::uint32_t cp;
            const int len = utf8_sequence(s, i, cp);
            if (len < 0 && !complete) break;
            n = len > 0 ? static_cast<std::size_t>(len) : 0;
            // A surrogate in UTF-8 form (CESU-8, as some programs export the
            // characters beyond U+FFFF) is not valid, but it is UTF-8's kind.
            if (n == 0 && i + 2 < s.size() && s[i] == '\xED' &&
                (static_cast<unsigned char>(s[i + 1]) & 0xE0) == 0xA0 &&
                (static_cast<unsigned char>(s[i + 2]) & 0xC0) == 0x80) {
                n = 3;
            }
        } else {
            const auto b = static_cast<unsigned char>(s[i]);
            if (t.single[b] != 0) {
                n = 1;
            } else if (t.lead[b] && i + 1 == s.size() && !complete) {
                break;
            } else if (t.pair_at(s, i) != 0) {
                n = 2;
            }
        }
        if (n == 0) {
            if (m.count++ == 0) m.first = i;
            n = 1;
        } else if (n > 1) {
            ++m.fits;
        }
        i += n;
    }
    return m;
}

// UTF-16 without a byte-order mark: in a sample of text of the Latin
// script, digits and punctuation (every coordinate table), every other byte
// is 0, and in UTF-8 and CP932 no byte is. Seen when at least a quarter of
// the pairs have a 0 in one place and hardly any in the other.
bool looks_like_utf16(std::string_view s) {
    const std::size_t pairs = std::min<std::size_t>(s.size(), 4096) / 2;
    if (pairs < 4) return false;
    std::size_t even = 0, odd = 0;
    for (std::size_t i = 0; i < pairs; ++i) {
        even += s[2 * i] == '\0' ? 1u : 0u;
        odd += s[2 * i + 1] == '\0' ? 1u : 0u;
    }
    const std::size_t most = std::max(even, odd), least = std::min(even, odd);
    return 4 * most >= pairs && 32 * least <= most;
}

} // namespace

detection detect_encoding(std::string_view sample, bool complete) {
    detection d;
    if (sample.substr(0, utf8_bom.size()) == utf8_bom) {
        d.bom = true;
        d.certain = true;
        return d;
    }
    if (sample.substr(0, 2) == "\xFF\xFE" || sample.substr(0, 2) == "\xFE\xFF") {
        d.utf16 = true;
        d.utf16_bom = true;
        return d;
    }
    if (looks_like_utf16(sample)) {
        d.utf16 = true;
        return d;
    }
    const misfits u = count_misfits(sample, encoding::utf8, complete);
    if (u.count == 0) return d;
    const misfits c = count_misfits(sample, encoding::cp932, complete);
    d.not_utf8 = u.count;
    d.not_cp932 = c.count;
    d.utf8_characters = u.fits;
    // Valid UTF-8 sequences of two to four bytes hardly ever occur by
    // chance (in Shift_JIS text most lead bytes are UTF-8 continuation
    // bytes), while UTF-8 text often reads as valid CP932 pairs: more of
    // them than bytes that do not fit make UTF-8 text with a few stray
    // bytes.
    if (c.count < u.count && u.fits < u.count) {
        d.enc = encoding::cp932;
        d.certain = c.count == 0;
        d.first_misfit = c.first;
    } else {
        d.first_misfit = u.first;
    }
    return d;
}

int escaped_byte(std::string_view s) {
    return escape_at(s, 0);
}

std::size_t first_escape(std::string_view s) {
    for (std::size_t i = s.find('\xED'); i != std::string_view::npos; i = s.find('\xED', i + 1)) {
        if (escape_at(s, i) >= 0) return i;
    }
    return s.size();
}

void text_decoder::decode(std::string_view in, std::string& out, bool last) {
    std::string buffer;
    out.append(decode_into(in, buffer, last));
}

std::string_view text_decoder::decode_into(std::string_view in, std::string& buffer, bool last) {
    if (pending_.empty() && from_ == encoding::utf8 && valid_utf8_prefix(in) == in.size()) {
        return in; // nothing to change: no copy
    }
    std::string joined;
    in = after_pending(pending_, in, joined);
    // The buffer only grows: its bytes are overwritten, never cleared.
    if (buffer.size() < max_decoded(in.size())) buffer.resize(max_decoded(in.size()));
    char* const end = from_ == encoding::cp932 ? decode_cp932(in, buffer.data(), last)
                                               : decode_utf8(in, buffer.data(), last);
    return {buffer.data(), static_cast<std::size_t>(end - buffer.data())};
}

char* text_decoder::decode_utf8(std::string_view in, char* p, bool last) {
    const std::size_t n = in.size();
    std::size_t i = 0;
    while (i < n) {
        copy_ascii_run(in, i, p);
        if (i == n) break;
        std::uint32_t cp;
        const int len = utf8_sequence(in, i, cp);
        if (len < 0 && !last) {
            pending_.assign(in.substr(i));
            break;
        }
        if (len <= 0) {
            // Not UTF-8 (or cut short by the end): this byte alone; the
            // bytes after it are read again.
            p = put_escape(p, static_cast<unsigned char>(in[i]));
            ++escaped_;
            ++i;
            continue;
        }
        std::memcpy(p, in.data() + i, static_cast<std::size_t>(len));
        p += len;
        i += static_cast<std::size_t>(len);
    }
    return p;
}

char* text_decoder::decode_cp932(std::string_view in, char* p, bool last) {
    const cp932_tables& t = tables();
    const std::size_t n = in.size();
    std::size_t i = 0;
    while (i < n) {
        copy_ascii_run(in, i, p);
        if (i == n) break;
        const auto b = static_cast<unsigned char>(in[i]);
        if (t.single[b] != 0) {
            p = put_utf8(p, t.single[b]);
            ++i;
            continue;
        }
        if (t.lead[b] && i + 1 == n && !last) {
            pending_.assign(1, static_cast<char>(b));
            break;
        }
        if (const std::uint16_t cp = t.pair_at(in, i); cp != 0) {
            p = put_utf8(p, cp);
            i += 2;
            continue;
        }
        // Not CP932: this byte alone (a lead byte before a line end or a
        // delimiter leaves them to be read as themselves).
        p = put_escape(p, b);
        ++escaped_;
        ++i;
    }
    return p;
}

void text_encoder::encode(std::string_view in, std::string& out, bool last) {
    const cp932_tables& t = tables();
    std::string joined;
    in = after_pending(pending_, in, joined);
    const std::size_t n = in.size();
    const bool to_cp932 = to_ == encoding::cp932;
    // No character becomes longer, but for an escape or a byte that becomes
    // U+FFFD: three bytes for one.
    const std::size_t old = out.size();
    out.resize(old + (to_cp932 ? n : 3 * n));
    char* const begin = out.data();
    char* p = begin + old;
    const auto replace = [&] {
        ++replaced_;
        if (to_cp932) {
            *p++ = '?';
        } else {
            std::memcpy(p, "\xEF\xBF\xBD", 3);
            p += 3;
        }
    };
    std::size_t i = 0;
    while (i < n) {
        copy_ascii_run(in, i, p);
        if (i == n) break;
        const auto b0 = static_cast<unsigned char>(in[i]);
        // The common case first: a whole three-byte sequence (kana, kanji,
        // full-width forms, the symbols) that is not an escape.
        if (to_cp932 && b0 >= 0xE1 && b0 != 0xED && b0 <= 0xEF && i + 2 < n) {
            const auto b1 = static_cast<unsigned char>(in[i + 1]);
            const auto b2 = static_cast<unsigned char>(in[i + 2]);
            if ((b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80) {
                const std::uint16_t code =
                    t.code[(b0 & 0x0Fu) << 12 | (b1 & 0x3Fu) << 6 | (b2 & 0x3Fu)];
                if (code >= 0x100) {
                    p = put_cp932(p, code);
                    i += 3;
                    continue;
                }
            }
        }
        if (const int b = escape_at(in, i); b >= 0) {
            if (from_ == to_) {
                *p++ = static_cast<char>(b); // the byte as read
            } else {
                replace();
            }
            i += 3;
            continue;
        }
        std::uint32_t cp = 0;
        const int len = utf8_sequence(in, i, cp);
        if ((len < 0 || cut_escape_at(in, i)) && !last) {
            pending_.assign(in.substr(i));
            break;
        }
        if (len <= 0) {
            // Not UTF-8, which the text inside never holds but for text
            // that did not come from a decoder: as the escape of the byte.
            if (from_ == to_ && !to_cp932) {
                *p++ = in[i];
            } else {
                replace();
            }
            ++i;
            continue;
        }
        if (!to_cp932) {
            std::memcpy(p, in.data() + i, static_cast<std::size_t>(len));
            p += len;
        } else if (const std::uint16_t code = cp < 0x10000 ? t.code[cp] : 0; code == 0) {
            *p++ = '?';
            ++unmappable_;
        } else {
            p = put_cp932(p, code);
        }
        i += static_cast<std::size_t>(len);
    }
    out.resize(static_cast<std::size_t>(p - begin));
}

std::string decode_text(std::string_view in, encoding from) {
    text_decoder d(from);
    std::string buffer;
    return std::string(d.decode_into(in, buffer, true));
}

std::string encode_text(std::string_view in, encoding from, encoding to) {
    text_encoder e(from, to);
    std::string out;
    e.encode(in, out, true);
    return out;
}

std::string cp932_to_utf8(std::string_view in) {
    return encode_text(decode_text(in, encoding::cp932), encoding::cp932, encoding::utf8);
}

std::string utf8_to_cp932(std::string_view in) {
    return encode_text(decode_text(in, encoding::utf8), encoding::utf8, encoding::cp932);
}

} // namespace gexo_cli
