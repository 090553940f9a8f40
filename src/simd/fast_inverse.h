// The fast batch inverse projection, for large sets of X and Y.
//
// The same inverse as inverse_point (Krueger's inverse series by Clenshaw's
// recurrence, the addition theorems for the sphere's coordinates, the series
// of the conformal latitude), on the widest SIMD instruction set the
// processor offers, chosen at run time, with the elementary functions from a
// vectorised math library and fused multiply-adds where the processor has
// them. Not bit-identical with inverse_point: within 10 degrees of the
// central meridian both agree to 1e-8 m on the ground.
#pragma once

#include "core/inverse.h"

#include <cstddef>

namespace gx::detail {

// Latitudes and longitudes (degrees) of n points of one zone given by X
// (northing) and Y (easting) in metres. The input and output arrays may not
// overlap.
void inverse_fast(const tm_constants& c, const double* x, const double* y, double* lat, double* lon,
                  std::size_t n);

// The same on several threads, each on its own contiguous share; threads 0
// means one per hardware thread. Small batches use fewer threads. The
// results do not depend on the number of threads.
void inverse_fast_parallel(const tm_constants& c, const double* x, const double* y, double* lat,
                           double* lon, std::size_t n, unsigned threads);

// The name of the instruction set the fast inverse runs on in this process.
const char* fast_inverse_target_name();

} // namespace gx::detail
