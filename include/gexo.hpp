// gexo C++ API: Japan's plane rectangular coordinates (zones I to XIX) both
// ways, with the meridian convergence and the point scale factor.
//
//   X is the NORTHING: metres north of the zone's origin (positive north).
//   Y is the EASTING:  metres east of the zone's central meridian (positive east).
//
// The forward projection is the very code behind the C function gexo
// (gexo.h): forward() gives the same bits as gexo(..., "X") and
// gexo(..., "Y"), from one pass instead of two. Everything runs in the
// default floating-point environment (round to nearest, no traps) whatever
// the caller has set, and gives the caller's environment back.
//
// Errors are exceptions of type gx::error (a std::invalid_argument): a zone
// number outside 1 to 19, a datum value outside the enumeration, spans of
// different lengths. Positions are not checked: forward() of a position far
// outside the zone, or of a NaN, gives whatever the series give (possibly
// NaN or infinity), exactly as the C function does; check_position() says
// whether those are the position's X and Y. The inverse gives NaN for X and
// Y that no position has (projection::domain()).
//
//   #include <gexo.hpp>
//   const gx::projection p(gx::datum::grs80, gx::zone(9));
//   const gx::xy c = p.forward(36.103774791666666, 140.08785504166664);
//   // c.x == 11543.688321483321, c.y == 22916.243554318808
//   const gx::latlon g = p.inverse(c.x, c.y);
#ifndef GEXO_HPP
#define GEXO_HPP

#include "gexo/datum.hpp"
#include "gexo/export.hpp"
#include "gexo/text.hpp"
#include "gexo/zone.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>

namespace gx {

// gx::datum, the reference ellipsoid, and its table: gexo/datum.hpp.
// gx::zone, a zone 1 (I) to 19 (XIX), and the table of zones: gexo/zone.hpp.
// Angles, zones and datum names read from text: gexo/text.hpp.
// The positions the gexo command doubts: gexo/plausibility.hpp.

class GX_API error : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

struct xy {
    double x; // northing, metres
    double y; // easting, metres
};

struct latlon {
    double lat; // latitude, degrees north
    double lon; // longitude, degrees east
};

// An array as NumPy arrays and arrays of structs lay one out: element i lies
// at data + i * stride bytes, whatever the stride (0: every element of an
// input is the same value; negative: backwards).
template <class T> struct column {
    T* data;
    std::ptrdiff_t stride; // bytes
};

// What a batch over columns (run_batch) computes from its inputs a and b into
// its outputs r and s.
enum class operation {
    forward,               // latitude, longitude -> X, Y
    inverse,               // X, Y -> latitude, longitude
    convergence,           // latitude, longitude -> convergence (r; s is not used)
    scale,                 // latitude, longitude -> scale factor (r; s is not used)
    convergence_and_scale, // latitude, longitude -> convergence, scale factor
};

// The columns of a batch of n points.
struct batch {
    std::size_t n;
    column<const double> a, b;
    column<double> r, s;
};

// The plane coordinates the projection can give, in metres (projection::domain).
struct plane_domain {
    double x_min; // X of the south pole
    double x_max; // X of the north pole
    double y_max; // |Y| stays below this
};

// Why a position, or a pair of plane coordinates, is outside what the
// projection gives (projection::check_position, projection::check_xy).
enum class domain_fault : std::uint8_t {
    none = 0,
    latitude = 1,    // beyond 90 degrees north or south, or NaN
    longitude = 2,   // 90 degrees or more from the central meridian, or not finite
    north_south = 3, // X beyond a pole, or NaN
    east_west = 4,   // |Y| not below plane_domain::y_max, or NaN
};

// How a batch projection (forward or inverse) is computed.
enum class method {
    // The same bits as the one-point forms and the C function (the default).
    exact,
    // The same series summed by Clenshaw's method in complex arithmetic, with
    // trigonometric identities instead of most elementary functions, on the
    // widest SIMD instruction set the processor has (chosen at run time):
    // several times the speed of exact on one core. NOT bit-identical:
    // within 1e-8 m (10 nm) on the ground of exact within 10 degrees of the
    // central meridian (forward: latitudes -80 to 80 degrees, where exact's
    // own rounding is larger, the fast results are the closer to the true
    // series). Results do not depend on the number of threads.
    fast,
};

// One datum and zone, with its constants derived once. Cheap to copy; any
// number of threads may use one object at once.
class GX_API projection {
  public:
    projection(gx::datum d, gx::zone z);

    gx::datum datum() const noexcept { return datum_; }
    gx::zone zone() const noexcept { return zone_; }

    // Latitude and longitude (degrees) to X and Y (metres); bit-identical to
    // the C function.
    xy forward(double lat, double lon) const noexcept;

