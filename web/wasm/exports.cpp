// The WebAssembly module's exports: the C++ API (gexo.hpp) over arrays in
// the module's memory, its text layer (gexo/text.hpp) over UTF-8 bytes there,
// and its tables as JSON, for the npm package's JavaScript
// (web/js/gexo-core.js), which copies its Float64Arrays in and out in blocks.
//
// Every function returns a status: 0 done, or one of the codes of status
// below; the module's JavaScript turns them into exceptions. Nothing throws
// across the boundary (the module is built without exception handling).
#include "gexo.hpp"
#include "gexo/text.hpp"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#define GEXO_WASM_EXPORT extern "C" __attribute__((used, visibility("default")))

namespace {

enum status : int {
    done = 0,
    bad_datum = 1,
    bad_zone = 2,
    bad_method = 3,
};

// What the batch functions share: the datum, zone and method checked, then
// the projection made once for the whole block.
struct request {
    int code = done;
    gx::method m = gx::method::exact;
    gx::datum d = gx::datum::grs80;
    int zone = 0;

    request(int datum, int zone_number, int method) : zone(zone_number) {
        if (!gx::is_datum_code(datum)) {
            code = bad_datum;
        } else if (!gx::zone::valid(zone_number)) {
            code = bad_zone;
        } else if (method != 0 && method != 1) {
            code = bad_method;
        } else {
            d = static_cast<gx::datum>(datum);
            m = method == 0 ? gx::method::exact : gx::method::fast;
        }
    }
    // The zone's constants, derived once for a run of calls on one zone and
    // datum (the module runs on one thread).
    const gx::projection& projection() const {
        static gx::projection last(gx::datum::grs80, gx::zone(9));
        if (last.datum() != d || last.zone().number() != zone)
            last = gx::projection(d, gx::zone(zone));
        return last;
    }
};

std::span<const double> in(const double* p, std::size_t n) {
    return {p, n};
}
std::span<double> out(double* p, std::size_t n) {
    return {p, n};
}

} // namespace

// lat, lon (degrees) to x (northing), y (easting), metres.
GEXO_WASM_EXPORT int gexo_wasm_forward(int datum, int zone, int method, const double* lat,
                                       const double* lon, double* x, double* y, std::size_t n) {
    const request r(datum, zone, method);
    if (r.code != done) return r.code;
    r.projection().forward(in(lat, n), in(lon, n), out(x, n), out(y, n), r.m, 1);
    return done;
}

// x (northing), y (easting) in metres to lat, lon in degrees.
GEXO_WASM_EXPORT int gexo_wasm_inverse(int datum, int zone, int method, const double* x,
                                       const double* y, double* lat, double* lon, std::size_t n) {
    const request r(datum, zone, method);
    if (r.code != done) return r.code;
    r.projection().inverse(in(x, n), in(y, n), out(lat, n), out(lon, n), r.m, 1);
    return done;
}

// The meridian convergence (degrees) and the point scale factor; either
// output may be null for the one not wanted.
GEXO_WASM_EXPORT int gexo_wasm_factors(int datum, int zone, int method, const double* lat,
                                       const double* lon, double* gamma, double* k, std::size_t n) {
    const request r(datum, zone, method);
    if (r.code != done) return r.code;
    const gx::projection& p = r.projection();
    if (gamma != nullptr && k != nullptr) {
        p.convergence_and_scale(in(lat, n), in(lon, n), out(gamma, n), out(k, n), r.m, 1);
    } else if (gamma != nullptr) {
        p.convergence(in(lat, n), in(lon, n), out(gamma, n), r.m, 1);
    } else if (k != nullptr) {
        p.scale(in(lat, n), in(lon, n), out(k, n), r.m, 1);
    }
    return done;
}

// ---- the text layer ---------------------------------------------------------

namespace {

std::string_view text_at(const char* text, std::size_t n) {
    return {text, n};
}

gx::angle_axis axis_of(int axis) {
    return axis == 0   ? gx::angle_axis::latitude
           : axis == 1 ? gx::angle_axis::longitude
                       : gx::angle_axis::any;
}

} // namespace

// An angle (degrees) of UTF-8 text by the command's grammar: the status of
// gx::text_status (0 ok), the value in *degrees when ok. axis: 0 latitude,
// 1 longitude, 2 any.
GEXO_WASM_EXPORT int gexo_wasm_parse_angle(const char* text, std::size_t n, int axis, int packed,
                                           double* degrees) {
    return static_cast<int>(
        gx::parse_angle(text_at(text, n), axis_of(axis), packed != 0, *degrees));
}

