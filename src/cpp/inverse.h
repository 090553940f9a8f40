// What the C++ API adds around the forward projection: Krueger's inverse
// series, the meridian convergence and the point scale factor.
//
// The forward projection itself is make_series and forward_point
// (projection.h); nothing here computes X or Y.
#pragma once

#include "core/projection.h"

#include <cstdint>

namespace gx::detail {

// Everything that depends on the datum and zone only.
struct tm_constants {
    series fwd;     // the forward projection's constants, from make_series
    double beta[6]; // Krueger's inverse coefficients beta1 to beta6
    double a;       // semi-major axis, metres
    double lon0;    // longitude of origin, decimal degrees (decoded)
};

tm_constants make_constants(std::int32_t datum, std::int32_t zone);

struct geographic {
    double lat; // degrees
    double lon; // degrees
};

// X and Y (metres) to latitude and longitude (degrees).
geographic inverse_point(const tm_constants& c, double x, double y);

struct convergence_scale {
    double gamma; // meridian convergence, degrees, bearing of grid north from true north
    double k;     // point scale factor
};

convergence_scale convergence_and_scale(const tm_constants& c, double lat, double lon);

// Tangent of the geodetic latitude from the tangent of the conformal latitude,
// by Newton's method, for the first eccentricity e.
double geodetic_tau(double taup, double e);

} // namespace gx::detail
