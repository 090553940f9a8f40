// What the C++ API adds around the forward projection: Krueger's inverse
// series, the meridian convergence and the point scale factor.
//
// The forward projection itself is make_series and forward_point
// (projection.h); nothing here computes X or Y.
#pragma once

#include "core/projection.h"

#include <cstddef>
#include <cstdint>

namespace gx::detail {

// Everything that depends on the datum and zone only.
struct tm_constants {
    series fwd;      // the forward projection's constants, from make_series
    double beta[6];  // Krueger's inverse coefficients beta1 to beta6
    double a;        // semi-major axis, metres
    double lon0;     // longitude of origin, decimal degrees (decoded)
    double delta[6]; // conformal to geodetic latitude: phi = chi + sum delta_j sin 2j chi
    double y_max;    // |Y| below this, metres: the plane domain's bound (domain.h)
};

tm_constants make_constants(std::int32_t datum, std::int32_t zone);

struct geographic {
    double lat; // degrees
    double lon; // degrees
};

// X and Y (metres) to latitude and longitude (degrees): Krueger's inverse
// series, then the conformal latitude to the geodetic one by its series in
// the third flattening. Four calls of the math library per point. X and Y
// outside what the projection gives (domain.h), NaN and infinities included,
// give NaN.
geographic inverse_point(const tm_constants& c, double x, double y);

// The same for n points, with the bits of inverse_point; an output array
// may be the same as an input array.
void inverse_batch(const tm_constants& c, const double* x, const double* y, double* lat,
                   double* lon, std::size_t n);

struct convergence_scale {
    double gamma; // meridian convergence, degrees, bearing of grid north from true north
    double scale; // point scale factor
};

convergence_scale convergence_and_scale(const tm_constants& c, double lat, double lon);

// The same for n positions; gamma or scale may be null (not wanted). An output
// array may be the same as an input array.
void convergence_and_scale_batch(const tm_constants& c, const double* lat, const double* lon,
                                 double* gamma, double* scale, std::size_t n);

} // namespace gx::detail
