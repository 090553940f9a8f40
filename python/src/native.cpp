// gexo._native: the C++ API for the Python package. The package's Python
// layer (gexo/_arrays.py) turns array-likes into one-dimensional float64
// arrays and checks every argument; this module hands them to the C++ API
// through the engine, with the interpreter's lock released. C++ exceptions of type
// std::invalid_argument (gx::error among them) reach Python as ValueError.
#include "engine.h"

#include <gexo.hpp>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace py = pybind11;
using namespace pybind11::literals;

namespace gexo_python {
namespace {

gx::datum to_datum(int code) {
    if (code < 0 || code > 2) {
        throw std::invalid_argument("datum must be 0, 1 or 2, not " + std::to_string(code));
    }
    return static_cast<gx::datum>(code);
}

gx::method to_method(int code) {
    if (code == 0) return gx::method::exact;
    if (code == 1) return gx::method::fast;
    throw std::invalid_argument("method must be 0 (exact) or 1 (fast), not " +
                                std::to_string(code));
}

gx::operation to_operation(int code) {
    switch (code) {
    case 0:
        return gx::operation::forward;
    case 1:
        return gx::operation::inverse;
    case 2:
        return gx::operation::convergence;
    case 3:
        return gx::operation::scale;
    default:
        throw std::invalid_argument("operation must be 0 to 3, not " + std::to_string(code));
    }
}

void check_vector(const py::array& a, py::ssize_t n, const char* name) {
    // Any float64 array in this machine's byte order (the dtype object need not
    // be NumPy's own: arrays from other processes bring their own).
    if (!py::array_t<double>::check_(a) || a.ndim() != 1 || a.shape(0) != n) {
        throw std::invalid_argument(std::string(name) + ": a one-dimensional float64 array of " +
                                    std::to_string(n) + " elements is needed");
    }
}

gx::column<const double> as_input(const py::array& a, py::ssize_t n, const char* name) {
    check_vector(a, n, name);
    return {static_cast<const double*>(a.data()), a.strides(0)};
}

gx::column<double> as_output(py::array& a, py::ssize_t n, const char* name) {
    check_vector(a, n, name);
    if (!a.writeable()) throw std::invalid_argument(std::string(name) + ": the array is read-only");
    return {static_cast<double*>(a.mutable_data()), a.strides(0)};
}

job make_job(int op, int method, py::array& a, py::array& b, py::array& r, py::object& s,
             unsigned threads) {
    job j{};
    j.op = to_operation(op);
    j.method = to_method(method);
    j.threads = threads;
    const py::ssize_t n = a.ndim() == 1 ? a.shape(0) : 0;
    j.columns.n = static_cast<std::size_t>(n);
    j.columns.a = as_input(a, n, "first input");
    j.columns.b = as_input(b, n, "second input");
    j.columns.r = as_output(r, n, "first output");
    if (j.op == gx::operation::forward || j.op == gx::operation::inverse) {
        auto second = s.cast<py::array>();
        j.columns.s = as_output(second, n, "second output");
    } else {
        j.columns.s = {nullptr, 0};
    }
    return j;
}

// Points per call with the interpreter's lock released: between two slices
// the lock is taken back to look for a signal, so that Ctrl-C stops a long
// computation within a few tenths of a second (the outputs hold the slices
// done). Long enough that the threads started for each slice cost nothing
// measurable.
std::size_t slice_points(gx::method m) {
    return m == gx::method::exact ? std::size_t{1} << 20 : std::size_t{1} << 23;
}

// Runs compute(begin, count) over the job's points slice by slice.
template <class Compute> void in_slices(const job& j, const Compute& compute) {
    const std::size_t n = j.columns.n;
    const std::size_t slice = slice_points(j.method);
    std::size_t begin = 0;
    do {
        const std::size_t count = std::min(slice, n - begin);
        {
            py::gil_scoped_release unlocked;
            compute(begin, count);
        }
        begin += count;
        if (begin < n && PyErr_CheckSignals() != 0) throw py::error_already_set();
    } while (begin < n);
}

void run_one_zone(const gx::projection& p, int op, int method, py::array a, py::array b,
                  py::array r, py::object s, unsigned threads) {
    const job j = make_job(op, method, a, b, r, s, threads);
    const gx::datum d = p.datum(); // read while the lock is held
    const gx::zone z = p.zone();
    in_slices(j,
              [&](std::size_t begin, std::size_t count) { run(d, z, slice_of(j, begin, count)); });
}

void run_zones(int datum, py::array zones, int op, int method, py::array a, py::array b,
               py::array r, py::object s, unsigned threads) {
    const job j = make_job(op, method, a, b, r, s, threads);
    const bool int32 = py::array_t<std::int32_t>::check_(zones);
    const bool int64 = py::array_t<std::int64_t>::check_(zones);
    const std::size_t n = j.columns.n;
    if (!(int32 || int64) || zones.ndim() != 1 || static_cast<std::size_t>(zones.shape(0)) != n) {
        throw std::invalid_argument("zones: a one-dimensional int32 or int64 array of " +
                                    std::to_string(n) + " elements is needed");
    }
    const zone_array z{static_cast<const char*>(zones.data()), zones.strides(0), int32 ? 4 : 8};
    const gx::datum d = to_datum(datum);
    if (n > slice_points(j.method)) {
        // The C++ API checks the zones of each slice before it writes anything;
        // those of all slices are checked first here, so that a bad zone leaves
        // every output as it was.
        py::gil_scoped_release unlocked;
        check_zones(z, n);
    }
    in_slices(j, [&](std::size_t begin, std::size_t count) {
        run(d, slice_of(z, begin), slice_of(j, begin, count));
    });
}

// The C++ API's batch forward called directly on contiguous arrays, with
// nothing of the package around it: the benchmark's reference.
void batch_forward(const gx::projection& p, py::array_t<double, py::array::c_style> lat,
                   py::array_t<double, py::array::c_style> lon,
                   py::array_t<double, py::array::c_style> x,
                   py::array_t<double, py::array::c_style> y, int method, unsigned threads) {
    const auto n = static_cast<std::size_t>(lat.size());
    const std::span<const double> la(lat.data(), n),
        lo(lon.data(), static_cast<std::size_t>(lon.size()));
    const std::span<double> xs(x.mutable_data(), static_cast<std::size_t>(x.size()));
    const std::span<double> ys(y.mutable_data(), static_cast<std::size_t>(y.size()));
    const gx::method m = to_method(method);
    py::gil_scoped_release unlocked;
    p.forward(la, lo, xs, ys, m, threads);
}

} // namespace
} // namespace gexo_python

