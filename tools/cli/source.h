// The input: a file descriptor read in chunks of whole records.
//
// Time is linear in the input and memory bounded whatever its lines: each
// read is scanned once for record ends, and a record longer than
// max_record_bytes is never held whole: it comes in pieces (long_head, then
// long_body pieces, then long_tail with its line end), which the run copies
// through and reports as a bad row.
#pragma once

#include "convert.h"
#include "records.h"

#include <cstddef>
#include <string>
#include <utility>

namespace gexo_cli {

enum class chunk_kind : unsigned char {
    records,   // whole records; the last of the input may lack its line end
    long_head, // the first piece of a record too long to convert
    long_body, // a piece in its middle
    long_tail, // its last piece, up to and with its line end (if any)
};

class source {
  public:
    // A descriptor open already (standard input, a device).
    source(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
    // A file opened at the first next(), and closed at its end: a run holds
    // one input open at a time, however many it reads.
    explicit source(std::string path) : name_(std::move(path)), path_(name_) {}
    ~source();
    source(const source&) = delete;
    source& operator=(const source&) = delete;

    const std::string& name() const { return name_; }

    // How records end (see records.h); before the first next().
    void set_layout(char delimiter, bool quotes) { scan_ = record_scanner(delimiter, quotes); }

    // The next chunk, in text (whose buffer is reused); false at the end of
    // the input.
    bool next(std::string& text, chunk_kind& kind);

  private:
    void emit(std::string& text, std::size_t n);
    void fill();

    void close();

    int fd_ = -1;
    std::string name_;
    std::string path_;         // to open; empty: fd_ is open
    std::string buf_;          // read, not yet handed out
    std::size_t last_end_ = 0; // just past the last record end in buf_; 0: none
    std::size_t long_end_ = 0; // just past the end of the long record; 0: not yet read
    bool eof_ = false;
    bool long_ = false; // in a record too long to convert
    record_scanner scan_{',', false};
};

} // namespace gexo_cli
