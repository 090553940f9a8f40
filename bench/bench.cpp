// Both coordinates of a point, forward and inverse, every way this library
// offers and by the peer libraries, on the same points in one process.
//
// Names: <method>/zone:<z>/<near|far>; near is within 1 degree of the
// central meridian, far 8 to 10 degrees from it; all GRS80. The counter
// "points" is the number of points one iteration projects, "dev_m" the
// largest distance of the method's results from the exact batch's (metres;
// for the inverse methods, inv_*, the distance on the ground from the
// positions the exact forward projected).
#include "core/fpguard.h"
#include "core/inverse.h"
#include "core/projection.h"
#include "core/tables.h"
#include "gexo.h"
#include "gexo.hpp"
#include "simd/fast.h"

#include <GeographicLib/TransverseMercator.hpp>
#include <benchmark/benchmark.h>
#include <math.h> // sincos
#include <proj.h>

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using gx::detail::series;
using gx::detail::xy;

// The projection with its math-library calls renamed (see probe.syms).
extern "C" xy probe_forward_point(const series& s, double lat, double lon);
extern "C" xy probe_forward_once(std::int32_t datum, std::int32_t zone, double lat, double lon);
// The exact inverse with its math-library calls renamed.
extern "C" gx::detail::geographic probe_inverse_point(const gx::detail::tm_constants& c, double x,
                                                      double y);

