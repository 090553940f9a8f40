// Rows that convert but are unlikely to be what was meant: a longitude with
// the wrong sign, a point in the wrong zone. They are converted as given and
// reported as warnings, never as errors: the report of a run.
#pragma once

#include <gexo/plausibility.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gexo_cli {

// The check itself (gx::doubts_of, the bounds of Japan, the default distance)
// and its words (gx::doubt_text) are the library's: gexo/plausibility.hpp.

// Collects the warnings of a run: a count and the first few, printed at the end.
class warning_report {
  public:
    explicit warning_report(std::size_t shown = 5) : shown_(shown) {}

    // One doubtful row: where it is ("FILE:LINE") and why.
    void add(std::string where, std::string text);
    std::size_t count() const { return count_; }

    // The summary line and the first rows, for standard error; empty when
    // there was no warning. `rows` is the number of rows converted.
    std::string text(std::size_t rows) const;

  private:
    std::size_t shown_;
    std::size_t count_ = 0;
    std::vector<std::string> first_;
};

} // namespace gexo_cli
