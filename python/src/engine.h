// The array engine behind the Python functions: runs one operation of the C++
// API over one-dimensional float64 arrays of any stride (0 for a broadcast
// value), with one zone for every point or one zone per point, on threads.
//
// Nothing here touches Python: the module calls it with the interpreter's
// lock released.
#pragma once

#include <gexo.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace gexo_python {

enum class operation { forward, inverse, convergence, scale };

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

// A number that is no zone in a per-point zone array.
class bad_zone : public std::invalid_argument {
  public:
    bad_zone(long long value, std::size_t index);
};

// Whether the C++ API has a batch inverse, and batch convergence and scale,
// with a method (gx::method::fast); without them, method fast gives the
// exact results.
bool has_fast_inverse();
bool has_fast_convergence_and_scale();

// Every point in the zone of p. Outputs may be the inputs themselves
// (element for element); other overlaps are not allowed.
void run(const gx::projection& p, const job& j);

// The zones of a job's n points: a set of zone numbers (bit z for zone z);
// throws bad_zone for the first one out of range.
std::uint32_t check_zones(const zone_array& zones, std::size_t n);

// Each point in its own zone, zones[i], all of them in the set `used` (from
// check_zones).
void run(gx::datum d, std::uint32_t used, const zone_array& zones, const job& j);

} // namespace gexo_python