namespace {

constexpr std::int32_t datum = 1;       // GRS80, the ellipsoid the peers are given
constexpr std::size_t points = 1 << 18; // per-point comparisons
constexpr std::size_t big = 1 << 22;    // threads and memory bandwidth
constexpr double deg = 0.017453292519943295;

struct point_set {
    std::int32_t zone;
    bool far;
    std::vector<double> lat, lon;
    std::vector<double> x, y; // the exact batch's results
};

double lon0_deg(std::int32_t zone) {
    return gx::detail::decode_dm(gx::detail::zone_for(zone).lon_dm);
}

const point_set& get_points(std::int32_t zone, bool far, std::size_t n) {
    static std::map<std::tuple<std::int32_t, bool, std::size_t>, std::unique_ptr<point_set>> cache;
    auto& slot = cache[{zone, far, n}];
    if (!slot) {
        slot = std::make_unique<point_set>();
        point_set& p = *slot;
        p.zone = zone;
        p.far = far;
        std::mt19937_64 rng(static_cast<std::uint64_t>(zone * 2 + (far ? 1 : 0)));
        std::uniform_real_distribution<double> ulat(-1.5, 1.5);
        std::uniform_real_distribution<double> unear(-1.0, 1.0);
        std::uniform_real_distribution<double> ufar(8.0, 10.0);
        const double lat0 = gx::detail::zone_for(zone).lat;
        const double lon0 = lon0_deg(zone);
        const series s = gx::detail::make_series(datum, zone);
        for (std::size_t i = 0; i < n; ++i) {
            const double dl = far ? (i % 2 != 0 ? -1.0 : 1.0) * ufar(rng) : unear(rng);
            p.lat.push_back(lat0 + ulat(rng));
            p.lon.push_back(lon0 + dl);
            const xy c = gx::detail::forward_point(s, p.lat.back(), p.lon.back());
            p.x.push_back(c.x);
            p.y.push_back(c.y);
        }
    }
    return *slot;
}

void finish(benchmark::State& st, const point_set& p, const std::vector<double>& x,
            const std::vector<double>& y) {
    double dev = 0.0;
    for (std::size_t i = 0; i < p.lat.size(); ++i)
        dev = std::max({dev, std::fabs(x[i] - p.x[i]), std::fabs(y[i] - p.y[i])});
    st.counters["points"] = static_cast<double>(p.lat.size());
    st.counters["dev_m"] = dev;
    st.SetItemsProcessed(st.iterations() * static_cast<std::int64_t>(p.lat.size()));
}

// --- this library ---------------------------------------------------------

// Times project(i), giving X and Y of point i, over every point of the set.
template <class Project>
void per_point(benchmark::State& st, const point_set& p, const Project& project) {
    const std::size_t n = p.lat.size();
    std::vector<double> x(n), y(n);
    for (auto _ : st) {
        for (std::size_t i = 0; i < n; ++i) {
            const xy c = project(i);
            x[i] = c.x;
            y[i] = c.y;
        }
        benchmark::ClobberMemory();
    }
    finish(st, p, x, y);
}

void gexo_two_calls(benchmark::State& st, const point_set& p) {
    per_point(st, p, [&](std::size_t i) {
        return xy{gexo(&datum, &p.zone, &p.lat[i], &p.lon[i], "X"),
                  gexo(&datum, &p.zone, &p.lat[i], &p.lon[i], "Y")};
    });
}

void gexo_one_call(benchmark::State& st, const point_set& p) {
    const std::size_t n = p.lat.size();
    std::vector<double> x(n), y(p.y);
    for (auto _ : st) {
        for (std::size_t i = 0; i < n; ++i)
            x[i] = gexo(&datum, &p.zone, &p.lat[i], &p.lon[i], "X");
        benchmark::ClobberMemory();
    }
    finish(st, p, x, y);
}

void exact_one_pass(benchmark::State& st, const point_set& p) {
    per_point(st, p, [&](std::size_t i) {
        return gx::detail::forward_once(datum, p.zone, p.lat[i], p.lon[i]);
    });
}

void exact_two_step(benchmark::State& st, const point_set& p) {
    per_point(st, p, [&](std::size_t i) {
        return gx::detail::forward_point(gx::detail::make_series(datum, p.zone), p.lat[i],
                                         p.lon[i]);
    });
}

void exact_batch(benchmark::State& st, const point_set& p) {
    const std::size_t n = p.lat.size();
    std::vector<double> x(n), y(n);
    for (auto _ : st) {
        const series s = gx::detail::make_series(datum, p.zone);
        for (std::size_t i = 0; i < n; ++i) {
            const xy c = gx::detail::forward_point(s, p.lat[i], p.lon[i]);
            x[i] = c.x;
            y[i] = c.y;
        }
        benchmark::ClobberMemory();
    }
    finish(st, p, x, y);
}

void fast(benchmark::State& st, const point_set& p, unsigned threads) {
    const std::size_t n = p.lat.size();
    std::vector<double> x(n), y(n);
    st.SetLabel(gx::detail::fast_target_name());
    for (auto _ : st) {
        const series s = gx::detail::make_series(datum, p.zone);
        if (threads == 1)
            gx::detail::forward_fast(s, p.lat.data(), p.lon.data(), x.data(), y.data(), n);
        else
            gx::detail::forward_fast_parallel(s, p.lat.data(), p.lon.data(), x.data(), y.data(), n,
                                              threads);
        benchmark::ClobberMemory();
    }
    finish(st, p, x, y);
}

// --- the floor: the elementary-function calls of the exact arithmetic alone --

std::vector<double>* probe_args = nullptr;
std::string* probe_calls = nullptr;

// The calls of the exact arithmetic, in the order it makes them: s sin,
// c cos, p sincos, a atan, h atanh, C cosh, S sinh (sqrt is one instruction
// and not counted). The one-pass forward interleaves the five sines of the
// origin's meridian arc with the position's dependent chain; the batch's
// forward_point makes only the position's 22 calls.
constexpr char one_pass_calls[] = "ssshhsSpsahs"
                                  "pCSpCSpCSpCSpCS";
constexpr char batch_calls[] = "shhSpah"
                               "pCSpCSpCSpCSpCS";
static_assert(sizeof(one_pass_calls) - 1 == 27 && sizeof(batch_calls) - 1 == 22);

// Records one call's argument and its letter, while a recording runs; gives
// the argument back. Outside a recording the probe's copies run like the
// originals: the probe archive also holds copies of the core's other
// functions (make_constants, ...), and the C++ API library, which calls them
// through the dynamic linker, may be bound to those copies in this program.
double record(double v, char call) {
    if (probe_args != nullptr) {
        probe_args->push_back(v);
        *probe_calls += call;
    }
    return v;
}

} // namespace

extern "C" {
double probe_sin(double v) {
    return std::sin(record(v, 's'));
}
double probe_cos(double v) {
    return std::cos(record(v, 'c'));
}
void probe_sincos(double v, double* s, double* c) {
    sincos(record(v, 'p'), s, c);
}
double probe_atan(double v) {
    return std::atan(record(v, 'a'));
}
double probe_atanh(double v) {
    return std::atanh(record(v, 'h'));
}
double probe_cosh(double v) {
    return std::cosh(record(v, 'C'));
}
double probe_sinh(double v) {
    return std::sinh(record(v, 'S'));
}
double probe_sqrt(double v) {
    return std::sqrt(v);
}
double probe_expm1(double v) {
    return std::expm1(record(v, 'e'));
}
double probe_atan2(double v, double w) {
    return std::atan2(record(v, 'A'), w);
}
}

