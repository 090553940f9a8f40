/*
 * Holds the facts about each companion export and the text file format of the companion table. fns
 * lists, in companion_fn order, each export's plain name and the argument bytes of its stdcall
 * form. export_name and argument_bytes index fns, and from_line searches it by name. to_line
 * writes the function name, then either datum, zone and two doubles in hex or a 'u' token of
 * UTF-16 units, and always ends with the expected result in hex. read_companion_file stops at the
 * first line that from_line cannot read.
 */
#include "companion_cases.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace gx::wintest {
namespace {

struct fn_info {
    const char* name;
    std::uint32_t bytes;
};

// Must follow the order of companion_fn. Four reference arguments of 4 bytes each on 32-bit
// Windows give 16, and one text pointer gives 4.
constexpr fn_info fns[companion_fn_count] = {
    {"gexo_x", 16},   {"gexo_y", 16},           {"gexo_lat", 16},
    {"gexo_lon", 16}, {"gexo_convergence", 16}, {"gexo_scale", 16},
    {"gexo_deg", 4},  {"gexo_zone", 4},         {"gexo_datum", 4},
};

std::string hex64(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(b));
    return buf;
}

// Exactly 16 characters that strtoull reads to the end; the bits are copied unchanged into the
// double.
bool parse_hex64(const std::string& s, double& v) {
    if (s.size() != 16) return false;
    char* end = nullptr;
    const unsigned long long b = std::strtoull(s.c_str(), &end, 16);
    if (*end != '\0') return false;
    std::memcpy(&v, &b, sizeof v);
    return true;
}

} // namespace

// f must be a valid enumerator; there is no range check on the index.
const char* export_name(companion_fn f) {
    return fns[static_cast<int>(f)].name;
}

std::uint32_t argument_bytes(companion_fn f) {
    return fns[static_cast<int>(f)].bytes;
}

// Zones and datums must match exactly. The scale factor is compared to 1e-15, widened in
// companion_agrees beyond 2. Every other function returns degrees, compared to 1e-13.
double companion_tolerance(companion_fn f) {
    switch (f) {
    case companion_fn::x:
    case companion_fn::y:
        return 1e-8;
    case companion_fn::scale:
        return 1e-15;
    case companion_fn::zone:
    case companion_fn::datum:
        return 0.0;
    default: // angles
        return 1e-13;
    }
}

bool companion_agrees(const companion_case& c, double got) {
    const double e = c.expected;
    // An expected NaN, such as a rejected call's result, accepts any NaN.
    if (std::isnan(e)) return std::isnan(got);
    if (std::isinf(e)) return got == e;
    // The scale factor grows without bound towards the equator 90 degrees from
    // the central meridian, where a few ulps of its ingredients become many of
    // the result: beyond 2 (thousands of kilometres out) it is compared
    // relatively, to 1e-13.
    const double size =
        c.fn == companion_fn::scale && std::fabs(e) > 2.0 ? 100.0 * std::fabs(e) : 1.0;
    // For an expected scale of 5.0, size is 500 and the allowed difference is 5e-13, i.e. 1e-13 of
    // 5.0; for 1.5, size stays 1 and the limit is 1e-15.
    return std::isfinite(got) && std::fabs(got - e) <= companion_tolerance(c.fn) * size;
}

std::string describe(const companion_case& c) {
    char buf[200];
    if (takes_text(c.fn)) {
        std::string t;
        for (char16_t u : c.text) {
            char b[12];
            std::snprintf(b, sizeof b, u < 0x80 ? "%c" : "\\u%04X", static_cast<unsigned>(u));
            t += b;
        }
        std::snprintf(buf, sizeof buf, "%s(\"%s\")", export_name(c.fn), t.c_str());
    } else {
        std::snprintf(buf, sizeof buf, "%s(datum %d, zone %d, %.17g, %.17g)", export_name(c.fn),
                      static_cast<int>(c.datum), static_cast<int>(c.zone), c.a, c.b);
    }
    return buf;
}

std::string to_line(const companion_case& c) {
    std::ostringstream os;
    os << export_name(c.fn) << ' ';
    if (takes_text(c.fn)) {
        os << 'u';
        for (char16_t u : c.text) {
            char b[5];
            // %04x pads each unit to four digits, which from_line relies on to cut the token into
            // units.
            std::snprintf(b, sizeof b, "%04x", static_cast<unsigned>(u));
            os << b;
        }
    } else {
        os << c.datum << ' ' << c.zone << ' ' << hex64(c.a) << ' ' << hex64(c.b);
    }
    os << ' ' << hex64(c.expected);
    return os.str();
}

bool from_line(const std::string& line, companion_case& c) {
    std::istringstream is(line);
    std::string name, expected;
    if (!(is >> name)) return false;
    int k = 0;
    while (k < companion_fn_count && name != fns[k].name)
        ++k;
    if (k == companion_fn_count) return false;
    // The case is reset only once the name is known, so no field of an earlier case survives into
    // this one.
    c = companion_case{};
    c.fn = static_cast<companion_fn>(k);
    if (takes_text(c.fn)) {
        std::string t;
        // Requires 'u' followed by a multiple of four hex digits, so the length is one more than a
        // multiple of 4; "u" alone is the empty text.
        if (!(is >> t >> expected) || t.empty() || t[0] != 'u' || t.size() % 4 != 1) return false;
        for (std::size_t i = 1; i < t.size(); i += 4)
            c.text.push_back(static_cast<char16_t>(std::stoul(t.substr(i, 4), nullptr, 16)));
    } else {
        std::string a, b;
        if (!(is >> c.datum >> c.zone >> a >> b >> expected)) return false;
        if (!parse_hex64(a, c.a) || !parse_hex64(b, c.b)) return false;
    }
    // Both forms end with the expected result, which must also be 16 hex digits.
    return parse_hex64(expected, c.expected);
}

bool write_companion_file(const std::string& path, const std::vector<companion_case>& cases) {
    std::ofstream out(path);
    for (const companion_case& c : cases)
        out << to_line(c) << '\n';
    return static_cast<bool>(out);
}

std::vector<companion_case> read_companion_file(const std::string& path, std::string* error) {
    std::vector<companion_case> cases;
    std::ifstream in(path);
    // Only records the reason; a stream that did not open yields no lines, so an empty vector is
    // returned with this message.
    if (!in && error) *error = "cannot open " + path;
    std::string line;
    // n counts blank lines too, so the line number in the message matches the file.
    for (std::size_t n = 1; std::getline(in, line); ++n) {
        if (line.empty()) continue;
        companion_case c;
        if (!from_line(line, c)) {
            // Shows at most the first 80 characters of the line that failed.
            if (error) *error = path + " line " + std::to_string(n) + ": " + line.substr(0, 80);
            return {};
        }
        cases.push_back(c);
    }
    return cases;
}

} // namespace gx::wintest
