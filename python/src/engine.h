// The array engine behind the Python functions: one operation of the C++ API
// over one-dimensional float64 arrays of any stride (0 for a broadcast value),
// with one zone for every point or one zone per point. The arrays go to the
// C++ API as columns (gx::run_batch), which copies what is not contiguous,
// groups the points by zone and splits the work over threads; this engine
// only describes the arrays, copies the zones and words their errors as
// Python's.
//
// Nothing here touches Python: the module calls it with the interpreter's
// lock released, so other Python threads may write to the arrays meanwhile.
// No number read from an array decides where memory is read or written but a
// zone, and the zones are read once, into a copy of the module's own: a
// changed value gives at worst a wrong result.
#pragma once

#include <gexo.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace gexo_python {

// The package's four (gx::operation's first four, in its order: the module's
// operation codes 0 to 3).
using operation = gx::operation;

// Element i of a float64 array lies at data + i * stride bytes.
struct input {
    const char* data;
    std::ptrdiff_t stride;

    double at(std::size_t i) const {
        double v;
        std::memcpy(&v, data + static_cast<std::ptrdiff_t>(i) * stride, sizeof v);
        return v;
    }
};

struct output {
    char* data; // null: not wanted (convergence and scale write one output)
    std::ptrdiff_t stride;

    void set(std::size_t i, double v) const {
        std::memcpy(data + static_cast<std::ptrdiff_t>(i) * stride, &v, sizeof v);
    }
};

// A signed integer array of zone numbers, 4 or 8 bytes an element.
struct zone_array {
    const char* data;
    std::ptrdiff_t stride;
    int width;

    long long at(std::size_t i) const;
};

struct job {
    operation op;
    gx::method method;
    unsigned threads; // 0: one per hardware thread
    std::size_t n;
    input a, b;  // lat, lon (forward, convergence, scale) or x, y (inverse)
    output r, s; // x, y or lat, lon; convergence and scale write r only
};

// Points [begin, begin + count) of a job, and of its zones from begin.
job slice_of(const job& j, std::size_t begin, std::size_t count);
zone_array slice_of(const zone_array& zones, std::size_t begin);

// A zone number outside 1 to 19 in a per-point zone array.
class bad_zone : public std::invalid_argument {
  public:
    bad_zone(long long value, std::size_t index);
};

// Every point in the zone of p. Outputs may be the inputs themselves
// (element for element); other overlaps are not allowed.
void run(const gx::projection& p, const job& j);

// Copies n zones to `to`, each checked as it is copied: bad_zone for the
// first one out of range.
void copy_zones(const zone_array& zones, std::size_t n, std::int32_t* to);

// Each point in its own zone (zones checked: copy_zones).
void run(gx::datum d, const zone_array& zones, const job& j);

} // namespace gexo_python
