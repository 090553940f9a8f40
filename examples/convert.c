/* Converts the positions given on the command line, "lat lon" pairs in
 * decimal degrees, into X (northing) and Y (easting) of one zone.
 *
 *   gexo_example DATUM ZONE LAT LON [LAT LON ...]
 */
#include <gexo.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    if (argc < 5 || (argc - 3) % 2 != 0) {
        fprintf(stderr, "usage: %s DATUM ZONE LAT LON [LAT LON ...]\n", argv[0]);
        return 2;
    }
    const int32_t datum = (int32_t)strtol(argv[1], NULL, 10);
    const int32_t zone = (int32_t)strtol(argv[2], NULL, 10);
    int failed = 0;
    for (int i = 3; i + 1 < argc; i += 2) {
        const double lat = strtod(argv[i], NULL);
        const double lon = strtod(argv[i + 1], NULL);
        const double x = gexo(&datum, &zone, &lat, &lon, "X");
        const double y = gexo(&datum, &zone, &lat, &lon, "Y");
        if (isinf(x) && x > 0) { /* rejected: the notice says why */
            failed = 1;
            continue;
        }
        printf("%.17g %.17g -> X %.4f m (north)  Y %.4f m (east)\n", lat, lon, x, y);
    }
    return failed;
}