PYBIND11_MODULE(_native, m) {
    using namespace gexo_python;
    m.doc() = "gexo's C++ API for the Python package; use the functions of gexo instead.";

    py::class_<gx::projection>(m, "Projection", "One datum and zone with its constants derived.")
        .def(py::init([](int datum, int zone) {
                 return gx::projection(to_datum(datum), gx::zone(zone));
             }),
             "datum"_a, "zone"_a)
        .def_property_readonly("datum",
                               [](const gx::projection& p) { return static_cast<int>(p.datum()); })
        .def_property_readonly("zone", [](const gx::projection& p) { return p.zone().number(); })
        .def(
            "forward",
            [](const gx::projection& p, double lat, double lon) {
                const gx::xy c = p.forward(lat, lon);
                return py::make_tuple(c.x, c.y);
            },
            "lat"_a, "lon"_a)
        .def(
            "inverse",
            [](const gx::projection& p, double x, double y) {
                const gx::latlon g = p.inverse(x, y);
                return py::make_tuple(g.lat, g.lon);
            },
            "x"_a, "y"_a)
        .def(
            "convergence",
            [](const gx::projection& p, double lat, double lon) { return p.convergence(lat, lon); },
            "lat"_a, "lon"_a)
        .def(
            "scale",
            [](const gx::projection& p, double lat, double lon) { return p.scale(lat, lon); },
            "lat"_a, "lon"_a)
        .def(py::pickle(
            [](const gx::projection& p) {
                return py::make_tuple(static_cast<int>(p.datum()), p.zone().number());
            },
            [](const py::tuple& t) {
                if (t.size() != 2) throw std::invalid_argument("Projection: bad pickled state");
                return gx::projection(to_datum(t[0].cast<int>()), gx::zone(t[1].cast<int>()));
            }));

    m.def(
        "run", &run_one_zone, "projection"_a, "operation"_a, "method"_a, "a"_a, "b"_a, "r"_a, "s"_a,
        "threads"_a,
        "Runs an operation (0 forward, 1 inverse, 2 convergence, 3 scale) on 1-D float64 arrays.");
    m.def("run_zones", &run_zones, "datum"_a, "zones"_a, "operation"_a, "method"_a, "a"_a, "b"_a,
          "r"_a, "s"_a, "threads"_a,
          "The same with one zone per point (a 1-D int32 or int64 array).");
    m.def(
        "batch_forward", &batch_forward, "projection"_a, "lat"_a.noconvert(), "lon"_a.noconvert(),
        "x"_a.noconvert(), "y"_a.noconvert(), "method"_a, "threads"_a,
        "The C++ API's batch forward on contiguous float64 arrays, called directly (benchmarks).");
}