namespace {

// The arguments the exact arithmetic gives its elementary functions: those
// of forward_once (27 per point) or of forward_point (22 per point).
std::vector<double> record_arguments(const point_set& p, bool one_pass) {
    std::vector<double> args;
    std::string calls;
    probe_args = &args;
    probe_calls = &calls;
    const char* expected = one_pass ? one_pass_calls : batch_calls;
    const series s = gx::detail::make_series(datum, p.zone);
    for (std::size_t i = 0; i < p.lat.size(); ++i) {
        calls.clear();
        const xy c = one_pass ? probe_forward_once(datum, p.zone, p.lat[i], p.lon[i])
                              : probe_forward_point(s, p.lat[i], p.lon[i]);
        if (calls != expected || c.x != p.x[i] || c.y != p.y[i]) {
            std::fprintf(stderr, "the projection's calls are now %s, not %s: update bench.cpp\n",
                         calls.c_str(), expected);
            std::abort();
        }
    }
    probe_args = nullptr;
    probe_calls = nullptr;
    return args;
}

// The link that makes a call wait for earlier results without changing its
// argument: the argument's bits are or-ed with the earlier results' bits
// and-ed with a zero the compiler cannot see. Two one-cycle vector
// instructions on the path, and the argument stays the recorded one.
inline double after(double a, double earlier, __m128d zero) {
    return _mm_cvtsd_f64(_mm_or_pd(_mm_set_sd(a), _mm_and_pd(_mm_set_sd(earlier), zero)));
}

template <char call> inline double call_one(double a) {
    if constexpr (call == 's') {
        return std::sin(a);
    } else if constexpr (call == 'c') {
        return std::cos(a);
    } else if constexpr (call == 'p') {
        double s = 0.0;
        double c = 0.0;
        sincos(a, &s, &c);
        benchmark::DoNotOptimize(c);
        return s;
    } else if constexpr (call == 'a') {
        return std::atan(a);
    } else if constexpr (call == 'h') {
        return std::atanh(a);
    } else if constexpr (call == 'C') {
        return std::cosh(a);
    } else {
        static_assert(call == 'S');
        return std::sinh(a);
    }
}

// Keeps v and, in serial mode, makes the next argument wait for it.
struct keeper {
    __m128d zero;
    bool serial;
    double last = 0.0;
    void keep(double v) {
        benchmark::DoNotOptimize(v);
        last = v;
    }
    double arg(double a) const { return serial ? after(a, last, zero) : a; }
};

// The calls of one point in the order of calls[], on the recorded arguments,
// unrolled at compile time; each result is kept.
template <const char* calls, std::size_t... i>
inline void replay(const double* a, keeper& k, std::index_sequence<i...>) {
    (k.keep(call_one<calls[i]>(k.arg(a[i]))), ...);
}

// Which earlier calls of one_pass_calls each call's argument is made from in
// forward_once (bit j: call j): sin phi feeds both inverse hyperbolic
// tangents, they feed the hyperbolic sine t; t and the sine and cosine of
// the longitude difference feed the arctangent (xi) and the inverse
// hyperbolic tangent (eta); xi feeds the five sincos, eta the five cosh and
// sinh. The longitude difference's sincos and the origin's five arc sines
// depend on no call.
constexpr std::uint32_t bit(int j) {
    return std::uint32_t{1} << j;
}
constexpr std::uint32_t xi_from = bit(9), eta_from = bit(10);
// clang-format off
constexpr std::uint32_t one_pass_deps[27] = {
    0,               // s  sin phi
    0, 0,            // ss the arc's sines 1 and 2
    bit(0), bit(0),  // hh atanh(sin phi), atanh(k sin phi)
    0,               // s  the arc's sine 3
    bit(3) | bit(4), // S  t
    0, 0,            // ps sincos of the longitude difference, the arc's sine 4
    bit(6) | bit(7), // a  xi
    bit(6) | bit(7), // h  eta
    0,               // s  the arc's sine 5
    xi_from, eta_from, eta_from, xi_from, eta_from, eta_from, xi_from, eta_from, eta_from,
    xi_from, eta_from, eta_from, xi_from, eta_from, eta_from}; // pCS five times
// clang-format on
static_assert([] {
    for (int i = 0; i < 27; ++i)
        if (one_pass_deps[i] >> i != 0) return false; // only earlier calls
    return true;
}());

template <std::uint32_t deps> inline double wait_for(double a, const double* out, __m128d zero) {
    if constexpr (deps == 0) {
        return a;
    } else {
        constexpr int j = std::countr_zero(deps);
        constexpr std::uint32_t rest = deps & (deps - 1);
        if constexpr (rest == 0) {
            return after(a, out[j], zero);
        } else {
            constexpr int j2 = std::countr_zero(rest);
            static_assert((rest & (rest - 1)) == 0, "at most two inputs");
            const __m128d both = _mm_or_pd(_mm_set_sd(out[j]), _mm_set_sd(out[j2]));
            return after(a, _mm_cvtsd_f64(both), zero);
        }
    }
}

// The 27 calls in forward_once's order, each argument waiting for the
// results it is made from there; every result is kept.
template <std::size_t... i>
inline void replay_dependent(const double* a, __m128d zero, std::index_sequence<i...>) {
    double out[sizeof...(i)];
    ((out[i] = call_one<one_pass_calls[i]>(wait_for<one_pass_deps[i]>(a[i], out, zero)),
      benchmark::DoNotOptimize(out[i])),
     ...);
}

// one_pass: the 27 calls of forward_once, independent of each other;
// guarded: the same inside a floating-point guard, as a gexo call runs them;
// batch: the 22 calls of forward_point; dependent (and dependent_guarded):
// the 27 calls, each waiting for the results its argument is made from in
// the projection; serial: the 27 calls, each waiting for the one before.
enum class floor_kind { one_pass, guarded, batch, dependent, dependent_guarded, serial };

// One pass over the points' recorded arguments, as the kind says.
struct floor_replay {
    std::vector<double> args;
    floor_kind kind;
    __m128d zero;

