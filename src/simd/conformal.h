// The tangent of the conformal latitude as a polynomial in the sine of the
// latitude, for the fast kernels (forward, convergence and scale).
//
// With s = sin phi and z = k atanh(k s) (k the first eccentricity), the
// tangent t of the conformal latitude is sinh(atanh(s) - z), so that
// t |cos phi| = s cosh z - sinh z = s G(s^2). From the series z = s Z(s^2),
// Z(y) = sum_m k^(2m+2) y^m / (2m+1), G = sum_j y^j Z^2j (1/(2j)! - Z/(2j+1)!).
// Its terms fall by k^2 (about 1/150) each: with six, the first left out is
// below 5e-17, and an error in t |cos phi| moves the conformal latitude by at
// most |cos phi| times as much. No logarithm or exponential, and no division
// by |cos phi|, which is 0 at the poles.
#pragma once

#include <array>
#include <cstddef>

namespace gx::detail {

// G's first M coefficients for the eccentricity k.
template <std::size_t M> void conformal_polynomial(double k, double (&g)[M]) {
    using poly_t = std::array<double, M>;
    const auto times = [](const poly_t& a, const poly_t& b) {
        poly_t r{};
        for (std::size_t i = 0; i < M; ++i) {
            for (std::size_t j = 0; i + j < M; ++j)
                r[i + j] += a[i] * b[j];
        }
        return r;
    };
    poly_t z{};
    const double k2 = k * k;
    double p = k2;
    for (std::size_t m = 0; m < M; ++m, p *= k2)
        z[m] = p / static_cast<double>(2 * m + 1);
    poly_t power{}; // Z^2j
    power[0] = 1.0;
    double even = 1.0; // (2j)!
    for (std::size_t m = 0; m < M; ++m)
        g[m] = 0.0;
    for (std::size_t j = 0; j < M; ++j) {
        const double odd = even * static_cast<double>(2 * j + 1); // (2j+1)!
        const poly_t zp = times(power, z);
        for (std::size_t m = 0; m + j < M; ++m)
            g[m + j] += power[m] / even - zp[m] / odd;
        power = times(zp, z);
        even = odd * static_cast<double>(2 * j + 2);
    }
}

} // namespace gx::detail
