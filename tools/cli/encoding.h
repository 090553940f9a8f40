// Text encodings of input and output files: UTF-8 (with or without a
// byte-order mark) and CP932, the Shift_JIS of Japanese Windows and its
// spreadsheets. The command works on UTF-8 inside; a CP932 file is decoded
// as it is read and its output encoded back as it is written.
//
// Decoding is lossless: a byte that is not CP932, and the few CP932 codes
// that would come back as another code (the duplicates that CP932 has for
// some characters, such as the NEC-selected IBM extensions), are carried as
// escapes, one per byte: U+DC00 + the byte, as Python's surrogateescape
// carries the bytes 0x80 to 0xFF (here also the second byte of a code that
// needs escaping, which may be below 0x80). Escapes are not valid UTF-8,
// match no name and no number, and the encoder writes them back as the
// very bytes read. So a CP932 file comes
// out byte for byte as it came in, with the results appended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gexo_cli {

enum class encoding { utf8, cp932 };

// "utf-8", "utf8", "cp932", "shift_jis", "sjis", "windows-31j", "ms932" (any
// case, - or _); nothing when unknown. Every Shift_JIS name means CP932,
// which is what Japanese Windows writes under that name.
std::optional<encoding> parse_encoding(std::string_view name);
const char* encoding_name(encoding e);

inline constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

// What the start of an input says about its encoding.
struct detection {
    encoding enc = encoding::utf8;
    bool bom = false;     // starts with the UTF-8 byte-order mark (detected as UTF-8)
    bool certain = false; // a BOM, or bytes that are valid CP932 and not valid UTF-8
    bool utf16 = false;   // starts with a UTF-16 byte-order mark: not read
};

// Detects the encoding of a sample of an input (its first block). The sample
// may end inside a character unless `complete` (the sample is the whole
// input). Text that is valid UTF-8, ASCII included, is UTF-8; text that is
// not valid UTF-8 but is valid CP932 is CP932; anything else is taken as
// UTF-8 (and not certain). A UTF-16 byte-order mark (spreadsheets' "Unicode
// text") is reported, as the command does not read UTF-16.
detection detect_encoding(std::string_view sample, bool complete);

// Length of the longest prefix of s that is valid UTF-8 (s.size() when all
// of it is). Surrogates, overlong forms and code points beyond U+10FFFF are
// not valid.
std::size_t valid_utf8_prefix(std::string_view s);
// Length of the longest prefix that is valid CP932 (every byte a character
// or part of one that glibc's CP932 converter decodes).
std::size_t valid_cp932_prefix(std::string_view s);

// Decodes CP932 to UTF-8, block by block: a character split between two
// blocks is kept back and completed by the next call. Thread-compatible: one
// object per stream; the tables behind it are shared and built once.
class cp932_decoder {
  public:
    // Appends the UTF-8 text of in to out. With last set, a lead byte left
    // at the end is written as an escape.
    void decode(std::string_view in, std::string& out, bool last = false);
    // The same into a buffer kept from call to call (it only grows, and is
    // not cleared): the text decoded is at its start, as returned.
    std::string_view decode_into(std::string_view in, std::string& buffer, bool last = false);
    // Bytes written as escapes so far (not CP932, or a code that would not
    // come back the same).
    std::size_t escaped() const { return escaped_; }

  private:
    // No byte becomes more than three; a lead byte kept adds at most six.
    static std::size_t max_decoded(std::size_t n) { return 3 * n + 6; }
    char* decode_to(std::string_view in, char* p, bool last);

    int pending_ = -1; // a lead byte kept from the previous block
    std::size_t escaped_ = 0;
};

// Encodes UTF-8 to CP932, block by block (a UTF-8 sequence may be split
// between calls). Escapes (U+DC00 to U+DCFF) become their bytes again; a
// character that CP932 has no code for becomes '?', and a byte that is not
// UTF-8 is copied as it is; both are counted.
class cp932_encoder {
  public:
    void encode(std::string_view in, std::string& out, bool last = false);
    std::size_t unmappable() const { return unmappable_; }

  private:
    std::string pending_; // an incomplete UTF-8 sequence from the previous call
    std::size_t unmappable_ = 0;
};

// One-call forms for short texts (a header line, a command-line argument).
std::string cp932_to_utf8(std::string_view in);
std::string utf8_to_cp932(std::string_view in);

// True when every byte is below 0x80.
bool is_ascii(std::string_view s);

} // namespace gexo_cli
