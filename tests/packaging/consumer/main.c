/* The C function from an installed gexo, as a user's C program calls it. */
#include <gexo.h>
#include <stdio.h>

int main(void) {
    const int32_t datum = 0, zone = 13;
    const double lat = 43.0, lon = 145.0;
    printf("%.17g\n", gexo(&datum, &zone, &lat, &lon, "x"));
    return 0;
}
