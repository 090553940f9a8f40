// The conversion of text: blocks of whole lines in, the same lines with the
// results appended out, one output line for every input line.
#pragma once

#include "gexo.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gexo_cli {

enum class direction { forward, inverse };
enum class layout { whitespace, delimited };

// What the converter is asked to do. New members take a default that keeps
// the behaviour of the others.
struct settings {
    direction dir = direction::forward;
    layout lay = layout::whitespace;
    char delimiter = ',';      // between fields of delimited input
    bool quotes = true;        // delimited input: quoted fields (RFC 4180), records over lines
    char out_separator = '\0'; // between appended fields; '\0': the input's own
    bool packed = false;       // angles as DDDMMSS.sss
    bool fast = false;         // project by gx::method::fast
    int decimals = 4;          // metres; degrees and the scale factor get 5 more
    bool full = false;         // shortest text that reads back to the same double
    bool convergence = false;
    bool scale = false;
    bool only_results = false; // the results alone, not the input line before them
    bool nan_for_bad = false;  // a bad row's result fields read nan instead of being empty
    std::size_t col_a = 0;     // field of latitude (forward) or X (inverse), from 0
    std::size_t col_b = 1;     // field of longitude (forward) or Y (inverse), from 0
    // Fields of the header line of delimited input (0: no header): a shorter
    // row is padded with empty fields to this count before its results, so
    // that they stay under their names.
    std::size_t header_fields = 0;
    bool quick_rows = true; // false: every row by the general parser (for tests)
};

struct row_error {
    std::size_t line;   // from 0, within the block
    std::size_t column; // from 1, in characters
    std::string message;
};

struct block_result {
    std::string text;
    std::vector<row_error> errors;
    std::size_t lines = 0; // lines read, including blank and comment lines
    std::size_t rows = 0;  // rows converted or failed
};

// A line of more than this many bytes (or a record, over several lines) is
// not converted: it is a bad row, copied unchanged.
inline constexpr std::size_t max_record_bytes = std::size_t{1} << 20;
inline constexpr const char* too_long_message = "the line is longer than 1 MiB: not converted";

// The result fields of a bad row, in the output's place after the row's
// text: the padding up to the header's field count (`fields` is the row's
// count), the empty or nan results. tab: the row holds a tab (blank-separated
// output then separates by tabs).
std::string bad_row_results(const settings& s, std::size_t fields, bool tab);

// Whether a line (without its line end) is copied unchanged: blank, or a
// comment starting with #.
bool is_pass_line(std::string_view line);

// Names of the result columns, in output order.
std::vector<std::string> result_names(const settings& s);

// The fields of a line, as the converter splits it: text without surrounding
// blanks or quotes, and the byte offset where each begins.
struct field {
    std::string_view text;
    std::size_t offset;
};
std::vector<field> split_fields(std::string_view line, const settings& s);

// Column (from 1, in characters) of a byte offset in a UTF-8 line.
std::size_t char_column(std::string_view line, std::size_t offset);

// One converter per thread: it keeps its scratch arrays between blocks.
class converter {
  public:
    converter(const settings& s, const gx::projection& p)
        : s_(s), p_(p), quick_(s.quick_rows && (s.dir == direction::inverse || !s.packed)) {}

    // Converts every line of data (whole lines; the last may lack its line
    // end) and appends the output to out.text, replacing out's other fields.
    void run(std::string_view data, block_result& out);

  private:
    // 32 bytes: a block (under 4 GiB) has tens of thousands of them.
    struct row {
        const char* begin;
        std::uint32_t length; // without the line end
        std::uint32_t col_a;  // offset of the first field, for messages
        std::uint32_t value;  // index into the value arrays of a good row
        std::uint32_t fields; // fields counted, up to the header's count
        std::uint32_t line;   // line where the row begins, from 0 within the block
        std::uint8_t kind;    // pass, good or bad
        bool crlf;
    };

    bool parse_row(std::string_view line, double& a, double& b, row& r, bool unclosed,
                   block_result& out);
    bool quick_row(std::string_view line, double& a, double& b, row& r) const;
    void format(block_result& out);

    settings s_;
    gx::projection p_;
    bool quick_; // rows of plain decimal numbers may take quick_row
    std::vector<row> rows_;
    std::vector<double> in_a_, in_b_, out_a_, out_b_, gamma_, k_;
};

} // namespace gexo_cli
