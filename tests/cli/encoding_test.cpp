// CP932 and UTF-8: detection, conversion against the C library's iconv,
// block boundaries anywhere, lossless round trips, text safe for a terminal.
#include "encoding.h"
#include "text.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <random>
#include <string>

namespace {

using namespace gexo_cli;

// A header and rows as a Japanese spreadsheet saves them (CP932, CRLF):
// 点名,緯度,経度,系 / 基準点1,36.1,140.1,9 / ...
const std::string sjis_header = "\x93\x5F\x96\xBC,\x88\xDC\x93\x78,\x8C\x6F\x93\x78,\x8C\x6E\r\n";
const std::string utf8_header = "点名,緯度,経度,系\r\n";

std::string iconv_convert(const char* to, const char* from, const std::string& in) {
    iconv_t cd = iconv_open(to, from);
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    std::string out(in.size() * 4 + 16, '\0');
    char* ip = const_cast<char*>(in.data());
    std::size_t il = in.size();
    char* op = out.data();
    std::size_t ol = out.size();
    const std::size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    EXPECT_NE(r, static_cast<std::size_t>(-1)) << "iconv could not convert the text";
    out.resize(out.size() - ol);
    return out;
}

// A text of many Japanese rows: kanji, kana, half-width katakana, symbols.
std::string japanese_rows(int n) {
    std::string s = utf8_header;
    const char* names[] = {"基準点",  "ﾃﾞﾝｼ基準点", "三角点Ｎｏ．", "水準点①", "髙橋邸",
                           "角度°′″", "∵≒∠",        "纊褜",         "ⅠⅡⅢ",     "〒№℡㈱"};
    for (int i = 0; i < n; ++i) {
        s += names[i % 10];
        s += std::to_string(i) + ",36." + std::to_string(i * 7919 % 1000000) + ",140." +
             std::to_string(i * 104729 % 1000000) + "," + std::to_string(i % 19 + 1) + "\r\n";
    }
    return s;
}

TEST(Encoding, DecodesAndEncodesAsIconvDoes) {
    EXPECT_EQ(cp932_to_utf8(sjis_header), utf8_header);
    EXPECT_EQ(utf8_to_cp932(utf8_header), sjis_header);
    const std::string utf8 = japanese_rows(3000);
    const std::string sjis = iconv_convert("CP932", "UTF-8", utf8);
    EXPECT_TRUE(utf8_to_cp932(utf8) == sjis);
    EXPECT_TRUE(cp932_to_utf8(sjis) == utf8);
    EXPECT_TRUE(cp932_to_utf8(sjis) == iconv_convert("UTF-8", "CP932", sjis));
    // The degree, prime and double prime that sexagesimal output writes.
    EXPECT_EQ(utf8_to_cp932("36°06′13.5″"), "36\x81\x8B"
                                            "06\x81\x8C"
                                            "13.5\x81\x8D");
}

// Every single byte and every pair of bytes: CP932 output gives the same
// characters back (each code that is text, with the code Windows writes for
// it; every other byte as it was read), UTF-8 output is valid UTF-8, and no
// line end or blank is ever swallowed.
TEST(Encoding, EveryByteSequence) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
        all += '\n';
    }
    for (int lead = 0x80; lead < 0x100; ++lead) {
        for (int trail = 0; trail < 0x100; ++trail) {
            all += static_cast<char>(lead);
            all += static_cast<char>(trail);
            all += ' ';
        }
        all += '\n';
    }
    const std::string inside = decode_text(all, encoding::cp932);
    const std::string sjis = encode_text(inside, encoding::cp932, encoding::cp932);
    EXPECT_TRUE(decode_text(sjis, encoding::cp932) == inside);
    EXPECT_EQ(sjis.size(), all.size());
    const std::string utf8 = cp932_to_utf8(all);
    EXPECT_EQ(valid_utf8_prefix(utf8), utf8.size());
    for (const std::string* t : {&inside, &sjis, &utf8}) {
        EXPECT_EQ(std::count(t->begin(), t->end(), '\n'), std::count(all.begin(), all.end(), '\n'));
        EXPECT_EQ(std::count(t->begin(), t->end(), ' '), std::count(all.begin(), all.end(), ' '));
    }
    // The text inside shows every byte that is not text as \xNN.
    const std::string shown = printable(inside);
    EXPECT_EQ(valid_utf8_prefix(shown), shown.size());
}

