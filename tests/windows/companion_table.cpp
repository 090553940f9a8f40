// The companion's case table, with the Linux results: the C++ API for the
// projection and its inverse, the gexo command's angle reader for angles as
// text.
#include "companion_cases.h"

#include "angles.h"
#include "cases.h"
#include "core/tables.h"
#include "gexo.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace gx::wintest {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

bool valid_codes(std::int32_t datum, std::int32_t zone) {
    return datum >= 0 && datum <= 2 && zone >= 1 && zone <= 19;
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

// An angle as text, and the same angle as the gexo command reads it (its
// forms are a subset); nullptr: no angle, NaN.
struct angle_text {
    const char16_t* text;
    const char* as_command;
};

const angle_text angle_texts[] = {
    {u"36.103774791666666", "36.103774791666666"},
    {u"36.1037747916667", "36.1037747916667"},
    {u"140", "140"},
    {u"-0.5", "-0.5"},
    {u"+140.5", "140.5"},
    {u".5", ".5"},
    {u"36\u00B006\u203213.58925\u2033", "36\u00B006\u203213.58925\u2033"},
    {u"36\u00B006'13.58925\"", "36\u00B006'13.58925\""},
    {u"36:06:13.58925", "36:06:13.58925"},
    {u"36d06m13.58925s", "36d06m13.58925s"},
    {u"36D06M13.58925S", nullptr}, // unit marks are lower case: S is south
    {u"36:06:13.58925S", "36:06:13.58925S"},
    {u"-36.5S", nullptr}, // a sign and a hemisphere, not both
    {u"n36.5", nullptr},
    {u"36d06m13s", "36d06m13s"},
    {u"36\u5EA606\u520613.58925\u79D2", "36\u5EA606\u520613.58925\u79D2"}, // 36度06分13.58925秒
    {u"\u5317\u7DEF36\u5EA606\u520613.58925\u79D2", "36\u5EA606\u520613.58925\u79D2"},    // 北緯
    {u"\u5357\u7DEF 36\u5EA606\u520613.58925\u79D2", "-36\u5EA606\u520613.58925\u79D2"},  // 南緯
    {u"\u6771\u7D4C140\u5EA605\u520616.27815\u79D2", "140\u5EA605\u520616.27815\u79D2"},  // 東経
    {u"\u897F\u7D4C140\u00B005\u203216.27815\u2033", "-140\u00B005\u203216.27815\u2033"}, // 西経
    {u"N36\u00B006\u203213.58925\u2033", "N36\u00B006\u203213.58925\u2033"},
    {u"36\u00B006\u203213.58925\u2033S", "36\u00B006\u203213.58925\u2033S"},
    {u"140\u00B005\u203216.27815\u2033 W", "140\u00B005\u203216.27815\u2033 W"},
    {u"36.5S", "36.5S"},
    {u"E 140.5", "E 140.5"},
    {u"-36\u00B006\u203213.58925\u2033", "-36\u00B006\u203213.58925\u2033"},
    {u"36\u00B006.2264875\u2032", "36\u00B006.2264875\u2032"},
    {u"36\u00B0", "36\u00B0"},
    {u"  36:06:13.58925  ", "36:06:13.58925"},
    {u"\u3000\u0033\u0036\u00B006\u2032", "36\u00B006\u2032"}, // an ideographic space before
    // Fullwidth digits, point, sign and colon: ３６°０６′１３．５８９２５″
    {u"\uFF13\uFF16\u00B0\uFF10\uFF16\u2032\uFF11\uFF13\uFF0E\uFF15\uFF18\uFF19\uFF12\uFF15\u2033",
     "36\u00B006\u203213.58925\u2033"},
    {u"\uFF0D\uFF13\uFF16\uFF1A\uFF10\uFF16", "-36:06"},
    {u"\u2212"
     u"36.5",
     "-36.5"}, // the minus sign
    // Look-alikes of the degree and prime signs.
    {u"36\u00BA06\u201913.58925\u201D", "36\u00B006\u203213.58925\u2033"},
    {u"36\u02DA06'13.58925\"", "36\u00B006\u203213.58925\u2033"},
    {u"0\u00B000\u203200.000001\u2033", "0\u00B000\u203200.000001\u2033"},
    {u"89\u00B059\u203259.999999999\u2033", "89\u00B059\u203259.999999999\u2033"},
    {u"36.103774791666666666666666", "36.103774791666666666666666"}, // beyond 18 digits
    {u"1234567890123456", "1234567890123456"},
    {u"0.000000000000000000000000000001", "0.000000000000000000000000000001"},
    // No angle.
    {u"", nullptr},
    {u"   ", nullptr},
    {u"abc", nullptr},
    {u"N", nullptr},
    {u"36\u00B060\u203200\u2033", nullptr},   // 60 minutes
    {u"36\u00B006\u203260\u2033", nullptr},   // 60 seconds
    {u"36\u00B006.5\u203213\u2033", nullptr}, // a fraction before the last part
    {u"36\u00B006\u203213\u203314", nullptr}, // a fourth number
    {u"36\u203206\u00B0", nullptr},           // marks out of order
    {u"06\u203213\u2033", nullptr},           // no degrees
    {u"--36", nullptr},
    {u"36..5", nullptr},
    {u"36\u00B0\u00B0", nullptr},
    {u"1e-3", nullptr},
    {u"\uFF11\uFF12a", nullptr},
    {u"36 06 13", nullptr}, // parts need marks
    {u"NaN", nullptr},
    {u"inf", nullptr},
    {u"\u5317\u7DEF", nullptr},
    {u"123456789012345678901234567890", nullptr}, // beyond 64 bits
};

} // namespace

