// The tangent of the conformal latitude as a polynomial in the sine of the
// latitude, for the fast kernels (forward, convergence and scale).
//
// With s = sin phi and z = e atanh(e s) (e the first eccentricity), the
// tangent t of the conformal latitude is sinh(atanh(s) - z), so that
// t |cos phi| = s cosh z - sinh z = s G(s^2). From the series z = s Z(s^2),
// Z(y) = sum_m e^(2m+2) y^m / (2m+1), G = sum_j y^j Z^2j (1/(2j)! - Z/(2j+1)!).
// Its terms fall by e^2 (about 1/150) each: with six the error is below 5e-17
// (largest at the poles; for any e^2 up to 0.0067, which all three
// ellipsoids are below), and an error in t |cos phi| moves the conformal
// latitude by at most 1.014 |cos phi| times as much. No logarithm or
// exponential, and no division by |cos phi|, which is 0 at the poles.
// scripts/derive/series.py derives G's coefficients as polynomials in e^2;
// tests/simd/fits_test.py checks the error.
#pragma once

#include <cstddef>

namespace gx::detail {

inline constexpr std::size_t conformal_terms = 6;

// G's coefficients for the eccentricity ecc, from the series.
void conformal_polynomial(double ecc, double (&g)[conformal_terms]);

// The same for the eccentricity of a series made by make_series: the three ellipsoids'
// coefficients are derived once, on first use (a few hundred operations
// that a batch of one point would otherwise pay on every call); any other
// is derived anew. Call it in the default floating-point environment.
void conformal_coefficients(double ecc, double (&g)[conformal_terms]);

} // namespace gx::detail
