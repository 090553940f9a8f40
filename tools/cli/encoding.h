// Text encodings of input and output files: UTF-8 (with or without a
// byte-order mark) and CP932, the Shift_JIS of Japanese Windows and its
// spreadsheets. The command works on UTF-8 inside: an input is decoded as it
// is read and the output encoded as it is written.
//
// CP932 is the table Windows decodes with: JIS X 0208, the half-width
// katakana, NEC's row 13, NEC's selection of IBM's extensions (lead bytes ED
// and EE), IBM's extensions (FA to FC) and the user-defined area (F0 to F9,
// the private-use characters U+E000 to U+E757). Every code decodes to its
// character, so the few characters that have two or three codes (髙 is ED E0
// as NEC's selection, FB FC as IBM's) read the same whichever code a program
// wrote; the output writes each character with the code Windows writes
// (IBM's extension codes, the JIS code where row 13 repeats one). The five
// bytes 80, A0, FD, FE and FF, which Windows maps only by best fit to a
// control or private-use character, are not CP932.
//
// A byte that is not text in the input's encoding (not CP932, or not UTF-8:
// a stray byte, a lead byte without its trail, a surrogate or overlong form,
// which CESU-8 exports of rare kanji such as U+2000A hold) is carried inside
// as an escape: U+DC00 + the byte in UTF-8 form (ED B2 80 to ED B3 BF), as
// Python's surrogateescape carries it. Every byte that is not valid is
// escaped, in UTF-8 input too, so no escape inside ever stands for anything
// but a byte that the input held, and no real text can pass for one. On
// output an escape becomes:
// - the byte as read, when the output has the input's encoding (the input's
//   text comes out as it came in);
// - U+FFFD, the replacement character, in UTF-8 output of a CP932 input
//   (never a byte that would make the output invalid UTF-8);
// - '?' in CP932 output of a UTF-8 input (never a byte that could join the
//   next one, such as a line end, into a character).
// Both are counted, and the run says how many and what became of them.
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
    bool utf16 = false;   // UTF-16: a byte-order mark, or every other byte 0: not read
    bool utf16_bom = false;
    // Text that is neither valid UTF-8 nor valid CP932: the bytes of the
    // sample that do not fit each (the encoding chosen is the one that fits
    // better, UTF-8 on a tie), and where the first that does not fit the
    // encoding chosen is.
    std::size_t not_utf8 = 0;
    std::size_t not_cp932 = 0;
    std::size_t first_misfit = 0;
    std::size_t utf8_characters = 0; // valid UTF-8 sequences of 2 to 4 bytes
    bool mixed() const { return not_utf8 > 0 && not_cp932 > 0; }
    // UTF-8 chosen for its characters, against bytes that do not fit it.
    bool utf8_by_characters() const {
        return enc == encoding::utf8 && not_utf8 > 0 && utf8_characters >= not_utf8;
    }
};

// Detects the encoding of a sample of an input (its first block). The sample
// may end inside a character unless `complete` (the sample is the whole
// input). Text that is valid UTF-8, ASCII included, is UTF-8; text that is
// not valid UTF-8 but is valid CP932 is CP932; text that is neither is read
// in the one it fits better (a Shift_JIS file with one stray byte is still
// Shift_JIS), and not certain. UTF-16 (spreadsheets' "Unicode text", with a
// byte-order mark or without one) is reported, as the command does not read
// it.
detection detect_encoding(std::string_view sample, bool complete);

// Length of the longest prefix of s that is valid UTF-8 (s.size() when all
// of it is). Surrogates, overlong forms and code points beyond U+10FFFF are
// not valid.
std::size_t valid_utf8_prefix(std::string_view s);
// Length of the longest prefix that is valid CP932.
std::size_t valid_cp932_prefix(std::string_view s);

// Input in its encoding to the text inside (UTF-8 with escapes), block by
// block: a character split between two blocks is kept back and completed by
// the next call. One object per stream; the tables behind it are shared and
// built once.
class text_decoder {
  public:
    explicit text_decoder(encoding from) : from_(from) {}
    // Appends the text of in to out. With last set, an incomplete character
    // left at the end is written as escapes.
    void decode(std::string_view in, std::string& out, bool last = false);
    // The same into a buffer kept from call to call (it only grows, and is
    // not cleared): the text decoded is at its start, as returned. Text that
    // needs no change (valid UTF-8, nothing kept from before) is returned as
    // it is, without a copy.
    std::string_view decode_into(std::string_view in, std::string& buffer, bool last = false);
    // Bytes written as escapes so far.
    std::size_t escaped() const { return escaped_; }

  private:
    // No byte becomes more than three; bytes kept from before add at most nine.
    static std::size_t max_decoded(std::size_t n) { return 3 * n + 12; }
    char* decode_cp932(std::string_view in, char* p, bool last);
    char* decode_utf8(std::string_view in, char* p, bool last);

    encoding from_;
    std::string pending_; // an incomplete character from the previous block
    std::size_t escaped_ = 0;
};

// The text inside to the output's encoding, block by block (a character may
// be split between calls). `from` is the input's encoding, which decides
// what an escape becomes (see above); a character that CP932 has no code for
// becomes '?'.
class text_encoder {
  public:
    text_encoder(encoding from, encoding to) : from_(from), to_(to) {}
    void encode(std::string_view in, std::string& out, bool last = false);
    // Escapes written as U+FFFD or '?' (not as the byte read).
    std::size_t replaced() const { return replaced_; }
    // Characters that CP932 has no code for, written as '?'.
    std::size_t unmappable() const { return unmappable_; }

  private:
    encoding from_, to_;
    std::string pending_; // an incomplete sequence from the previous call
    std::size_t replaced_ = 0;
    std::size_t unmappable_ = 0;
};

// One-call forms for short texts (a header line, a command-line argument).
std::string decode_text(std::string_view in, encoding from);
std::string encode_text(std::string_view in, encoding from, encoding to);
// Valid UTF-8 from CP932 (a byte that is not CP932 becomes U+FFFD), and
// CP932 from UTF-8 ('?' for what CP932 cannot write).
std::string cp932_to_utf8(std::string_view in);
std::string utf8_to_cp932(std::string_view in);

// The byte behind an escape at the start of s, or -1 when s does not start
// with one.
int escaped_byte(std::string_view s);

// Offset of the first escape in s; s.size() when it holds none.
std::size_t first_escape(std::string_view s);

// True when every byte is below 0x80.
bool is_ascii(std::string_view s);

} // namespace gexo_cli
