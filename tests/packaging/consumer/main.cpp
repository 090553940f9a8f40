// Uses both installed interfaces and prints the two X, Y pairs they give.
#include <gexo.h>
#include <gexo.hpp>

#include <cstdio>
#include <string>

int main() {
    const int32_t datum = 1, zone = 9;
    const double lat = 36.103774791666666, lon = 140.08785504166664;
    const double x = gexo(&datum, &zone, &lat, &lon, "X");
    const double y = gexo(&datum, &zone, &lat, &lon, "Y");
    const gx::xy c = gx::projection(gx::datum::grs80, gx::zone(9)).forward(lat, lon);
    std::printf("%.17g %.17g\n%.17g %.17g\n", x, y, c.x, c.y);
    // The text layer and the tables, from the installed library and headers.
    double deg = 0;
    const gx::text_status st =
        gx::parse_angle("36\u00B006\u203213.58925\u2033", gx::angle_axis::latitude, false, deg);
    std::printf("%d %.17g zone %d %s EPSG %d\n", static_cast<int>(st), deg,
                gx::parse_zone("\u7B2C\u2168\u7CFB"), std::string(gx::zone(9).roman()).c_str(),
                *gx::zone(9).epsg(gx::frame::jgd2011));
    try {
        gx::zone bad(20);
        (void)bad;
    } catch (const gx::error& e) {
        std::printf("caught: %s\n", e.what());
    }
    return x == c.x && y == c.y ? 0 : 1;
}
