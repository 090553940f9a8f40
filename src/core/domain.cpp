#include "core/domain.h"

#include "core/tables.h"

#include <cmath>

namespace gx::detail {

double branch_easting(double a, double e) {
    // K(k) and E(k) for the modulus k = e', whose complement is e, by the
    // arithmetic-geometric mean of 1 and e: K = pi / (2 M), and
    // K - E = K sum_j 2^(j-1) c_j^2 with c_0 = k and c_j = (a_(j-1) - b_(j-1)) / 2
    // (Abramowitz and Stegun 17.6). The means agree to the last bit after five
    // steps for any ellipsoid of the earth; eight leave room.
    double am = 1.0;
    double bm = e;
    double sum = 0.5 * (1.0 - e * e); // 2^-1 c_0^2
    double weight = 0.5;
    for (int j = 1; j <= 8; ++j) {
        const double c = 0.5 * (am - bm);
        const double next = 0.5 * (am + bm);
        bm = std::sqrt(am * bm);
        am = next;
        weight = weight + weight;
        sum = sum + weight * (c * c);
    }
    const double half_pi = 1.5707963267948966;
    return (m0 * a) * ((half_pi / am) * sum);
}

fault position_fault(const tm_constants& c, double lat, double lon, double y) {
    if (!(std::fabs(lat) <= 90.0)) return fault_latitude;
    if (!(std::fabs(lon) <= longitude_bound)) return fault_longitude;
    // The difference from the central meridian in [-180, 180], exactly.
    if (!(std::fabs(std::remainder(lon - c.lon0, 360.0)) < 90.0)) return fault_longitude;
    // And the forward's own: it folds where the cosine of its difference in
    // radians, rounded as it rounds it, is not positive.
    if (!(std::cos(lon / rho - c.fwd.lam0) > 0.0)) return fault_longitude;
    if (!(y < c.y_max && y > -c.y_max)) return fault_east_west;
    return fault_none;
}

} // namespace gx::detail
