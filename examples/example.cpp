// The C++ API: one point both ways, with the convergence and the scale factor.
#include <gexo.hpp>

#include <cstdio>

int main() {
    const gx::projection p(gx::datum::grs80, gx::zone(9));
    const gx::xy c = p.forward(36.103774791666666, 140.08785504166664);
    const gx::latlon g = p.inverse(c.x, c.y);
    std::printf("X = %.4f m, Y = %.4f m\n", c.x, c.y);
    std::printf("lat = %.9f, lon = %.9f\n", g.lat, g.lon);
    std::printf("convergence = %.6f deg, scale = %.6f\n", p.convergence(g.lat, g.lon),
                p.scale(g.lat, g.lon));
}
