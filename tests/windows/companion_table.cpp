// The companion's case table, with the Linux results: the C++ API for the
// projection and its inverse, the table of spellings for angles, zones and
// datums as text.
#include "companion_cases.h"

#include "cases.h"
#include "gexo.hpp"
#include "spellings.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace gx::wintest {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

bool valid_codes(std::int32_t datum, std::int32_t zone) {
    return gx::is_datum_code(datum) && gx::zone::valid(zone);
}

// What the companion documents: NaN for a bad datum or zone, a latitude
// beyond the poles or an input that is not finite; otherwise the C++ API.
double linux_result(companion_fn f, std::int32_t datum, std::int32_t zone, double a, double b) {
    if (!valid_codes(datum, zone)) return nan;
    const gx::projection p(static_cast<gx::datum>(datum), gx::zone(zone));
    switch (f) {
    case companion_fn::x:
    case companion_fn::y:
    case companion_fn::convergence:
    case companion_fn::scale:
        if (!(std::fabs(a) <= 90.0) || !std::isfinite(b)) return nan;
        if (f == companion_fn::x) return p.forward(a, b).x;
        if (f == companion_fn::y) return p.forward(a, b).y;
        if (f == companion_fn::convergence) return p.convergence(a, b);
        return p.scale(a, b);
    case companion_fn::lat:
    case companion_fn::lon:
        if (!std::isfinite(a) || !std::isfinite(b)) return nan;
        return f == companion_fn::lat ? p.inverse(a, b).lat : p.inverse(a, b).lon;
    default:
        throw std::logic_error("gexo_deg takes text");
    }
}

companion_case call(companion_fn f, std::int32_t datum, std::int32_t zone, double a, double b) {
    companion_case c;
    c.fn = f;
    c.datum = datum;
    c.zone = zone;
    c.a = a;
    c.b = b;
    c.expected = linux_result(f, datum, zone, a, b);
    return c;
}

// All six functions at one position: the forward, convergence and scale
// there, and the inverse of its X and Y.
void all_at(std::vector<companion_case>& cases, std::int32_t datum, std::int32_t zone, double lat,
            double lon) {
    for (companion_fn f :
         {companion_fn::x, companion_fn::y, companion_fn::convergence, companion_fn::scale})
        cases.push_back(call(f, datum, zone, lat, lon));
    if (!valid_codes(datum, zone)) return;
    const gx::xy p =
        gx::projection(static_cast<gx::datum>(datum), gx::zone(zone)).forward(lat, lon);
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    cases.push_back(call(companion_fn::lat, datum, zone, p.x, p.y));
    cases.push_back(call(companion_fn::lon, datum, zone, p.x, p.y));
}

// The UTF-16 form of UTF-8 text, or nothing for bytes that are not UTF-8
// (the companion takes UTF-16, which cannot carry them).
std::optional<std::u16string> utf16(const std::string& s) {
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        if (b >= 0x80 && b < 0xC2) return std::nullopt;
        if (i + n > s.size()) return std::nullopt;
        char32_t c = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
        for (std::size_t k = 1; k < n; ++k) {
            const auto t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80) return std::nullopt;
            c = (c << 6) | (t & 0x3F);
        }
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < least[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += n;
    }
    return out;
}

// The rows of the table of spellings that the companion reads: angles
// without the packed form (gexo_deg, whose texts have no axis: a row of
// either axis counts when it reads the same with any hemisphere), zones
// (gexo_zone) and datums (gexo_datum), as UTF-16.
void add_spellings(std::vector<companion_case>& cases) {
    for (const gx::test::spelling& s : gx::test::read_spellings()) {
        companion_case c;
        if (s.kind == "angle") {
            c.fn = companion_fn::deg;
            if (s.axis != "any" && s.reason() == gx::text_status::wrong_hemisphere) continue;
        } else if (s.kind == "zone") {
            c.fn = companion_fn::zone;
        } else if (s.kind == "datum") {
            c.fn = companion_fn::datum;
        } else {
            continue;
        }
        const std::optional<std::u16string> text = utf16(s.text);
        if (!text) continue;
        c.text = *text;
        if (s.rejected()) {
            c.expected = nan;
        } else if (c.fn == companion_fn::deg) {
            c.expected = std::strtod(s.expected.c_str(), nullptr);
        } else if (c.fn == companion_fn::zone) {
            c.expected = std::strtod(s.expected.c_str(), nullptr);
        } else {
            c.expected = static_cast<double>(gx::find_datum_name(s.expected)->datum);
        }
        // Texts beyond 128 units are no angle to the companion.
        if (c.text.size() > 128) c.expected = nan;
        cases.push_back(c);
    }
}

} // namespace

