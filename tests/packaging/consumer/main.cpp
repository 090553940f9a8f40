// Uses both installed interfaces and prints the two X, Y pairs they give.
#include <gexo.h>
#include <gexo.hpp>

#include <cstdio>

int main() {
    const int32_t datum = 1, zone = 9;
    const double lat = 36.103774791666666, lon = 140.08785504166664;
    const double x = gexo(&datum, &zone, &lat, &lon, "X");
    const double y = gexo(&datum, &zone, &lat, &lon, "Y");
    const gx::xy c = gx::projection(gx::datum::grs80, gx::zone(9)).forward(lat, lon);
    std::printf("%.17g %.17g\n%.17g %.17g\n", x, y, c.x, c.y);
    try {
        gx::zone bad(20);
        (void)bad;
    } catch (const gx::error& e) {
        std::printf("caught: %s\n", e.what());
    }
    return x == c.x && y == c.y ? 0 : 1;
}
