// The conformal latitude's polynomial (conformal.h).
#include "simd/conformal.h"

#include "core/projection.h"
#include "core/tables.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace gx::detail {

void conformal_polynomial(double ecc, double (&g)[conformal_terms]) {
    constexpr std::size_t M = conformal_terms;
    using poly_t = std::array<double, M>;
    // Product of two polynomials in y = s^2, cut at M terms: any power of y beyond y^5 is dropped,
    // as G keeps only six.
    const auto times = [](const poly_t& a, const poly_t& b) {
        poly_t r{};
        for (std::size_t i = 0; i < M; ++i) {
            for (std::size_t j = 0; i + j < M; ++j)
                r[i + j] += a[i] * b[j];
        }
        return r;
    };
    poly_t z{};
    const double ecc2 = ecc * ecc;
    double p = ecc2;
    for (std::size_t m = 0; m < M; ++m, p *= ecc2)
        z[m] = p / static_cast<double>(2 * m + 1);
    poly_t power{}; // Z^2j
    power[0] = 1.0;
    double even = 1.0; // (2j)!
    std::fill_n(g, M, 0.0);
    // Pass j adds y^j Z^2j (1/(2j)! - Z/(2j+1)!) by shifting j places; power enters as Z^2j and zp
    // is Z^(2j+1). At j = 0, g[0] gets 1 - e^2, and no later pass touches it.
    for (std::size_t j = 0; j < M; ++j) {
        const double odd = even * static_cast<double>(2 * j + 1); // (2j+1)!
        const poly_t zp = times(power, z);
        for (std::size_t m = 0; m + j < M; ++m)
            g[m + j] += power[m] / even - zp[m] / odd;
        power = times(zp, z);
        even = odd * static_cast<double>(2 * j + 2);
    }
}

namespace {

struct ellipsoid_polynomial {
    double ecc;
    double g[conformal_terms];
};

} // namespace

void conformal_coefficients(double ecc, double (&g)[conformal_terms]) {
    // Built on the first call only; each datum's series is made with zone_min as its zone.
    static const std::array<ellipsoid_polynomial, datum_count> known = [] {
        std::array<ellipsoid_polynomial, datum_count> t{};
        for (std::uint32_t datum = 0; datum < datum_count; ++datum) {
            t[datum].ecc = make_series(static_cast<std::int32_t>(datum), zone_min).ecc;
            conformal_polynomial(t[datum].ecc, t[datum].g);
        }
        return t;
    }();
    for (const ellipsoid_polynomial& e : known) {
        // Exact equality: an eccentricity differing in any bit falls through to the same
        // derivation below.
        if (e.ecc == ecc) {
            std::copy(std::begin(e.g), std::end(e.g), g);
            return;
        }
    }
    conformal_polynomial(ecc, g);
}

} // namespace gx::detail
