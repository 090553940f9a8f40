// gexo._native's part for the tables and the text layer: the zones, datum
// names and frames as tuples, and the readers and writer of gexo/text.hpp.
// The package's Python layer (gexo/_text.py, gexo/_args.py) builds its
// functions and messages on these.
#include "text.h"

#include <gexo.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace py = pybind11;
using namespace pybind11::literals;

namespace gexo_python {

namespace {

// The range is checked before the cast, so only codes 0, 1 and 2 ever become a gx::angle_axis. Any
// other code becomes a ValueError.
gx::angle_axis to_axis(int code) {
    if (code < 0 || code > 2) {
        throw std::invalid_argument("axis must be 0 (latitude), 1 (longitude) or 2 (any), not " +
                                    std::to_string(code));
    }
    return static_cast<gx::angle_axis>(code);
}

// gx::frame::none becomes Python's None; any other frame becomes its name from the frame table.
py::object frame_name(gx::frame f) {
    if (f == gx::frame::none) return py::none();
    return py::str(std::string(gx::frame_info_of(f).name));
}

// Views the bytes object's own buffer without copying, so the view is valid only while b lives.
// The size comes from Python, so embedded NUL bytes stay part of the text. If the call fails, the
// pending Python error is raised.
std::string_view bytes_of(const py::bytes& b) {
    char* data = nullptr;
    py::ssize_t size = 0;
    if (PyBytes_AsStringAndSize(b.ptr(), &data, &size) != 0) throw py::error_already_set();
    return {data, static_cast<std::size_t>(size)};
}

} // namespace

// Builds the tables once, when the module is imported, as tuples the package cannot change, then
// registers the text functions.
void bind_text(py::module_& m) {
    py::list zones;
    // Each zone becomes (number, roman numeral, origin latitude, origin longitude, {frame name:
    // EPSG code}), with one dictionary entry for every frame in gx::frames.
    for (const gx::zone_info& z : gx::zones) {
        py::dict epsg;
        for (const gx::frame_info& f : gx::frames)
            epsg[py::str(std::string(f.name))] = *gx::zone(z.number).epsg(f.frame);
        zones.append(py::make_tuple(z.number, std::string(z.roman), z.origin_latitude,
                                    z.origin_longitude(), epsg));
    }
    m.attr("ZONES") = py::tuple(zones);
    py::list names;
    // Each entry is (text, canonical name, datum code, frame name or None); several texts may
    // share one canonical name.
    for (const gx::datum_name& n : gx::datum_names) {
        names.append(py::make_tuple(py::str(std::string(n.text)), std::string(n.canonical),
                                    static_cast<int>(n.datum), frame_name(n.frame)));
    }
    m.attr("DATUM_NAMES") = py::tuple(names);
    py::list ellipsoids;
    // These datum codes are the ones to_datum in native.cpp accepts and its error message refers
    // to.
    for (const gx::ellipsoid& e : gx::ellipsoids) {
        ellipsoids.append(py::make_tuple(static_cast<int>(e.datum), std::string(e.name), e.a,
                                         e.inverse_flattening));
    }
    m.attr("ELLIPSOIDS") = py::tuple(ellipsoids);
    py::list frames;
    for (const gx::frame_info& f : gx::frames) {
        frames.append(
            py::make_tuple(std::string(f.name), std::string(f.title), static_cast<int>(f.datum)));
    }
    m.attr("FRAMES") = py::tuple(frames);
    py::list styles;
    for (const gx::angle_style_name& s : gx::angle_styles)
        styles.append(std::string(s.name));
    m.attr("ANGLE_STYLES") = py::tuple(styles);
    // The upper bound that format_angle checks decimals against.
    m.attr("MAX_SECOND_DECIMALS") = gx::max_second_decimals;

    m.def(
        "zone_of_epsg",
        [](long long code) -> py::object {
            // An unknown code gives None rather than an error; a known one gives (zone, frame name
            // or None).
            const std::optional<gx::epsg_zone> z = gx::zone_of_epsg(code);
            if (!z) return py::none();
            return py::make_tuple(z->zone, frame_name(z->frame));
        },
        "code"_a, "The zone number and frame name of an EPSG code, or None.");
    m.def(
        "parse_angle",
        [](const py::bytes& text, int axis, bool packed) {
            double v = 0.0;
            // v starts at 0.0, so the tuple holds a float even when the status reports a refusal.
            const gx::text_status s = gx::parse_angle(bytes_of(text), to_axis(axis), packed, v);
            return py::make_tuple(static_cast<int>(s), v);
        },
        "text"_a, "axis"_a, "packed"_a,
        "(status, degrees) of UTF-8 text; status 0 is ok (gx::text_status).");
    m.def(
        "parse_number",
        [](const py::bytes& text) {
            double v = 0.0;
            const gx::text_status s = gx::parse_number(bytes_of(text), v);
            return py::make_tuple(static_cast<int>(s), v);
        },
        "text"_a, "(status, value) of UTF-8 text.");
    m.def(
        "text_problem",
        [](int status, int axis) {
            return std::string(
                gx::text_problem(static_cast<gx::text_status>(status), to_axis(axis)));
        },
        "status"_a, "axis"_a, "Why a text was refused, as the end of a sentence.");
    // Zero is the answer for text that names no zone.
    m.def(
        "parse_zone", [](const py::bytes& text) { return gx::parse_zone(bytes_of(text)); },
        "text"_a, "The zone number of UTF-8 text, or 0.");
    m.def(
        "parse_datum",
        [](const py::bytes& text) -> py::object {
            // The pointer refers to an entry of gx::datum_names, whose fields are copied into the
            // tuple; null becomes None.
            const gx::datum_name* d = gx::parse_datum(bytes_of(text));
            if (d == nullptr) return py::none();
            return py::make_tuple(std::string(d->canonical), static_cast<int>(d->datum),
                                  frame_name(d->frame));
        },
        "text"_a, "(name, code, frame) of a datum name in UTF-8 text, or None.");
    m.def(
        "format_angle",
        [](double degrees, const std::string& style, int decimals) {
            // An unknown style name and an out-of-range decimals each raise ValueError before
            // anything is formatted, so gx::format_angle only sees a known style and 0 to
            // max_second_decimals.
            const std::optional<gx::angle_style> s = gx::parse_angle_style(style);
            if (!s) throw std::invalid_argument("unknown angle style " + style);
            if (decimals < 0 || decimals > gx::max_second_decimals) {
                throw std::invalid_argument("decimals must be 0 to " +
                                            std::to_string(gx::max_second_decimals));
            }
            return gx::format_angle(degrees, *s, decimals);
        },
        "degrees"_a, "style"_a, "decimals"_a, "An angle in degrees as text.");
}

} // namespace gexo_python
