// Where the records of the input end.
//
// A record is a line. In delimited input with quoting, a field that begins
// with a double quote (after blanks) is quoted: it runs to the closing quote,
// "" inside standing for one quote, and a line break inside it belongs to the
// field (RFC 4180), so its record goes on over the next line. A quote
// anywhere else is an ordinary character.
#pragma once

#include <cstddef>
#include <string_view>

namespace gexo_cli {

class record_scanner {
  public:
    static constexpr std::size_t npos = std::string_view::npos;

    // quotes false: every line feed ends a record.
    record_scanner(char delimiter, bool quotes) : delimiter_(delimiter), quotes_(quotes) {}

    // Scans data[from, to) from where the previous call stopped (a new record
    // at the first call): the position of the last line feed there that ends
    // a record, or npos. Linear in to - from.
    std::size_t last_end(const char* data, std::size_t from, std::size_t to) {
        return scan<false>(data, from, to);
    }
    // Likewise the first line feed that ends a record; the scan stops there
    // and the next call begins a new record.
    std::size_t first_end(const char* data, std::size_t from, std::size_t to) {
        return scan<true>(data, from, to);
    }

    // Inside a quoted field where the scan stopped (a quote left open at the
    // end of the input).
    bool in_quotes() const { return in_quotes_ && !quote_pending_; }

  private:
    template <bool first> std::size_t scan(const char* data, std::size_t from, std::size_t to);
    bool opens(const char* data, std::size_t start, std::size_t quote) const;

    char delimiter_;
    bool quotes_;
    bool in_quotes_ = false;
    bool quote_pending_ = false; // the last byte seen, inside quotes, was a quote
    bool fresh_ = true;          // only blanks since the field began, where the scan stopped
};

// The fields of a record given in pieces, as the converter splits them
// (delimiters outside quoted fields, plus one).
class field_counter {
  public:
    field_counter(char delimiter, bool quotes) : delimiter_(delimiter), quotes_(quotes) {}
    void feed(std::string_view piece);
    std::size_t fields() const { return delimiters_ + 1; }

  private:
    char delimiter_;
    bool quotes_;
    bool in_quotes_ = false;
    bool quote_pending_ = false;
    bool fresh_ = true;
    std::size_t delimiters_ = 0;
};

// The end of the record that begins at data[pos] (its line feed, or
// data.size() when the data ends first); unclosed is set when it ends inside
// a quoted field.
std::size_t record_end(std::string_view data, std::size_t pos, char delimiter, bool quotes,
                       bool& unclosed);

} // namespace gexo_cli