    floor_replay(const point_set& p, floor_kind k) : kind(k) {
        args = record_arguments(p, kind != floor_kind::batch);
        volatile double z = 0.0; // a zero the compiler cannot see
        zero = _mm_set_sd(z);
    }
    std::size_t per_point() const { return kind == floor_kind::batch ? 22 : 27; }
    std::size_t size() const { return args.size() / per_point(); }

    void pass() const {
        keeper k{zero, kind == floor_kind::serial};
        const std::size_t n = size();
        for (std::size_t i = 0; i < n; ++i) {
            const double* a = &args[i * per_point()];
            switch (kind) {
            case floor_kind::guarded: {
                gx::detail::fp_guard g;
                replay<one_pass_calls>(a, k, std::make_index_sequence<27>());
                break;
            }
            case floor_kind::batch:
                replay<batch_calls>(a, k, std::make_index_sequence<22>());
                break;
            case floor_kind::dependent:
                replay_dependent(a, zero, std::make_index_sequence<27>());
                break;
            case floor_kind::dependent_guarded: {
                gx::detail::fp_guard g;
                replay_dependent(a, zero, std::make_index_sequence<27>());
                break;
            }
            default:
                replay<one_pass_calls>(a, k, std::make_index_sequence<27>());
            }
        }
    }
};

void floor_calls(benchmark::State& st, const point_set& p, floor_kind kind) {
    const floor_replay r(p, kind);
    for (auto _ : st)
        r.pass();
    st.counters["points"] = static_cast<double>(r.size());
    st.SetItemsProcessed(st.iterations() * static_cast<std::int64_t>(r.size()));
}

// --- the peers ----------------------------------------------------------------

void geographiclib(benchmark::State& st, const point_set& p) {
    const GeographicLib::TransverseMercator tm(6378137.0, 1.0 / 298.257222101, 0.9999);
    const double lon0 = lon0_deg(p.zone);
    double e0 = 0.0;
    double n0 = 0.0; // GeographicLib's northing is from the equator
    tm.Forward(lon0, gx::detail::zone_for(p.zone).lat, lon0, e0, n0);
    per_point(st, p, [&](std::size_t i) {
        double e = 0.0;
        double nn = 0.0;
        tm.Forward(lon0, p.lat[i], p.lon[i], e, nn);
        return xy{nn - n0, e};
    });
}

PJ* proj_for(std::int32_t zone) {
    static PJ_CONTEXT* ctx = proj_context_create();
    char def[200];
    std::snprintf(def, sizeof def,
                  "+proj=tmerc +lat_0=%.17g +lon_0=%.17g +k=0.9999 +x_0=0 +y_0=0 +ellps=GRS80",
                  gx::detail::zone_for(zone).lat, lon0_deg(zone));
    PJ* P = proj_create(ctx, def);
    if (P == nullptr) {
        std::fprintf(stderr, "PROJ refuses %s\n", def);
        std::abort();
    }
    return P;
}

// PROJ gives easting and northing: Y and X.
void proj_trans_each(benchmark::State& st, const point_set& p) {
    PJ* P = proj_for(p.zone);
    per_point(st, p, [&](std::size_t i) {
        const PJ_COORD c = proj_trans(P, PJ_FWD, proj_coord(p.lon[i] * deg, p.lat[i] * deg, 0, 0));
        return xy{c.enu.n, c.enu.e};
    });
    proj_destroy(P);
}

void proj_trans_generic_batch(benchmark::State& st, const point_set& p) {
    const std::size_t n = p.lat.size();
    std::vector<double> x(n), y(n);
    PJ* P = proj_for(p.zone);
    for (auto _ : st) {
        for (std::size_t i = 0; i < n; ++i) {
            y[i] = p.lon[i] * deg; // in place: longitude becomes easting,
            x[i] = p.lat[i] * deg; // latitude northing
        }
        proj_trans_generic(P, PJ_FWD, y.data(), sizeof(double), n, x.data(), sizeof(double), n,
                           nullptr, 0, 0, nullptr, 0, 0);
        benchmark::ClobberMemory();
    }
    proj_destroy(P);
    finish(st, p, x, y);
}

// --- the inverse: X and Y (the exact forward's) back to latitude and longitude

// The largest distance on the ground (metres, on a sphere of 6400 km) of
// lat/lon from the positions the points were projected from.
void finish_inverse(benchmark::State& st, const point_set& p, const std::vector<double>& lat,
                    const std::vector<double>& lon) {
    double dev = 0.0;
    for (std::size_t i = 0; i < p.lat.size(); ++i) {
        const double dn = (lat[i] - p.lat[i]) * deg * 6.4e6;
        const double de = (lon[i] - p.lon[i]) * deg * 6.4e6 * std::cos(p.lat[i] * deg);
        dev = std::max(dev, std::hypot(dn, de));
    }
    st.counters["points"] = static_cast<double>(p.lat.size());
    st.counters["dev_m"] = dev;
    st.SetItemsProcessed(st.iterations() * static_cast<std::int64_t>(p.lat.size()));
}

gx::projection api_projection(const point_set& p) {
    return {gx::datum::grs80, gx::zone(p.zone)};
}

// Times invert(i), giving latitude and longitude of point i, over every point.
template <class Invert>
void inverse_per_point(benchmark::State& st, const point_set& p, const Invert& invert) {
    const std::size_t n = p.lat.size();
    std::vector<double> lat(n), lon(n);
    for (auto _ : st) {
        for (std::size_t i = 0; i < n; ++i) {
            const gx::latlon g = invert(i);
            lat[i] = g.lat;
            lon[i] = g.lon;
        }
        benchmark::ClobberMemory();
    }
    finish_inverse(st, p, lat, lon);
}

// The C++ API's batch inverse (exact or fast) on one thread.
void inv_batch(benchmark::State& st, const point_set& p, gx::method m, unsigned threads) {
    const std::size_t n = p.lat.size();
    std::vector<double> lat(n), lon(n);
    if (m == gx::method::fast) st.SetLabel(gx::detail::fast_target_name());
    for (auto _ : st) {
        const gx::projection proj = api_projection(p);
        if (m == gx::method::exact && threads == 1)
            proj.inverse(p.x, p.y, lat, lon); // the four-span form is the exact batch
        else
            proj.inverse(p.x, p.y, lat, lon, m, threads);
        benchmark::ClobberMemory();
    }
    finish_inverse(st, p, lat, lon);
}

// The API's one-point member form, the projection made once.
void inv_point(benchmark::State& st, const point_set& p) {
    const gx::projection proj = api_projection(p);
    inverse_per_point(st, p, [&](std::size_t i) { return proj.inverse(p.x[i], p.y[i]); });
}

// The API's one-call form: the zone's constants derived on every call.
void inv_one_call(benchmark::State& st, const point_set& p) {
    const gx::zone z(p.zone);
    inverse_per_point(
        st, p, [&](std::size_t i) { return gx::inverse(gx::datum::grs80, z, p.x[i], p.y[i]); });
}

void inv_geographiclib(benchmark::State& st, const point_set& p) {
    const GeographicLib::TransverseMercator tm(6378137.0, 1.0 / 298.257222101, 0.9999);
    const double lon0 = lon0_deg(p.zone);
    double e0 = 0.0;
    double n0 = 0.0; // GeographicLib's northing is from the equator
    tm.Forward(lon0, gx::detail::zone_for(p.zone).lat, lon0, e0, n0);
    inverse_per_point(st, p, [&](std::size_t i) {
        gx::latlon g{};
        tm.Reverse(lon0, p.y[i], p.x[i] + n0, g.lat, g.lon);
        return g;
    });
}

void inv_proj_trans(benchmark::State& st, const point_set& p) {
    PJ* P = proj_for(p.zone);
    inverse_per_point(st, p, [&](std::size_t i) {
        const PJ_COORD c = proj_trans(P, PJ_INV, proj_coord(p.y[i], p.x[i], 0, 0));
        return gx::latlon{c.lp.phi / deg, c.lp.lam / deg};
    });
    proj_destroy(P);
}

void inv_proj_trans_generic(benchmark::State& st, const point_set& p) {
    const std::size_t n = p.lat.size();
    std::vector<double> lat(n), lon(n);
    PJ* P = proj_for(p.zone);
    for (auto _ : st) {
        std::copy(p.y.begin(), p.y.end(), lon.begin()); // in place: easting becomes longitude,
        std::copy(p.x.begin(), p.x.end(), lat.begin()); // northing latitude (radians)
        proj_trans_generic(P, PJ_INV, lon.data(), sizeof(double), n, lat.data(), sizeof(double), n,
                           nullptr, 0, 0, nullptr, 0, 0);
        for (std::size_t i = 0; i < n; ++i) {
            lat[i] /= deg;
            lon[i] /= deg;
        }
        benchmark::ClobberMemory();
    }
    proj_destroy(P);
    finish_inverse(st, p, lat, lon);
}

// As a user of PROJ writes it: from the zone's EPSG code in JGD2011 (the
// zone table's) to JGD2011's geographic one (EPSG:6668, latitude and
// longitude in degrees), with the axes in the codes' own order.
void inv_proj_epsg(benchmark::State& st, const point_set& p) {
    const std::size_t n = p.lat.size();
    std::vector<double> lat(n), lon(n);
    PJ_CONTEXT* ctx = proj_context_create();
    const std::string from = "EPSG:" + std::to_string(*gx::zone(p.zone).epsg(gx::frame::jgd2011));
    PJ* P = proj_create_crs_to_crs(ctx, from.c_str(), "EPSG:6668", nullptr);
    if (P == nullptr) {
        st.SkipWithError("PROJ has no EPSG:6668 to zone transformation (proj.db missing?)");
        return;
    }
    for (auto _ : st) {
        std::copy(p.x.begin(), p.x.end(), lat.begin()); // X (north) becomes latitude,
        std::copy(p.y.begin(), p.y.end(), lon.begin()); // Y (east) longitude
        proj_trans_generic(P, PJ_FWD, lat.data(), sizeof(double), n, lon.data(), sizeof(double), n,
                           nullptr, 0, 0, nullptr, 0, 0);
        benchmark::ClobberMemory();
    }
    proj_destroy(P);
    proj_context_destroy(ctx);
    finish_inverse(st, p, lat, lon);
}

// --- convergence and scale of the points' positions ------------------------

// The largest difference from the exact one-point values: degrees of
// convergence, and the scale factor's (reported as dev_m, the same column).
void finish_factors(benchmark::State& st, const point_set& p, const std::vector<double>& g,
                    const std::vector<double>& k) {
    const gx::projection proj = api_projection(p);
    double dev = 0.0;
    for (std::size_t i = 0; i < p.lat.size(); ++i) {
        dev = std::max({dev, std::fabs(g[i] - proj.convergence(p.lat[i], p.lon[i])),
                        std::fabs(k[i] - proj.scale(p.lat[i], p.lon[i]))});
    }
    st.counters["points"] = static_cast<double>(p.lat.size());
    st.counters["dev_m"] = dev;
    st.SetItemsProcessed(st.iterations() * static_cast<std::int64_t>(p.lat.size()));
}

// The API's batch convergence_and_scale, exact or fast, on one thread.
void cs_batch(benchmark::State& st, const point_set& p, gx::method m) {
    const std::size_t n = p.lat.size();
    std::vector<double> g(n), k(n);
    for (auto _ : st) {
        api_projection(p).convergence_and_scale(p.lat, p.lon, g, k, m);
        benchmark::ClobberMemory();
    }
    finish_factors(st, p, g, k);
}

// GeographicLib's Forward with the convergence and scale it gives beside X
// and Y.
void cs_geographiclib(benchmark::State& st, const point_set& p) {
    const GeographicLib::TransverseMercator tm(6378137.0, 1.0 / 298.257222101, 0.9999);
    const double lon0 = lon0_deg(p.zone);
    const std::size_t n = p.lat.size();
    std::vector<double> g(n), k(n);
    for (auto _ : st) {
        for (std::size_t i = 0; i < n; ++i) {
            double e = 0.0;
            double nn = 0.0;
            tm.Forward(lon0, p.lat[i], p.lon[i], e, nn, g[i], k[i]);
        }
        benchmark::ClobberMemory();
    }
    finish_factors(st, p, g, k);
}

// The floor of the exact inverse: its four calls per point (sincos of xi,
// expm1 of eta, the arctangents of the longitude difference and of the
// conformal latitude) on the arguments it gives them, independent of each
// other, or (dependent) each arctangent waiting for the sincos and the
// expm1 its argument is made from.
constexpr char inverse_calls[] = "peaa";

struct inverse_floor {
    std::vector<double> args;
    bool dependent;
    __m128d zero;

