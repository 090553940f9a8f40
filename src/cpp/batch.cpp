// The batch forms: the kernels of one zone on one thread, the thread shares
// (simd/parallel.h) and the grouping of points by zone.
#include "cpp/batch.h"

#include "core/fpguard.h"
#include "core/projection.h"
#include "core/tables.h"
#include "simd/fast.h"
#include "simd/fast_factors.h"
#include "simd/fast_inverse.h"
#include "simd/parallel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

namespace gx::detail {

namespace {

// Points copied at a time where the outputs overlap the inputs of a fast
// kernel, which may not write over what it still reads.
constexpr std::size_t copy_chunk = 256;

// The address of element i of a column.
template <class T> T* element(column<T> c, std::size_t i) {
    using byte = std::conditional_t<std::is_const_v<T>, const char, char>;
    return reinterpret_cast<T*>(reinterpret_cast<byte*>(c.data) +
                                static_cast<std::ptrdiff_t>(i) * c.stride);
}

template <class T> T load(column<const T> c, std::size_t i) {
    T v;
    std::memcpy(&v, element(c, i), sizeof v);
    return v;
}

void store(column<double> c, std::size_t i, double v) {
    std::memcpy(element(c, i), &v, sizeof v);
}

template <class T> bool contiguous(column<T> c) {
    return c.stride == static_cast<std::ptrdiff_t>(sizeof(double)) &&
           reinterpret_cast<std::uintptr_t>(c.data) % alignof(double) == 0;
}

// Whether every column of a batch is an array of doubles one after the other
// (an output not wanted counts as one).
bool contiguous(const batch_arrays& v) {
    return contiguous(v.a) && contiguous(v.b) && (v.r.data == nullptr || contiguous(v.r)) &&
           (v.s.data == nullptr || contiguous(v.s));
}

bool overlap(const double* a, const double* b, std::size_t n) {
    if (a == nullptr || b == nullptr || n == 0) return false;
    const auto a0 = reinterpret_cast<std::uintptr_t>(a);
    const auto b0 = reinterpret_cast<std::uintptr_t>(b);
    const std::size_t bytes = n * sizeof(double);
    return a0 < b0 + bytes && b0 < a0 + bytes;
}

// For contiguous columns.
bool outputs_overlap_inputs(const batch_arrays& v) {
    return overlap(v.a.data, v.r.data, v.n) || overlap(v.a.data, v.s.data, v.n) ||
           overlap(v.b.data, v.r.data, v.n) || overlap(v.b.data, v.s.data, v.n);
}

// p + i, or null for an output not wanted.
double* at(double* p, std::size_t i) {
    return p != nullptr ? p + i : nullptr;
}

void exact_forward(const series& s, const double* lat, const double* lon, double* x, double* y,
                   std::size_t n) {
    fp_guard guard;
#if defined(__EMSCRIPTEN__)
    forward_points(s, lat, lon, x, y, n);
#else
    for (std::size_t i = 0; i < n; ++i) {
        const xy r = forward_point(s, lat[i], lon[i]);
        x[i] = r.x;
        y[i] = r.y;
    }
#endif
}

// A fast kernel of two inputs and two outputs where the outputs overlap the
// inputs: in chunks, each copied out of the input first.
template <class Kernel>
void through_copies(const Kernel& kernel, const double* a, const double* b, double* r, double* s,
                    std::size_t n) {
    double ca[copy_chunk];
    double cb[copy_chunk];
    for (std::size_t i = 0; i < n; i += copy_chunk) {
        const std::size_t count = std::min(copy_chunk, n - i);
        std::memcpy(ca, a + i, count * sizeof(double));
        std::memcpy(cb, b + i, count * sizeof(double));
        kernel(ca, cb, r + i, s + i, count);
    }
}

// The fast convergence and scale of n positions; where the kernel has no
// answer (the poles), the exact one. Outputs that overlap the inputs go
// through copies of the inputs, chunk by chunk.
void fast_factors(const tm_constants& c, const double* lat, const double* lon, double* gamma,
                  double* scale, std::size_t n, bool aliased) {
    double la[copy_chunk];
    double lo[copy_chunk];
    for (std::size_t i = 0; i < n; i += copy_chunk) {
        const std::size_t count = std::min(copy_chunk, n - i);
        const double* a = lat + i;
        const double* b = lon + i;
        if (aliased) {
            std::memcpy(la, a, count * sizeof(double));
            std::memcpy(lo, b, count * sizeof(double));
            a = la;
            b = lo;
        }
        double* g = at(gamma, i);
        double* s = at(scale, i);
        factors_fast(c, a, b, g, s, count);
        fp_guard guard;
        for (std::size_t j = 0; j < count; ++j) {
            if ((g != nullptr && std::isnan(g[j])) || (s != nullptr && std::isnan(s[j]))) {
                const convergence_scale r = convergence_and_scale(c, a[j], b[j]);
                if (g != nullptr) g[j] = r.gamma;
                if (s != nullptr) s[j] = r.scale;
            }
        }
    }
}

// n points of one zone on this thread.
void one_thread(const tm_constants& c, batch_op op, method m, const double* a, const double* b,
                double* r, double* s, std::size_t n, bool aliased) {
    switch (op) {
    case batch_op::forward:
        if (m == method::exact) {
            exact_forward(c.fwd, a, b, r, s, n);
        } else if (aliased) {
            through_copies([&c](const double* la, const double* lo, double* x, double* y,
                                std::size_t count) { forward_fast(c.fwd, la, lo, x, y, count); },
                           a, b, r, s, n);
        } else {
            forward_fast(c.fwd, a, b, r, s, n);
        }
        break;
    case batch_op::inverse:
        if (m == method::exact) {
            fp_guard guard;
            inverse_batch(c, a, b, r, s, n);
        } else if (aliased) {
            through_copies([&c](const double* x, const double* y, double* la, double* lo,
                                std::size_t count) { inverse_fast(c, x, y, la, lo, count); },
                           a, b, r, s, n);
        } else {
            inverse_fast(c, a, b, r, s, n);
        }
        break;
    case batch_op::factors:
        if (m == method::fast) {
            fast_factors(c, a, b, r, s, n, aliased);
        } else {
            fp_guard guard;
            convergence_and_scale_batch(c, a, b, r, s, n);
        }
        break;
    }
}

// How a batch is split over threads: no share smaller than min_share points
// (below that, starting a thread costs more than it saves), each a multiple
// of align points (8: whole cache lines of doubles).
struct share_rule {
    std::size_t min_share;
    std::size_t align;
};

share_rule shares_for(batch_op op, method m) {
    if (m == method::fast) return {16384, 8};
    switch (op) {
    case batch_op::forward:
        return {2048, 1};
    case batch_op::inverse:
        return {4096, 1};
    case batch_op::factors:
        break;
    }
    return {2048, 8};
}

// Points copied or grouped at a time: the chunk's arrays live on the stack.
constexpr std::size_t chunk = 1024;
static_assert(chunk <= std::numeric_limits<std::uint16_t>::max());

// The chunk arrays of one thread: inputs and outputs of up to `chunk` points.
struct chunk_arrays {
    double a[chunk], b[chunk], r[chunk], s[chunk];
};

// Points [i, i + size) of the columns into the chunk's inputs, in the order
// `from` gives (null: as they come).
void gather(const batch_arrays& v, std::size_t i, std::size_t size, const std::uint16_t* from,
            chunk_arrays& c) {
    for (std::size_t q = 0; q < size; ++q) {
        const std::size_t t = i + (from != nullptr ? from[q] : q);
        c.a[q] = load(v.a, t);
        c.b[q] = load(v.b, t);
    }
}

// The chunk's outputs back to their places in the columns.
void scatter(const chunk_arrays& c, std::size_t i, std::size_t size, const std::uint16_t* from,
             const batch_arrays& v) {
    for (std::size_t q = 0; q < size; ++q) {
        const std::size_t t = i + (from != nullptr ? from[q] : q);
        if (v.r.data != nullptr) store(v.r, t, c.r[q]);
        if (v.s.data != nullptr) store(v.s, t, c.s[q]);
    }
}

// n points of the chunk's arrays, from `first`, in one zone.
void chunk_in_zone(const tm_constants& z, batch_op op, method m, const batch_arrays& v,
                   chunk_arrays& c, std::size_t first, std::size_t n) {
    one_thread(z, op, m, c.a + first, c.b + first, v.r.data != nullptr ? c.r + first : nullptr,
               v.s.data != nullptr ? c.s + first : nullptr, n, false);
}

// Points [begin, end) of columns not all contiguous, in one zone, on this
// thread: through copies, chunk by chunk.
void copied(const tm_constants& z, batch_op op, method m, const batch_arrays& v, std::size_t begin,
            std::size_t end) {
    chunk_arrays c;
    for (std::size_t i = begin; i < end; i += chunk) {
        const std::size_t size = std::min(chunk, end - i);
        gather(v, i, size, nullptr, c);
        chunk_in_zone(z, op, m, v, c, 0, size);
        scatter(c, i, size, nullptr, v);
    }
}

template <class Zone> bool valid_zone(Zone z) {
    return z >= zone_min && z <= zone_max;
}

// Points [begin, end) of a batch, each in its own zone, on this thread: each
// chunk's zones read once and checked, its points sorted by zone (a counting
// sort), each zone's points computed by one call, the results put back. A
// chunk of one zone in contiguous columns (direct) is computed where it lies.
template <class Zone>
void grouped(std::int32_t datum, column<const Zone> point_zones, batch_op op, method m,
             const batch_arrays& v, std::size_t begin, std::size_t end, bool direct, bool aliased) {
    chunk_arrays c;
    std::uint16_t from[chunk]; // where each sorted point comes from, within the chunk
    std::uint8_t zone_of[chunk];
    constexpr std::uint8_t no_zone = 0; // a zone changed to a number out of range
    static_assert(zone_min > no_zone && zone_max < 255);
    for (std::size_t i = begin; i < end; i += chunk) {
        const std::size_t size = std::min(chunk, end - i);
        // first[z + 1]: how many points of zone z; then first[z]: where zone z starts.
        std::array<std::size_t, zone_max + 2> first{};
        for (std::size_t t = 0; t < size; ++t) {
            const Zone z = load(point_zones, i + t); // read once: zone_of is what counts
            zone_of[t] = valid_zone(z) ? static_cast<std::uint8_t>(z) : no_zone;
            ++first[zone_of[t] + 1u];
        }
        if (direct && first[zone_of[0] + 1u] == size && zone_of[0] != no_zone) {
            one_thread(constants_for(datum, zone_of[0]), op, m, element(v.a, i), element(v.b, i),
                       v.r.data != nullptr ? element(v.r, i) : nullptr,
                       v.s.data != nullptr ? element(v.s, i) : nullptr, size, aliased);
            continue;
        }
        for (std::size_t z = 1; z < first.size(); ++z)
            first[z] += first[z - 1];
        std::array<std::size_t, zone_max + 2> next = first;
        for (std::size_t t = 0; t < size; ++t)
            from[next[zone_of[t]]++] = static_cast<std::uint16_t>(t);
        gather(v, i, size, from, c);
        for (std::size_t q = 0; q < first[no_zone + 1u]; ++q) {
            c.r[q] = std::numeric_limits<double>::quiet_NaN();
            c.s[q] = std::numeric_limits<double>::quiet_NaN();
        }
        for (int z = zone_min; z <= zone_max; ++z) {
            const std::size_t lo = first[static_cast<std::size_t>(z)];
            const std::size_t count = first[static_cast<std::size_t>(z) + 1] - lo;
            if (count > 0) chunk_in_zone(constants_for(datum, z), op, m, v, c, lo, count);
        }
        scatter(c, i, size, from, v);
    }
}

} // namespace

const tm_constants& constants_for(std::int32_t datum, int zone) {
    struct table {
        tm_constants c[datum_count][zone_max - zone_min + 1];
        table() {
            fp_guard guard;
            for (std::int32_t d = 0; d < static_cast<std::int32_t>(datum_count); ++d) {
                for (std::int32_t z = zone_min; z <= zone_max; ++z)
                    c[d][z - zone_min] = make_constants(d, z);
            }
        }
    };
    static const table all;
    return all.c[datum][zone - zone_min];
}

void run_batch(const tm_constants& c, batch_op op, method m, const batch_arrays& v,
               unsigned threads) {
    const share_rule rule = shares_for(op, m);
    if (!contiguous(v)) {
        const auto work = [&](std::size_t begin, std::size_t count) {
            copied(c, op, m, v, begin, begin + count);
        };
        if (threads == 1) {
            work(0, v.n);
        } else {
            run_in_shares(v.n, threads, rule.min_share, rule.align, work);
        }
        return;
    }
    const double* a = v.a.data;
    const double* b = v.b.data;
    const bool aliased = outputs_overlap_inputs(v);
    if (threads == 1 || (aliased && op != batch_op::factors)) {
        one_thread(c, op, m, a, b, v.r.data, v.s.data, v.n, aliased);
        return;
    }
    run_in_shares(v.n, threads, rule.min_share, rule.align,
                  [&](std::size_t begin, std::size_t count) {
                      one_thread(c, op, m, a + begin, b + begin, at(v.r.data, begin),
                                 at(v.s.data, begin), count, aliased);
                  });
}

// Whether all n zones are 1 to 19, and whether they are all one; read by a
// loop the compiler vectorises where the zones are contiguous.
template <class Zone> struct zone_range { Zone lowest, highest; };

template <class Zone> zone_range<Zone> range_of(column<const Zone> point_zones, std::size_t n) {
    zone_range<Zone> r{load(point_zones, 0), load(point_zones, 0)};
    if (point_zones.stride == static_cast<std::ptrdiff_t>(sizeof(Zone)) &&
        reinterpret_cast<std::uintptr_t>(point_zones.data) % alignof(Zone) == 0) {
        const Zone* z = point_zones.data;
        for (std::size_t i = 0; i < n; ++i) {
            r.lowest = std::min(r.lowest, z[i]);
            r.highest = std::max(r.highest, z[i]);
        }
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            const Zone z = load(point_zones, i);
            r.lowest = std::min(r.lowest, z);
            r.highest = std::max(r.highest, z);
        }
    }
    return r;
}

