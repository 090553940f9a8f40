/*
 * gexo: latitude and longitude to the plane rectangular coordinates of Japan.
 *
 * One function converts a geodetic position into ONE coordinate of one of the
 * nineteen zones of Japan's plane rectangular coordinate system, by the
 * Gauss-Krueger (transverse Mercator) projection with scale factor 0.9999 on
 * the zone's central meridian and no false northing or easting.
 *
 *   X is the NORTHING: metres north of the zone's origin (positive north).
 *   Y is the EASTING:  metres east of the zone's central meridian (positive east).
 *
 * Every argument is passed by reference and only read:
 *
 *   datum  32-bit datum code: 0 Bessel 1841 (Tokyo datum), 1 GRS80 (JGD2000,
 *          JGD2011), 2 WGS84. Tested as an unsigned number, so negative codes
 *          are rejected like 3 and above.
 *   zone   32-bit zone number, 1 to 19.
 *   lat    latitude in decimal degrees, north positive (not tested).
 *   lon    longitude in decimal degrees, east positive (not tested).
 *   item   text of which only the first byte is read: 'X' or 'x' asks for X,
 *          'Y' or 'y' asks for Y. A null pointer counts as an empty text.
 *
 * Result: the coordinate in metres. A call whose datum code, zone number or
 * item letter is out of range shows a notice (a message box on Windows, one
 * line on standard error elsewhere) and returns positive infinity; that is the
 * only sign of failure, so test the result with isinf() or compare it with
 * HUGE_VAL. The latitude and longitude of a rejected call are never read.
 * Out-of-range positions are not rejected: they give whatever the projection
 * yields, which can be NaN or an infinity.
 *
 * The function keeps no state, may be called from any number of threads at
 * once, and leaves the caller's floating-point environment (control modes and
 * exception flags) and errno exactly as it found them.
 */
#ifndef GEXO_H
#define GEXO_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
/* 32-bit Windows: the standard calling convention (callee pops 20 bytes). */
#define GEXO_CALL __stdcall
#else
#define GEXO_CALL
#endif

#if !defined(_WIN32) && defined(GEXO_BUILDING_LIBRARY)
#define GEXO_API __attribute__((visibility("default")))
#else
/* Windows exports come from the module definition file. */
#define GEXO_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

GEXO_API double GEXO_CALL gexo(const int32_t* datum, const int32_t* zone, const double* lat,
                               const double* lon, const char* item);

#ifdef __cplusplus
}
#endif

#endif /* GEXO_H */
