// The C++ API (gexo.hpp) over the projection code shared with the C function.
#include "gexo.hpp"

#include "core/domain.h"
#include "core/fpguard.h"
#include "core/inverse.h"
#include "core/projection.h"
#include "cpp/batch.h"
#include "simd/parallel.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <type_traits>

namespace gx {

namespace {

using detail::tm_constants;

// load and load_series copy the constants in and out of the object's storage with memcpy, which is
// well defined only for a trivially copyable type.
static_assert(std::is_trivially_copyable_v<tm_constants>);
// The constructor copies sizeof(tm_constants) bytes into state_, so the constants must stay within
// this bound of 24 doubles.
static_assert(sizeof(tm_constants) <= 24 * sizeof(double));

// "0 (bessel), 1 (grs80) or 2 (wgs84)": each code with the name it stands for.
std::string datum_codes_text() {
    std::string t;
    for (std::size_t i = 0; i < ellipsoids.size(); ++i) {
        const std::string code = std::to_string(i);
        // The separator before each code: none before the first, " or " before the last, ", "
        // otherwise; with three ellipsoids the text reads code 0, then ", " and code 1, then " or
        // " and code 2, each followed by its canonical name.
        t += i == 0 ? "" : i + 1 == ellipsoids.size() ? " or " : ", ";
        t += code + " (" + std::string(find_datum_name(code)->canonical) + ")";
    }
    return t;
}

std::int32_t checked_code(datum d) {
    const auto code = static_cast<std::int32_t>(d);
    // make_series maps every unknown code to WGS84, but the C++ API rejects it here first, so an
    // unknown code never reaches the projection code through this file.
    if (!is_datum_code(code)) {
        throw error("gx::datum: datum code must be " + datum_codes_text() + ", not " +
                    std::to_string(code));
    }
    return code;
}

void check_sizes(std::size_t a, std::size_t b, std::size_t c, std::size_t d) {
    // All four lengths are compared with the first; the one-output overloads of arrays pass their
    // output twice so that only three lengths count.
    if (a != b || a != c || a != d) {
        throw error("gx::projection: the batch spans differ in length (" + std::to_string(a) +
                    ", " + std::to_string(b) + ", " + std::to_string(c) + ", " + std::to_string(d) +
                    ")");
    }
}

// The constants live in the object's opaque storage; memcpy keeps the copy
// well defined and costs a few loads.
tm_constants load(const double* state) {
    tm_constants c;
    std::memcpy(&c, state, sizeof c);
    return c;
}

detail::series load_series(const double* state) {
    detail::series s;
    std::memcpy(&s, state, sizeof s); // series is the first member of tm_constants
    return s;
}

// load_series copies the leading bytes of the state as a series, which reads the right fields only
// while fwd is the first member.
static_assert(offsetof(tm_constants, fwd) == 0);

void check_method(method m) {
    // A method value made by casting some other integer fails here rather than picking a kernel.
    if (m != method::exact && m != method::fast) {
        throw error("gx::projection: method must be exact or fast, not " +
                    std::to_string(static_cast<int>(m)));
    }
}

// Column strides are in bytes: element i of a column lies at data plus i times stride bytes, so 8
// here for adjacent doubles.
constexpr std::ptrdiff_t packed = sizeof(double); // the stride of a span's doubles

template <class T> column<T> column_of(std::span<T> s) {
    return {s.data(), packed};
}

// The columns of a batch over spans, their lengths checked.
detail::batch_arrays arrays(std::span<const double> a, std::span<const double> b,
                            std::span<double> r, std::span<double> s) {
    check_sizes(a.size(), b.size(), r.size(), s.size());
    return {column_of(a), column_of(b), column_of(r), column_of(s), a.size()};
}

// The same for convergence or scale alone: one output, the other not wanted.
detail::batch_arrays arrays(std::span<const double> a, std::span<const double> b,
                            std::span<double> r, std::nullptr_t) {
    check_sizes(a.size(), b.size(), r.size(), r.size());
    // A null column with stride 0 marks the output not wanted; the batch code skips writes to a
    // null output.
    return {column_of(a), column_of(b), column_of(r), {nullptr, 0}, a.size()};
}

detail::batch_arrays arrays(std::span<const double> a, std::span<const double> b, std::nullptr_t,
                            std::span<double> s) {
    check_sizes(a.size(), b.size(), s.size(), s.size());
    return {column_of(a), column_of(b), {nullptr, 0}, column_of(s), a.size()};
}

// The columns of a batch over columns, checked: inputs and the outputs the
// operation writes must be given, and an output of stride 0 would take every
// point's result in one place.
detail::batch_arrays arrays(operation op, const batch& b) {
    // A null output is accepted only for an empty batch, and stride 0 only for at most one point,
    // where a single write cannot clash with another.
    const auto check_output = [&b](column<double> c) {
        if (b.n > 0 && c.data == nullptr) throw error("gx::run_batch: an output is null");
        if (b.n > 1 && c.stride == 0) {
            throw error("gx::run_batch: an output of stride 0 for " + std::to_string(b.n) +
                        " points");
        }
    };
    // Inputs are checked only when there are points, so an empty batch may pass null pointers.
    if (b.n > 0 && (b.a.data == nullptr || b.b.data == nullptr)) {
        throw error("gx::run_batch: an input is null");
    }
    constexpr column<double> none{nullptr, 0};
    switch (op) {
    case operation::forward:
    case operation::inverse:
    case operation::convergence_and_scale:
        // These three operations write both outputs, so both must be given.
        check_output(b.r);
        check_output(b.s);
        return {b.a, b.b, b.r, b.s, b.n};
    case operation::convergence:
        check_output(b.r);
        return {b.a, b.b, b.r, none, b.n};
    case operation::scale:
        // scale's single output is given in b.r but is moved to the second slot, where the factors
        // kernels write the scale; the first slot stays empty so convergence is not written.
        check_output(b.r);
        return {b.a, b.b, none, b.r, b.n};
    }
    // Reached only for an operation value outside the enum.
    throw error("gx::run_batch: operation must be forward, inverse, convergence, scale or "
                "convergence_and_scale, not " +
                std::to_string(static_cast<int>(op)));
}

detail::batch_op batch_op_of(operation op) {
    switch (op) {
    case operation::forward:
        return detail::batch_op::forward;
    case operation::inverse:
        return detail::batch_op::inverse;
    // Convergence, scale and both together all run the factors kernels; which results are stored
    // depends on which output columns are null. An invalid operation also lands here, but
    // arrays(op, b) throws for it in the same call.
    default:
        return detail::batch_op::factors;
    }
}

void run(const tm_constants& c, detail::batch_op op, const detail::batch_arrays& v, method m,
         unsigned threads) {
    // The method is checked here, before any thread starts.
    check_method(m);
    detail::run_batch(c, op, m, v, threads);
}

template <class Zone>
void run(datum d, column<const Zone> point_zones, detail::batch_op op,
         const detail::batch_arrays& v, method m, unsigned threads) {
    // The datum and method are checked before the zones; each zone's range is checked later by
    // run_batch_by_zone, which reports the first bad zone with its index.
    const std::int32_t code = checked_code(d);
    check_method(m);
    if (v.n > 0 && point_zones.data == nullptr) throw error("gx::run_batch: the zones are null");
    detail::run_batch_by_zone(code, point_zones, op, m, v, threads);
}

// The zones of a batch over spans.
column<const std::int32_t> zone_column(std::span<const int> point_zones, std::size_t n) {
    // The span's ints are passed on as a column of std::int32_t, which is valid only if the two
    // types are the same.
    static_assert(std::is_same_v<int, std::int32_t>);
    if (point_zones.size() != n) {
        throw error("gx: the zones and the batch spans differ in length (" +
                    std::to_string(point_zones.size()) + ", " + std::to_string(n) + ")");
    }
    // Stride sizeof(int) bytes: the zones lie packed, one after another.
    return {point_zones.data(), sizeof(int)};
}

} // namespace

namespace detail {
void throw_bad_zone(int number) {
    throw error("gx::zone: zone number must be " + std::to_string(zone::first) + " to " +
                std::to_string(zone::last) + ", not " + std::to_string(number));
}
} // namespace detail

// The datum is checked before the guard and before any constants are made, so a bad code throws
// and leaves no object.
projection::projection(gx::datum d, gx::zone z) : datum_(d), zone_(z), state_{} {
    const std::int32_t code = checked_code(d);
    // The constants are computed under the floating-point guard, which rounds to nearest, so they
    // do not depend on the caller's rounding mode.
    detail::fp_guard guard;
    const tm_constants c = detail::make_constants(code, z.number());
    std::memcpy(state_, &c, sizeof c);
}

xy projection::forward(double lat, double lon) const noexcept {
    // Only the series part of the state is loaded: forward_point needs nothing else.
    const detail::series s = load_series(state_);
    detail::fp_guard guard;
    const detail::xy r = detail::forward_point(s, lat, lon);
    return {r.x, r.y};
}

latlon projection::inverse(double x, double y) const noexcept {
    const tm_constants c = load(state_);
    detail::fp_guard guard;
    const detail::geographic g = detail::inverse_point(c, x, y);
    return {g.lat, g.lon};
}

// The public fault enum and the detail codes must have equal values, because check_xy and
// check_position convert one into the other with a plain cast.
static_assert(static_cast<int>(domain_fault::latitude) == detail::fault_latitude &&
              static_cast<int>(domain_fault::longitude) == detail::fault_longitude &&
              static_cast<int>(domain_fault::north_south) == detail::fault_north_south &&
              static_cast<int>(domain_fault::east_west) == detail::fault_east_west);

plane_domain projection::domain() const noexcept {
    detail::fp_guard guard; // the poles' X rounded to nearest, whatever the caller's mode
    const detail::plane_domain d = detail::domain_of(load(state_));
    return {d.x_min, d.x_max, d.y_max};
}

domain_fault projection::check_xy(double x, double y) const noexcept {
    detail::fp_guard guard; // comparisons of NaN raise the invalid flag
    return static_cast<domain_fault>(detail::plane_fault(detail::domain_of(load(state_)), x, y));
}

domain_fault projection::check_position(double lat, double lon) const noexcept {
    // The position is projected first and the result handed to the three-argument form; callers
    // that already hold forward's result can call that form directly and skip the projection.
    return check_position(lat, lon, forward(lat, lon));
}

domain_fault projection::check_position(double lat, double lon, xy projected) const noexcept {
    detail::fp_guard guard;
    // Only the easting of the projected point is used in the check.
    return static_cast<domain_fault>(detail::position_fault(load(state_), lat, lon, projected.y));
}

double projection::convergence(double lat, double lon) const noexcept {
    const tm_constants c = load(state_);
    detail::fp_guard guard;
    // Convergence and scale are computed together; this form keeps the convergence, and scale()
    // keeps the other.
    return detail::convergence_and_scale(c, lat, lon).gamma;
}

double projection::scale(double lat, double lon) const noexcept {
    const tm_constants c = load(state_);
    detail::fp_guard guard;
    return detail::convergence_and_scale(c, lat, lon).scale;
}

void projection::forward(std::span<const double> lat, std::span<const double> lon,
                         std::span<double> x, std::span<double> y) const {
    // The span forms without a method run the exact kernels.
    forward(lat, lon, x, y, method::exact);
}

void projection::forward(std::span<const double> lat, std::span<const double> lon,
                         std::span<double> x, std::span<double> y, method m,
                         unsigned threads) const {
    // arrays throws on differing lengths before any point is computed.
    run(load(state_), detail::batch_op::forward, arrays(lat, lon, x, y), m, threads);
}

void projection::inverse(std::span<const double> x, std::span<const double> y,
                         std::span<double> lat, std::span<double> lon) const {
    inverse(x, y, lat, lon, method::exact);
}

void projection::inverse(std::span<const double> x, std::span<const double> y,
                         std::span<double> lat, std::span<double> lon, method m,
                         unsigned threads) const {
    run(load(state_), detail::batch_op::inverse, arrays(x, y, lat, lon), m, threads);
}

void projection::convergence(std::span<const double> lat, std::span<const double> lon,
                             std::span<double> gamma) const {
    convergence(lat, lon, gamma, method::exact);
}

void projection::convergence(std::span<const double> lat, std::span<const double> lon,
                             std::span<double> gamma, method m, unsigned threads) const {
    // nullptr leaves the scale output unwanted, so the factors kernels write only the convergence.
    run(load(state_), detail::batch_op::factors, arrays(lat, lon, gamma, nullptr), m, threads);
}

void projection::scale(std::span<const double> lat, std::span<const double> lon,
                       std::span<double> k) const {
    scale(lat, lon, k, method::exact);
}

void projection::scale(std::span<const double> lat, std::span<const double> lon,
                       std::span<double> k, method m, unsigned threads) const {
    // Here the convergence output is the unwanted one.
    run(load(state_), detail::batch_op::factors, arrays(lat, lon, nullptr, k), m, threads);
}

void projection::convergence_and_scale(std::span<const double> lat, std::span<const double> lon,
                                       std::span<double> gamma, std::span<double> k) const {
    convergence_and_scale(lat, lon, gamma, k, method::exact);
}

void projection::convergence_and_scale(std::span<const double> lat, std::span<const double> lon,
                                       std::span<double> gamma, std::span<double> k, method m,
                                       unsigned threads) const {
    run(load(state_), detail::batch_op::factors, arrays(lat, lon, gamma, k), m, threads);
}

// The free forward function runs make_series on every call, while inverse, convergence and scale
// below use the table that constants_for builds for every datum and zone on its first call.
xy forward(datum d, zone z, double lat, double lon) {
    const std::int32_t code = checked_code(d);
    detail::fp_guard guard;
    const detail::xy r = detail::forward_point(detail::make_series(code, z.number()), lat, lon);
    return {r.x, r.y};
}

latlon inverse(datum d, zone z, double x, double y) {
    const std::int32_t code = checked_code(d);
    // checked_code must run first: constants_for indexes its table by the code without checking
    // it.
    const tm_constants& c = detail::constants_for(code, z.number());
    detail::fp_guard guard;
    const detail::geographic g = detail::inverse_point(c, x, y);
    return {g.lat, g.lon};
}

double convergence(datum d, zone z, double lat, double lon) {
    const tm_constants& c = detail::constants_for(checked_code(d), z.number());
    detail::fp_guard guard;
    return detail::convergence_and_scale(c, lat, lon).gamma;
}

double scale(datum d, zone z, double lat, double lon) {
    const tm_constants& c = detail::constants_for(checked_code(d), z.number());
    detail::fp_guard guard;
    return detail::convergence_and_scale(c, lat, lon).scale;
}

void forward(datum d, zone z, std::span<const double> lat, std::span<const double> lon,
             std::span<double> x, std::span<double> y) {
    // A temporary projection is built, so the constants are made once for this batch and then
    // discarded.
    projection(d, z).forward(lat, lon, x, y);
}

void forward(datum d, zone z, std::span<const double> lat, std::span<const double> lon,
             std::span<double> x, std::span<double> y, method m, unsigned threads) {
    projection(d, z).forward(lat, lon, x, y, m, threads);
}

void inverse(datum d, zone z, std::span<const double> x, std::span<const double> y,
             std::span<double> lat, std::span<double> lon) {
    projection(d, z).inverse(x, y, lat, lon);
}

void inverse(datum d, zone z, std::span<const double> x, std::span<const double> y,
             std::span<double> lat, std::span<double> lon, method m, unsigned threads) {
    projection(d, z).inverse(x, y, lat, lon, m, threads);
}

void convergence(datum d, zone z, std::span<const double> lat, std::span<const double> lon,
                 std::span<double> gamma, method m, unsigned threads) {
    projection(d, z).convergence(lat, lon, gamma, m, threads);
}

void scale(datum d, zone z, std::span<const double> lat, std::span<const double> lon,
           std::span<double> k, method m, unsigned threads) {
    projection(d, z).scale(lat, lon, k, m, threads);
}

} // namespace gx

