// gexo._native: the C++ API for the Python package. The package's Python
// layer (gexo/_arrays.py) turns array-likes into one-dimensional float64
// arrays and checks every argument; this module hands them to the C++ API
// through the engine, with the interpreter's lock released. C++ exceptions of
// type std::invalid_argument (gx::error among them) reach Python as ValueError.
#include "checks.h"
#include "engine.h"
#include "text.h"

#include <gexo.hpp>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace py = pybind11;
using namespace pybind11::literals;

namespace gexo_python {
namespace {

gx::datum to_datum(int code) {
    if (!gx::is_datum_code(code)) {
        throw std::invalid_argument("datum must be a code of gexo._native.ELLIPSOIDS, not " +
                                    std::to_string(code));
    }
    return static_cast<gx::datum>(code);
}

gx::method to_method(int code) {
    if (code == 0) return gx::method::exact;
    if (code == 1) return gx::method::fast;
    throw std::invalid_argument("method must be 0 (exact) or 1 (fast), not " +
                                std::to_string(code));
}

// The module's operation codes are gx::operation's first four.
static_assert(static_cast<int>(operation::forward) == 0 && static_cast<int>(operation::scale) == 3);

operation to_operation(int code) {
    if (code < 0 || code > 3) {
        throw std::invalid_argument("operation must be 0 to 3, not " + std::to_string(code));
    }
    return static_cast<operation>(code);
}

void check_vector(const py::array& a, py::ssize_t n, const char* name) {
    // Any float64 array in this machine's byte order (the dtype object need not
    // be NumPy's own: arrays from other processes bring their own).
    if (!py::array_t<double>::check_(a) || a.ndim() != 1 || a.shape(0) != n) {
        throw std::invalid_argument(std::string(name) + ": a one-dimensional float64 array of " +
                                    std::to_string(n) + " elements is needed");
    }
}

input as_input(const py::array& a, py::ssize_t n, const char* name) {
    check_vector(a, n, name);
    return {static_cast<const char*>(a.data()), a.strides(0)};
}

output as_output(py::array& a, py::ssize_t n, const char* name) {
    check_vector(a, n, name);
    if (!a.writeable()) throw std::invalid_argument(std::string(name) + ": the array is read-only");
    return {static_cast<char*>(a.mutable_data()), a.strides(0)};
}

// The bytes an array of n elements of `width` bytes spans.
struct extent {
    const char* begin;
    const char* end;
};

extent extent_of(const char* data, std::ptrdiff_t stride, std::size_t n, std::size_t width) {
    if (n == 0) return {data, data};
    const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(n - 1) * stride;
    return {data + std::min<std::ptrdiff_t>(0, last),
            data + std::max<std::ptrdiff_t>(0, last) + static_cast<std::ptrdiff_t>(width)};
}

bool meet(extent x, extent y) {
    return x.begin < y.end && y.begin < x.end;
}

bool meets_an_output(const job& j, const char* data, std::ptrdiff_t stride, std::size_t width) {
    const extent e = extent_of(data, stride, j.n, width);
    return meet(e, extent_of(j.r.data, j.r.stride, j.n, sizeof(double))) ||
           (j.s.data != nullptr && meet(e, extent_of(j.s.data, j.s.stride, j.n, sizeof(double))));
}

// An input that an output overlaps other than element for element (which
// the engine allows: in place) would be read after it was written: such an
// input is copied first, into `copy`. (Arrays whose elements interleave
// without meeting are copied too: telling them apart costs more than the copy.)
void separate(const job& j, input& in, std::vector<double>& copy) {
    const bool same = (in.data == j.r.data && in.stride == j.r.stride) ||
                      (j.s.data != nullptr && in.data == j.s.data && in.stride == j.s.stride);
    const bool alone = !meets_an_output(j, in.data, in.stride, sizeof(double));
    if (same || alone) return;
    copy.resize(j.n);
    for (std::size_t i = 0; i < j.n; ++i)
        copy[i] = in.at(i);
    in = {reinterpret_cast<const char*>(copy.data()), sizeof(double)};
}

// A job and the copies of its inputs it reads (see separate).
struct separated_job {
    job j;
    std::vector<double> a, b;
};

job make_job(int op, int method, py::array& a, py::array& b, py::array& r, py::object& s,
             unsigned threads) {
    job j{};
    j.op = to_operation(op);
    j.method = to_method(method);
    j.threads = threads;
    const py::ssize_t n = a.ndim() == 1 ? a.shape(0) : 0;
    j.n = static_cast<std::size_t>(n);
    j.a = as_input(a, n, "first input");
    j.b = as_input(b, n, "second input");
    j.r = as_output(r, n, "first output");
    if (j.op == operation::forward || j.op == operation::inverse) {
        auto second = s.cast<py::array>();
        j.s = as_output(second, n, "second output");
    } else {
        j.s = {nullptr, 0};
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
    const std::size_t slice = slice_points(j.method);
    std::size_t begin = 0;
    do {
        const std::size_t count = std::min(slice, j.n - begin);
        {
            py::gil_scoped_release unlocked;
            compute(begin, count);
        }
        begin += count;
        if (begin < j.n && PyErr_CheckSignals() != 0) throw py::error_already_set();
    } while (begin < j.n);
}

// What a check found, for the package to report: None, or (doubtful,
// [(index, sentence), ...], rejected, [(index, sentence), ...]).
py::object report(const findings& f) {
    if (f.doubtful == 0 && f.faulty == 0) return py::none();
    const auto listed = [](const std::vector<finding>& v) {
        py::list l;
        for (const finding& x : v)
            l.append(py::make_tuple(x.index, py::str(x.text)));
        return l;
    };
    return py::make_tuple(f.doubtful, listed(f.doubts), f.faulty, listed(f.faults));
}

// Below this many points a call keeps the interpreter's lock: releasing it
// would cost more than the work.
constexpr std::size_t lock_kept_below = 1024;

// Runs a job, slice by slice, with its positions checked around it; what the
// check found, as report() gives it.
template <class Compute>
py::object checked(const job& j, const zones_of_job& zones, bool doubts, const Compute& compute) {
    position_check c(j, zones, doubts);
    {
        std::optional<py::gil_scoped_release> unlocked;
        if (j.n >= lock_kept_below) unlocked.emplace();
        c.before();
    }
    if (j.n >= lock_kept_below) {
        in_slices(j, compute);
    } else if (j.n > 0) {
        compute(0, j.n);
    }
    {
        std::optional<py::gil_scoped_release> unlocked;
        if (j.n >= lock_kept_below) unlocked.emplace();
        c.after();
    }
    return report(c.found());
}

// make_job with the inputs separated from the outputs.
void make_separated_job(separated_job& sj, int op, int method, py::array& a, py::array& b,
                        py::array& r, py::object& s, unsigned threads) {
    sj.j = make_job(op, method, a, b, r, s, threads);
    separate(sj.j, sj.j.a, sj.a);
    separate(sj.j, sj.j.b, sj.b);
}

py::object run_one_zone(const gx::projection& p, int op, int method, py::array a, py::array b,
                        py::array r, py::object s, unsigned threads, bool check) {
    separated_job sj;
    make_separated_job(sj, op, method, a, b, r, s, threads);
    const job& j = sj.j;
    return checked(j, {&p, nullptr, p.datum()}, check, [&](std::size_t begin, std::size_t count) {
        run(p, slice_of(j, begin, count));
    });
}

py::object run_zones(int datum, py::array zones, int op, int method, py::array a, py::array b,
                     py::array r, py::object s, unsigned threads, bool check) {
    separated_job sj;
    make_separated_job(sj, op, method, a, b, r, s, threads);
    const job& j = sj.j;
    const bool int32 = py::array_t<std::int32_t>::check_(zones);
    const bool int64 = py::array_t<std::int64_t>::check_(zones);
    if (!(int32 || int64) || zones.ndim() != 1 || static_cast<std::size_t>(zones.shape(0)) != j.n) {
        throw std::invalid_argument("zones: a one-dimensional int32 or int64 array of " +
                                    std::to_string(j.n) + " elements is needed");
    }
    const zone_array given{static_cast<const char*>(zones.data()), zones.strides(0), int32 ? 4 : 8};
    const gx::datum d = to_datum(datum);
    std::vector<std::int32_t> own(j.n);
    {
        py::gil_scoped_release unlocked;
        copy_zones(given, j.n, own.data()); // each zone checked as it is copied
    }
    // The computation and the check read the copy: another thread may write
    // to the given array whenever the lock is released, not to this one (nor
    // may an output overlap it).
    const zone_array z{reinterpret_cast<const char*>(own.data()), sizeof(std::int32_t), 4};
    return checked(j, {nullptr, &z, d}, check, [&](std::size_t begin, std::size_t count) {
        run(d, slice_of(z, begin), slice_of(j, begin, count));
    });
}

bool two_results(operation op) {
    return op == operation::forward || op == operation::inverse;
}

// A float64 array in this machine's byte order whose elements lie one after
// another in memory, aligned: the engine reads it as it lies.
bool plain(const py::handle& h) {
    return py::array_t<double>::check_(h) &&
           py::detail::check_flags(h.ptr(), py::detail::npy_api::NPY_ARRAY_C_CONTIGUOUS_ |
                                                py::detail::npy_api::NPY_ARRAY_ALIGNED_);
}

// A Python float (NumPy's float64 is one) or int; not a bool.
bool number(const py::handle& h) {
    return PyFloat_Check(h.ptr()) || PyLong_CheckExact(h.ptr());
}

// The results of an operation on two numbers (Python floats and ints), or on
// two plain float64 arrays (see plain) of one shape: the common calls, with
// no preparation in Python. None for anything else, which the package then
// prepares (broadcasting, conversion, layouts, outputs given).
py::object direct(const gx::projection& p, int op_code, int method, py::handle a, py::handle b,
                  unsigned threads, bool check) {
    const operation op = to_operation(op_code);
    const zones_of_job zones{&p, nullptr, p.datum()};
    job j{};
    j.op = op;
    j.method = to_method(method);
    j.threads = threads;
    const auto compute = [&](std::size_t begin, std::size_t count) {
        run(p, slice_of(j, begin, count));
    };
    if (number(a) && number(b)) {
        const double u = PyFloat_AsDouble(a.ptr());
        const double v = PyFloat_AsDouble(b.ptr());
        if (PyErr_Occurred() != nullptr) { // an int too large for a float
            PyErr_Clear();
            return py::none();
        }
        double r = 0, s = 0;
        j.n = 1;
        j.a = {reinterpret_cast<const char*>(&u), sizeof(double)};
        j.b = {reinterpret_cast<const char*>(&v), sizeof(double)};
        j.r = {reinterpret_cast<char*>(&r), sizeof(double)};
        j.s = {reinterpret_cast<char*>(&s), sizeof(double)};
        py::object found = checked(j, zones, check, compute);
        if (two_results(op)) return py::make_tuple(py::make_tuple(r, s), found);
        return py::make_tuple(r, found);
    }
    // Two plain arrays of one shape, or one and a number for every point.
    const bool a_number = number(a), b_number = number(b);
    if (!(plain(a) || a_number) || !(plain(b) || b_number)) return py::none();
    const auto x = py::reinterpret_borrow<py::array>(a_number ? b : a);
    const auto y = py::reinterpret_borrow<py::array>(b_number ? a : b);
    // (0-d arrays are numbers to the package: their results are floats.)
    const py::ssize_t dims = x.ndim();
    if (dims == 0 || y.ndim() != dims || !std::equal(x.shape(), x.shape() + dims, y.shape())) {
        return py::none();
    }
    const double u = a_number ? PyFloat_AsDouble(a.ptr()) : 0.0;
    const double v = b_number ? PyFloat_AsDouble(b.ptr()) : 0.0;
    if (PyErr_Occurred() != nullptr) {
        PyErr_Clear();
        return py::none();
    }
    std::vector<py::ssize_t> shape(x.shape(), x.shape() + dims);
    py::array_t<double> r(shape);
    py::array_t<double> s(two_results(op) ? shape : std::vector<py::ssize_t>{0});
    j.n = static_cast<std::size_t>(x.size());
    // A number is an array whose elements all lie in one place.
    j.a = a_number ? input{reinterpret_cast<const char*>(&u), 0}
                   : input{static_cast<const char*>(x.data()), sizeof(double)};
    j.b = b_number ? input{reinterpret_cast<const char*>(&v), 0}
                   : input{static_cast<const char*>(y.data()), sizeof(double)};
    j.r = {reinterpret_cast<char*>(r.mutable_data()), sizeof(double)};
    j.s = two_results(op) ? output{reinterpret_cast<char*>(s.mutable_data()), sizeof(double)}
                          : output{nullptr, 0};
    py::object found = checked(j, zones, check, compute);
    if (two_results(op)) return py::make_tuple(py::make_tuple(std::move(r), std::move(s)), found);
    return py::make_tuple(std::move(r), found);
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

    m.def("run", &run_one_zone, "projection"_a, "operation"_a, "method"_a, "a"_a, "b"_a, "r"_a,
          "s"_a, "threads"_a, "check"_a,
          "Runs an operation (0 forward, 1 inverse, 2 convergence, 3 scale) on 1-D float64 arrays; "
          "what the positions' check found (see report).");
    m.def("direct", &direct, "projection"_a, "operation"_a, "method"_a, "a"_a, "b"_a, "threads"_a,
          "check"_a,
          "(results, report) for two numbers or two C-contiguous float64 arrays of one shape; "
          "None for anything else.");
    m.def("run_zones", &run_zones, "datum"_a, "zones"_a, "operation"_a, "method"_a, "a"_a, "b"_a,
          "r"_a, "s"_a, "threads"_a, "check"_a,
          "The same with one zone per point (a 1-D int32 or int64 array).");
    m.def(
        "batch_forward", &batch_forward, "projection"_a, "lat"_a.noconvert(), "lon"_a.noconvert(),
        "x"_a.noconvert(), "y"_a.noconvert(), "method"_a, "threads"_a,
        "The C++ API's batch forward on contiguous float64 arrays, called directly (benchmarks).");
    bind_text(m);
}
