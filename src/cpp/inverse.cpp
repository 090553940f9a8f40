#include "cpp/inverse.h"

#include "core/tables.h"

#include <cmath>
#include <limits>

namespace gx::detail {

namespace {

// tan(conformal latitude) from tan(geodetic latitude) tau, eccentricity e.
double conformal_tau(double tau, double e) {
    const double tau1 = std::hypot(1.0, tau);
    const double sig = std::sinh(e * std::atanh(e * tau / tau1));
    return std::hypot(1.0, sig) * tau - sig * tau1;
}

} // namespace

tm_constants make_constants(std::int32_t datum, std::int32_t zone) {
    tm_constants c{};
    c.fwd = make_series(datum, zone);
    const ellipsoid& e = ellipsoid_for(datum);
    c.a = e.a;
    c.lon0 = decode_dm(zone_for(zone).lon_dm);

    // The third flattening exactly as the forward derives it.
    const double n = 1.0 / ((e.F - 1.0) + e.F);
    const double n2 = n * n;
    const double n3 = n2 * n;
    const double n4 = n2 * n2;
    const double n5 = n4 * n;
    const double n6 = n3 * n3;
    // Krueger's inverse series, one order beyond the forward's.
    c.beta[0] = n / 2 - 2 * n2 / 3 + 37 * n3 / 96 - n4 / 360 - 81 * n5 / 512 + 96199 * n6 / 604800;
    c.beta[1] = n2 / 48 + n3 / 15 - 437 * n4 / 1440 + 46 * n5 / 105 - 1118711 * n6 / 3870720;
    c.beta[2] = 17 * n3 / 480 - 37 * n4 / 840 - 209 * n5 / 4480 + 5569 * n6 / 90720;
    c.beta[3] = 4397 * n4 / 161280 - 11 * n5 / 504 - 830251 * n6 / 7257600;
    c.beta[4] = 4583 * n5 / 161280 - 108847 * n6 / 3991680;
    c.beta[5] = 20648693 * n6 / 638668800;
    return c;
}

double geodetic_tau(double taup, double e) {
    // Newton's method on tau' (tau) = taup, started from the spherical
    // approximation; converges to full precision in two or three steps.
    const double e2m = 1.0 - e * e;
    const double eps = std::numeric_limits<double>::epsilon();
    const double taumax = 2.0 / std::sqrt(eps);
    const double tol = std::sqrt(eps) / 10.0 * std::fmax(1.0, std::fabs(taup));
    double tau = std::fabs(taup) > 70.0 ? taup * std::exp(e * std::atanh(e)) : taup / e2m;
    if (!(std::fabs(tau) < taumax)) return tau; // infinities, NaN, and within 1e-8 of a pole
    for (int i = 0; i < 5; ++i) {
        const double taupa = conformal_tau(tau, e);
        const double dtau = (taup - taupa) * (1.0 + e2m * tau * tau) /
                            (e2m * std::hypot(1.0, tau) * std::hypot(1.0, taupa));
        tau += dtau;
        if (!(std::fabs(dtau) >= tol)) break;
    }
    return tau;
}

geographic inverse_point(const tm_constants& c, double x, double y) {
    const series& s = c.fwd;
    // Back onto the ellipsoid's transverse Mercator of the rectifying sphere.
    const double xi = (x + s.qs) / s.abar;
    const double eta = y / s.abar;

    // Krueger's inverse series to the conformal sphere.
    double xip = xi;
    double etap = eta;
    for (int j = 1; j <= 6; ++j) {
        const double m = 2.0 * j;
        xip -= c.beta[j - 1] * std::sin(m * xi) * std::cosh(m * eta);
        etap -= c.beta[j - 1] * std::cos(m * xi) * std::sinh(m * eta);
    }

    // Sphere to conformal latitude and longitude difference.
    const double sh = std::sinh(etap);
    const double cx = std::cos(xip);
    const double taup = std::sin(xip) / std::hypot(sh, cx);
    const double dlam = std::atan2(sh, cx);

    const double tau = geodetic_tau(taup, s.k);
    return {std::atan(tau) * rho, c.lon0 + dlam * rho};
}

convergence_scale convergence_and_scale(const tm_constants& c, double lat, double lon) {
    const series& s = c.fwd;
    // The conformal sphere, by the same steps as the forward projection.
    const double phi = lat / rho;
    const double sphi = std::sin(phi);
    const double taup = std::sinh(std::atanh(sphi) - s.k * std::atanh(sphi * s.k));
    const double dl = lon / rho - s.lam0;
    const double sdl = std::sin(dl);
    const double cdl = std::cos(dl);
    const double xip = std::atan(taup / cdl);
    const double etap = std::atanh(sdl / std::sqrt(taup * taup + 1.0));

    // Derivative of Krueger's series: d(xi + i eta)/d(xi' + i eta') = p - i q.
    double p = 1.0;
    double q = 0.0;
    for (int j = 1; j <= 5; ++j) {
        const double m = 2.0 * j;
        p += m * s.alpha[j - 1] * std::cos(m * xip) * std::cosh(m * etap);
        q += m * s.alpha[j - 1] * std::sin(m * xip) * std::sinh(m * etap);
    }

    // On the sphere, then the series' rotation and stretch.
    const double gammap = std::atan2(sdl * taup, cdl * std::hypot(1.0, taup));
    const double gamma = gammap + std::atan2(q, p);
    const double cphi = std::cos(phi);
    const double e2 = s.k * s.k;
    // sqrt(1 - e^2 sin^2 phi) sec phi / hypot(tau', cos dl): the sphere's scale.
    const double kp = std::sqrt(1.0 - e2 * sphi * sphi) / (cphi * std::hypot(taup, cdl));
    return {gamma * rho, s.abar / c.a * std::hypot(p, q) * kp};
}

} // namespace gx::detail
