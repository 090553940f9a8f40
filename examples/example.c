#include <gexo.h>
#include <stdio.h>

int main(void) {
    const int32_t datum = 1, zone = 9; /* GRS80, zone IX */
    const double lat = 36.103774791666666, lon = 140.08785504166664;
    double x = gexo(&datum, &zone, &lat, &lon, "X"); /* northing */
    double y = gexo(&datum, &zone, &lat, &lon, "Y"); /* easting  */
    printf("X = %.4f m, Y = %.4f m\n", x, y);        /* X = 11543.6883 m, Y = 22916.2436 m */
    return 0;
}
