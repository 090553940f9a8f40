/*
 * Turns the --columns and --zone-column options into zero-based column indexes in settings.
 * parse_columns checks their text and notes whether names need a header. Then default_columns
 * (input without a header line) or resolve_columns (names matched in a header line) sets col_a,
 * col_b and col_zone, and both end by checking that the zone's column is not a coordinate's.
 * header_output builds the output's header line from the input's header and the result names,
 * choosing the separator and line end as rows do.
 */
#include "columns.h"

#include "arg_errors.h"
#include "fatal.h"
#include "header_names.h"
#include "text.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <vector>

namespace gexo_cli {

namespace {

// An empty string does not count as digits, so it is never taken for a column number.
bool all_digits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An explicit output separator wins; delimited input reuses its delimiter; otherwise a tab
// anywhere in the line makes the separator a tab, and a space is used when there is none.
char separator_for(const settings& s, std::string_view line) {
    if (s.out_separator != '\0') return s.out_separator;
    if (s.lay == layout::delimited) return s.delimiter;
    return line.find('\t') != std::string_view::npos ? '\t' : ' ';
}

} // namespace

// Lowercases ASCII letters only; all other bytes, UTF-8 included, pass unchanged.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

column_choice parse_columns(const std::string& text, const std::string& zone_column,
                            bool zone_given) {
    column_choice c;
    c.zone = zone_column;
    // The zone's column is looked up by name only when neither -z nor --zone-column was given.
    c.zone_by_name = !zone_given && zone_column.empty();
    // More than 9 digits is refused before stoul, which keeps the value in range; "0" is refused
    // because columns count from 1.
    if (all_digits(c.zone) && (c.zone.size() > 9 || std::stoul(c.zone) == 0)) {
        throw CLI::ValidationError("--zone-column", "columns are numbered from 1");
    }
    if (!c.zone.empty() && !all_digits(c.zone)) c.needs_header = true;
    if (text.empty()) return c;
    const std::size_t comma = text.find(',');
    // There must be exactly one comma: "lat,lon" splits into "lat" and "lon", while "a" or "a,b,c"
    // throws.
    if (comma == std::string::npos || text.find(',', comma + 1) != std::string::npos) {
        throw CLI::ValidationError("--columns", "give two columns, as A,B (names or numbers)");
    }
    c.wanted[0] = text.substr(0, comma);
    c.wanted[1] = text.substr(comma + 1);
    for (const auto& s : c.wanted) {
        if (s.empty()) throw CLI::ValidationError("--columns", "a column is empty");
        if (!all_digits(s)) c.needs_header = true;
        if (all_digits(s) && (s.size() > 9 || std::stoul(s) == 0)) {
            throw CLI::ValidationError("--columns", "columns are numbered from 1");
        }
    }
    // Two names that same_name finds equal, or two numbers with the same value such as "2" and
    // "02", are refused. A name and a number are not compared here; resolve_columns catches them
    // when both land on one field.
    if ((!all_digits(c.wanted[0]) && !all_digits(c.wanted[1]) &&
         same_name(c.wanted[0], c.wanted[1])) ||
        (all_digits(c.wanted[0]) && all_digits(c.wanted[1]) &&
         std::stoul(c.wanted[0]) == std::stoul(c.wanted[1]))) {
        throw CLI::ValidationError("--columns", "the two columns must differ");
    }
    return c;
}

namespace {

// The zone's column may not be one of the two coordinates'.
void check_zone_column(const settings& s, const std::string& where) {
    if (s.col_zone != s.col_a && s.col_zone != s.col_b) return;
    const bool fwd = s.dir == direction::forward;
    const bool a = s.col_zone == s.col_a;
    // Columns are shown counted from 1, so col_zone 0 appears as column 1. The direction picks the
    // coordinate's name.
    const std::string problem = "the zone would be read from column " +
                                std::to_string(s.col_zone + 1) + ", which holds the " +
                                (fwd ? (a ? "latitude" : "longitude") : (a ? "X" : "Y")) +
                                "; choose the zone's column with --zone-column";
    // With no place given the fault lies in the arguments themselves; otherwise the message starts
    // with the header's FILE:LINE.
    if (where.empty()) throw argument_error{"gexo: " + problem + "."};
    throw fatal{printable(where) + ": error: " + problem};
}

} // namespace

void default_columns(const column_choice& choice, settings& s) {
    // Columns asked for by name need a header line, and there was none (an
    // empty input, say).
    for (const std::string& name : {choice.wanted[0], choice.wanted[1], choice.zone}) {
        if (!name.empty() && !all_digits(name))
            throw fatal{"no header line to find the column '" + printable(name) + "' in"};
    }
    // With --en the defaults swap to col_a 1 and col_b 0. Numbers from --columns become
    // zero-based: "3" gives 2.
    s.col_a = choice.wanted[0].empty() ? (s.en_order ? 1 : 0) : std::stoul(choice.wanted[0]) - 1;
    s.col_b = choice.wanted[1].empty() ? (s.en_order ? 0 : 1) : std::stoul(choice.wanted[1]) - 1;
    // A named zone has already thrown above, so the zone here is either a number or no column at
    // all.
    s.col_zone = all_digits(choice.zone) ? std::stoul(choice.zone) - 1 : settings::no_column;
    check_zone_column(s, "");
}

bool resolve_columns(const column_choice& choice, std::string_view header, settings& s,
                     const std::string& where, bool probe) {
    const bool fwd = s.dir == direction::forward;
    // Forward reads latitude and longitude; inverse reads X with the northing role and Y with the
    // easting role. Header names are matched against these roles when no name is asked for.
    const column_role roles[2] = {fwd ? column_role::latitude : column_role::northing,
                                  fwd ? column_role::longitude : column_role::easting};
    const char* what[2] = {fwd ? "latitude" : "X", fwd ? "longitude" : "Y"};
    // A CRLF header's carriage return is dropped, so the last name still matches.
    if (!header.empty() && header.back() == '\r') header.remove_suffix(1);
    const std::vector<field> fields = split_fields(header, s);
    const auto fail = [&](const std::string& what_column, const std::string& wanted,
                          const char* option) {
        std::string list;
        for (const auto& f : fields)
            list += (list.empty() ? "" : ", ") + std::string(f.text);
        // option[2] tells the two options apart: 'c' in "--columns", 'z' in "--zone-column".
        throw fatal{printable(where) + ": error: no " + what_column + " column" +
                    (wanted.empty() ? "" : " named " + excerpt(wanted)) + " in the header (" +
                    printable(list) + "); choose " +
                    (option[2] == 'c' ? "the columns" : "the zone's column") + " with " + option};
    };
    // The field named `wanted`, or the first with the role when wanted is empty.
    const auto find = [&](const std::string& wanted, column_role role, std::size_t& col) {
        // When several fields match, the first one wins.
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (wanted.empty() ? role_of(fields[i].text) == role
                               : same_name(fields[i].text, wanted)) {
                col = i;
                return true;
            }
        }
        return false;
    };
    for (int k = 0; k < 2; ++k) {
        std::size_t& col = k == 0 ? s.col_a : s.col_b;
        const std::string& wanted = choice.wanted[k];
        // A number is taken as it stands, without a check against the header's field count; a row
        // too short for it fails when it is read.
        if (all_digits(wanted)) {
            col = std::stoul(wanted) - 1;
        } else if (!find(wanted, roles[k], col)) {
            // With probe set, a column that cannot be found returns false instead of throwing.
            if (probe) return false;
            fail(what[k], wanted, "--columns");
        }
    }
    // A number and a name can point to one field, for example --columns 1,lat when lat is the
    // first name; that is caught here.
    if (s.col_a == s.col_b) {
        if (probe) return false;
        throw fatal{printable(where) + ": error: " + what[0] + " and " + what[1] +
                    " would both be read from column " + std::to_string(s.col_a + 1) +
                    "; choose the columns with --columns"};
    }
    s.col_zone = settings::no_column;
    if (all_digits(choice.zone)) {
        s.col_zone = std::stoul(choice.zone) - 1;
    } else if (!choice.zone.empty()) {
        if (!find(choice.zone, column_role::zone, s.col_zone)) {
            if (probe) return false;
            fail("zone", choice.zone, "--zone-column");
        }
    } else if (choice.zone_by_name && !find("", column_role::zone, s.col_zone)) {
        s.col_zone = settings::no_column;
    }
    // In probe mode a clash between the zone's column and a coordinate's is not reported, and true
    // only says both coordinates were found.
    if (!probe) check_zone_column(s, where);
    return true;
}

std::string header_output(const settings& s, std::string_view header) {
    // The header's CRLF ending is kept for the output header line.
    const bool crlf = !header.empty() && header.back() == '\r';
    if (crlf) header.remove_suffix(1);
    const char sep = separator_for(s, header);
    std::string out;
    if (!s.only_results) out.append(header);
    // With only results the input header is left out, and first stays true so that no separator
    // comes before the first name.
    bool first = s.only_results;
    for (const auto& n : result_names(s)) {
        if (!first) out += sep;
        first = false;
        out += n;
    }
    out += crlf ? "\r\n" : "\n";
    return out;
}

} // namespace gexo_cli
