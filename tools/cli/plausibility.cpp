/*
 * Counts every doubtful row but keeps the text of only the first shown_ of them; text() then
 * builds the closing summary for standard error from the count, the row total and those kept
 * lines.
 */
#include "plausibility.h"

namespace gexo_cli {

void warning_report::add(std::string where, std::string text) {
    ++count_;
    if (first_.size() < shown_) first_.push_back(std::move(where) + ": warning: " + text);
}

std::string warning_report::text(std::size_t rows) const {
    if (count_ == 0) return {};
    // The summary says "the first N" only when more rows were counted than kept. For example, 7
    // warnings with 5 shown give "7 of 100 rows look wrong…, the first 5:".
    std::string out =
        "gexo: warning: " + std::to_string(count_) + " of " + std::to_string(rows) +
        (rows == 1 ? " row looks wrong for its zone" : " rows look wrong for their zone") +
        " (converted all the same; --no-warnings hides this)" +
        (count_ > first_.size() ? ", the first " + std::to_string(first_.size()) + ":\n" : ":\n");
    for (const auto& l : first_)
        out += l + "\n";
    return out;
}

} // namespace gexo_cli