template <class Zone>
void run_batch_by_zone(std::int32_t datum, column<const Zone> point_zones, batch_op op, method m,
                       const batch_arrays& v, unsigned threads) {
    if (v.n == 0) return;
    const zone_range<Zone> range = range_of(point_zones, v.n);
    if (!valid_zone(range.lowest) || !valid_zone(range.highest)) {
        for (std::size_t i = 0; i < v.n; ++i) {
            const Zone z = load(point_zones, i);
            if (!valid_zone(z)) {
                throw error("gx::zone: zone number must be 1 to 19, not " +
                            std::to_string(static_cast<long long>(z)) + " (zones[" +
                            std::to_string(i) + "])");
            }
        }
        // Changed back by another thread meanwhile: grouped() checks again.
    } else if (range.lowest == range.highest) {
        run_batch(constants_for(datum, static_cast<int>(range.lowest)), op, m, v, threads);
        return;
    }
    const bool direct = contiguous(v);
    const bool aliased = direct && outputs_overlap_inputs(v);
    const auto work = [&](std::size_t begin, std::size_t count) {
        grouped(datum, point_zones, op, m, v, begin, begin + count, direct, aliased);
    };
    if (threads == 1) {
        work(0, v.n);
    } else {
        const share_rule rule = shares_for(op, m);
        run_in_shares(v.n, threads, rule.min_share, rule.align, work);
    }
}

template void run_batch_by_zone(std::int32_t, column<const std::int32_t>, batch_op, method,
                                const batch_arrays&, unsigned);
template void run_batch_by_zone(std::int32_t, column<const std::int64_t>, batch_op, method,
                                const batch_arrays&, unsigned);

} // namespace gx::detail
