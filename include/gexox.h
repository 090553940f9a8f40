/*
 * gexox: the companion of gexo for spreadsheets. GEXOX.dll sits beside
 * GEXO.dll and adds what a worksheet needs besides the forward projection:
 * the inverse, the meridian convergence, the point scale factor, and the
 * forward again, all without a message box.
 *
 *   X is the NORTHING: metres north of the zone's origin (positive north).
 *   Y is the EASTING:  metres east of the zone's central meridian (positive east).
 *
 * Every number is passed by reference and only read, as spreadsheet macros
 * pass ByRef Long and ByRef Double: datum code (0 Bessel 1841, 1 GRS80, 2
 * WGS84), zone number (1 to 19), then two doubles. Angles are decimal
 * degrees, north and east positive.
 *
 * Failure is reported by the result alone, never by a message box, so that a
 * worksheet with a thousand bad cells shows a thousand error values and no
 * box: the result is NaN when
 *   - the datum code is not 0, 1 or 2, or the zone number not 1 to 19,
 *   - a pointer is null,
 *   - a latitude is not within -90 to 90 degrees, or an input is not finite,
 *   - gexo_lat and gexo_lon: X beyond a pole or |Y| beyond the projection's
 *     reach, where no position lies (gx::projection::domain in gexo.hpp),
 *   - the text of gexo_deg, gexo_zone or gexo_datum is no angle, zone or
 *     datum name.
 * A valid call gives the same values as the C++ API (gexo.hpp); gexo_x and
 * gexo_y give the same bits as gexo(..., "X") and gexo(..., "Y"). Positions
 * where the projection itself has no finite value (on the equator 90 degrees
 * from the central meridian) give NaN or an infinity as in gexo; any
 * non-finite result is therefore no usable value.
 *
 * No state is kept, any number of threads may call at once, and the caller's
 * floating-point environment and errno are left as they were.
 *
 * On 32-bit Windows every function is stdcall and exported under its plain
 * name and its decorated name (gexo_lat and _gexo_lat@16).
 */
#ifndef GEXOX_H
#define GEXOX_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define GEXOX_CALL __stdcall
#else
#define GEXOX_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* X (northing) and Y (easting) in metres of a latitude and longitude. */
double GEXOX_CALL gexo_x(const int32_t* datum, const int32_t* zone, const double* lat,
                         const double* lon);
double GEXOX_CALL gexo_y(const int32_t* datum, const int32_t* zone, const double* lat,
                         const double* lon);

/* Latitude and longitude in decimal degrees of an X (northing) and Y (easting). */
double GEXOX_CALL gexo_lat(const int32_t* datum, const int32_t* zone, const double* x,
                           const double* y);
double GEXOX_CALL gexo_lon(const int32_t* datum, const int32_t* zone, const double* x,
                           const double* y);

/* Meridian convergence at a latitude and longitude: the angle in decimal degrees
 * from true north to grid north, clockwise positive (east of the central
 * meridian it is positive). */
double GEXOX_CALL gexo_convergence(const int32_t* datum, const int32_t* zone, const double* lat,
                                   const double* lon);

/* Point scale factor at a latitude and longitude (0.9999 on the central meridian). */
double GEXOX_CALL gexo_scale(const int32_t* datum, const int32_t* zone, const double* lat,
                             const double* lon);

/* Decimal degrees of an angle written as text, in UTF-16 (what VBA's StrPtr
 * gives) and NUL-terminated, read as the gexo command and the Python package
 * read angles (the grammar is written in gexo/text.hpp): decimal degrees
 * ("36.1037747917"), or degrees, minutes and seconds, each part followed by
 * its mark or a colon: the degree sign U+00B0, prime U+2032 and double prime
 * U+2033 (or ' and "), the kanji for degrees, minutes and seconds (U+5EA6,
 * U+5206, U+79D2), "36:06:13.58925", "36d06m13.58925s", "36d06.2264875m";
 * with a sign, a hemisphere letter before or after (N, S, E, W; S and W
 * negative) or the Japanese words for north or south latitude and east or
 * west longitude before. Full-width digits, signs and letters count as ASCII
 * ones. Minutes and seconds must be below 60. The result is the double
 * nearest to the text's exact value. Texts longer than 128 units, or with an
 * unpaired surrogate, are no angle. This header is ASCII, as compilers
 * reading it in any code page need. */
double GEXOX_CALL gexo_deg(const uint16_t* text);

/* The zone number (1 to 19) of a zone written as text, as gexo_deg takes
 * text: "9", "IX", the Roman numeral characters U+2160 to U+217B, the kanji
 * numerals, with the kanji for "number" before or "system" after (the forms
 * of Japanese tables); NaN when it is no zone. */
double GEXOX_CALL gexo_zone(const uint16_t* text);

/* The datum code (0 Bessel 1841, 1 GRS80, 2 WGS84) of a datum name written
 * as text, as gexo_deg takes text: "tokyo", "bessel", "jgd2000", "jgd2011",
 * "grs80", "wgs84", "0" to "2", the Japanese names of the datums, any case;
 * NaN when it is no datum name. */
double GEXOX_CALL gexo_datum(const uint16_t* text);

#ifdef __cplusplus
}
#endif

#endif /* GEXOX_H */