// The codes that Windows decodes and that a converter without NEC's and
// IBM's extensions does not, or decodes without coming back the same: each
// is its character, written back with Windows' code; the bytes that are not
// CP932 become U+FFFD in UTF-8 and stay as read in CP932.
TEST(Encoding, EveryCodeWindowsDecodes) {
    const struct {
        const char* sjis;
        const char* utf8;
        const char* windows; // the code written back
    } cases[] = {
        {"\xEE\xE0", "髙", "\xFB\xFC"}, // NEC's selection of IBM's extensions
        {"\xED\x95", "﨑", "\xFA\xB1"},
        {"\xED\x40", "纊", "\xFA\x5C"},
        {"\xEE\xF7", "ⅸ", "\xFA\x48"},
        {"\xEE\xF9", "￢", "\x81\xCA"},
        {"\xFB\xFC", "髙", "\xFB\xFC"}, // IBM's extensions
        {"\xFA\x52", "Ⅸ", "\x87\x5C"},  // ... where row 13 has the character
        {"\xFA\x54", "￢", "\x81\xCA"}, // ... where JIS X 0208 has it
        {"\xFA\x5B", "∵", "\x81\xE6"},
        {"\x87\x90", "≒", "\x81\xE0"}, // NEC's row 13
        {"\x87\x54", "Ⅰ", "\x87\x54"},
        {"\x87\x82", "№", "\x87\x82"},
        {"\xF0\x40", "\xEE\x80\x80", "\xF0\x40"}, // the user-defined area: U+E000
        {"\xF9\xFC", "\xEE\x9D\x97", "\xF9\xFC"}, // U+E757
        {"\xB7\xDE", "ｷﾞ", "\xB7\xDE"},           // half-width katakana
        {"\x80", "\xEF\xBF\xBD", "\x80"},         // not CP932
        {"\xA0", "\xEF\xBF\xBD", "\xA0"},
        {"\xFD", "\xEF\xBF\xBD", "\xFD"},
        {"\xFF", "\xEF\xBF\xBD", "\xFF"},
        {"\x88\n", "\xEF\xBF\xBD\n", "\x88\n"}, // a lead byte before a line end
        {"\x81\x7F", "\xEF\xBF\xBD\x7F", "\x81\x7F"},
    };
    for (const auto& c : cases) {
        const std::string inside = decode_text(c.sjis, encoding::cp932);
        EXPECT_EQ(cp932_to_utf8(c.sjis), c.utf8) << printable(c.sjis);
        EXPECT_EQ(encode_text(inside, encoding::cp932, encoding::cp932), c.windows)
            << printable(c.sjis);
        // And the character in UTF-8 comes back as Windows' code (U+FFFD,
        // which CP932 cannot write, as '?').
        std::string back = c.windows;
        if (std::string_view(c.utf8).starts_with("\xEF\xBF\xBD")) back[0] = '?';
        EXPECT_EQ(utf8_to_cp932(c.utf8), back) << c.utf8;
    }
    // What happened to the bytes that are not text is counted.
    text_decoder d(encoding::cp932);
    std::string inside;
    d.decode("\x80|\xEE\xE0|\xFF\xFE", inside, true);
    EXPECT_EQ(d.escaped(), 3u);
    EXPECT_EQ(printable(inside), "\\x80|髙|\\xFF\\xFE");
    text_encoder to_utf8(encoding::cp932, encoding::utf8), same(encoding::cp932, encoding::cp932);
    std::string u, k;
    to_utf8.encode(inside, u, true);
    same.encode(inside, k, true);
    EXPECT_EQ(u, "\xEF\xBF\xBD|髙|\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(to_utf8.replaced(), 3u);
    EXPECT_EQ(k, "\x80|\xFB\xFC|\xFF\xFE");
    EXPECT_EQ(same.replaced(), 0u);
}

// UTF-8 input that is not valid UTF-8 (CESU-8, which some programs export
// for characters beyond the BMP, surrogates of any kind, stray bytes) is
// escaped byte by byte like CP932's, so it can never pass for an escape:
// UTF-8 output copies it as read, CP932 output writes '?' for each byte,
// never a line end or a delimiter.
TEST(Encoding, Utf8ThatIsNotValidNeverPassesForAnEscape) {
    const struct {
        std::string utf8;
        std::string sjis;
        std::size_t escaped;
    } cases[] = {
        {"\xED\xA1\x80\xED\xB0\x8A,1\n", "??????,1\n", 6}, // U+2000A in CESU-8
        {"a\xED\xB0\xAC"
         "b\n",
         "a???b\n", 3}, // the escape of a comma
        {"a\xED\xB2\x8A"
         "b\n",
         "a???b\n", 3},            // ... of 0x8A
        {"\xC0\x8A\n", "??\n", 2}, // an overlong line end
        {"\xE7\xB7\n", "??\n", 2}, // cut short
        {"緯度\xFF\n", "\x88\xDC\x93\x78?\n", 1},
    };
    for (const auto& c : cases) {
        text_decoder d(encoding::utf8);
        std::string inside;
        d.decode(c.utf8, inside, true);
        EXPECT_EQ(d.escaped(), c.escaped) << printable(c.utf8);
        text_encoder to_sjis(encoding::utf8, encoding::cp932), same(encoding::utf8, encoding::utf8);
        std::string s, u;
        to_sjis.encode(inside, s, true);
        same.encode(inside, u, true);
        EXPECT_EQ(s, c.sjis) << printable(c.utf8);
        EXPECT_EQ(to_sjis.replaced(), c.escaped);
        EXPECT_EQ(u, c.utf8);
        EXPECT_EQ(utf8_to_cp932(c.utf8), c.sjis);
    }
    // Valid UTF-8 is not copied to be decoded.
    std::string buffer;
    text_decoder d(encoding::utf8);
    const std::string valid = japanese_rows(10);
    EXPECT_EQ(d.decode_into(valid, buffer, true).data(), valid.data());
}

// A character cut by the end of a block is completed by the next block,
// wherever the cut falls, in both directions and for both encodings.
TEST(Encoding, BlockBoundariesAnywhere) {
    const std::string utf8 = japanese_rows(200) + "\xED\xA1\x80\xE7\xB7";
    const std::string sjis = utf8_to_cp932(japanese_rows(200)) + "\xED\x40\xFF\x88";
    std::mt19937 rng(3);
    for (const encoding from : {encoding::cp932, encoding::utf8}) {
        const std::string& input = from == encoding::cp932 ? sjis : utf8;
        const std::string whole = decode_text(input, from);
        for (const encoding to : {encoding::cp932, encoding::utf8}) {
            const std::string encoded = encode_text(whole, from, to);
            for (std::size_t block = 1; block <= 13; ++block) {
                text_decoder d(from);
                text_encoder e(from, to);
                std::string dec, enc;
                for (std::size_t i = 0; i < input.size(); i += block)
                    d.decode(std::string_view(input).substr(i, block), dec, false);
                d.decode({}, dec, true);
                EXPECT_TRUE(dec == whole) << "blocks of " << block;
                for (std::size_t i = 0; i < whole.size(); i += block)
                    e.encode(std::string_view(whole).substr(i, block), enc, false);
                e.encode({}, enc, true);
                EXPECT_TRUE(enc == encoded) << "blocks of " << block;
            }
            // Cuts at random places.
            for (int round = 0; round < 100; ++round) {
                text_decoder d(from);
                std::string dec;
                for (std::size_t i = 0; i < input.size();) {
                    const std::size_t n = 1 + rng() % 700;
                    d.decode(std::string_view(input).substr(i, n), dec, i + n >= input.size());
                    i += n;
                }
                ASSERT_TRUE(dec == whole);
            }
        }
    }
}

// A buffer kept between blocks: a short block after a long one gives its
// own text only.
TEST(Encoding, DecodingIntoAKeptBuffer) {
    std::string buffer;
    text_decoder d(encoding::cp932);
    const std::string long_block = utf8_to_cp932(japanese_rows(100));
    EXPECT_TRUE(d.decode_into(long_block, buffer, true) == japanese_rows(100));
    EXPECT_EQ(d.decode_into(sjis_header, buffer, true), utf8_header);
    EXPECT_EQ(d.decode_into("", buffer, true), "");
    EXPECT_EQ(d.decode_into("\xED\x40\x80", buffer, true), "纊\xED\xB2\x80");
}

TEST(Encoding, TextThatCP932CannotWrite) {
    text_encoder e(encoding::utf8, encoding::cp932);
    std::string out;
    e.encode("a😀b\xC3(c", out, true); // an emoji, then a byte that is not UTF-8
    EXPECT_EQ(out, "a?b?(c");
    EXPECT_EQ(e.unmappable(), 1u);
    EXPECT_EQ(e.replaced(), 1u);
}

// ASCII text in UTF-16, without a byte-order mark.
std::string utf16(std::string_view ascii, bool big_endian) {
    std::string out;
    for (char c : ascii) {
        if (big_endian) out += '\0';
        out += c;
        if (!big_endian) out += '\0';
    }
    return out;
}

TEST(Encoding, Detection) {
    const std::string sjis = utf8_to_cp932(japanese_rows(50));
    const std::string utf8 = japanese_rows(50);
    const struct {
        std::string sample;
        bool complete;
        encoding enc;
        bool bom;
        bool certain;
        bool utf16 = false;
    } cases[] = {
        {"lat,lon\n36,140\n", true, encoding::utf8, false, false},
        {"", true, encoding::utf8, false, false},
        {std::string(utf8_bom) + "緯度,経度\n", true, encoding::utf8, true, true},
        {utf8, true, encoding::utf8, false, false},
        {sjis, true, encoding::cp932, false, true},
        {sjis_header, true, encoding::cp932, false, true},
        // A sample cut inside a character: CP932 after its lead byte, UTF-8
        // after the first byte of a sequence.
        {sjis.substr(0, 3), false, encoding::cp932, false, true},
        {utf8.substr(0, 4), false, encoding::utf8, false, false},
        {utf8.substr(0, 4), true, encoding::utf8, false, false}, // neither, once complete
        // Neither: UTF-8, not certain.
        {"a\xFF\xFE", true, encoding::utf8, false, false},
        // Shift_JIS with a stray byte is still Shift_JIS, and UTF-8 with
        // one still UTF-8: the encoding that fits better.
        {sjis + "\x80\n", true, encoding::cp932, false, false},
        {"\x80" + sjis, true, encoding::cp932, false, false},
        {utf8 + "\xFF\n", true, encoding::utf8, false, false},
        {"lat\x80,lon\n", true, encoding::utf8, false, false}, // a tie
        // UTF-8 Japanese often reads as CP932 pairs; its valid sequences
        // outweigh a few stray bytes (CESU-8 here).
        {utf8 + "\xED\xA1\x80\xED\xB0\x8A\n", true, encoding::utf8, false, false},
        // UTF-16, as spreadsheets save "Unicode text", in either byte order,
        // with a byte-order mark or without one.
        {std::string("\xFF\xFEl\0a\0", 6), true, encoding::utf8, false, false, true},
        {std::string("\xFE\xFF\0l\0a", 6), true, encoding::utf8, false, false, true},
        {utf16("lat,lon\n36.1,140.1\n", false), true, encoding::utf8, false, false, true},
        {utf16("lat,lon\n36.1,140.1\n", true), true, encoding::utf8, false, false, true},
        // NUL bytes here and there are not UTF-16.
        {std::string("36.1\0 140\n\0\n36.2 140.2\n", 23), true, encoding::utf8, false, false},
    };
    for (const auto& c : cases) {
        const detection d = detect_encoding(c.sample, c.complete);
        EXPECT_EQ(d.enc, c.enc) << c.sample;
        EXPECT_EQ(d.bom, c.bom) << c.sample;
        EXPECT_EQ(d.certain, c.certain) << c.sample;
        EXPECT_EQ(d.utf16, c.utf16) << c.sample;
    }
    // Neither fits all: the counts behind the choice.
    const detection mixed = detect_encoding(sjis_header + "\x80", true);
    EXPECT_EQ(mixed.not_cp932, 1u);
    EXPECT_EQ(mixed.not_utf8, 8u); // the lead bytes of the eight kanji
    EXPECT_EQ(mixed.first_misfit, sjis_header.size());
}

TEST(Encoding, Utf8Validity) {
    const struct {
        const char* text;
        std::size_t valid;
    } cases[] = {
        {"abc", 3},
        {"緯度", 6},
        {"a\xC0\x80", 1},                 // overlong NUL
        {"a\xE0\x80\x80", 1},             // overlong
        {"a\xED\xA0\x80", 1},             // surrogate
        {"a\xED\xB2\x88", 1},             // an escape is not valid UTF-8
        {"a\xED\xA1\x80\xED\xB0\x8A", 1}, // nor is CESU-8
        {"a\xF4\x90\x80\x80", 1},         // beyond U+10FFFF
        {"a\xF0\x9F\x98\x80", 5},         // an emoji
        {"a\xE7\xB7", 1},                 // cut short
        {"\x80", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(valid_utf8_prefix(c.text), c.valid) << c.text;
    }
    EXPECT_TRUE(is_ascii("lat,lon\r\n"));
    EXPECT_FALSE(is_ascii("lat,lon,緯度"));
}

// Messages show the escapes of a CP932 file as the bytes they stand for.
TEST(Encoding, MessagesShowEscapesAsTheirBytes) {
    EXPECT_EQ(printable("36°06′ 緯度"), "36°06′ 緯度");
    EXPECT_EQ(printable("a\x1b[31mb\tc\x7f"), "a\\x1B[31mb\\tc\\x7F");
    EXPECT_EQ(printable("\x88\xDC"), "\\x88\\xDC"); // CP932 shown as bytes
    // Escapes cut short are bytes that are not UTF-8.
    EXPECT_EQ(printable("\xED\xB2"), "\\xED\\xB2");
    EXPECT_EQ(excerpt("\xED\xB2\x88\xED\xB3\xBF"
                      "abc",
                      3),
              "'\\x88\\xFFa...'");
    std::mt19937 rng(5);
    for (int i = 0; i < 2000; ++i) {
        std::string s(rng() % 40, '\0');
        for (char& c : s)
            c = static_cast<char>(rng());
        const std::string t = printable(s);
        ASSERT_EQ(valid_utf8_prefix(t), t.size());
    }
}

TEST(Encoding, Names) {
    EXPECT_EQ(parse_encoding("UTF-8"), encoding::utf8);
    EXPECT_EQ(parse_encoding("utf8"), encoding::utf8);
    for (const char* n :
         {"cp932", "CP932", "Shift_JIS", "shift-jis", "sjis", "Windows-31J", "MS932"})
        EXPECT_EQ(parse_encoding(n), encoding::cp932) << n;
    EXPECT_FALSE(parse_encoding("latin1"));
    EXPECT_FALSE(parse_encoding("euc-jp"));
    EXPECT_FALSE(parse_encoding("u-t-f-8---"));
}

} // namespace
