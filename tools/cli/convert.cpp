/*
 * Converts one block of input text. run decodes it to UTF-8, and run_utf8 splits it into records,
 * reads each row's coordinates and zone into one vector per quantity, projects all good rows at
 * once, makes out-of-domain or non-finite results into row errors, adds warnings if asked, and has
 * format write every record back with its results. run then re-encodes the text for CP932 output
 * or when bytes were escaped. rows_ keeps the records in order, each tagged pass, good or bad, and
 * a good row holds the index of its values. quick_row reads plain numeric rows fast; parse_row
 * reads the rest and writes every error message.
 */
#include "convert.h"

#include "decimal.h"
#include "fixed.h"
#include "records.h"
#include "text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fast_float/fast_float.h>
#include <limits>
#include <span>

namespace gexo_cli {

namespace {

// Pass rows (blank or comment) are copied unchanged, good rows get their results, and bad rows
// keep their text with empty or "nan" results.
enum : std::uint8_t { pass_row, good_row, bad_row };

// Marks a row that has no index into the value vectors.
constexpr std::uint32_t no_value = std::numeric_limits<std::uint32_t>::max();

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Walks the fields of one record.
class field_cursor {
  public:
    // Holds views of the line and of the settings; both must outlive the cursor.
    field_cursor(std::string_view line, const settings& s) : line_(line), s_(s) {}

    bool next(field& f) {
        // Whitespace layout: runs of spaces and tabs separate fields, so a field is never empty
        // and leading blanks are skipped.
        if (s_.lay == layout::whitespace) {
            while (pos_ < line_.size() && is_blank(line_[pos_]))
                ++pos_;
            if (pos_ == line_.size()) return false;
            const std::size_t start = pos_;
            while (pos_ < line_.size() && !is_blank(line_[pos_]))
                ++pos_;
            f = {line_.substr(start, pos_ - start), start};
            return true;
        }
        // Delimited layout: done_ ends the walk after the last field. A line ending in a delimiter
        // still yields a final empty field, so "1,2," gives three fields and an empty line gives
        // one.
        if (done_) return false;
        std::size_t start = pos_;
        // Leading blanks are skipped unless the delimiter is itself a blank, so a tab delimiter
        // still separates empty fields.
        while (start < line_.size() && is_blank(line_[start]) && line_[start] != s_.delimiter) {
            ++start;
        }
        // A quote starts a quoted field only as its first non-blank character; anywhere else it is
        // ordinary text.
        if (s_.quotes && start < line_.size() && line_[start] == '"') return quoted(start, f);
        const std::size_t end = to_delimiter(start);
        std::size_t e = end;
        // Trailing blanks are trimmed from the field's text.
        while (e > start && is_blank(line_[e - 1]))
            --e;
        f = {line_.substr(start, e - start), start};
        return true;
    }

    // Where a quoted field without its closing quote begins; npos if none.
    std::size_t unclosed() const { return unclosed_; }

  private:
    // The end of the field from `from` (its delimiter or the end of the
    // line), and the cursor past it.
    std::size_t to_delimiter(std::size_t from) {
        const std::size_t d = line_.find(s_.delimiter, from);
        if (d == std::string_view::npos) {
            done_ = true;
            pos_ = line_.size();
            return line_.size();
        }
        pos_ = d + 1;
        return d;
    }

    // A field that begins with a quote: up to the closing quote, "" standing
    // for one quote.
    bool quoted(std::size_t start, field& f) {
        // Steps over doubled quotes to reach the closing one; the field's text keeps them doubled,
        // so "a""b" in quotes yields a""b.
        std::size_t i = start + 1;
        while (i < line_.size()) {
            if (line_[i] == '"') {
                if (i + 1 < line_.size() && line_[i + 1] == '"') {
                    i += 2;
                    continue;
                }
                break;
            }
            ++i;
        }
        // With no closing quote the field runs to the end of the line, and unclosed_ records where
        // it began for parse_row's message.
        if (i >= line_.size()) {
            unclosed_ = start;
            f = {line_.substr(start + 1), start + 1};
            done_ = true;
            pos_ = line_.size();
            return true;
        }
        f = {line_.substr(start + 1, i - start - 1), start + 1};
        // The field ends at the delimiter after the closing quote; only blanks may stand between
        // the two.
        const std::size_t end = to_delimiter(i + 1);
        for (std::size_t k = i + 1; k < end; ++k) {
            // Text after the closing quote: the field is its whole text,
            // quotes and all, which no number reads.
            if (!is_blank(line_[k])) {
                f = {line_.substr(start, end - start), start};
                break;
            }
        }
        return true;
    }

