// Projects a few points of zone IX both ways with the C++ API.
#include <gexo.hpp>

#include <cstdio>
#include <vector>

int main() {
    const gx::projection p(gx::datum::grs80, gx::zone(9)); // JGD2011, zone IX
    const std::vector<double> lat{36.103774791666666, 35.6812}, lon{140.08785504166664, 139.7671};
    std::vector<double> x(lat.size()), y(lat.size());
    p.forward(lat, lon, x, y); // X north, Y east, metres
    for (std::size_t i = 0; i < x.size(); ++i) {
        const gx::latlon back = p.inverse(x[i], y[i]);
        std::printf("X %.4f  Y %.4f  ->  %.9f %.9f\n", x[i], y[i], back.lat, back.lon);
    }
}
