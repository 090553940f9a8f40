// GEXOX.dll, the companion of GEXO.dll for spreadsheets: the forward
// projection, the inverse, the meridian convergence and the point scale
// factor, one value per call, all arguments by reference. Failure is NaN and
// never a message box. The arithmetic is the library's own (projection.h,
// inverse.h), in the same floating-point guard as the exported gexo.
#include "gexox.h"

#include "core/fpguard.h"
#include "core/inverse.h"
#include "core/projection.h"
#include "core/tables.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using namespace gx::detail;

constexpr double failed = std::numeric_limits<double>::quiet_NaN();

bool valid_codes(const std::int32_t* datum, const std::int32_t* zone) {
    return datum != nullptr && zone != nullptr &&
           static_cast<std::uint32_t>(*datum) < datum_count && *zone >= zone_min &&
           *zone <= zone_max;
}

// A position the companion computes with: both given, the latitude within
// the poles (NaN fails this too), the longitude finite.
bool valid_position(const double* lat, const double* lon) {
    return lat != nullptr && lon != nullptr && std::fabs(*lat) <= 90.0 && std::isfinite(*lon);
}

bool valid_plane(const double* x, const double* y) {
    return x != nullptr && y != nullptr && std::isfinite(*x) && std::isfinite(*y);
}

xy forward(const std::int32_t* datum, const std::int32_t* zone, const double* lat,
           const double* lon) {
    if (!valid_codes(datum, zone)) return {failed, failed};
    fp_guard guard; // before any comparison of a double, which may be NaN
    if (!valid_position(lat, lon)) return {failed, failed};
    return forward_once(*datum, *zone, *lat, *lon);
}

geographic inverse(const std::int32_t* datum, const std::int32_t* zone, const double* x,
                   const double* y) {
    if (!valid_codes(datum, zone)) return {failed, failed};
    fp_guard guard; // before any comparison of a double, which may be NaN
    if (!valid_plane(x, y)) return {failed, failed};
    return inverse_point(make_constants(*datum, *zone), *x, *y);
}

convergence_scale local(const std::int32_t* datum, const std::int32_t* zone, const double* lat,
                        const double* lon) {
    if (!valid_codes(datum, zone)) return {failed, failed};
    fp_guard guard; // before any comparison of a double, which may be NaN
    if (!valid_position(lat, lon)) return {failed, failed};
    return convergence_and_scale(make_constants(*datum, *zone), *lat, *lon);
}

} // namespace

extern "C" {

double GEXOX_CALL gexo_x(const std::int32_t* datum, const std::int32_t* zone, const double* lat,
                         const double* lon) {
    return forward(datum, zone, lat, lon).x;
}

double GEXOX_CALL gexo_y(const std::int32_t* datum, const std::int32_t* zone, const double* lat,
                         const double* lon) {
    return forward(datum, zone, lat, lon).y;
}

double GEXOX_CALL gexo_lat(const std::int32_t* datum, const std::int32_t* zone, const double* x,
                           const double* y) {
    return inverse(datum, zone, x, y).lat;
}

double GEXOX_CALL gexo_lon(const std::int32_t* datum, const std::int32_t* zone, const double* x,
                           const double* y) {
    return inverse(datum, zone, x, y).lon;
}

double GEXOX_CALL gexo_convergence(const std::int32_t* datum, const std::int32_t* zone,
                                   const double* lat, const double* lon) {
    return local(datum, zone, lat, lon).gamma;
}

double GEXOX_CALL gexo_scale(const std::int32_t* datum, const std::int32_t* zone, const double* lat,
                             const double* lon) {
    return local(datum, zone, lat, lon).scale;
}

} // extern "C"
