// The array engine: strided and broadcast arrays, per-point zones and threads
// around the C++ API's batch and one-point forms. Every result comes from the
// C++ API itself; this file only moves numbers and splits work.
#include "engine.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace gexo_python {

namespace {

// Points per chunk where the arrays must be gathered into contiguous buffers
// (strided or broadcast arrays, per-point zones): small enough for the stack
// and the cache, large enough that each batch call is long.
constexpr std::size_t chunk = 512;

// Calls work(begin, count) on contiguous shares of [0, n), one per thread
// (threads 0: one per hardware thread), none smaller than min_share points.
// This thread takes the last share, and the rest of the work too if the
// system refuses a thread.
template <class Work> void in_shares(std::size_t n, unsigned threads, const Work& work) {
    constexpr std::size_t min_share = 2048; // starting a thread costs about that many points
    std::size_t count = threads != 0 ? threads : std::max(1U, std::thread::hardware_concurrency());
    count = std::min(count, std::max<std::size_t>(1, n / min_share));
    const std::size_t share = (n + count - 1) / count;
    std::vector<std::thread> pool;
    std::size_t begin = 0;
    try {
        pool.reserve(count - 1);
        for (std::size_t t = 0; t + 1 < count && begin + share < n; ++t, begin += share) {
            pool.emplace_back(work, begin, share);
        }
    } catch (const std::system_error&) {
    }
    work(begin, n - begin);
    for (std::thread& th : pool)
        th.join();
}

// The C++ API's batch forms with a method and threads, where it has them
// (the batch forward always has).
template <class P>
concept batch_inverse_with_method = requires(const P& p, std::span<const double> in,
                                             std::span<double> out, gx::method m, unsigned t) {
    p.inverse(in, in, out, out, m, t);
};

template <class P>
concept batch_convergence_and_scale_with_method = requires(const P& p, std::span<const double> in,
                                                           std::span<double> out, gx::method m,
                                                           unsigned t) {
    p.convergence(in, in, out, m, t);
    p.scale(in, in, out, m, t);
};

// The batch inverse: by the method asked for where the C++ API offers one;
// otherwise the exact inverse, on this module's own threads.
template <class P>
void inverse_batch(const P& p, std::span<const double> x, std::span<const double> y,
                   std::span<double> lat, std::span<double> lon, gx::method m, unsigned threads) {
    if constexpr (batch_inverse_with_method<P>) {
        p.inverse(x, y, lat, lon, m, threads);
    } else {
        (void)m;
        in_shares(x.size(), threads, [&](std::size_t begin, std::size_t count) {
            p.inverse(x.subspan(begin, count), y.subspan(begin, count), lat.subspan(begin, count),
                      lon.subspan(begin, count));
        });
    }
}

// Convergence or scale of a batch: the same choice.
template <class P>
void convergence_or_scale_batch(const P& p, operation op, std::span<const double> lat,
                                std::span<const double> lon, std::span<double> r, gx::method m,
                                unsigned threads) {
    if constexpr (batch_convergence_and_scale_with_method<P>) {
        if (op == operation::convergence) {
            p.convergence(lat, lon, r, m, threads);
        } else {
            p.scale(lat, lon, r, m, threads);
        }
    } else {
        (void)m;
        in_shares(lat.size(), threads, [&](std::size_t begin, std::size_t count) {
            for (std::size_t i = begin; i < begin + count; ++i) {
                r[i] = op == operation::convergence ? p.convergence(lat[i], lon[i])
                                                    : p.scale(lat[i], lon[i]);
            }
        });
    }
}

bool contiguous(const void* data, std::ptrdiff_t stride) {
    return stride == static_cast<std::ptrdiff_t>(sizeof(double)) &&
           reinterpret_cast<std::uintptr_t>(data) % alignof(double) == 0;
}

bool two_outputs(operation op) {
    return op == operation::forward || op == operation::inverse;
}

// One operation on k contiguous points, all in the zone of p, on this thread.
void compute(const gx::projection& p, operation op, gx::method m, const double* a, const double* b,
             double* r, double* s, std::size_t k) {
    switch (op) {
    case operation::forward:
        p.forward({a, k}, {b, k}, {r, k}, {s, k}, m, 1);
        break;
    case operation::inverse:
        inverse_batch(p, {a, k}, {b, k}, {r, k}, {s, k}, m, 1);
        break;
    case operation::convergence:
    case operation::scale:
        convergence_or_scale_batch(p, op, {a, k}, {b, k}, {r, k}, m, 1);
        break;
    }
}

// Points [begin, begin + count) of a job in one zone, through buffers.
void gathered(const gx::projection& p, const job& j, std::size_t begin, std::size_t count) {
    double a[chunk], b[chunk], r[chunk], s[chunk];
    const bool both = two_outputs(j.op);
    for (std::size_t i = begin, end = begin + count; i < end; i += chunk) {
        const std::size_t k = std::min(chunk, end - i);
        for (std::size_t t = 0; t < k; ++t) {
            a[t] = j.a.at(i + t);
            b[t] = j.b.at(i + t);
        }
        compute(p, j.op, j.method, a, b, r, s, k);
        for (std::size_t t = 0; t < k; ++t) {
            j.r.set(i + t, r[t]);
            if (both) j.s.set(i + t, s[t]);
        }
    }
}

using zone_table = std::array<std::optional<gx::projection>, gx::zones.size()>;

// Points [begin, begin + count) of a job, each in its own zone: each chunk is
// sorted by zone (a counting sort), each zone's points go through one batch
// call, and the results go back to their places.
void gathered_by_zone(const zone_table& table, const zone_array& zones, const job& j,
                      std::size_t begin, std::size_t count) {
    double a[chunk], b[chunk], r[chunk], s[chunk];
    std::uint16_t place[chunk]; // where each sorted point came from, within the chunk
    std::uint8_t zone_of[chunk];
    const bool both = two_outputs(j.op);
    for (std::size_t i = begin, end = begin + count; i < end; i += chunk) {
        const std::size_t k = std::min(chunk, end - i);
        std::array<std::size_t, gx::zone::last + 1> first{}; // where zone z's points start
        for (std::size_t t = 0; t < k; ++t) {
            zone_of[t] = static_cast<std::uint8_t>(zones.at(i + t));
            ++first[zone_of[t]];
        }
        std::size_t sum = 0;
        for (std::size_t& f : first) {
            const std::size_t c = f;
            f = sum;
            sum += c;
        }
        std::array<std::size_t, gx::zone::last + 1> next = first;
        for (std::size_t t = 0; t < k; ++t) {
            const std::size_t q = next[zone_of[t]]++;
            place[q] = static_cast<std::uint16_t>(t);
            a[q] = j.a.at(i + t);
            b[q] = j.b.at(i + t);
        }
        for (const gx::zone_info& zone : gx::zones) {
            const auto z = static_cast<std::size_t>(zone.number);
            const std::size_t lo = first[z];
            const std::size_t hi = zone.number < gx::zone::last ? first[z + 1] : k;
            if (hi > lo) {
                compute(*table[static_cast<std::size_t>(zone.number - gx::zone::first)], j.op,
                        j.method, a + lo, b + lo, r + lo, s + lo, hi - lo);
            }
        }
        for (std::size_t q = 0; q < k; ++q) {
            j.r.set(i + place[q], r[q]);
            if (both) j.s.set(i + place[q], s[q]);
        }
    }
}

} // namespace

