// The batch forms behind the C++ API: one operation over columns of points,
// all of one zone or each in its own, by either method, on threads. api.cpp
// checks the arguments and calls these; nothing here throws but for a zone out
// of range.
#pragma once

#include "core/inverse.h"
#include "gexo.hpp"

#include <cstddef>
#include <cstdint>

namespace gx::detail {

// What a batch computes from its two inputs into its two outputs.
enum class batch_op {
    forward, // latitude, longitude -> X, Y
    inverse, // X, Y -> latitude, longitude
    factors, // latitude, longitude -> convergence, scale (either output may be null: not wanted)
};

// The columns of a batch of n points: element i of the outputs comes from
// element i of the inputs. An output may be an input, element for element.
struct batch_arrays {
    column<const double> a, b;
    column<double> r, s; // data null: not wanted
    std::size_t n;
};

// The constants of every datum and zone, derived once on first use (in the
// default floating-point environment): the values a projection made for the
// zone holds. The datum is a checked code (0 to 2), the zone 1 to 19.
const tm_constants& constants_for(std::int32_t datum, int zone);

// Every point in the zone whose constants are c, on up to `threads` threads
// (0: one per hardware thread). Contiguous columns are computed where they
// lie (outputs of forward or inverse that overlap their inputs on the calling
// thread); others through copies, chunk by chunk, on each thread.
void run_batch(const tm_constants& c, batch_op op, method m, const batch_arrays& v,
               unsigned threads);

// Point i in zone point_zones[i]: the points of each zone gathered and computed
// together, so that each result has the bits of run_batch in its zone. Every
// zone is checked before anything is written (gx::error names the first one
// out of range), and checked again where it is used: a zone that another
// thread changes during the call to a number out of range gives its point
// NaN, never a read or write outside the columns.
template <class Zone>
void run_batch_by_zone(std::int32_t datum, column<const Zone> point_zones, batch_op op, method m,
                       const batch_arrays& v, unsigned threads);

extern template void run_batch_by_zone(std::int32_t, column<const std::int32_t>, batch_op, method,
                                       const batch_arrays&, unsigned);
extern template void run_batch_by_zone(std::int32_t, column<const std::int64_t>, batch_op, method,
                                       const batch_arrays&, unsigned);

} // namespace gx::detail
