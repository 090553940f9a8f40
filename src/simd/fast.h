// The fast batch forward projection, for large point sets.
//
// Same projection as forward_point, summed another way: the sphere's
// coordinates from a better-conditioned form of the conformal latitude, the
// double-angle sines, cosines and hyperbolic functions from rational
// identities, Krueger's series by Clenshaw's method in complex arithmetic,
// and the few elementary functions left from a vectorised math library with
// the widest SIMD instruction set the processor offers, chosen at run time.
// It is not bit-identical with forward_point: within 10 degrees of the
// central meridian and up to 80 degrees of latitude both agree to 1e-8 m
// (nearer the poles the fast path is the more accurate of the two).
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
