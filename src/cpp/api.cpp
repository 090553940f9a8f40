// The C++ API (gexo.hpp) over the projection code shared with the C function.
#include "gexo.hpp"

#include "core/domain.h"
#include "core/fpguard.h"
#include "core/inverse.h"
#include "core/projection.h"
#include "simd/fast.h"
#include "simd/fast_factors.h"
#include "simd/fast_inverse.h"
#include "simd/parallel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

namespace gx {

namespace {

using detail::tm_constants;

static_assert(std::is_trivially_copyable_v<tm_constants>);
static_assert(sizeof(tm_constants) <= 24 * sizeof(double));

// "0 (bessel), 1 (grs80) or 2 (wgs84)": each code with the name it stands for.
std::string datum_codes_text() {
    std::string t;
    for (std::size_t i = 0; i < ellipsoids.size(); ++i) {
        const std::string code = std::to_string(i);
        t += i == 0 ? "" : i + 1 == ellipsoids.size() ? " or " : ", ";
        t += code + " (" + std::string(find_datum_name(code)->canonical) + ")";
    }
    return t;
}

std::int32_t checked_code(datum d) {
    const auto code = static_cast<std::int32_t>(d);
    if (!is_datum_code(code)) {
        throw error("gx::datum: datum code must be " + datum_codes_text() + ", not " +
                    std::to_string(code));
    }
    return code;
}

void check_sizes(std::size_t a, std::size_t b, std::size_t c, std::size_t d) {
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

static_assert(offsetof(tm_constants, fwd) == 0);

bool overlap(std::span<const double> a, std::span<const double> b) {
    const auto a0 = reinterpret_cast<std::uintptr_t>(a.data());
    const auto b0 = reinterpret_cast<std::uintptr_t>(b.data());
    return !a.empty() && !b.empty() && a0 < b0 + b.size_bytes() && b0 < a0 + a.size_bytes();
}

bool outputs_overlap_inputs(std::span<const double> in1, std::span<const double> in2,
                            std::span<const double> out1, std::span<const double> out2) {
    return overlap(in1, out1) || overlap(in1, out2) || overlap(in2, out1) || overlap(in2, out2);
}

void exact_forward(const detail::series& s, const double* lat, const double* lon, double* x,
                   double* y, std::size_t n) {
    detail::fp_guard guard;
    for (std::size_t i = 0; i < n; ++i) {
        const detail::xy r = detail::forward_point(s, lat[i], lon[i]);
        x[i] = r.x;
        y[i] = r.y;
    }
}

// The exact batch on several threads.
void exact_forward_parallel(const detail::series& s, const double* lat, const double* lon,
                            double* x, double* y, std::size_t n, unsigned threads) {
    constexpr std::size_t min_share = 2048; // starting a thread costs about that many points
    detail::run_in_shares(n, threads, min_share, 1, [&](std::size_t begin, std::size_t count) {
        exact_forward(s, lat + begin, lon + begin, x + begin, y + begin, count);
    });
}

// The fast batch where outputs overlap inputs: in chunks, each copied out of
// the input first, on this thread.
void fast_forward_overlapping(const detail::series& s, const double* lat, const double* lon,
                              double* x, double* y, std::size_t n) {
    constexpr std::size_t chunk = 256;
    double la[chunk];
    double lo[chunk];
    for (std::size_t i = 0; i < n; i += chunk) {
        const std::size_t count = std::min(chunk, n - i);
        std::memcpy(la, lat + i, count * sizeof(double));
        std::memcpy(lo, lon + i, count * sizeof(double));
        detail::forward_fast(s, la, lo, x + i, y + i, count);
    }
}

void check_method(method m) {
    if (m != method::exact && m != method::fast) {
        throw error("gx::projection: method must be exact or fast, not " +
                    std::to_string(static_cast<int>(m)));
    }
}

void exact_inverse(const tm_constants& c, const double* x, const double* y, double* lat,
                   double* lon, std::size_t n) {
    detail::fp_guard guard;
    detail::inverse_batch(c, x, y, lat, lon, n);
}

// The fast inverse where outputs overlap inputs: in chunks, each copied out
// of the input first, on this thread.
void fast_inverse_overlapping(const tm_constants& c, const double* x, const double* y, double* lat,
                              double* lon, std::size_t n) {
    constexpr std::size_t chunk = 256;
    double xs[chunk];
    double ys[chunk];
    for (std::size_t i = 0; i < n; i += chunk) {
        const std::size_t count = std::min(chunk, n - i);
        std::memcpy(xs, x + i, count * sizeof(double));
        std::memcpy(ys, y + i, count * sizeof(double));
        detail::inverse_fast(c, xs, ys, lat + i, lon + i, count);
    }
}

// The fast convergence and scale of n positions on this thread; where the
// kernel has no answer (the poles), the exact one. Outputs that overlap the
// inputs go through copies of the inputs, chunk by chunk.
void fast_factors(const tm_constants& c, const double* lat, const double* lon, double* gamma,
                  double* scale, std::size_t n, bool aliased) {
    constexpr std::size_t chunk = 256;
    double la[chunk];
    double lo[chunk];
    for (std::size_t i = 0; i < n; i += chunk) {
        const std::size_t m = std::min(chunk, n - i);
        const double* a = lat + i;
        const double* b = lon + i;
        if (aliased) {
            std::memcpy(la, a, m * sizeof(double));
            std::memcpy(lo, b, m * sizeof(double));
            a = la;
            b = lo;
        }
        double* g = gamma != nullptr ? gamma + i : nullptr;
        double* s = scale != nullptr ? scale + i : nullptr;
        detail::factors_fast(c, a, b, g, s, m);
        detail::fp_guard guard;
        for (std::size_t j = 0; j < m; ++j) {
            if ((g != nullptr && std::isnan(g[j])) || (s != nullptr && std::isnan(s[j]))) {
                const detail::convergence_scale r = detail::convergence_and_scale(c, a[j], b[j]);
                if (g != nullptr) g[j] = r.gamma;
                if (s != nullptr) s[j] = r.scale;
            }
        }
    }
}

// Convergence and scale factor of a batch (either output may be null) by the
// method chosen, on several threads; outputs may be the same arrays as
// inputs.
void factors(const tm_constants& c, std::span<const double> lat, std::span<const double> lon,
             double* gamma, double* scale, method m, unsigned threads) {
    check_method(m);
    const std::size_t n = lat.size();
    const bool aliased =
        (gamma != nullptr && (overlap(lat, {gamma, n}) || overlap(lon, {gamma, n}))) ||
        (scale != nullptr && (overlap(lat, {scale, n}) || overlap(lon, {scale, n})));
    auto run = [&](std::size_t begin, std::size_t count) {
        double* g = gamma != nullptr ? gamma + begin : nullptr;
        double* s = scale != nullptr ? scale + begin : nullptr;
        if (m == method::fast) {
            fast_factors(c, lat.data() + begin, lon.data() + begin, g, s, count, aliased);
        } else {
            detail::fp_guard guard;
            detail::convergence_and_scale_batch(c, lat.data() + begin, lon.data() + begin, g, s,
                                                count);
        }
    };
    if (threads == 1) {
        run(0, n);
    } else {
        // Starting a thread costs about as much as the exact path's 2048
        // points, the fast path's 16384.
        const std::size_t min_share = m == method::fast ? 16384 : 2048;
        detail::run_in_shares(n, threads, min_share, 8, run);
    }
}

// The constants of every datum and zone, derived once on first use (in the
// default floating-point environment), for the one-call forms of the inverse,
// convergence and scale, which would otherwise spend as long deriving them as
// on the point. The values are those of a projection made for the zone.
const tm_constants& constants_for(std::int32_t datum, int zone) {
    struct table {
        tm_constants c[ellipsoids.size()][zones.size()];
        table() {
            detail::fp_guard guard;
            for (const ellipsoid& e : ellipsoids) {
                const auto d = static_cast<std::int32_t>(e.datum);
                for (const zone_info& z : zones)
                    c[d][z.number - zone::first] = detail::make_constants(d, z.number);
            }
        }
    };
    static const table all;
    return all.c[datum][zone - zone::first];
}

} // namespace

namespace detail {
void throw_bad_zone(int number) {
    throw error("gx::zone: zone number must be " + std::to_string(zone::first) + " to " +
                std::to_string(zone::last) + ", not " + std::to_string(number));
}
} // namespace detail

projection::projection(gx::datum d, gx::zone z) : datum_(d), zone_(z), state_{} {
    const std::int32_t code = checked_code(d);
    detail::fp_guard guard;
    const tm_constants c = detail::make_constants(code, z.number());
    std::memcpy(state_, &c, sizeof c);
}

xy projection::forward(double lat, double lon) const noexcept {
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
    return check_position(lat, lon, forward(lat, lon));
}

domain_fault projection::check_position(double lat, double lon, xy projected) const noexcept {
    detail::fp_guard guard;
    return static_cast<domain_fault>(detail::position_fault(load(state_), lat, lon, projected.y));
}

double projection::convergence(double lat, double lon) const noexcept {
    const tm_constants c = load(state_);
    detail::fp_guard guard;
    return detail::convergence_and_scale(c, lat, lon).gamma;
}

double projection::scale(double lat, double lon) const noexcept {
    const tm_constants c = load(state_);
    detail::fp_guard guard;
    return detail::convergence_and_scale(c, lat, lon).scale;
}

void projection::forward(std::span<const double> lat, std::span<const double> lon,
                         std::span<double> x, std::span<double> y) const {
    check_sizes(lat.size(), lon.size(), x.size(), y.size());
    exact_forward(load_series(state_), lat.data(), lon.data(), x.data(), y.data(), lat.size());
}

void projection::forward(std::span<const double> lat, std::span<const double> lon,
                         std::span<double> x, std::span<double> y, method m,
                         unsigned threads) const {
    check_sizes(lat.size(), lon.size(), x.size(), y.size());
    check_method(m);
    const detail::series s = load_series(state_);
    const std::size_t n = lat.size();
    const bool aliased = outputs_overlap_inputs(lat, lon, x, y);
    if (m == method::exact) {
        if (aliased || threads == 1) {
            exact_forward(s, lat.data(), lon.data(), x.data(), y.data(), n);
        } else {
            exact_forward_parallel(s, lat.data(), lon.data(), x.data(), y.data(), n, threads);
        }
    } else if (aliased) {
        fast_forward_overlapping(s, lat.data(), lon.data(), x.data(), y.data(), n);
    } else {
        detail::forward_fast_parallel(s, lat.data(), lon.data(), x.data(), y.data(), n, threads);
    }
}

void projection::inverse(std::span<const double> x, std::span<const double> y,
                         std::span<double> lat, std::span<double> lon) const {
    check_sizes(x.size(), y.size(), lat.size(), lon.size());
    exact_inverse(load(state_), x.data(), y.data(), lat.data(), lon.data(), x.size());
}

void projection::inverse(std::span<const double> x, std::span<const double> y,
                         std::span<double> lat, std::span<double> lon, method m,
                         unsigned threads) const {
    check_sizes(x.size(), y.size(), lat.size(), lon.size());
    check_method(m);
    const tm_constants c = load(state_);
    const std::size_t n = x.size();
    const bool aliased = outputs_overlap_inputs(x, y, lat, lon);
    if (m == method::exact) {
        if (aliased || threads == 1) {
            exact_inverse(c, x.data(), y.data(), lat.data(), lon.data(), n);
        } else {
            constexpr std::size_t min_share =
                4096; // starting a thread costs about that many points
            detail::run_in_shares(n, threads, min_share, 1,
                                  [&](std::size_t begin, std::size_t count) {
                                      exact_inverse(c, x.data() + begin, y.data() + begin,
                                                    lat.data() + begin, lon.data() + begin, count);
                                  });
        }
    } else if (aliased) {
        fast_inverse_overlapping(c, x.data(), y.data(), lat.data(), lon.data(), n);
    } else {
        detail::inverse_fast_parallel(c, x.data(), y.data(), lat.data(), lon.data(), n, threads);
    }
}

void projection::convergence(std::span<const double> lat, std::span<const double> lon,
                             std::span<double> gamma) const {
    convergence(lat, lon, gamma, method::exact);
}

void projection::convergence(std::span<const double> lat, std::span<const double> lon,
                             std::span<double> gamma, method m, unsigned threads) const {
    check_sizes(lat.size(), lon.size(), gamma.size(), gamma.size());
    factors(load(state_), lat, lon, gamma.data(), nullptr, m, threads);
}

void projection::scale(std::span<const double> lat, std::span<const double> lon,
                       std::span<double> k) const {
    scale(lat, lon, k, method::exact);
}

void projection::scale(std::span<const double> lat, std::span<const double> lon,
                       std::span<double> k, method m, unsigned threads) const {
    check_sizes(lat.size(), lon.size(), k.size(), k.size());
    factors(load(state_), lat, lon, nullptr, k.data(), m, threads);
}

void projection::convergence_and_scale(std::span<const double> lat, std::span<const double> lon,
                                       std::span<double> gamma, std::span<double> k) const {
    convergence_and_scale(lat, lon, gamma, k, method::exact);
}

void projection::convergence_and_scale(std::span<const double> lat, std::span<const double> lon,
                                       std::span<double> gamma, std::span<double> k, method m,
                                       unsigned threads) const {
    check_sizes(lat.size(), lon.size(), gamma.size(), k.size());
    factors(load(state_), lat, lon, gamma.data(), k.data(), m, threads);
}

xy forward(datum d, zone z, double lat, double lon) {
    const std::int32_t code = checked_code(d);
    detail::fp_guard guard;
    const detail::xy r = detail::forward_point(detail::make_series(code, z.number()), lat, lon);
    return {r.x, r.y};
}

latlon inverse(datum d, zone z, double x, double y) {
    const std::int32_t code = checked_code(d);
    const tm_constants& c = constants_for(code, z.number());
    detail::fp_guard guard;
    const detail::geographic g = detail::inverse_point(c, x, y);
    return {g.lat, g.lon};
}

double convergence(datum d, zone z, double lat, double lon) {
    const tm_constants& c = constants_for(checked_code(d), z.number());
    detail::fp_guard guard;
    return detail::convergence_and_scale(c, lat, lon).gamma;
}

double scale(datum d, zone z, double lat, double lon) {
    const tm_constants& c = constants_for(checked_code(d), z.number());
    detail::fp_guard guard;
    return detail::convergence_and_scale(c, lat, lon).scale;
}

void forward(datum d, zone z, std::span<const double> lat, std::span<const double> lon,
             std::span<double> x, std::span<double> y) {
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
