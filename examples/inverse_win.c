/* Windows: turns X (northing) and Y (easting) of one zone back into latitude
 * and longitude with GEXOX.dll, the companion of GEXO.dll, and gives the
 * meridian convergence and scale factor there.
 *
 *   gexox_example DATUM ZONE X Y [X Y ...]
 *
 * Link with GEXOX.lib (win32\ or win64\). A call that fails returns NaN.
 */
#include <gexox.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    if (argc < 5 || (argc - 3) % 2 != 0) {
        fprintf(stderr, "usage: %s DATUM ZONE X Y [X Y ...]\n", argv[0]);
        return 2;
    }
    const int32_t datum = (int32_t)strtol(argv[1], NULL, 10);
    const int32_t zone = (int32_t)strtol(argv[2], NULL, 10);
    int failed = 0;
    for (int i = 3; i + 1 < argc; i += 2) {
        const double x = strtod(argv[i], NULL);
        const double y = strtod(argv[i + 1], NULL);
        const double lat = gexo_lat(&datum, &zone, &x, &y);
        const double lon = gexo_lon(&datum, &zone, &x, &y);
        if (isnan(lat) || isnan(lon)) {
            fprintf(stderr, "no position for X %s Y %s in datum %s zone %s\n", argv[i], argv[i + 1],
                    argv[1], argv[2]);
            failed = 1;
            continue;
        }
        printf("X %.4f Y %.4f -> %.10f %.10f, convergence %.6f deg, scale %.8f\n", x, y, lat, lon,
               gexo_convergence(&datum, &zone, &lat, &lon), gexo_scale(&datum, &zone, &lat, &lon));
    }
    return failed;
}
