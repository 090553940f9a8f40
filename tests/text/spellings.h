// The table of spellings (tests/text/spellings.tsv): the texts that gexo's
// readers accept and reject, and what each reads as.
#pragma once

#include "gexo/text.hpp"

#include <optional>
#include <string>
#include <vector>

namespace gx::test {

struct spelling {
    int line = 0;
    std::string kind;     // angle, packed, number, zone, datum
    std::string axis;     // latitude, longitude, any, or -
    std::string text;     // the bytes, escapes decoded
    std::string expected; // as written in the table

    bool rejected() const { return expected.rfind("rejected", 0) == 0; }
    // The reason of a rejected angle or number ("rejected:not_finite").
    std::optional<text_status> reason() const;
    // The axis of an angle.
    angle_axis angle_axis_of() const;
    // Where the row is, and its text, for messages.
    std::string where() const;
};

// The rows of the table; throws std::runtime_error for a malformed one.
std::vector<spelling> read_spellings(const std::string& path = GEXO_SPELLINGS);

// The name of a status as the table writes it ("not_finite").
std::string_view status_name(text_status s);

} // namespace gx::test
