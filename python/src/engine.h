// The array engine behind the Python functions: one operation of the C++ API
// over one-dimensional float64 arrays of any stride (0 for a broadcast value),
// with one zone for every point or one zone per point (int32 or int64). The
// arrays go to the C++ API as columns (gx::run_batch), which copies what is
// not contiguous, groups the points by zone and splits the work over threads;
// this engine only describes the arrays and words the errors as Python's.
//
// Nothing here touches Python: the module calls it with the interpreter's
// lock released, so other Python threads may write to the arrays meanwhile.
// No number read from an array decides where memory is read or written but a
// zone, and the C++ API checks each zone where it uses it: a changed value
// gives at worst a wrong result (NaN for a zone changed to one out of range)
// or a ValueError.
#pragma once

#include <gexo.hpp>

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace gexo_python {

struct job {
    gx::operation op;
    gx::method method;
    unsigned threads; // 0: one per hardware thread
    // a, b: lat, lon (forward, convergence, scale) or x, y (inverse); r, s:
    // x, y or lat, lon; convergence and scale write r only.
    gx::batch columns;
};

// A signed integer array of zone numbers, 4 or 8 bytes an element; element i
// is element first + i of the array the user gave (for messages).
struct zone_array {
    const char* data;
    std::ptrdiff_t stride;
    int width;
    std::size_t first = 0;
};

// Points [begin, begin + count) of a job, and of its zones.
job slice_of(const job& j, std::size_t begin, std::size_t count);
zone_array slice_of(const zone_array& zones, std::size_t begin);

// A zone number outside 1 to 19 in a per-point zone array.
class bad_zone : public std::invalid_argument {
  public:
    bad_zone(long long value, std::size_t index);
};

// Every point in one zone.
void run(gx::datum d, gx::zone z, const job& j);

// Throws bad_zone for the first of n zones out of range.
void check_zones(const zone_array& zones, std::size_t n);

// Each point in its own zone; bad_zone for a zone out of range.
void run(gx::datum d, const zone_array& zones, const job& j);

} // namespace gexo_python
