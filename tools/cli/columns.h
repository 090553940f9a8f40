// The columns to read: chosen by --columns (names or numbers) or found by
// name in a header line.
#pragma once

#include "convert.h"

#include <string>
#include <string_view>

namespace gexo_cli {

struct column_choice {
    std::string wanted[2]; // empty: the default
    bool needs_header = false;
};

// Reads --columns A,B; throws CLI::ValidationError when it is malformed.
column_choice parse_columns(const std::string& text);

// Finds the two columns in a header line and sets s.col_a and s.col_b; with
// probe set, answers whether both were found instead of failing. where:
// FILE:LINE of the header, for messages.
bool resolve_columns(const column_choice& choice, std::string_view header, settings& s,
                     const std::string& where, bool probe = false);

// The header line of the output: the input's header and the result names.
std::string header_output(const settings& s, std::string_view header);

std::string lower(std::string_view s);

} // namespace gexo_cli
