// The columns to read: chosen by --columns (names or numbers) or found by
// name in a header line.
#pragma once

#include "convert.h"

#include <string>
#include <string_view>

namespace gexo_cli {

struct column_choice {
    std::string wanted[2];     // empty: the default
    std::string zone;          // --zone-column, a name or a number; empty: not asked
    bool zone_by_name = false; // without -z: a header column named as zones are (系, zone, ...)
    bool needs_header = false;
};

// Reads --columns A,B and --zone-column NAME|N; throws CLI::ValidationError
// when one is malformed. zone_given: -z was given.
column_choice parse_columns(const std::string& text, const std::string& zone_column = "",
                            bool zone_given = true);

// The columns of input without a header line: numbers from --columns and
// --zone-column, or the first two fields (with --en the second and the first).
void default_columns(const column_choice& choice, settings& s);

// Finds the columns in a header line (names in English or Japanese, as
// header_names.h knows them) and sets s.col_a, s.col_b and s.col_zone; with
// probe set, answers whether the two were found instead of failing. where:
// FILE:LINE of the header, for messages.
bool resolve_columns(const column_choice& choice, std::string_view header, settings& s,
                     const std::string& where, bool probe = false);

// The header line of the output: the input's header and the result names.
std::string header_output(const settings& s, std::string_view header);

std::string lower(std::string_view s);

} // namespace gexo_cli
