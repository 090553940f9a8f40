// The conversion of text: blocks of whole lines in, the same lines with the
// results appended out, one output line for every input line.
#pragma once

#include "encoding.h"
#include "gexo.hpp"
#include "plausibility.h"
#include "results.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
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
    // The zone of every row (0: none), or of the rows whose zone
    // field is empty when the zone comes from a column.
    int zone = 0;
    std::size_t col_zone = no_column; // field of each row's zone, from 0
    gx::angle_style angles =
        gx::angle_style::decimal;    // printed latitudes, longitudes, convergences
    int second_decimals = 5;         // decimals of sexagesimal seconds
    bool survey_convergence = false; // the convergence as true north's bearing from grid north
    bool en_order = false;           // easting before northing, longitude before latitude
    bool warnings = true;            // doubtful rows reported (plausibility.h)
    double warn_distance = gx::default_warn_distance_m;
    encoding in_enc = encoding::utf8;  // of the blocks given to the converter
    encoding out_enc = encoding::utf8; // of the text it gives back

    static constexpr std::size_t no_column = static_cast<std::size_t>(-1);
};

struct row_error {
    std::size_t line;   // from 0, within the block
    std::size_t column; // from 1, in characters
    std::string message;
};

// A row that converted but looks wrong (plausibility.h).
struct row_warning {
    std::size_t line; // from 0, within the block
    std::string message;
};

struct block_result {
    std::string text;
    std::vector<row_error> errors;
    std::vector<row_warning> warnings;
    std::size_t lines = 0; // lines read, including blank and comment lines
    std::size_t rows = 0;  // rows converted or failed
    // Encodings (encoding.h): the first line (from 0) that holds a byte that
    // is not text in the input's encoding (no_line: none), those bytes
    // (carried as escapes), those of them written as U+FFFD or '?' (in an
    // output of the other encoding), and characters that CP932 output has no
    // code for.
    std::size_t invalid_line = no_line;
    std::size_t escaped = 0;
    std::size_t replaced = 0;
    std::size_t unmappable = 0;

    static constexpr std::size_t no_line = static_cast<std::size_t>(-1);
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
    converter(const settings& s, gx::datum d)
        : s_(s), datum_(d), columns_(shown_columns(s)), needed_(needed_quantities(s)),
          quick_(s.quick_rows && (s.dir == direction::inverse || !s.packed)) {}

    // Converts every line of data (whole lines in the encoding s.in_enc; the
    // last may lack its line end) and puts the output, in s.out_enc, in
    // out.text, replacing out's other fields.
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

    void run_utf8(std::string_view data, block_result& out);
    bool parse_row(std::string_view line, double& a, double& b, int& zone, row& r, bool unclosed,
                   block_result& out);
    bool quick_row(std::string_view line, double& a, double& b, int& zone, row& r) const;
    void project();
    bool finite(std::size_t j) const;
    // Why a good row's results mean nothing, empty when they stand: its
    // numbers lie beyond what the projection gives (the forward's X and Y
    // there are the C function's, meaningless; the inverse's NaN), or a
    // result is not finite. `at` (the offset of the row's first field) is
    // set to that of the field at fault.
    std::string result_problem(const row& r, std::size_t& at);
    // The projection of a zone (1 to 19), for its domain: made on first use.
    const gx::projection& projection(int zone);
    void check(block_result& out);
    void format(block_result& out);
    std::vector<double>& values(quantity q) { return values_[static_cast<std::size_t>(q)]; }

    settings s_;
    gx::datum datum_;
    std::vector<result_column> columns_;      // the columns appended, in order
    std::array<bool, quantity_count> needed_; // the quantities they show
    bool quick_;                              // rows of plain decimal numbers may take quick_row
    std::vector<row> rows_;
    std::array<std::vector<double>, quantity_count> values_; // of the good rows
    std::vector<int> zones_;                                 // of the good rows
    std::array<std::optional<gx::projection>, 19> projections_;
    std::string decoded_; // a block in UTF-8, escaped
    std::string encoded_; // the output in CP932
};

} // namespace gexo_cli
