/*
 * Converts host_case records to and from one text line each, and writes and reads whole files of
 * them. Doubles are stored as the hex of their 64 bits, so signs of zero, NaN bit patterns and
 * every ulp survive exactly. The item is stored as hex of its bytes, so any byte, spaces included,
 * fits in one whitespace-separated token. from_line undoes to_line field by field, and
 * read_case_file gives nothing if any line fails.
 */
#include "case_file.h"

#include "call_cases.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace gx::wintest {
namespace {

// Copying the bytes, not casting a pointer, is the defined way to read a double's representation.
std::uint64_t to_bits(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

double from_bits(std::uint64_t b) {
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

std::string hex64(double v) {
    char buf[17];
    // %016llx pads to 16 digits: 1.0 gives "3ff0000000000000".
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(to_bits(v)));
    return buf;
}

// Accepts only exactly 16 characters that strtoull reads to the end; a shorter string, a longer
// one or trailing garbage fails.
bool parse_hex64(const std::string& s, double& v) {
    if (s.size() != 16) return false;
    char* end = nullptr;
    const unsigned long long b = std::strtoull(s.c_str(), &end, 16);
    if (*end != '\0') return false;
    v = from_bits(b);
    return true;
}

// Indexed by the value of notice_kind, so its order must follow the enum.
const char* const notice_names[] = {"none", "datum", "zone", "item"};

} // namespace

const std::string& expected_field(notice_kind kind) {
    // Static, so the reference returned for none stays valid after the call.
    static const std::string none;
    switch (kind) {
    case notice_kind::datum:
        return test::datum_field;
    case notice_kind::zone:
        return test::zone_field;
    case notice_kind::item:
        return test::item_field;
    default:
        return none;
    }
}

// An expected NaN accepts any NaN, and an expected infinity needs the same sign. A finite value
// needs a finite result within tolerance: expected 100.0 and got 100.000000005 differ by 5e-9,
// which is within 1e-8.
bool agrees(double got, double expected, double tolerance) {
    if (std::isnan(expected)) return std::isnan(got);
    if (std::isinf(expected)) return got == expected;
    return std::isfinite(got) && std::fabs(got - expected) <= tolerance;
}

std::string describe(const host_case& c) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "datum %d zone %d lat %.17g lon %.17g item %s%s%s",
                  static_cast<int>(c.datum), static_cast<int>(c.zone), c.lat, c.lon,
                  c.null_item ? "(null)" : "'", c.null_item ? "" : c.item.c_str(),
                  c.null_item ? "" : "'");
    return buf;
}

std::string to_line(const host_case& c) {
    std::ostringstream os;
    os << c.datum << ' ' << c.zone << ' ' << hex64(c.lat) << ' ' << hex64(c.lon) << ' ';
    if (c.null_item) {
        os << "null";
    } else {
        os << 'h';
        for (char ch : c.item) {
            char b[3];
            // Going through unsigned char keeps a byte above 0x7F from sign-extending into
            // "ffffff..".
            std::snprintf(b, sizeof b, "%02x",
                          static_cast<unsigned>(static_cast<unsigned char>(ch)));
            os << b;
        }
    }
    os << ' ' << hex64(c.expected) << ' ' << notice_names[static_cast<int>(c.notice)];
    return os.str();
}

bool from_line(const std::string& line, host_case& c) {
    std::istringstream is(line);
    std::string lat, lon, item, expected, notice;
    // Reads exactly seven whitespace-separated tokens; anything after them on the line is ignored.
    if (!(is >> c.datum >> c.zone >> lat >> lon >> item >> expected >> notice)) return false;
    if (!parse_hex64(lat, c.lat) || !parse_hex64(lon, c.lon) || !parse_hex64(expected, c.expected))
        return false;
    c.null_item = item == "null";
    c.item.clear();
    if (!c.null_item) {
        // 'h' followed by two hex digits per byte gives an odd length; "h" alone is the empty
        // text.
        if (item.empty() || item[0] != 'h' || item.size() % 2 != 1) return false;
        for (std::size_t i = 1; i < item.size(); i += 2) {
            c.item.push_back(static_cast<char>(std::stoi(item.substr(i, 2), nullptr, 16)));
        }
    }
    // Finds the notice by its index in notice_names; an unknown name fails the line.
    for (int k = 0; k < 4; ++k) {
        if (notice == notice_names[k]) {
            c.notice = static_cast<notice_kind>(k);
            return true;
        }
    }
    return false;
}

bool write_case_file(const std::string& path, const std::vector<host_case>& cases) {
    std::ofstream out(path);
    for (const host_case& c : cases)
        out << to_line(c) << '\n';
    // The stream state covers both a file that did not open and a failed write.
    return static_cast<bool>(out);
}

std::vector<host_case> read_case_file(const std::string& path) {
    std::vector<host_case> cases;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        host_case c;
        // A single bad line discards all rows; a file that cannot be opened also yields an empty
        // vector.
        if (!from_line(line, c)) return {};
        cases.push_back(c);
    }
    return cases;
}

} // namespace gx::wintest
