#include "columns.h"

#include "fatal.h"
#include "text.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <vector>

namespace gexo_cli {

namespace {

bool all_digits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

char separator_for(const settings& s, std::string_view line) {
    if (s.out_separator != '\0') return s.out_separator;
    if (s.lay == layout::delimited) return s.delimiter;
    return line.find('\t') != std::string_view::npos ? '\t' : ' ';
}

} // namespace

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

column_choice parse_columns(const std::string& text) {
    column_choice c;
    if (text.empty()) return c;
    const std::size_t comma = text.find(',');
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
    if (lower(c.wanted[0]) == lower(c.wanted[1]) ||
        (all_digits(c.wanted[0]) && all_digits(c.wanted[1]) &&
         std::stoul(c.wanted[0]) == std::stoul(c.wanted[1]))) {
        throw CLI::ValidationError("--columns", "the two columns must differ");
    }
    return c;
}

bool resolve_columns(const column_choice& choice, std::string_view header, settings& s,
                     const std::string& where, bool probe) {
    const bool fwd = s.dir == direction::forward;
    static const std::vector<std::string> defaults[2][2] = {
        {{"lat", "latitude", "緯度", "b", "phi"},
         {"lon", "long", "lng", "longitude", "経度", "l", "lambda"}},
        {{"x", "northing", "n", "x座標"}, {"y", "easting", "e", "y座標"}}};
    const char* what[2] = {fwd ? "latitude" : "X", fwd ? "longitude" : "Y"};
    if (!header.empty() && header.back() == '\r') header.remove_suffix(1);
    const std::vector<field> fields = split_fields(header, s);
    for (int k = 0; k < 2; ++k) {
        std::size_t& col = k == 0 ? s.col_a : s.col_b;
        const std::string& wanted = choice.wanted[k];
        if (all_digits(wanted)) {
            col = std::stoul(wanted) - 1;
            continue;
        }
        std::vector<std::string> names;
        if (wanted.empty()) {
            names = defaults[fwd ? 0 : 1][k];
        } else {
            names = {lower(wanted)};
        }
        bool found = false;
        for (std::size_t i = 0; i < fields.size() && !found; ++i) {
            const std::string name = lower(fields[i].text);
            if (std::find(names.begin(), names.end(), name) != names.end()) {
                col = i;
                found = true;
            }
        }
        if (!found && probe) return false;
        if (!found) {
            std::string list;
            for (const auto& f : fields)
                list += (list.empty() ? "" : ", ") + std::string(f.text);
            throw fatal{printable(where) + ": error: no " + std::string(what[k]) + " column" +
                        (wanted.empty() ? "" : " named " + excerpt(wanted)) + " in the header (" +
                        printable(list) + "); choose the columns with --columns"};
        }
    }
    if (s.col_a == s.col_b) {
        if (probe) return false;
        throw fatal{printable(where) + ": error: " + what[0] + " and " + what[1] +
                    " would both be read from column " + std::to_string(s.col_a + 1) +
                    "; choose the columns with --columns"};
    }
    return true;
}

std::string header_output(const settings& s, std::string_view header) {
    const bool crlf = !header.empty() && header.back() == '\r';
    if (crlf) header.remove_suffix(1);
    const char sep = separator_for(s, header);
    std::string out;
    if (!s.only_results) out.append(header);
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
