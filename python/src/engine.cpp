// The array engine: strided and broadcast arrays and per-point zones made
// contiguous for the C++ API's batch forms, which compute every result,
// group the points by zone and split the work over threads. This file only
// moves numbers.
#include "engine.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace gexo_python {

namespace {

// Points copied at a time where an array is not contiguous (and zones): on
// one thread, few enough that the copies stay in the cache; on several, enough
// that the threads the C++ API starts for each part cost little (starting
// them for every 2^18 points made the fast path several times slower).
std::size_t part_points(unsigned threads) {
    return threads == 1 ? std::size_t{1} << 14 : std::size_t{1} << 20;
}

// The copies, kept by each thread from call to call (8 MiB an array at most):
// memory fresh from the system costs a page fault a page when first written,
// more than copying the numbers into it.
struct scratch {
    std::vector<double> a, b, r, s;
    std::vector<int> zones;
};

scratch& thread_scratch() {
    thread_local scratch buffers;
    return buffers;
}

bool contiguous(const char* data, std::ptrdiff_t stride) {
    return stride == static_cast<std::ptrdiff_t>(sizeof(double)) &&
           reinterpret_cast<std::uintptr_t>(data) % alignof(double) == 0;
}

bool two_outputs(operation op) {
    return op == operation::forward || op == operation::inverse;
}

// Points [begin, begin + count) of an input, contiguous: the array itself, or
// a copy in buffer.
std::span<const double> contiguous_input(const input& v, std::size_t begin, std::size_t count,
                                         std::vector<double>& buffer) {
    if (contiguous(v.data, v.stride)) {
        return {reinterpret_cast<const double*>(v.data) + begin, count};
    }
    buffer.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        buffer[i] = v.at(begin + i);
    return buffer;
}

// The same for an output (empty: not wanted); put_back writes a buffer where
// it belongs.
std::span<double> contiguous_output(const output& v, std::size_t begin, std::size_t count,
                                    std::vector<double>& buffer) {
    if (v.data == nullptr) return {};
    if (contiguous(v.data, v.stride)) {
        return {reinterpret_cast<double*>(v.data) + begin, count};
    }
    buffer.resize(count);
    return buffer;
}

void put_back(const output& v, std::size_t begin, std::span<const double> values) {
    if (v.data == nullptr || contiguous(v.data, v.stride)) return;
    for (std::size_t i = 0; i < values.size(); ++i)
        v.set(begin + i, values[i]);
}

// Points [begin, begin + count) of the zones, copied for the C++ API, each
// checked as it is copied: the copy is the engine's own, which no other
// thread can change.
std::span<const int> copied_zones(const zone_array& z, std::size_t begin, std::size_t count,
                                  std::vector<int>& buffer) {
    buffer.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const long long v = z.at(begin + i);
        if (v < 1 || v > 19) throw bad_zone(v, z.first + begin + i);
        buffer[i] = static_cast<int>(v);
    }
    return buffer;
}

// The operation on contiguous arrays, all in the zone of p.
struct in_zone {
    const gx::projection& p;

    void operator()(const job& j, std::size_t, std::size_t, std::span<const double> a,
                    std::span<const double> b, std::span<double> r, std::span<double> s) const {
        switch (j.op) {
        case operation::forward:
            p.forward(a, b, r, s, j.method, j.threads);
            break;
        case operation::inverse:
            p.inverse(a, b, r, s, j.method, j.threads);
            break;
        case operation::convergence:
            p.convergence(a, b, r, j.method, j.threads);
            break;
        case operation::scale:
            p.scale(a, b, r, j.method, j.threads);
            break;
        }
    }
};

// The operation on contiguous arrays, each point in its own zone.
struct in_zones {
    gx::datum d;
    const zone_array& zones;

    void operator()(const job& j, std::size_t begin, std::size_t count, std::span<const double> a,
                    std::span<const double> b, std::span<double> r, std::span<double> s) const {
        const std::span<const int> z = copied_zones(zones, begin, count, thread_scratch().zones);
        switch (j.op) {
        case operation::forward:
            gx::forward(d, z, a, b, r, s, j.method, j.threads);
            break;
        case operation::inverse:
            gx::inverse(d, z, a, b, r, s, j.method, j.threads);
            break;
        case operation::convergence:
            gx::convergence(d, z, a, b, r, j.method, j.threads);
            break;
        case operation::scale:
            gx::scale(d, z, a, b, r, j.method, j.threads);
            break;
        }
    }
};

// Runs compute on the job's points: in one call where every array is
// contiguous (direct), else part by part through copies.
template <class Compute> void in_parts(const job& j, bool direct, const Compute& compute) {
    scratch& buffers = thread_scratch();
    const std::size_t part = direct ? std::max<std::size_t>(j.n, 1) : part_points(j.threads);
    for (std::size_t begin = 0; begin < j.n; begin += part) {
        const std::size_t count = std::min(part, j.n - begin);
        const std::span<const double> a = contiguous_input(j.a, begin, count, buffers.a);
        const std::span<const double> b = contiguous_input(j.b, begin, count, buffers.b);
        const std::span<double> r = contiguous_output(j.r, begin, count, buffers.r);
        const std::span<double> s = contiguous_output(j.s, begin, count, buffers.s);
        compute(j, begin, count, a, b, r, s);
        put_back(j.r, begin, r);
        put_back(j.s, begin, s);
    }
}

bool contiguous_doubles(const job& j) {
    return contiguous(j.a.data, j.a.stride) && contiguous(j.b.data, j.b.stride) &&
           contiguous(j.r.data, j.r.stride) &&
           (!two_outputs(j.op) || contiguous(j.s.data, j.s.stride));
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
    : std::invalid_argument("zone must be 1 to 19 or I to XIX, not " + std::to_string(value) +
                            " (element " + std::to_string(index) + " of the zones)") {}

void run(const gx::projection& p, const job& j) {
    in_parts(j, contiguous_doubles(j), in_zone{p});
}

void check_zones(const zone_array& zones, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const long long z = zones.at(i);
        if (z < 1 || z > 19) throw bad_zone(z, zones.first + i);
    }
}

void run(gx::datum d, const zone_array& zones, const job& j) {
    in_parts(j, false, in_zones{d, zones});
}

} // namespace gexo_python