    // X and Y (metres) to latitude and longitude (degrees): Krueger's inverse
    // series, then the conformal latitude to the geodetic one by its series
    // in the third flattening, to full double precision.
    latlon inverse(double x, double y) const noexcept;

    // The plane coordinates the projection can give. X runs from the south
    // pole's to the north pole's (the meridian distance from the origin to
    // each pole, times 0.9999): the meridians 90 degrees from the central one
    // map onto the lines through the poles, and nothing lies beyond them. |Y|
    // stays below the easting of the projection's branch point on the
    // equator, (1 - e) 90 degrees from the central meridian: about 18 386 km
    // (GRS80), beyond which Krueger's series diverge. The series lose
    // accuracy long before: within 1e-8 m of the exact projection up to about
    // 3 400 km from the central meridian, 1 mm up to about 9 000 km. Both
    // inverse methods give NaN outside this domain.
    plane_domain domain() const noexcept;

    // domain_fault::none for X and Y (metres) within domain(), north_south for
    // an X beyond a pole, east_west for a Y too far east or west (NaN fails).
    domain_fault check_xy(double x, double y) const noexcept;

    // Whether forward(lat, lon) is that position's X and Y. Not beyond a pole
    // (latitude); less than 90 degrees from the central meridian (longitude):
    // beyond it the forward's one-argument arctangent folds the far
    // hemisphere onto this one, and at 90 degrees X jumps from one pole to the
    // other (the fold of the forward's own angle, rounded as it rounds it);
    // a longitude within 720 degrees east or west (longitude: beyond, the
    // forward's angle is not the longitude's); and with |Y| below
    // domain().y_max (east_west). forward() keeps
    // the C function's numbers everywhere; they mean nothing where this is
    // not none, and nor do convergence and scale there. The second form takes
    // what forward(lat, lon) gave (either method) instead of projecting again.
    domain_fault check_position(double lat, double lon) const noexcept;
    domain_fault check_position(double lat, double lon, xy projected) const noexcept;

    // Meridian convergence in degrees: the bearing of grid north (the +X axis)
    // measured clockwise from true north; positive east of the central
    // meridian in the northern hemisphere. The angle from grid north to true
    // north, as survey calculators print it, is its negative.
    double convergence(double lat, double lon) const noexcept;

    // Point scale factor: grid distance over ellipsoidal distance (0.9999 on
    // the central meridian).
    double scale(double lat, double lon) const noexcept;

    // Batch forms: element i of the outputs comes from element i of the inputs,
    // with the same bits as the one-point forms (method::fast excepted). All
    // four spans must have the same length (gx::error otherwise); an output
    // may be the same array as an input.
    void forward(std::span<const double> lat, std::span<const double> lon, std::span<double> x,
                 std::span<double> y) const;
    // The batch forward by the method chosen, on `threads` threads (1: the
    // calling thread alone; 0: one per hardware thread; small batches use
    // fewer). Outputs that overlap the inputs are computed on the calling
    // thread.
    void forward(std::span<const double> lat, std::span<const double> lon, std::span<double> x,
                 std::span<double> y, method m, unsigned threads = 1) const;
    void inverse(std::span<const double> x, std::span<const double> y, std::span<double> lat,
                 std::span<double> lon) const;
    // The batch inverse by the method chosen, on `threads` threads, as the
    // batch forward.
    void inverse(std::span<const double> x, std::span<const double> y, std::span<double> lat,
                 std::span<double> lon, method m, unsigned threads = 1) const;

    // Batch forms of convergence and scale: the bits of the one-point forms,
    // or with a method and a thread count as the batch forward (fast: within
    // 1e-13 degrees and 1e-14 of exact within 10 degrees of the central
    // meridian). All spans must have the same length; an output may be the
    // same array as an input. convergence_and_scale gives both for the cost
    // of one.
    void convergence(std::span<const double> lat, std::span<const double> lon,
                     std::span<double> gamma) const;
    void convergence(std::span<const double> lat, std::span<const double> lon,
                     std::span<double> gamma, method m, unsigned threads = 1) const;
    void scale(std::span<const double> lat, std::span<const double> lon, std::span<double> k) const;
    void scale(std::span<const double> lat, std::span<const double> lon, std::span<double> k,
               method m, unsigned threads = 1) const;
    void convergence_and_scale(std::span<const double> lat, std::span<const double> lon,
                               std::span<double> gamma, std::span<double> k) const;
    void convergence_and_scale(std::span<const double> lat, std::span<const double> lon,
                               std::span<double> gamma, std::span<double> k, method m,
                               unsigned threads = 1) const;

