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

namespace gx::detail {

namespace {

// Points copied at a time where the outputs overlap the inputs of a fast
// kernel, which may not write over what it still reads.
constexpr std::size_t copy_chunk = 256;

bool overlap(const double* a, const double* b, std::size_t n) {
    if (a == nullptr || b == nullptr || n == 0) return false;
    const auto a0 = reinterpret_cast<std::uintptr_t>(a);
    const auto b0 = reinterpret_cast<std::uintptr_t>(b);
    const std::size_t bytes = n * sizeof(double);
    return a0 < b0 + bytes && b0 < a0 + bytes;
}

bool outputs_overlap_inputs(const batch_arrays& v) {
    return overlap(v.a, v.r, v.n) || overlap(v.a, v.s, v.n) || overlap(v.b, v.r, v.n) ||
           overlap(v.b, v.s, v.n);
}

// p + i, or null for an output not wanted.
double* at(double* p, std::size_t i) {
    return p != nullptr ? p + i : nullptr;
}

void exact_forward(const series& s, const double* lat, const double* lon, double* x, double* y,
                   std::size_t n) {
    fp_guard guard;
    for (std::size_t i = 0; i < n; ++i) {
        const xy r = forward_point(s, lat[i], lon[i]);
        x[i] = r.x;
        y[i] = r.y;
    }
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

// Points grouped at a time: the chunk's arrays live on the stack.
constexpr std::size_t group_chunk = 1024;
static_assert(group_chunk <= std::numeric_limits<std::uint16_t>::max());

bool valid_zone(int z) {
    return z >= zone_min && z <= zone_max;
}

// Points [begin, end) of a batch, each in its own zone, on this thread: each
// chunk's zones read once and checked, its points sorted by zone (a counting
// sort), each zone's points computed by one call, the results put back.
void grouped(std::int32_t datum, std::span<const int> zones, batch_op op, method m,
             const batch_arrays& v, std::size_t begin, std::size_t end, bool aliased) {
    double a[group_chunk], b[group_chunk], r[group_chunk], s[group_chunk];
    std::uint16_t from[group_chunk]; // where each sorted point came from, within the chunk
    std::uint8_t zone_of[group_chunk];
    constexpr std::uint8_t no_zone = 0; // a zone changed to a number out of range
    static_assert(zone_min > no_zone && zone_max < 255);
    for (std::size_t i = begin; i < end; i += group_chunk) {
        const std::size_t size = std::min(group_chunk, end - i);
        // first[z + 1]: how many points of zone z; then first[z]: where zone z starts.
        std::array<std::size_t, zone_max + 2> first{};
        for (std::size_t t = 0; t < size; ++t) {
            const int z = zones[i + t]; // read once: zone_of is what counts
            zone_of[t] = valid_zone(z) ? static_cast<std::uint8_t>(z) : no_zone;
            ++first[zone_of[t] + 1u];
        }
        if (first[zone_of[0] + 1u] == size && zone_of[0] != no_zone) {
            // One zone: the chunk where it lies.
            one_thread(constants_for(datum, zone_of[0]), op, m, v.a + i, v.b + i, at(v.r, i),
                       at(v.s, i), size, aliased);
            continue;
        }
        for (std::size_t z = 1; z < first.size(); ++z)
            first[z] += first[z - 1];
        std::array<std::size_t, zone_max + 2> next = first;
        for (std::size_t t = 0; t < size; ++t) {
            const std::size_t q = next[zone_of[t]]++;
            from[q] = static_cast<std::uint16_t>(t);
            a[q] = v.a[i + t];
            b[q] = v.b[i + t];
        }
        for (std::size_t q = 0; q < first[no_zone + 1u]; ++q) {
            r[q] = std::numeric_limits<double>::quiet_NaN();
            s[q] = std::numeric_limits<double>::quiet_NaN();
        }
        for (int z = zone_min; z <= zone_max; ++z) {
            const std::size_t lo = first[static_cast<std::size_t>(z)];
            const std::size_t count = first[static_cast<std::size_t>(z) + 1] - lo;
            if (count > 0) {
                one_thread(constants_for(datum, z), op, m, a + lo, b + lo,
                           v.r != nullptr ? r + lo : nullptr, v.s != nullptr ? s + lo : nullptr,
                           count, false);
            }
        }
        for (std::size_t q = 0; q < size; ++q) {
            if (v.r != nullptr) v.r[i + from[q]] = r[q];
            if (v.s != nullptr) v.s[i + from[q]] = s[q];
        }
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
    const bool aliased = outputs_overlap_inputs(v);
    if (threads == 1 || (aliased && op != batch_op::factors)) {
        one_thread(c, op, m, v.a, v.b, v.r, v.s, v.n, aliased);
        return;
    }
    const share_rule rule = shares_for(op, m);
    run_in_shares(v.n, threads, rule.min_share, rule.align,
                  [&](std::size_t begin, std::size_t count) {
                      one_thread(c, op, m, v.a + begin, v.b + begin, at(v.r, begin), at(v.s, begin),
                                 count, aliased);
                  });
}

void run_batch_by_zone(std::int32_t datum, std::span<const int> zones, batch_op op, method m,
                       const batch_arrays& v, unsigned threads) {
    if (v.n == 0) return;
    int first = 0;
    bool one = true;
    for (std::size_t i = 0; i < v.n; ++i) {
        const int z = zones[i];
        if (!valid_zone(z)) {
            throw error("gx::zone: zone number must be 1 to 19, not " + std::to_string(z) +
                        " (zones[" + std::to_string(i) + "])");
        }
        if (i == 0) first = z;
        one = one && z == first;
    }
    if (one) {
        run_batch(constants_for(datum, first), op, m, v, threads);
        return;
    }
    const bool aliased = outputs_overlap_inputs(v);
    if (threads == 1) {
        grouped(datum, zones, op, m, v, 0, v.n, aliased);
        return;
    }
    const share_rule rule = shares_for(op, m);
    run_in_shares(v.n, threads, rule.min_share, rule.align,
                  [&](std::size_t begin, std::size_t count) {
                      grouped(datum, zones, op, m, v, begin, begin + count, aliased);
                  });
}

} // namespace gx::detail