// A number (metres), the same way.
GEXO_WASM_EXPORT int gexo_wasm_parse_number(const char* text, std::size_t n, double* value) {
    return static_cast<int>(gx::parse_number(text_at(text, n), *value));
}

// Why a text was refused: its UTF-8 bytes, their count in *n.
GEXO_WASM_EXPORT const char* gexo_wasm_text_problem(int status, int axis, std::size_t* n) {
    const std::string_view p =
        gx::text_problem(static_cast<gx::text_status>(status), axis_of(axis));
    *n = p.size();
    return p.data();
}

// An angle written in a style of gx::angle_styles (by its name) with
// `decimals` decimals of seconds, into out (room for gx::angle_max_chars):
// the count of bytes, or -1 for a style that does not exist.
GEXO_WASM_EXPORT int gexo_wasm_format_angle(double degrees, const char* style, std::size_t n,
                                            int decimals, char* out) {
    const auto st = gx::parse_angle_style(text_at(style, n));
    if (!st) return -1;
    return static_cast<int>(gx::format_angle(out, degrees, *st, decimals) - out);
}

// The zone number of a zone text, or 0.
GEXO_WASM_EXPORT int gexo_wasm_parse_zone(const char* text, std::size_t n) {
    return gx::parse_zone(text_at(text, n));
}

// The index in gx::datum_names of the entry a datum text names, or -1.
GEXO_WASM_EXPORT int gexo_wasm_parse_datum(const char* text, std::size_t n) {
    const gx::datum_name* d = gx::parse_datum(text_at(text, n));
    return d == nullptr ? -1 : static_cast<int>(d - std::begin(gx::datum_names));
}

// ---- the tables --------------------------------------------------------------

namespace {

void add(std::string& j, double v) {
    char buf[32];
    j.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

void add(std::string& j, int v) {
    j += std::to_string(v);
}

// Names are ASCII or UTF-8 without quotes or backslashes.
void add(std::string& j, std::string_view v) {
    j += '"';
    j += v;
    j += '"';
}

std::string frame_name(gx::frame f) {
    return f == gx::frame::none ? "" : std::string(gx::frame_info_of(f).name);
}

std::string tables_json() {
    std::string j = "{\"zones\":[";
    for (const gx::zone_info& z : gx::zones) {
        const gx::zone zone(z.number);
        if (z.number != gx::zone::first) j += ',';
        j += "{\"number\":";
        add(j, z.number);
        j += ",\"roman\":";
        add(j, z.roman);
        j += ",\"originLatitude\":";
        add(j, zone.origin_latitude());
        j += ",\"originLongitude\":";
        add(j, zone.origin_longitude());
        j += ",\"epsg\":{";
        for (const gx::frame_info& f : gx::frames) {
            if (&f != &gx::frames.front()) j += ',';
            add(j, f.name);
            j += ':';
            add(j, *zone.epsg(f.frame));
        }
        j += "}}";
    }
    j += "],\"ellipsoids\":[";
    for (const gx::ellipsoid& e : gx::ellipsoids) {
        if (&e != &gx::ellipsoids.front()) j += ',';
        j += "{\"code\":";
        add(j, static_cast<int>(e.datum));
        j += ",\"name\":";
        add(j, e.name);
        j += ",\"a\":";
        add(j, e.a);
        j += ",\"inverseFlattening\":";
        add(j, e.inverse_flattening);
        j += '}';
    }
    j += "],\"datumNames\":[";
    for (const gx::datum_name& d : gx::datum_names) {
        if (&d != std::begin(gx::datum_names)) j += ',';
        j += "{\"name\":";
        add(j, d.text);
        j += ",\"canonical\":";
        add(j, d.canonical);
        j += ",\"code\":";
        add(j, static_cast<int>(d.datum));
        j += ",\"frame\":";
        add(j, frame_name(d.frame));
        j += '}';
    }
    j += "],\"angleStyles\":[";
    for (const gx::angle_style_name& a : gx::angle_styles) {
        if (&a != std::begin(gx::angle_styles)) j += ',';
        add(j, a.name);
    }
    j += "],\"maxSecondDecimals\":";
    add(j, gx::max_second_decimals);
    j += ",\"angleMaxChars\":";
    add(j, static_cast<int>(gx::angle_max_chars));
    j += '}';
    return j;
}

} // namespace

// The library's tables (zones, ellipsoids, datum names, angle styles) as
// JSON: its UTF-8 bytes, their count in *n.
GEXO_WASM_EXPORT const char* gexo_wasm_tables(std::size_t* n) {
    static const std::string tables = tables_json();
    *n = tables.size();
    return tables.data();
}