long long zone_array::at(std::size_t i) const {
    const char* p = data + static_cast<std::ptrdiff_t>(i) * stride;
    if (width == 4) {
        std::int32_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    std::int64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

bad_zone::bad_zone(long long value, std::size_t index)
    : std::invalid_argument("zone must be " + gx::zone_range_text() + ", not " +
                            std::to_string(value) + " (element " + std::to_string(index) +
                            " of the zones)") {}

bool has_fast_inverse() {
    return batch_inverse_with_method<gx::projection>;
}

bool has_fast_convergence_and_scale() {
    return batch_convergence_and_scale_with_method<gx::projection>;
}

void run(const gx::projection& p, const job& j) {
    const bool flat = contiguous(j.a.data, j.a.stride) && contiguous(j.b.data, j.b.stride) &&
                      contiguous(j.r.data, j.r.stride) &&
                      (!two_outputs(j.op) || contiguous(j.s.data, j.s.stride));
    const auto in = [&](const input& v) {
        return std::span<const double>(reinterpret_cast<const double*>(v.data), j.n);
    };
    const auto out = [&](const output& v) {
        return std::span<double>(reinterpret_cast<double*>(v.data), j.n);
    };
    if (flat && j.op == operation::forward) {
        p.forward(in(j.a), in(j.b), out(j.r), out(j.s), j.method, j.threads);
    } else if (flat && j.op == operation::inverse) {
        inverse_batch(p, in(j.a), in(j.b), out(j.r), out(j.s), j.method, j.threads);
    } else if (flat) {
        convergence_or_scale_batch(p, j.op, in(j.a), in(j.b), out(j.r), j.method, j.threads);
    } else {
        in_shares(j.n, j.threads,
                  [&](std::size_t begin, std::size_t count) { gathered(p, j, begin, count); });
    }
}

std::uint32_t check_zones(const zone_array& zones, std::size_t n) {
    std::uint32_t used = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const long long z = zones.at(i);
        if (!gx::zone::valid(z)) throw bad_zone(z, i);
        used |= 1U << z;
    }
    return used;
}

void run(gx::datum d, std::uint32_t used, const zone_array& zones, const job& j) {
    zone_table table;
    static_assert(gx::zone::last < 32, "a bit of `used` for each zone");
    for (const gx::zone_info& z : gx::zones) {
        if (used & (1U << z.number)) {
            table[static_cast<std::size_t>(z.number - gx::zone::first)].emplace(d,
                                                                                gx::zone(z.number));
        }
    }
    in_shares(j.n, j.threads, [&](std::size_t begin, std::size_t count) {
        gathered_by_zone(table, zones, j, begin, count);
    });
}

} // namespace gexo_python