namespace gx {

void forward(datum d, std::span<const int> point_zones, std::span<const double> lat,
             std::span<const double> lon, std::span<double> x, std::span<double> y, method m,
             unsigned threads) {
    // The four span lengths are checked first, then the zones against that length in zone_column,
    // then the datum and method in run.
    const detail::batch_arrays v = arrays(lat, lon, x, y);
    run(d, zone_column(point_zones, v.n), detail::batch_op::forward, v, m, threads);
}

void inverse(datum d, std::span<const int> point_zones, std::span<const double> x,
             std::span<const double> y, std::span<double> lat, std::span<double> lon, method m,
             unsigned threads) {
    const detail::batch_arrays v = arrays(x, y, lat, lon);
    run(d, zone_column(point_zones, v.n), detail::batch_op::inverse, v, m, threads);
}

void convergence(datum d, std::span<const int> point_zones, std::span<const double> lat,
                 std::span<const double> lon, std::span<double> gamma, method m, unsigned threads) {
    const detail::batch_arrays v = arrays(lat, lon, gamma, nullptr);
    run(d, zone_column(point_zones, v.n), detail::batch_op::factors, v, m, threads);
}

void scale(datum d, std::span<const int> point_zones, std::span<const double> lat,
           std::span<const double> lon, std::span<double> k, method m, unsigned threads) {
    const detail::batch_arrays v = arrays(lat, lon, nullptr, k);
    run(d, zone_column(point_zones, v.n), detail::batch_op::factors, v, m, threads);
}

void convergence_and_scale(datum d, std::span<const int> point_zones, std::span<const double> lat,
                           std::span<const double> lon, std::span<double> gamma,
                           std::span<double> k, method m, unsigned threads) {
    const detail::batch_arrays v = arrays(lat, lon, gamma, k);
    run(d, zone_column(point_zones, v.n), detail::batch_op::factors, v, m, threads);
}

void run_batch(datum d, zone z, operation op, const batch& b, method m, unsigned threads) {
    // The datum is checked before constants_for indexes its table with it.
    const std::int32_t code = checked_code(d);
    run(detail::constants_for(code, z.number()), batch_op_of(op), arrays(op, b), m, threads);
}

void run_batch(datum d, column<const std::int32_t> point_zones, operation op, const batch& b,
               method m, unsigned threads) {
    run(d, point_zones, batch_op_of(op), arrays(op, b), m, threads);
}

void run_batch(datum d, column<const std::int64_t> point_zones, operation op, const batch& b,
               method m, unsigned threads) {
    // Both zone column widths go through the same template; a 64-bit zone outside 1 to 19 is
    // rejected by run_batch_by_zone before any narrowing.
    run(d, point_zones, batch_op_of(op), arrays(op, b), m, threads);
}

void in_shares(std::size_t n, unsigned threads, std::size_t min_share,
               const std::function<void(std::size_t begin, std::size_t count)>& work) {
    // A min_share of 0 is raised to 1, and shares are aligned to single points, so any split size
    // is allowed.
    detail::run_in_shares(n, threads, std::max<std::size_t>(min_share, 1), 1, work);
}

} // namespace gx