    inverse_floor(const point_set& p, bool dep) : dependent(dep) {
        std::string calls;
        probe_args = &args;
        probe_calls = &calls;
        const gx::detail::tm_constants c = gx::detail::make_constants(datum, p.zone);
        const gx::projection proj = api_projection(p);
        for (std::size_t i = 0; i < p.lat.size(); ++i) {
            calls.clear();
            const gx::detail::geographic g = probe_inverse_point(c, p.x[i], p.y[i]);
            const gx::latlon e = proj.inverse(p.x[i], p.y[i]);
            if (calls != inverse_calls || g.lat != e.lat || g.lon != e.lon) {
                std::fprintf(stderr, "the inverse's calls are now %s, not %s: update bench.cpp\n",
                             calls.c_str(), inverse_calls);
                std::abort();
            }
        }
        probe_args = nullptr;
        probe_calls = nullptr;
        volatile double z = 0.0; // a zero the compiler cannot see
        zero = _mm_set_sd(z);
    }
    std::size_t size() const { return args.size() / 4; }

    void pass() const {
        const std::size_t n = size();
        for (std::size_t i = 0; i < n; ++i) {
            const double* a = &args[i * 4];
            const double s = call_one<'p'>(a[0]);
            benchmark::DoNotOptimize(s);
            const double e = std::expm1(a[1]);
            benchmark::DoNotOptimize(e);
            if (dependent) {
                const double both = _mm_cvtsd_f64(_mm_or_pd(_mm_set_sd(s), _mm_set_sd(e)));
                const double t1 = std::atan(after(a[2], both, zero));
                benchmark::DoNotOptimize(t1);
                const double t2 = std::atan(after(a[3], both, zero));
                benchmark::DoNotOptimize(t2);
            } else {
                const double t1 = std::atan(a[2]);
                benchmark::DoNotOptimize(t1);
                const double t2 = std::atan(a[3]);
                benchmark::DoNotOptimize(t2);
            }
        }
    }
};

void inv_floor(benchmark::State& st, const point_set& p, bool dependent) {
    const inverse_floor r(p, dependent);
    for (auto _ : st)
        r.pass();
    st.counters["points"] = static_cast<double>(r.size());
    st.SetItemsProcessed(st.iterations() * static_cast<std::int64_t>(r.size()));
}

// --- memory bandwidth: read two doubles and write two per point -------------

void stream_copy(benchmark::State& st, const point_set& p, unsigned threads) {
    const std::size_t n = p.lat.size();
    std::vector<double> x(n), y(n);
    const std::size_t share = (n / threads + 7) & ~std::size_t{7};
    auto copy = [&](std::size_t b, std::size_t e) {
        std::memcpy(&x[b], &p.lat[b], (e - b) * sizeof(double));
        std::memcpy(&y[b], &p.lon[b], (e - b) * sizeof(double));
    };
    for (auto _ : st) {
        std::vector<std::thread> pool;
        std::size_t b = 0;
        for (unsigned t = 0; t + 1 < threads && b + share < n; ++t, b += share)
            pool.emplace_back(copy, b, b + share);
        copy(b, n);
        for (std::thread& th : pool)
            th.join();
        benchmark::ClobberMemory();
    }
    st.counters["points"] = static_cast<double>(n);
    st.SetItemsProcessed(st.iterations() * static_cast<std::int64_t>(n));
}

template <class F> void add(const std::string& name, F fn) {
    benchmark::RegisterBenchmark(name.c_str(), fn)->UseRealTime()->Unit(benchmark::kMillisecond);
}

void register_all() {
    for (const std::int32_t zone : {1, 9, 13, 19}) {
        for (const bool far : {false, true}) {
            const std::string tail = "/zone:" + std::to_string(zone) + (far ? "/far" : "/near");
            auto pts = [zone, far] { return &get_points(zone, far, points); };
            add("gexo_two_calls" + tail, [=](benchmark::State& st) { gexo_two_calls(st, *pts()); });
            add("gexo_one_call" + tail, [=](benchmark::State& st) { gexo_one_call(st, *pts()); });
            add("exact_one_pass" + tail, [=](benchmark::State& st) { exact_one_pass(st, *pts()); });
            add("exact_two_step" + tail, [=](benchmark::State& st) { exact_two_step(st, *pts()); });
            add("exact_batch" + tail, [=](benchmark::State& st) { exact_batch(st, *pts()); });
            add("fast" + tail, [=](benchmark::State& st) { fast(st, *pts(), 1); });
            add("geographiclib" + tail, [=](benchmark::State& st) { geographiclib(st, *pts()); });
            add("proj_trans" + tail, [=](benchmark::State& st) { proj_trans_each(st, *pts()); });
            add("proj_trans_generic" + tail,
                [=](benchmark::State& st) { proj_trans_generic_batch(st, *pts()); });
            add("floor" + tail,
                [=](benchmark::State& st) { floor_calls(st, *pts(), floor_kind::one_pass); });
            add("floor_guard" + tail,
                [=](benchmark::State& st) { floor_calls(st, *pts(), floor_kind::guarded); });
            add("floor_batch" + tail,
                [=](benchmark::State& st) { floor_calls(st, *pts(), floor_kind::batch); });
            add("floor_dep" + tail,
                [=](benchmark::State& st) { floor_calls(st, *pts(), floor_kind::dependent); });
            add("floor_dep_guard" + tail, [=](benchmark::State& st) {
                floor_calls(st, *pts(), floor_kind::dependent_guarded);
            });
            add("floor_serial" + tail,
                [=](benchmark::State& st) { floor_calls(st, *pts(), floor_kind::serial); });
            add("inv_exact_batch" + tail,
                [=](benchmark::State& st) { inv_batch(st, *pts(), gx::method::exact, 1); });
            add("inv_fast" + tail,
                [=](benchmark::State& st) { inv_batch(st, *pts(), gx::method::fast, 1); });
            add("inv_exact_point" + tail, [=](benchmark::State& st) { inv_point(st, *pts()); });
            add("inv_one_call" + tail, [=](benchmark::State& st) { inv_one_call(st, *pts()); });
            add("inv_geographiclib" + tail,
                [=](benchmark::State& st) { inv_geographiclib(st, *pts()); });
            add("inv_proj_trans" + tail, [=](benchmark::State& st) { inv_proj_trans(st, *pts()); });
            add("inv_proj_trans_generic" + tail,
                [=](benchmark::State& st) { inv_proj_trans_generic(st, *pts()); });
            add("inv_proj_epsg" + tail, [=](benchmark::State& st) { inv_proj_epsg(st, *pts()); });
            add("cs_exact_batch" + tail,
                [=](benchmark::State& st) { cs_batch(st, *pts(), gx::method::exact); });
            add("cs_fast" + tail,
                [=](benchmark::State& st) { cs_batch(st, *pts(), gx::method::fast); });
            add("cs_geographiclib" + tail,
                [=](benchmark::State& st) { cs_geographiclib(st, *pts()); });
            add("inv_floor" + tail, [=](benchmark::State& st) { inv_floor(st, *pts(), false); });
            add("inv_floor_dep" + tail, [=](benchmark::State& st) { inv_floor(st, *pts(), true); });
        }
    }
    // Threads, on a set too large for the caches.
    const unsigned all = std::max(1U, std::thread::hardware_concurrency());
    std::vector<unsigned> counts{1, 2, 4};
    if (all > 4) counts.push_back(all);
    for (const unsigned t : counts) {
        const std::string tail = "/threads:" + std::to_string(t) + "/zone:9/big";
        add("fast_threads" + tail,
            [t](benchmark::State& st) { fast(st, get_points(9, false, big), t); });
        add("inv_fast_threads" + tail, [t](benchmark::State& st) {
            inv_batch(st, get_points(9, false, big), gx::method::fast, t);
        });
        add("copy_threads" + tail,
            [t](benchmark::State& st) { stream_copy(st, get_points(9, false, big), t); });
    }
}

// Instruction counts, for valgrind --tool=callgrind --toggle-collect=*counted_passes*:
// `gexo_bench --count=<method>` runs passes of one method over the points of
// zone 9 near the central meridian (the floors' arguments recorded first,
// outside the counted function) and prints how many points it projected.
template <class F> [[gnu::noinline]] void counted_passes(int passes, F&& pass) {
    for (int i = 0; i < passes; ++i)
        pass();
}

int count_mode(const std::string& method) {
    const point_set& p = get_points(9, false, points);
    const std::size_t n = p.lat.size();
    std::vector<double> x(n), y(n);
    constexpr int passes = 2;
    const std::map<std::string, floor_kind> floors{
        {"floor", floor_kind::one_pass},
        {"floor_guard", floor_kind::guarded},
        {"floor_dep", floor_kind::dependent},
        {"floor_dep_guard", floor_kind::dependent_guarded}};
    if (method == "gexo_one_call") {
        counted_passes(passes, [&] {
            for (std::size_t i = 0; i < n; ++i)
                x[i] = gexo(&datum, &p.zone, &p.lat[i], &p.lon[i], "X");
        });
    } else if (method == "exact_one_pass") {
        counted_passes(passes, [&] {
            for (std::size_t i = 0; i < n; ++i) {
                const xy c = gx::detail::forward_once(datum, p.zone, p.lat[i], p.lon[i]);
                x[i] = c.x;
                y[i] = c.y;
            }
        });
    } else if (floors.count(method) != 0) {
        const floor_replay r(p, floors.at(method));
        counted_passes(passes, [&] { r.pass(); });
    } else {
        std::fprintf(stderr, "--count: gexo_one_call, exact_one_pass, floor, floor_guard, "
                             "floor_dep or floor_dep_guard\n");
        return 2;
    }
    std::printf("points %zu\n", n * passes);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strncmp(argv[1], "--count=", 8) == 0) return count_mode(argv[1] + 8);
    register_all();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
