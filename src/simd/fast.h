// The fast batch forward projection, for large point sets.
//
// Same projection as forward_point, summed another way: the tangent of the
// conformal latitude times |cos phi| as a polynomial in sin^2 phi
// (conformal.h), the sphere's coordinates as fractions over |cos phi|, the
// double-angle sines, cosines and hyperbolic functions from rational
// identities, Krueger's series by Clenshaw's method in complex arithmetic,
// and the few elementary functions left (two sines and cosines, an
// arctangent, an inverse hyperbolic tangent) as polynomials, on the widest
// SIMD instruction set the processor offers, chosen at run time. It is not
// bit-identical with forward_point: within 10 degrees of the central
// meridian and up to 80 degrees of latitude both agree to 1e-8 m (nearer the
// poles the fast path is the more accurate of the two). NaN results may
// differ in their sign bit from one batch to another.
#pragma once

#include "core/projection.h"

#include <cstddef>

namespace gx::detail {

// Projects n positions (degrees) of one zone: x[i] northing, y[i] easting.
// The input and output arrays may not overlap.
void forward_fast(const series& s, const double* lat, const double* lon, double* x, double* y,
                  std::size_t n);

// The same on several threads, each on its own contiguous share; threads 0
// means one per hardware thread. Small batches use fewer threads.
void forward_fast_parallel(const series& s, const double* lat, const double* lon, double* x,
                           double* y, std::size_t n, unsigned threads);

// The name of the instruction set the fast path runs on in this process.
const char* fast_target_name();

} // namespace gx::detail