std::vector<companion_case> make_companion_table() {
    std::vector<companion_case> cases;
    for (const auto& p : test::reference_points)
        all_at(cases, p.datum, p.zone, p.lat, p.lon);

    // Around the origin of every zone, for every datum.
    const double dlat[] = {-1.3, 0.0, 0.7, 2.1};
    const double dlon[] = {-1.9, -0.4, 0.0, 0.8, 2.5};
    for (const gx::ellipsoid& e : gx::ellipsoids) {
        for (const gx::zone_info& z : gx::zones) {
            for (double a : dlat) {
                for (double b : dlon)
                    all_at(cases, static_cast<std::int32_t>(e.datum), z.number,
                           z.origin_latitude + a, z.origin_longitude() + b);
            }
        }
    }

    // The plane far from the origin, beyond where anyone measures.
    for (double x : {-4e6, -1e6, 0.0, 1e6, 6e6}) {
        for (double y : {-8e5, -1e5, 0.0, 3e5, 2e6}) {
            cases.push_back(call(companion_fn::lat, 1, 9, x, y));
            cases.push_back(call(companion_fn::lon, 1, 9, x, y));
        }
    }

    // Beyond what the projection gives: X past a pole, |Y| past its reach
    // (gx::projection::domain). NaN, where they once came back as points.
    for (const auto& [x, y] : {std::pair{1e9, 0.0}, std::pair{-1.5e7, 0.0},
                               std::pair{6015821.5, 10.0}, std::pair{0.0, -2e7}}) {
        cases.push_back(call(companion_fn::lat, 1, 9, x, y));
        cases.push_back(call(companion_fn::lon, 1, 9, x, y));
    }

    // Rejected: bad datum or zone, a latitude beyond the poles, input that is
    // not finite. All NaN.
    const struct {
        std::int32_t datum, zone;
        double a, b;
    } bad[] = {
        {3, 9, 36.0, 140.0},
        {-1, 9, 36.0, 140.0},
        {7, 0, 36.0, 140.0},
        {1, 0, 36.0, 140.0},
        {1, 20, 36.0, 140.0},
        {1, -5, 36.0, 140.0},
        {1, 9, 90.000000000000014, 140.0},
        {1, 9, -91.0, 140.0},
        {1, 9, nan, 140.0},
        {1, 9, 36.0, nan},
        {1, 9, 36.0, inf},
        {1, 9, -inf, 140.0},
        {1, 9, 1e300, 140.0},
    };
    for (const auto& c : bad) {
        for (int f = 0; f < companion_number_fn_count; ++f)
            cases.push_back(call(static_cast<companion_fn>(f), c.datum, c.zone, c.a, c.b));
    }

    // Special positions: the poles, the equator 90 degrees from the central
    // meridian, beyond 90 degrees of longitude, tiny and huge values.
    const double meridian = 139.83333333333334; // zone IX
    const struct {
        double a, b;
    } special[] = {
        {90.0, 141.0},          {-90.0, 141.0},           {0.0, meridian + 90.0},
        {0.0, meridian - 90.0}, {45.0, meridian + 179.0}, {1e-310, 140.0},
        {36.0, 1e300},          {-0.0, meridian},
    };
    for (const auto& s : special) {
        for (int f = 0; f < companion_number_fn_count; ++f)
            cases.push_back(call(static_cast<companion_fn>(f), 1, 9, s.a, s.b));
    }

    add_spellings(cases);
    // A text longer than any angle.
    companion_case longer;
    longer.fn = companion_fn::deg;
    longer.text = std::u16string(200, u'1');
    longer.expected = nan;
    cases.push_back(longer);
    return cases;
}

} // namespace gx::wintest
