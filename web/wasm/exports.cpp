// The WebAssembly module's exports: the C++ API (gexo.hpp) over arrays in
// the module's memory, for the npm package's JavaScript (web/npm/gexo.js),
// which copies its Float64Arrays in and out in blocks.
//
// Every function returns a status: 0 done, or one of the codes of status
// below; the module's JavaScript turns them into exceptions. Nothing throws
// across the boundary (the module is built without exception handling).
#include "gexo.hpp"

#include <cstddef>
#include <cstdint>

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
        if (datum < 0 || datum > 2) {
            code = bad_datum;
        } else if (zone_number < 1 || zone_number > 19) {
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