std::vector<companion_case> make_companion_table() {
    std::vector<companion_case> cases;
    for (const auto& p : test::reference_points)
        all_at(cases, p.datum, p.zone, p.lat, p.lon);

    // Around the origin of every zone, for every datum.
    const double dlat[] = {-1.3, 0.0, 0.7, 2.1};
    const double dlon[] = {-1.9, -0.4, 0.0, 0.8, 2.5};
    for (std::int32_t datum = 0; datum < 3; ++datum) {
        for (std::int32_t zone = 1; zone <= 19; ++zone) {
            const detail::zone_origin& z = detail::zone_for(zone);
            const double lon0 = detail::decode_dm(z.lon_dm);
            for (double a : dlat) {
                for (double b : dlon)
                    all_at(cases, datum, zone, z.lat + a, lon0 + b);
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
        for (int f = 0; f < companion_fn_count - 1; ++f)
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
        for (int f = 0; f < companion_fn_count - 1; ++f)
            cases.push_back(call(static_cast<companion_fn>(f), 1, 9, s.a, s.b));
    }

    for (const angle_text& t : angle_texts) {
        companion_case c;
        c.fn = companion_fn::deg;
        c.text = t.text;
        c.expected = nan;
        if (t.as_command) {
            double v = 0.0;
            // The command reads E and W for longitudes, N and S for latitudes.
            const std::string_view text = t.as_command;
            const bool east_west = text.find_first_of("EW") != std::string_view::npos ||
                                   text.find("\u7D4C") != std::string_view::npos;
            const auto ax = east_west ? gexo_cli::axis::longitude : gexo_cli::axis::latitude;
            if (gexo_cli::parse_angle(text, ax, false, v) != gexo_cli::parse_status::ok)
                throw std::logic_error(std::string("the command reads no angle in ") +
                                       t.as_command);
            c.expected = v;
        }
        cases.push_back(c);
    }
    // A text longer than any angle.
    companion_case longer;
    longer.fn = companion_fn::deg;
    longer.text = std::u16string(200, u'1');
    longer.expected = nan;
    cases.push_back(longer);
    return cases;
}

} // namespace gx::wintest
