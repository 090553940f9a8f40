// The Gauss-Krueger forward projection as Krueger's series in the third
// flattening n to n^5 (Krueger 1912; Karney 2011; with the meridian arc in
// the form Kawase 2011 gives: docs/numerics.md has the series, their
// derivation by scripts/derive/series.py and the references).
//
// The projection is split in two so that one piece of code serves every path:
// make_series derives everything that depends on the datum and zone only, and
// forward_point projects one position with it. The exported function runs
// both on every call (nothing is cached), as forward_once; the C++ API's
// batch form runs make_series once per zone. All give bit-identical results.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gx::detail {

struct series {
    double lam0;              // longitude of origin lambda0, radians
    double ecc;               // first eccentricity e, 2 sqrt(n) / (1 + n)
    double alpha[5];          // Krueger's coefficients alpha1 to alpha5
    double rectifying_radius; // m0 a A0 / (1 + n): the rectifying radius times m0
    double origin_arc;        // m0 times the meridian arc from the equator to the origin
};

struct xy {
    double x; // northing, metres
    double y; // easting, metres
};

// The datum code chooses the ellipsoid (0 Bessel, 1 GRS80, anything else
// WGS84); the zone number must be 1 to 19.
series make_series(std::int32_t datum, std::int32_t zone) noexcept;

// Both coordinates of one position given in degrees.
xy forward_point(const series& s, double lat, double lon) noexcept;

#if defined(__EMSCRIPTEN__)
// forward_point of n positions, into x and y, which may be lat and lon
// themselves: the same bits. In WebAssembly four positions at a time, their
// steps interleaved, so that the engine's code for one position's chain of
// elementary functions runs in the waits of the others' (about a fifth
// faster); native builds keep their loop of forward_point.
void forward_points(const series& s, const double* lat, const double* lon, double* x, double* y,
                    std::size_t n) noexcept;
#endif

// make_series and forward_point in one: the same arithmetic and the same
// bits, with the origin's meridian arc computed while the position's
// dependent chain of elementary functions runs, which saves about a tenth.
xy forward_once(std::int32_t datum, std::int32_t zone, double lat, double lon) noexcept;

// One coordinate: selector 1 writes X, 2 writes Y, any other value writes
// nothing. All arguments by reference; only the result is written.
void projxy(const std::int32_t* selector, const std::int32_t* datum, const std::int32_t* zone,
            const double* lat, const double* lon, double* result) noexcept;

} // namespace gx::detail