    // pos_ is where the next field begins; unclosed_ stays npos unless a quoted field ran off the
    // end of the line.
    std::string_view line_;
    const settings& s_;
    std::size_t pos_ = 0;
    bool done_ = false;
    std::size_t unclosed_ = std::string_view::npos;
};

// Names the field and quotes its text through excerpt. Inverse input is plain numbers, so
// not_a_number gets its own wording there instead of the angle library's text.
std::string problem(std::string_view what, std::string_view text, gx::text_status st, bool fwd,
                    bool lat) {
    std::string m(what);
    m += ' ';
    m += excerpt(text);
    m += ' ';
    if (!fwd && st == gx::text_status::not_a_number) {
        m += "is not a number";
    } else {
        m += gx::text_problem(st, lat ? gx::angle_axis::latitude : gx::angle_axis::longitude);
    }
    return m;
}

// Room for any double, in fixed notation or the shortest form.
constexpr std::size_t max_number = fixed_max_chars;

// With full set it prints the shortest text that reads back as v; otherwise it prints a fixed
// number of decimals.
char* put_number(char* p, double v, int decimals, bool full) {
    if (full) return std::to_chars(p, p + max_number, v).ptr;
    char* end = write_fixed(p, v, decimals);
    // A tiny negative value rounds to zero: print it without the sign.
    if (*p == '-') {
        // A text of "-0.00" becomes "0.00", while "-0.01" keeps its sign because a digit other
        // than 0 follows it.
        for (const char* q = p + 1; q != end; ++q) {
            if (*q != '0' && *q != '.') return end;
        }
        std::memmove(p, p + 1, static_cast<std::size_t>(end - p - 1));
        --end;
    }
    return end;
}

// The error at the text at offset in a record that begins on line first_line
// and may go on over others: its line and column there.
row_error error_at(std::string_view record, std::size_t first_line, std::size_t offset,
                   std::string message) {
    // Counts the newlines before offset to find the line, since a quoted record can span lines;
    // the column is then counted in characters from that line's start.
    std::size_t line = first_line;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < offset && i < record.size(); ++i) {
        if (record[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return {line, char_column(record.substr(line_start), offset - line_start), std::move(message)};
}

} // namespace

std::vector<field> split_fields(std::string_view line, const settings& s) {
    std::vector<field> out;
    field_cursor c(line, s);
    field f;
    while (c.next(f))
        out.push_back(f);
    return out;
}

// Counts characters, not bytes: UTF-8 continuation bytes (10xxxxxx) do not move the column. In
// "αb", the b at byte offset 2 is column 2.
std::size_t char_column(std::string_view line, std::size_t offset) {
    std::size_t col = 1;
    for (std::size_t i = 0; i < offset && i < line.size(); ++i) {
        if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++col;
    }
    return col;
}

// A line that is empty, all blanks, or whose first non-blank character is '#' passes through
// unconverted.
bool is_pass_line(std::string_view line) {
    std::size_t first = 0;
    while (first < line.size() && is_blank(line[first]))
        ++first;
    return first == line.size() || line[first] == '#';
}

// Writes a failed row's result fields as format does: first delimiters that pad the row up to the
// header's field count, then one separator and an optional "nan" for each shown column. tab says
// whether the row holds a tab.
std::string bad_row_results(const settings& s, std::size_t fields, bool tab) {
    std::string out;
    if (!s.only_results) {
        for (std::size_t f = fields; f < s.header_fields; ++f)
            out += s.delimiter;
    }
    char sep = s.out_separator;
    if (sep == '\0') sep = s.lay == layout::delimited ? s.delimiter : tab ? '\t' : ' ';
    const std::size_t n = shown_columns(s).size();
    for (std::size_t f = 0; f < n; ++f) {
        if (f > 0 || !s.only_results) out += sep;
        if (s.lay == layout::whitespace || s.nan_for_bad) out += "nan";
    }
    return out;
}

bool converter::parse_row(std::string_view line, double& a, double& b, int& zone, row& r,
                          bool unclosed, block_result& out) {
    const bool fwd = s_.dir == direction::forward;
    const char* name_a = fwd ? "latitude" : "X";
    const char* name_b = fwd ? "longitude" : "Y";
    // Each failure records one error at a byte offset in the record, which error_at turns into
    // line and column, and returns false.
    const auto fail = [&](std::size_t offset, std::string message) {
        if (line.find('\r') < line.size()) {
            message += " (the line holds a carriage return: do its lines end with CR alone?)";
        }
        out.errors.push_back(error_at(line, r.line, offset, std::move(message)));
        return false;
    };
    field fa{}, fb{}, fz{};
    bool have_a = false, have_b = false, have_z = false;
    std::size_t count = 0;
    const bool zone_column = s_.col_zone != settings::no_column;
    // Reads fields up to the furthest column wanted, and on up to the header's count, so that
    // format can pad a short row.
    const std::size_t last = std::max({s_.col_a, s_.col_b, zone_column ? s_.col_zone : 0});
    field_cursor c(line, s_);
    field f;
    // Past the two columns only to count the fields of a row that may be short.
    while ((count <= last || count < s_.header_fields) && c.next(f)) {
        if (count == s_.col_a) {
            fa = f;
            have_a = true;
        }
        if (count == s_.col_b) {
            fb = f;
            have_b = true;
        }
        if (count == s_.col_zone) {
            fz = f;
            have_z = true;
        }
        ++count;
    }
    r.fields = static_cast<std::uint32_t>(count);
    // The length check comes after the count, so r.fields is set even for a row too long to
    // convert.
    if (line.size() > max_record_bytes) return fail(0, too_long_message);
    // The rest of the fields are walked first so that the cursor reaches the unclosed quote and
    // records its place; offset 0 is used when it has none.
    if (unclosed) {
        while (c.next(f)) {
        }
        const std::size_t at = c.unclosed() < line.size() ? c.unclosed() : 0;
        return fail(at, "the quoted field that begins here is not closed before the end of the "
                        "input");
    }
    // With col_b 2 and the line "1,2", the message says the line has 2 fields, not 3.
    if (!have_a || !have_b) {
        const std::size_t missing = !have_a ? s_.col_a : s_.col_b;
        return fail(line.size(), std::string("no ") + (!have_a ? name_a : name_b) +
                                     ": the line has " + std::to_string(count) +
                                     (count == 1 ? " field" : " fields") + ", not " +
                                     std::to_string(missing + 1));
    }
    r.col_a = static_cast<std::uint32_t>(fa.offset);
    const auto read = [&](const field& fl, const char* name, double& v) {
        if (fl.text.empty()) return fail(fl.offset, std::string(name) + " is empty");
        // The field's address tells latitude from longitude, which chooses the angle axis for
        // parsing and for the message.
        const bool lat = &fl == &fa;
        const gx::text_status st =
            fwd ? gx::parse_angle(fl.text,
                                  lat ? gx::angle_axis::latitude : gx::angle_axis::longitude,
                                  s_.packed, v)
                : gx::parse_number(fl.text, v);
        if (st != gx::text_status::ok) return fail(fl.offset, problem(name, fl.text, st, fwd, lat));
        return true;
    };
    if (!read(fa, name_a, a) || !read(fb, name_b, b)) return false;
    // The zone from -z is the default; a non-empty zone field overrides it.
    zone = s_.zone;
    if (zone_column && have_z && !fz.text.empty()) {
        zone = gx::parse_zone(fz.text);
        // parse_zone gives 0 for text that is not a zone.
        if (zone == 0) {
            return fail(fz.offset, "zone " + excerpt(fz.text) + " is not " + gx::zone_range_text());
        }
    } else if (zone_column && zone == 0) {
        if (have_z) {
            return fail(fz.offset, "the zone field is empty (give -z for the rows without a zone)");
        }
        return fail(line.size(), "no zone: the line has " + std::to_string(count) +
                                     (count == 1 ? " field" : " fields") + ", not " +
                                     std::to_string(s_.col_zone + 1) +
                                     " (give -z for the rows without a zone)");
    }
    // Only forward input is checked here; a latitude beyond 90 degrees often means the two columns
    // were swapped.
    if (fwd && std::abs(a) > 90.0) {
        return fail(fa.offset, "latitude " + excerpt(fa.text) +
                                   " is beyond 90 degrees (latitude and longitude swapped?)");
    }
    return true;
}

bool converter::quick_row(std::string_view line, double& a, double& b, int& zone, row& r) const {
    // Rows of plain decimal numbers in unquoted fields (the caller has seen
    // no quote), read in one pass; anything else (and every error) is left to
    // parse_row.
    const char* p = line.data();
    const char* const end = p + line.size();
    const bool delimited = s_.lay == layout::delimited;
    const char d = s_.delimiter;
    const bool zone_column = s_.col_zone != settings::no_column;
    // A zone read from a coordinate's own field is left to parse_row.
    if (zone_column && (s_.col_zone == s_.col_a || s_.col_zone == s_.col_b)) return false;
    const std::size_t last = std::max({s_.col_a, s_.col_b, zone_column ? s_.col_zone : 0});
    zone = s_.zone;
    bool have_zone = !zone_column;
    for (std::size_t i = 0;; ++i) {
        // p is at the start of field i: skip the blanks before its text.
        while (p != end && is_blank(*p) && !(delimited && *p == d))
            ++p;
        if (i == s_.col_zone) {
            // One or two digits, as zones are mostly written; anything else
            // is left to parse_row.
            const char* q = p;
            int z = 0;
            // At most two digits are read, then blanks: "12" is zone 12, while "123", "XII" or
            // "1a" are all left to parse_row.
            while (q != end && static_cast<unsigned>(*q - '0') < 10 && q - p < 2)
                z = z * 10 + (*q++ - '0');
            const char* e = q;
            while (e != end && is_blank(*e) && !(delimited && *e == d))
                ++e;
            if (q == p || !gx::zone::valid(z)) return false;
            if (e != end && (delimited ? *e != d : !is_blank(*e))) return false;
            zone = z;
            have_zone = true;
            p = e;
        } else if (i == s_.col_a || i == s_.col_b) {
            double& v = i == s_.col_a ? a : b;
            if (i == s_.col_a) r.col_a = static_cast<std::uint32_t>(p - line.data());
            // plain_decimal returns null for text it does not read as a plain decimal, which sends
            // the row to parse_row.
            p = plain_decimal(p, end, v);
            if (p == nullptr) return false;
            if (delimited) {
                while (p != end && is_blank(*p) && *p != d)
                    ++p;
                // The number must end its field, apart from trailing blanks.
                if (p != end && *p != d) return false;
            } else if (p != end && !is_blank(*p)) {
                return false;
            }
        } else if (delimited) {
            // Fields that are not needed are skipped to the next delimiter without being read.
            const void* next = std::memchr(p, d, static_cast<std::size_t>(end - p));
            p = next != nullptr ? static_cast<const char*>(next) : end;
        } else {
            while (p != end && !is_blank(*p))
                ++p;
        }
        // Stops after the furthest column needed; later fields are counted only when there is a
        // header count to reach.
        if (i == last) break;
        if (p == end) return false; // too few fields
        if (delimited) ++p;         // past the delimiter
    }
    if (!have_zone) return false;
    // Written as !(abs <= 90) so that a NaN also fails and goes to parse_row.
    if (s_.dir == direction::forward && !(std::abs(a) <= 90.0)) return false;
    if (s_.header_fields > 0) {
        // Unquoted: one field more than delimiters, counted up to the header's count.
        std::size_t fields = last + 1;
        // The count stops at the header's count, since r.fields only serves to pad short rows.
        while (p != end && fields < s_.header_fields) {
            const void* next = std::memchr(p + 1, d, static_cast<std::size_t>(end - p - 1));
            if (*p == d) ++fields;
            p = next != nullptr ? static_cast<const char*>(next) : end;
        }
        r.fields = static_cast<std::uint32_t>(fields);
    }
    return true;
}

void converter::run(std::string_view data, block_result& out) {
    // Resets the counts that only run sets; run_utf8 clears everything else.
    out.invalid_line = block_result::no_line;
    out.replaced = 0;
    out.unmappable = 0;
    // Whole records: a character is cut only by the end of the input.
    text_decoder d(s_.in_enc);
    // decoded_ is kept between blocks as the buffer for the UTF-8 text.
    const std::string_view text = d.decode_into(data, decoded_, true);
    out.escaped = d.escaped();
    if (out.escaped > 0) {
        // invalid_line is the line of the first escaped byte, counted as the newlines before it
        // from 0.
        const auto first = static_cast<std::ptrdiff_t>(first_escape(text));
        out.invalid_line =
            static_cast<std::size_t>(std::count(text.begin(), text.begin() + first, '\n'));
    }
    run_utf8(text, out);
    // Text with escapes, or for CP932 output: encoded (see encoding.h).
    if (s_.out_enc == encoding::cp932 || out.escaped > 0) {
        text_encoder e(s_.in_enc, s_.out_enc);
        encoded_.clear();
        e.encode(out.text, encoded_, true);
        out.replaced = e.replaced();
        out.unmappable = e.unmappable();
        // The swap leaves the old text in encoded_, whose buffer the next block reuses.
        out.text.swap(encoded_);
    }
}

void converter::run_utf8(std::string_view data, block_result& out) {
    out.text.clear();
    out.errors.clear();
    out.warnings.clear();
    out.lines = 0;
    out.rows = 0;
    rows_.clear();
    // Clearing instead of replacing the vectors keeps their capacity for the next block.
    for (std::vector<double>& v : values_)
        v.clear();
    zones_.clear();

    // 1. Split into records (lines, or more in quoted CSV) and read the two
    // fields of every row.
    const bool quoting = s_.lay == layout::delimited && s_.quotes;
    const bool fwd = s_.dir == direction::forward;
    // Input coordinates go straight into the vectors of their own quantities; project fills the
    // others in place.
    std::vector<double>& in_a = values(fwd ? quantity::lat : quantity::x);
    std::vector<double>& in_b = values(fwd ? quantity::lon : quantity::y);
    const char* const d = data.data();
    std::size_t pos = 0;
    while (pos < data.size()) {
        const char* nl = static_cast<const char*>(std::memchr(d + pos, '\n', data.size() - pos));
        std::size_t end = nl != nullptr ? static_cast<std::size_t>(nl - d) : data.size();
        // Only a line holding a quote needs record_end, which can carry the record across line
        // ends inside quotes.
        const bool quoted = quoting && std::memchr(d + pos, '"', end - pos) != nullptr;
        bool unclosed = false;
        if (quoted) {
            end = record_end(data, pos, s_.delimiter, true, unclosed);
            // A quote never closed takes the rest of the input; its last line
            // end is still the record's.
            if (unclosed && end > pos && data[end - 1] == '\n') --end;
        }
        std::string_view line = data.substr(pos, end - pos);
        // pos moves past the newline; a last record without one ends the loop.
        pos = end < data.size() ? end + 1 : data.size();
        // r.line is the line where the record begins, counted from 0 within the block.
        row r{line.data(), static_cast<std::uint32_t>(line.size()), 0,        no_value,
              0,           static_cast<std::uint32_t>(out.lines),   pass_row, false};
        // A quoted record counts every line it spans, so later rows keep their true line numbers.
        out.lines +=
            quoted ? 1 + static_cast<std::size_t>(std::count(line.begin(), line.end(), '\n')) : 1;
        // A CR before the newline is kept out of the fields; format puts it back after the
        // results.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
            r.length = static_cast<std::uint32_t>(line.size());
            r.crlf = true;
        }
        // Blank and comment lines are copied; any line too long is a bad row.
        if (line.size() <= max_record_bytes && is_pass_line(line)) {
            rows_.push_back(r);
            continue;
        }
        ++out.rows;
        double a = 0, b = 0;
        int zone = 0;
        // quick_row is tried only when it is enabled and the record has no quote. When it
        // declines, parse_row reads the row again from the start and reports any error.
        if ((quick_ && !quoted && line.size() <= max_record_bytes &&
             quick_row(line, a, b, zone, r)) ||
            parse_row(line, a, b, zone, r, unclosed, out)) {
            r.kind = good_row;
            // value indexes the row's entries in the value vectors and in zones_.
            r.value = static_cast<std::uint32_t>(in_a.size());
            in_a.push_back(a);
            in_b.push_back(b);
            zones_.push_back(zone);
        } else {
            r.kind = bad_row;
        }
        rows_.push_back(r);
    }

    // 2. Convert all good rows at once (the library groups them by zone).
    project();

    // 3. A result beyond what the projection gives, or not finite, fails its row.
    bool late_errors = false;
    // Rows that fail here were good after parsing, so their errors follow the parse errors; the
    // stable sort by line puts them back in input order and keeps errors on one line in turn.
    for (row& r : rows_) {
        if (r.kind != good_row) continue;
        std::size_t at = r.col_a;
        std::string why = result_problem(r, at);
        if (!why.empty()) {
            out.errors.push_back(error_at({r.begin, r.length}, r.line, at, std::move(why)));
            r.kind = bad_row;
            late_errors = true;
        }
    }
    if (late_errors) {
        std::stable_sort(out.errors.begin(), out.errors.end(),
                         [](const row_error& x, const row_error& y) { return x.line < y.line; });
    }
    if (s_.warnings) check(out);
    format(out);
}

std::string converter::result_problem(const row& r, std::size_t& at) {
    const std::size_t j = r.value;
    const bool fwd = s_.dir == direction::forward;
    const double lat = values(quantity::lat)[j], lon = values(quantity::lon)[j];
    const double x = values(quantity::x)[j], y = values(quantity::y)[j];
    const gx::projection& p = projection(zones_[j]);
    // Forward checks the input position together with the X,Y computed from it; inverse checks X,Y
    // alone.
    const gx::domain_fault f = fwd ? p.check_position(lat, lon, {x, y}) : p.check_xy(x, y);
    if (f != gx::domain_fault::none) {
        // The fields are split again only on a fault, to quote their text and point at the field
        // at fault.
        const std::vector<field> fields = split_fields({r.begin, r.length}, s_);
        const auto text = [&fields](std::size_t c) {
            return c < fields.size() ? fields[c].text : std::string_view();
        };
        // The longitude's or Y's fault at its field.
        const bool second =
            f == gx::domain_fault::longitude || (!fwd && f == gx::domain_fault::east_west);
        if (second && s_.col_b < fields.size()) at = fields[s_.col_b].offset;
        return gx::domain_text(p, f, !fwd, fwd ? lat : x, fwd ? lon : y, excerpt(text(s_.col_a)),
                               excerpt(text(s_.col_b)));
    }
    // A row inside the domain still fails when a shown result is not finite; that error points at
    // the first coordinate.
    if (finite(j)) return {};
    return fwd ? "this position has no finite coordinates in the zone"
               : "these coordinates have no finite position";
}

const gx::projection& converter::projection(int zone) {
    // Projections are built on first use and kept for each zone. Zones count from 1, so zone 1
    // uses slot 0.
    auto& p = projections_[static_cast<std::size_t>(zone - 1)];
    if (!p) p.emplace(datum_, gx::zone(zone));
    return *p;
}

void converter::project() {
    const std::size_t n = zones_.size();
    const bool want_gamma = needed_[static_cast<std::size_t>(quantity::convergence)];
    const bool want_k = needed_[static_cast<std::size_t>(quantity::scale)];
    // All four coordinate vectors are sized to the good rows; the input pair already holds n
    // values, and the library writes the output pair.
    for (quantity q : {quantity::lat, quantity::lon, quantity::x, quantity::y})
        values(q).resize(n);
    // Convergence and scale are computed only when a shown column needs them, in one combined call
    // when both do.
    values(quantity::convergence).resize(want_gamma ? n : 0);
    values(quantity::scale).resize(want_k ? n : 0);
    const gx::method m = s_.fast ? gx::method::fast : gx::method::exact;
    std::vector<double>& lat = values(quantity::lat);
    std::vector<double>& lon = values(quantity::lon);
    std::vector<double>& x = values(quantity::x);
    std::vector<double>& y = values(quantity::y);
    if (s_.dir == direction::forward) {
        gx::forward(datum_, zones_, lat, lon, x, y, m);
    } else {
        gx::inverse(datum_, zones_, x, y, lat, lon, m);
    }
    std::vector<double>& gamma = values(quantity::convergence);
    std::vector<double>& k = values(quantity::scale);
    if (want_gamma && want_k) {
        gx::convergence_and_scale(datum_, zones_, lat, lon, gamma, k, m);
    } else if (want_gamma) {
        gx::convergence(datum_, zones_, lat, lon, gamma, m);
    } else if (want_k) {
        gx::scale(datum_, zones_, lat, lon, k, m);
    }
    if (s_.dir == direction::inverse) {
        // Longitudes are printed in (-180, 180]. The inverse gives the
        // central meridian plus the difference of longitude, which passes
        // 180 east of zone XIX's meridian (154°E) by more than 26°; it never
        // falls below -180 (no meridian is west of 124°E). The subtraction
        // is exact, the value between 180 and 360.
        for (double& v : lon) {
            if (v > 180.0) v -= 360.0;
        }
    }
}

// Whether every result of good row j is finite.
bool converter::finite(std::size_t j) const {
    // Only the shown columns' sources are checked, so a value that is never printed cannot fail
    // the row.
    for (const result_column& c : columns_) {
        if (!std::isfinite(values_[static_cast<std::size_t>(c.source)][j])) return false;
    }
    return true;
}

void converter::check(block_result& out) {
    const std::vector<double>& lats = values(quantity::lat);
    const std::vector<double>& lons = values(quantity::lon);
    const std::vector<double>& northings = values(quantity::x);
    const std::vector<double>& eastings = values(quantity::y);
    for (const row& r : rows_) {
        if (r.kind != good_row) continue;
        const std::size_t j = r.value;
        const double lat = lats[j];
        const double lon = lons[j];
        const double northing = northings[j];
        const double easting = eastings[j];
        // Warnings carry the row's line and never make a row bad.
        const std::uint8_t d = gx::doubts_of(lat, lon, {northing, easting}, s_.warn_distance);
        if (d != gx::doubt_none) {
            out.warnings.push_back({r.line, gx::doubt_text(d, gx::zone(zones_[j]), lat, lon,
                                                           {northing, easting}, s_.warn_distance)});
        }
    }
}

void converter::format(block_result& out) {
    const std::size_t fields = columns_.size();
    std::string& text = out.text;
    std::size_t used = 0;
    for (const row& r : rows_) {
        // An upper bound for this row's output: its text, the padding delimiters, CR and newline,
        // and for each result a separator and up to max_number characters.
        const std::size_t need = r.length + s_.header_fields + 2 + fields * (max_number + 1);
        // At least doubling the buffer keeps resizes rare; rows are written through a raw pointer,
        // and the buffer is trimmed to used at the end.
        if (text.size() < used + need) text.resize(std::max(text.size() * 2, used + need));
        char* p = text.data() + used;
        // With only results a data row's own text is left out, but pass rows are always copied.
        if (r.kind == pass_row || !s_.only_results) {
            std::memcpy(p, r.begin, r.length);
            p += r.length;
            // A short row gets empty fields up to the header's count.
            for (std::size_t f = r.fields; r.kind != pass_row && f < s_.header_fields; ++f)
                *p++ = s_.delimiter;
        }
        if (r.kind != pass_row) {
            char sep = s_.out_separator;
            if (sep == '\0') {
                // Without an output separator, delimited input reuses its delimiter, and
                // whitespace input follows the row: a tab if the row holds one, otherwise a space.
                sep = s_.lay == layout::delimited                       ? s_.delimiter
                      : std::memchr(r.begin, '\t', r.length) != nullptr ? '\t'
                                                                        : ' ';
            }
            const bool first_sep = !s_.only_results;
            if (r.kind == good_row) {
                const std::size_t j = r.value;
                for (std::size_t f = 0; f < fields; ++f) {
                    if (f > 0 || first_sep) *p++ = sep;
                    const result_column& c = columns_[f];
                    const double v = values_[static_cast<std::size_t>(c.source)][j];
                    const double shown = c.value(v);
                    // Angles in a style other than decimal go through format_angle with
                    // second_decimals; every other value goes through put_number, with the
                    // setting's decimals plus the column's own.
                    if (c.kind == column_kind::angle && s_.angles != gx::angle_style::decimal) {
                        p = gx::format_angle(p, shown, s_.angles, s_.second_decimals);
                    } else {
                        p = put_number(p, shown, s_.decimals + c.decimals, s_.full);
                    }
                }
            } else {
                // A bad row keeps its place: empty result fields in delimited
                // output, "nan" in whitespace output.
                for (std::size_t f = 0; f < fields; ++f) {
                    if (f > 0 || first_sep) *p++ = sep;
                    if (s_.lay == layout::whitespace || s_.nan_for_bad) {
                        std::memcpy(p, "nan", 3);
                        p += 3;
                    }
                }
            }
        }
        // A CRLF record gets its carriage return back after the results, before the newline.
        if (r.crlf) *p++ = '\r';
        *p++ = '\n';
        used = static_cast<std::size_t>(p - text.data());
    }
    // Drops the unused tail left by the generous per-row reservations.
    text.resize(used);
}

} // namespace gexo_cli