  private:
    gx::datum datum_;
    gx::zone zone_;
    // The derived constants, laid out by the library; opaque here.
    double state_[24];
};

// One-call forms for a single point.
GX_API xy forward(datum d, zone z, double lat, double lon);
GX_API latlon inverse(datum d, zone z, double x, double y);
GX_API double convergence(datum d, zone z, double lat, double lon);
GX_API double scale(datum d, zone z, double lat, double lon);

// Batch forms that derive the zone's constants once for the whole batch.
GX_API void forward(datum d, zone z, std::span<const double> lat, std::span<const double> lon,
                    std::span<double> x, std::span<double> y);
GX_API void forward(datum d, zone z, std::span<const double> lat, std::span<const double> lon,
                    std::span<double> x, std::span<double> y, method m, unsigned threads = 1);
GX_API void inverse(datum d, zone z, std::span<const double> x, std::span<const double> y,
                    std::span<double> lat, std::span<double> lon);
GX_API void inverse(datum d, zone z, std::span<const double> x, std::span<const double> y,
                    std::span<double> lat, std::span<double> lon, method m, unsigned threads = 1);

GX_API void convergence(datum d, zone z, std::span<const double> lat, std::span<const double> lon,
                        std::span<double> gamma, method m = method::exact, unsigned threads = 1);
GX_API void scale(datum d, zone z, std::span<const double> lat, std::span<const double> lon,
                  std::span<double> k, method m = method::exact, unsigned threads = 1);

// Batch forms over columns of any stride (the layouts of NumPy arrays, or a
// member of each element of an array of structs), for one zone or with a zone
// per point (4- or 8-byte integers): the operation's results with the bits of
// the span forms by the same method, on `threads` threads (the copies a
// stride other than 8 bytes needs are made by each thread, chunk by chunk).
// An output may be an input element for element (the same data and stride);
// other overlaps give undefined results. An output of stride 0 with more than
// one point, or a null input or wanted output, throws gx::error.
GX_API void run_batch(datum d, zone z, operation op, const batch& b, method m = method::exact,
                      unsigned threads = 1);
GX_API void run_batch(datum d, column<const std::int32_t> zones, operation op, const batch& b,
                      method m = method::exact, unsigned threads = 1);
GX_API void run_batch(datum d, column<const std::int64_t> zones, operation op, const batch& b,
                      method m = method::exact, unsigned threads = 1);

// Calls work(begin, count) on contiguous shares of [0, n), each point once,
// on up to `threads` threads (0: one per hardware thread), none smaller than
// min_share points: the batches' own split, for a caller's work that goes
// with a batch (as a check of its positions). The calling thread takes the
// last share, and the rest of the work too if the system refuses a thread.
// work must not throw: an exception on another thread ends the process.
GX_API void in_shares(std::size_t n, unsigned threads, std::size_t min_share,
                      const std::function<void(std::size_t begin, std::size_t count)>& work);

// Batch forms over points of several zones: point i lies in zone zones[i] (1
// to 19). The points of each zone are gathered and computed together, so that
// each result has the bits of the one-zone batch of its zone by the same
// method, on any number of threads (1: the calling thread alone; 0: one per
// hardware thread). All spans must have the same length, and an output may
// be the same array as an input, as in the one-zone forms. A zone out of
// range throws gx::error, naming it and its index, before anything is written.
//
// As with every batch form, no other thread may write to the spans during
// the call. Should one do so all the same, the call still reads and writes
// nothing outside the spans: each zone is checked again where it is used,
// and a point whose zone changes meanwhile gets the results of its old zone,
// of its new one, or NaN if the new one is out of range.
GX_API void forward(datum d, std::span<const int> zones, std::span<const double> lat,
                    std::span<const double> lon, std::span<double> x, std::span<double> y,
                    method m = method::exact, unsigned threads = 1);
GX_API void inverse(datum d, std::span<const int> zones, std::span<const double> x,
                    std::span<const double> y, std::span<double> lat, std::span<double> lon,
                    method m = method::exact, unsigned threads = 1);
GX_API void convergence(datum d, std::span<const int> zones, std::span<const double> lat,
                        std::span<const double> lon, std::span<double> gamma,
                        method m = method::exact, unsigned threads = 1);
GX_API void scale(datum d, std::span<const int> zones, std::span<const double> lat,
                  std::span<const double> lon, std::span<double> k, method m = method::exact,
                  unsigned threads = 1);
GX_API void convergence_and_scale(datum d, std::span<const int> zones, std::span<const double> lat,
                                  std::span<const double> lon, std::span<double> gamma,
                                  std::span<double> k, method m = method::exact,
                                  unsigned threads = 1);

} // namespace gx

#endif // GEXO_HPP
