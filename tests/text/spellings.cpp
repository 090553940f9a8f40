/*
 * Reads the tab-separated table of spellings into rows, and turns a row's fields into library
 * values. read_spellings skips blank lines and lines starting with '#'. It splits every other line
 * into exactly four fields, decodes the escapes of the text field with unescape, and checks the
 * kind. reason and angle_axis_of later map the expected and axis strings to library enums,
 * throwing with the row's location from where. status_names is the one mapping between text_status
 * values and their spellings: status_name looks it up by value and reason by name.
 */
#include "spellings.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace gx::test {

namespace {

// Both lookups scan this array in order, so its order does not matter. A status missing here
// prints as "?", and a table row naming it makes reason throw.
constexpr std::pair<text_status, std::string_view> status_names[] = {
    {text_status::ok, "ok"},
    {text_status::not_a_number, "not_a_number"},
    {text_status::minutes_range, "minutes_range"},
    {text_status::seconds_range, "seconds_range"},
    {text_status::not_finite, "not_finite"},
    {text_status::wrong_hemisphere, "wrong_hemisphere"},
    {text_status::sign_and_hemisphere, "sign_and_hemisphere"},
    {text_status::marks_out_of_order, "marks_out_of_order"},
    {text_status::fraction_not_last, "fraction_not_last"},
    {text_status::last_mark_missing, "last_mark_missing"},
    {text_status::not_utf8, "not_utf8"},
};

// Value of one hexadecimal digit of either case, or -1, which makes unescape refuse a \x escape.
int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string unescape(const std::string& s, int line) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        // A backslash that ends the text sees '\0' here and so reaches the throw.
        const char e = i + 1 < s.size() ? s[i + 1] : '\0';
        if (e == '\\') {
            out += '\\';
            ++i;
        } else if (e == 't') {
            out += '\t';
            ++i;
        } else if (e == 'x' && i + 3 < s.size() && hex(s[i + 2]) >= 0 && hex(s[i + 3]) >= 0) {
            // High digit times 16 plus low digit: "\x1F" is 1*16+15 = 31.
            out += static_cast<char>(hex(s[i + 2]) * 16 + hex(s[i + 3]));
            i += 3;
        } else {
            throw std::runtime_error("spellings.tsv:" + std::to_string(line) +
                                     ": a backslash that is no escape");
        }
    }
    return out;
}

} // namespace

std::string_view status_name(text_status s) {
    for (const auto& [status, name] : status_names) {
        if (status == s) return name;
    }
    return "?";
}

// Only an expected string that starts with "rejected:" carries a reason; an accepted value gives
// nullopt. The rest of the string must match a name in status_names exactly, or this throws.
std::optional<text_status> spelling::reason() const {
    const std::string prefix = "rejected:";
    // rfind from position 0 only tests whether the string starts with the prefix.
    if (expected.rfind(prefix, 0) != 0) return std::nullopt;
    const std::string name = expected.substr(prefix.size());
    for (const auto& [status, n] : status_names) {
        if (n == name) return status;
    }
    throw std::runtime_error(where() + ": unknown reason " + name);
}

// Matches exact strings only, so the "-" of a row without an axis throws; call this only for angle
// rows.
angle_axis spelling::angle_axis_of() const {
    if (axis == "latitude") return angle_axis::latitude;
    if (axis == "longitude") return angle_axis::longitude;
    if (axis == "any") return angle_axis::any;
    throw std::runtime_error(where() + ": unknown axis " + axis);
}

// Quotes the text with control bytes (below 0x20, and 0x7F) shown as \xHH, so a tab or newline
// keeps the message on one line. Bytes 0x80 and above pass through unchanged.
std::string spelling::where() const {
    std::string shown;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            char b[8];
            // "\x" plus two digits plus NUL is five characters, which fit in b.
            std::snprintf(b, sizeof b, "\\x%02X", u);
            shown += b;
        } else {
            shown += c;
        }
    }
    return "spellings.tsv:" + std::to_string(line) + ": " + kind + " '" + shown + "'";
}

std::vector<spelling> read_spellings(const std::string& path) {
    // Binary mode keeps a carriage return at the end of a line, so it becomes part of the fourth
    // field instead of being dropped.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::vector<spelling> rows;
    std::string l;
    // Counts every physical line, comments and blanks included, so messages point at the real line
    // of the file.
    int line = 0;
    while (std::getline(in, l)) {
        ++line;
        if (l.empty() || l[0] == '#') continue;
        std::vector<std::string> f;
        std::size_t start = 0;
        // Splits at every tab and keeps empty fields: "a\t\tb" gives "a", "" and "b", the last
        // piece being added after the loop.
        for (std::size_t tab; (tab = l.find('\t', start)) != std::string::npos; start = tab + 1)
            f.push_back(l.substr(start, tab - start));
        f.push_back(l.substr(start));
        if (f.size() != 4) {
            throw std::runtime_error(path + ":" + std::to_string(line) + ": " +
                                     std::to_string(f.size()) + " fields, not 4");
        }
        spelling s;
        s.line = line;
        s.kind = f[0];
        s.axis = f[1];
        // The text is decoded before the kind is checked; a bad escape reports the line number
        // under the name spellings.tsv.
        s.text = unescape(f[2], line);
        s.expected = f[3];
        if (s.kind != "angle" && s.kind != "packed" && s.kind != "number" && s.kind != "zone" &&
            s.kind != "datum")
            throw std::runtime_error(s.where() + ": unknown kind");
        rows.push_back(std::move(s));
    }
    return rows;
}

} // namespace gx::test
