#include "encoding.h"

#include "charset.h"

#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace gexo_cli {

namespace {

// CP932 as glibc's iconv converter defines it, captured in tables the first
// time they are needed: every single byte and every two-byte code is
// decoded by iconv, and every character decoded is encoded back by iconv.
// Converting through the tables then costs a table look-up a character
// instead of an iconv call a run of text (a block converted by iconv in
// one call took about 240 ns a line of a typical Japanese CSV file, as
// long as projecting the line; see docs/design.md), with the very same
// mapping.
struct cp932_tables {
    // Code point of a single byte; 0 for a byte that is not a character
    // by itself (a lead byte or no character at all) except for NUL.
    std::array<std::uint16_t, 256> single{};
    std::array<bool, 256> lead{};
    // Code point of a two-byte code, indexed by lead << 8 | trail; 0: not a
    // code; not_round_trip: a code whose character iconv encodes as
    // another code.
    std::unique_ptr<std::uint16_t[]> pair{new std::uint16_t[65536]()};
    // The CP932 code of a BMP code point: a byte below 0x100, a lead and
    // trail byte above; 0: none.
    std::unique_ptr<std::uint16_t[]> code{new std::uint16_t[65536]()};
    static constexpr std::uint16_t not_round_trip = 0xFFFF;
};

// The code point of a UTF-32 (host order) buffer of exactly one character.
bool one_code_point(const char* buf, std::size_t n, std::uint32_t& cp) {
    if (n != 4) return false;
    std::memcpy(&cp, buf, 4);
    return true;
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
    for (int b = 0; b < 256; ++b) {
        const char in[1] = {static_cast<char>(b)};
        std::uint32_t cp = 0;
        if (dec.convert(in, 1, out, sizeof out, written) && one_code_point(out, written, cp) &&
            cp < 0x10000) {
            std::uint16_t code = 0;
            if (encodes_to(cp, code) && code == b) {
                t->single[static_cast<std::size_t>(b)] = static_cast<std::uint16_t>(cp);
                if (t->code[cp] == 0) t->code[cp] = static_cast<std::uint16_t>(b);
            }
            continue;
        }
        // Not a character by itself: a lead byte when some byte after it
        // makes a character.
        for (int trail = 0x40; trail < 0x100; ++trail) {
            const char two[2] = {static_cast<char>(b), static_cast<char>(trail)};
            if (!dec.convert(two, 2, out, sizeof out, written) ||
                !one_code_point(out, written, cp) || cp >= 0x10000) {
                continue;
            }
            t->lead[static_cast<std::size_t>(b)] = true;
            const std::uint16_t index = static_cast<std::uint16_t>(b << 8 | trail);
            std::uint16_t code = 0;
            if (encodes_to(cp, code) && code == index) {
                t->pair[index] = static_cast<std::uint16_t>(cp);
                t->code[cp] = index;
            } else {
                t->pair[index] = cp932_tables::not_round_trip;
            }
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

// The byte behind an escape at s[i] (ED B0 80 to ED B3 BF), or -1.
int escaped_byte(std::string_view s, std::size_t i) {
    if (i + 2 >= s.size() || s[i] != '\xED') return -1;
    const auto b1 = static_cast<unsigned char>(s[i + 1]);
    const auto b2 = static_cast<unsigned char>(s[i + 2]);
    if (b1 < 0xB0 || b1 > 0xB3 || (b2 & 0xC0) != 0x80) return -1;
    return (b1 & 0x03) << 6 | (b2 & 0x3F);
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
        } else if (t.lead[b] && i + 1 < s.size() &&
                   t.pair[static_cast<std::size_t>(b << 8 |
                                                   static_cast<unsigned char>(s[i + 1]))] != 0) {
            i += 2;
        } else {
            return i;
        }
    }
    return s.size();
}

detection detect_encoding(std::string_view sample, bool complete) {
    detection d;
    if (sample.substr(0, utf8_bom.size()) == utf8_bom) {
        d.bom = true;
        d.certain = true;
        return d;
    }
    if (sample.substr(0, 2) == "\xFF\xFE" || sample.substr(0, 2) == "\xFE\xFF") {
        d.utf16 = true;
        return d;
    }
    const std::size_t u = valid_utf8_prefix(sample);
    if (u == sample.size()) return d;
    if (!complete && sample.size() - u < 4) {
        std::uint32_t cp;
        if (utf8_sequence(sample, u, cp) < 0) return d; // a character cut by the end of the sample
    }
    std::size_t c = valid_cp932_prefix(sample);
    if (!complete && c + 1 == sample.size() &&
        tables().lead[static_cast<unsigned char>(sample[c])]) {
        c = sample.size();
    }
    if (c == sample.size()) {
        d.enc = encoding::cp932;
        d.certain = true;
    }
    return d;
}

void cp932_decoder::decode(std::string_view in, std::string& out, bool last) {
    const std::size_t old = out.size();
    out.resize(old + max_decoded(in.size()));
    out.resize(static_cast<std::size_t>(decode_to(in, out.data() + old, last) - out.data()));
}

std::string_view cp932_decoder::decode_into(std::string_view in, std::string& buffer, bool last) {
    // The buffer only grows: its bytes are overwritten, never cleared.
    if (buffer.size() < max_decoded(in.size())) buffer.resize(max_decoded(in.size()));
    return {buffer.data(),
            static_cast<std::size_t>(decode_to(in, buffer.data(), last) - buffer.data())};
}

char* cp932_decoder::decode_to(std::string_view in, char* p, bool last) {
    const cp932_tables& t = tables();
    const std::size_t n = in.size();
    std::size_t i = 0;
    // A lead byte and the byte after it; false when only the lead byte was used.
    const auto pair_at = [&](unsigned char lead, unsigned char trail) {
        const std::uint16_t cp = t.pair[static_cast<std::size_t>(lead << 8 | trail)];
        if (cp == cp932_tables::not_round_trip) {
            p = put_escape(put_escape(p, lead), trail);
            escaped_ += 2;
            return true;
        }
        if (cp == 0) {
            p = put_escape(p, lead);
            ++escaped_;
            return false; // the second byte is read again on its own
        }
        p = put_utf8(p, cp);
        return true;
    };
    if (pending_ >= 0) {
        if (n > 0) {
            i = pair_at(static_cast<unsigned char>(pending_), static_cast<unsigned char>(in[0]))
                    ? 1u
                    : 0u;
            pending_ = -1;
        } else if (last) {
            p = put_escape(p, static_cast<unsigned char>(pending_));
            ++escaped_;
            pending_ = -1;
        }
    }
    while (i < n) {
        const std::size_t run = ascii_run(in.data() + i, n - i);
        std::memcpy(p, in.data() + i, run);
        p += run;
        i += run;
        if (i == n) break;
        const auto b = static_cast<unsigned char>(in[i]);
        if (t.single[b] != 0) {
            p = put_utf8(p, t.single[b]);
            ++i;
        } else if (t.lead[b]) {
            if (i + 1 == n) {
                if (last) {
                    p = put_escape(p, b);
                    ++escaped_;
                } else {
                    pending_ = b;
                }
                ++i;
            } else {
                i += pair_at(b, static_cast<unsigned char>(in[i + 1])) ? 2u : 1u;
            }
        } else {
            p = put_escape(p, b);
            ++escaped_;
            ++i;
        }
    }
    return p;
}

void cp932_encoder::encode(std::string_view in, std::string& out, bool last) {
    const cp932_tables& t = tables();
    std::string joined;
    if (!pending_.empty()) {
        joined = pending_;
        joined.append(in);
        pending_.clear();
        in = joined;
    }
    const std::size_t n = in.size();
    // No character becomes longer.
    const std::size_t old = out.size();
    out.resize(old + n);
    char* const begin = out.data();
    char* p = begin + old;
    std::size_t i = 0;
    while (i < n) {
        const std::size_t run = ascii_run(in.data() + i, n - i);
        std::memcpy(p, in.data() + i, run);
        p += run;
        i += run;
        if (i == n) break;
        // The common case first: a whole three-byte sequence (kana, kanji,
        // full-width forms, the symbols) that is not an escape.
        const auto b0 = static_cast<unsigned char>(in[i]);
        if (b0 >= 0xE1 && b0 != 0xED && b0 <= 0xEF && i + 2 < n) {
            const auto b1 = static_cast<unsigned char>(in[i + 1]);
            const auto b2 = static_cast<unsigned char>(in[i + 2]);
            if ((b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80) {
                const std::uint16_t code =
                    t.code[(b0 & 0x0Fu) << 12 | (b1 & 0x3Fu) << 6 | (b2 & 0x3Fu)];
                if (code >= 0x100) {
                    *p++ = static_cast<char>(code >> 8);
                    *p++ = static_cast<char>(code & 0xFF);
                    i += 3;
                    continue;
                }
            }
        }
        if (const int b = escaped_byte(in, i); b >= 0) {
            *p++ = static_cast<char>(b);
            i += 3;
            continue;
        }
        // An escape cut short by the end of the block.
        const bool cut_escape = in[i] == '\xED' && i + 2 >= n &&
                                (i + 1 == n || (static_cast<unsigned char>(in[i + 1]) >= 0xB0 &&
                                                static_cast<unsigned char>(in[i + 1]) <= 0xB3));
        std::uint32_t cp = 0;
        const int len = utf8_sequence(in, i, cp);
        if ((len < 0 || cut_escape) && !last) {
            pending_.assign(in.substr(i));
            break;
        }
        if (len <= 0) {
            *p++ = in[i]; // not UTF-8: the byte as it is
            ++unmappable_;
            ++i;
            continue;
        }
        const std::uint16_t code = cp < 0x10000 ? t.code[cp] : 0;
        if (code == 0) {
            *p++ = '?';
            ++unmappable_;
        } else if (code < 0x100) {
            *p++ = static_cast<char>(code);
        } else {
            *p++ = static_cast<char>(code >> 8);
            *p++ = static_cast<char>(code & 0xFF);
        }
        i += static_cast<std::size_t>(len);
    }
    out.resize(static_cast<std::size_t>(p - begin));
}

std::string cp932_to_utf8(std::string_view in) {
    cp932_decoder d;
    std::string out;
    d.decode(in, out, true);
    return out;
}

std::string utf8_to_cp932(std::string_view in) {
    cp932_encoder e;
    std::string out;
    e.encode(in, out, true);
    return out;
}

} // namespace gexo_cli
