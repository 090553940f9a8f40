// What the projection can give: the plane coordinates that are the X and Y
// of some position, and the positions whose X and Y are that position's.
//
// The projection maps the hemisphere within 90 degrees of the central
// meridian onto a strip of the plane. Its X runs from the south pole's to
// the north pole's: the meridian distance from the origin's latitude to each
// pole, times m0 (on the central meridian X is that distance; the meridians
// 90 degrees away map onto the lines through the poles, X constant, so no
// position lies beyond them). Its Y is bounded by the branch point of the
// transverse Mercator projection of the ellipsoid, on the equator at
// (1 - e) 90 degrees from the central meridian (L. P. Lee, Conformal
// projections based on elliptic functions, 1976; C. F. F. Karney, Transverse
// Mercator with an accuracy of a few nanometers, J. Geod. 85, 2011): it lies
// at Y = m0 a (K(e') - E(e')), about 18 386 km, and Krueger's series are
// Fourier series in xi + i eta that converge only in the strip of the plane
// below that easting. Beyond it, and beyond the poles, X and Y are the image
// of no position: the inverse would answer them with a point that has
// nothing to do with them (sines and cosines of X repeat, a point in Japan
// for an X of 1e9 m), so it gives NaN there.
//
// Near that easting the truncated series are a poor approximation (GRS80:
// the forward's Y of the branch point falls 39 km short of that easting, and
// the inverse of the easting lies 1.5 degrees of longitude, 170 km, beyond
// the branch point; against the exact projection, within 1e-8 m up to about
// 3 400 km from the central meridian and within 1 mm up to about 9 000 km),
// but they are still the projection's own values.
#pragma once

#include "core/inverse.h"

#include <cstdint>

namespace gx::detail {

// The plane coordinates the projection can give, in metres:
// x_min <= X <= x_max and |Y| < y_max.
struct plane_domain {
    double x_min; // X of the south pole
    double x_max; // X of the north pole
    double y_max; // Y of the branch point; |Y| stays below it
};

// Why a position or a pair of plane coordinates is outside what the
// projection gives; the values are those of gx::domain_fault.
enum fault : std::uint8_t {
    fault_none = 0,
    fault_latitude = 1,    // a latitude beyond 90 degrees, or NaN
    fault_longitude = 2,   // 90 degrees or more from the central meridian, or not finite
    fault_north_south = 3, // X beyond a pole, or NaN
    fault_east_west = 4,   // |Y| at or beyond y_max, or NaN
};

// m0 a (K(e') - E(e')) with e the first eccentricity and e'^2 = 1 - e^2:
// the easting of the branch point, by the arithmetic-geometric mean.
double branch_easting(double a, double e);

inline plane_domain domain_of(const tm_constants& c) {
    // The poles' X by the forward's own arithmetic: there xi = pi/2 and
    // Krueger's corrections vanish, so X = rectifying_radius pi/2 -
    // origin_arc, bit for bit.
    const double pole = c.fwd.rectifying_radius * 1.5707963267948966;
    return {-pole - c.fwd.origin_arc, pole - c.fwd.origin_arc, c.y_max};
}

// fault_none, fault_north_south or fault_east_west; NaN fails.
inline fault plane_fault(const plane_domain& d, double x, double y) {
    if (!(x >= d.x_min && x <= d.x_max)) return fault_north_south;
    if (!(y < d.y_max && y > -d.y_max)) return fault_east_west;
    return fault_none;
}

// The longitudes taken, in degrees east: two turns either way, which every
// way of writing a longitude (-180 to 180, 0 to 360) and a turn's slip fit
// in. Beyond, a number is no longitude, and the forward's angle in radians
// is not its angle (the product of 1e20 by pi/180 keeps no fraction of a
// turn; the fast path's reduction gives no angle at all).
inline constexpr double longitude_bound = 720.0;

// Whether the forward projection's X and Y of a position are that
// position's: the latitude within the poles, the longitude within
// longitude_bound and less than 90 degrees from the central meridian
// (beyond, the one-argument arctangent of the forward folds the far
// hemisphere onto the near one, and at 90 degrees X jumps from one pole to
// the other; the fold is tested on the forward's own angle too, whose
// rounding may reach 90 degrees where the longitude stays an ulp short of
// it), and y, the Y the forward gave it, within y_max. (Its X lies between
// the poles' by the arithmetic; a fast path's rounding may put a pole's X an
// ulp beyond, which is no fault of the position.) fault_none,
// fault_latitude, fault_longitude or fault_east_west.
fault position_fault(const tm_constants& c, double lat, double lon, double y);

} // namespace gx::detail
