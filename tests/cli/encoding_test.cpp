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

// Every single byte and every pair of bytes comes back as it was read,
// whether CP932 decodes it, decodes it to a character with another code, or
// rejects it.
TEST(Encoding, EveryByteSequenceRoundTrips) {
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
    const std::string utf8 = cp932_to_utf8(all);
    EXPECT_TRUE(utf8_to_cp932(utf8) == all);
    // Line ends and blanks are never swallowed by a lead byte before them.
    EXPECT_EQ(std::count(utf8.begin(), utf8.end(), '\n'), std::count(all.begin(), all.end(), '\n'));
    // The decoded text is UTF-8 apart from the escapes, which the terminal
    // form shows as \xNN.
    const std::string shown = printable(utf8);
    EXPECT_EQ(valid_utf8_prefix(shown), shown.size());
}

TEST(Encoding, DuplicateCodesAndBadBytesAreKeptAsEscapes) {
    cp932_decoder d;
    std::string out;
    // 0xED40 is 纊 as NEC's selection of IBM's extensions codes it; CP932
    // writes that character as 0xFA5C, so 0xED40 is kept as escapes. 0x87
    // 0x90 is ≒ of NEC's row 13, written back as 0x81E0. 0xFF is no CP932 byte.
    d.decode("\xED\x40|\x87\x90|\xFA\x5C|\xFF|\x81\xE0", out, true);
    EXPECT_EQ(out, "\xED\xB3\xAD\xED\xB1\x80|\xED\xB2\x87\xED\xB2\x90|纊|\xED\xB3\xBF|≒");
    EXPECT_EQ(d.escaped(), 5u);
    EXPECT_EQ(utf8_to_cp932(out), "\xED\x40|\x87\x90|\xFA\x5C|\xFF|\x81\xE0");
    EXPECT_EQ(printable(out), "\\xED\\x40|\\x87\\x90|纊|\\xFF|≒");
    // A lead byte before a line end or a delimiter: the byte alone is escaped.
    EXPECT_EQ(cp932_to_utf8("\x88\n\x88,"), "\xED\xB2\x88\n\xED\xB2\x88,");
    // A lead byte at the very end.
    EXPECT_EQ(cp932_to_utf8("a\x88"), "a\xED\xB2\x88");
}

// A character cut by the end of a block is completed by the next block,
// wherever the cut falls, in both directions.
TEST(Encoding, BlockBoundariesAnywhere) {
    const std::string utf8 = japanese_rows(200);
    const std::string sjis = utf8_to_cp932(utf8) + "\xED\x40\xFF\x88";
    const std::string whole = cp932_to_utf8(sjis);
    std::mt19937 rng(3);
    for (std::size_t block = 1; block <= 13; ++block) {
        cp932_decoder d;
        cp932_encoder e;
        std::string dec, enc;
        for (std::size_t i = 0; i < sjis.size(); i += block)
            d.decode(std::string_view(sjis).substr(i, block), dec, false);
        d.decode({}, dec, true);
        EXPECT_TRUE(dec == whole) << "blocks of " << block;
        for (std::size_t i = 0; i < whole.size(); i += block)
            e.encode(std::string_view(whole).substr(i, block), enc, false);
        e.encode({}, enc, true);
        EXPECT_TRUE(enc == sjis) << "blocks of " << block;
    }
    // Cuts at random places.
    for (int round = 0; round < 200; ++round) {
        cp932_decoder d;
        std::string dec;
        for (std::size_t i = 0; i < sjis.size();) {
            const std::size_t n = 1 + rng() % 700;
            d.decode(std::string_view(sjis).substr(i, n), dec, i + n >= sjis.size());
            i += n;
        }
        ASSERT_TRUE(dec == whole);
    }
}

// A buffer kept between blocks: a short block after a long one gives its
// own text only.
TEST(Encoding, DecodingIntoAKeptBuffer) {
    std::string buffer;
    cp932_decoder d;
    const std::string long_block = utf8_to_cp932(japanese_rows(100));
    EXPECT_TRUE(d.decode_into(long_block, buffer, true) == japanese_rows(100));
    EXPECT_EQ(d.decode_into(sjis_header, buffer, true), utf8_header);
    EXPECT_EQ(d.decode_into("", buffer, true), "");
    EXPECT_EQ(d.decode_into("\xED\x40", buffer, true), "\xED\xB3\xAD\xED\xB1\x80");
}

TEST(Encoding, TextThatCP932CannotWrite) {
    cp932_encoder e;
    std::string out;
    e.encode("a😀b\xC3(c", out, true); // an emoji, then a byte that is not UTF-8
    EXPECT_EQ(out, "a?b\xC3(c");
    EXPECT_EQ(e.unmappable(), 2u);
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
        // UTF-16, as spreadsheets save "Unicode text", in either byte order.
        {std::string("\xFF\xFEl\0a\0", 6), true, encoding::utf8, false, false, true},
        {std::string("\xFE\xFF\0l\0a", 6), true, encoding::utf8, false, false, true},
    };
    for (const auto& c : cases) {
        const detection d = detect_encoding(c.sample, c.complete);
        EXPECT_EQ(d.enc, c.enc) << c.sample;
        EXPECT_EQ(d.bom, c.bom) << c.sample;
        EXPECT_EQ(d.certain, c.certain) << c.sample;
        EXPECT_EQ(d.utf16, c.utf16) << c.sample;
    }
}

TEST(Encoding, Utf8Validity) {
    const struct {
        const char* text;
        std::size_t valid;
    } cases[] = {
        {"abc", 3},
        {"緯度", 6},
        {"a\xC0\x80", 1},         // overlong NUL
        {"a\xE0\x80\x80", 1},     // overlong
        {"a\xED\xA0\x80", 1},     // surrogate
        {"a\xED\xB2\x88", 1},     // an escape is not valid UTF-8
        {"a\xF4\x90\x80\x80", 1}, // beyond U+10FFFF
        {"a\xF0\x9F\x98\x80", 5}, // an emoji
        {"a\xE7\xB7", 1},         // cut short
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
    EXPECT_EQ(excerpt("\xED\xB2\x88\xED\xB1\x80"
                      "abc",
                      3),
              "'\\x88\\x40a...'");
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
