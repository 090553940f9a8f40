// The fast batch convergence and scale factor, for large point sets.
//
// The same formulas as convergence_and_scale (the double angles of the
// conformal sphere from rational identities, the derivative of Krueger's
// series by Clenshaw's recurrence), on the widest SIMD instruction set the
// processor offers, chosen at run time. Not bit-identical with
// convergence_and_scale: within 1e-13 degrees and 1e-14 of it within 10
// degrees of the central meridian.
#pragma once

#include "core/inverse.h"

#include <cstddef>

namespace gx::detail {

// Meridian convergence (degrees) and point scale factor of n positions
// (degrees) of one zone; gamma or scale may be null (not wanted). Where the
// kernel has no answer (within about 6e-7 degrees of a pole) it writes NaN,
// for the caller to compute there by convergence_and_scale. An output array
// may be the same as an input array.
void factors_fast(const tm_constants& c, const double* lat, const double* lon, double* gamma,
                  double* scale, std::size_t n);

} // namespace gx::detail
