// The array engine: arrays as the C++ API's columns, its zone errors in
// Python's words. Every result, copy, grouping and thread is the C++ API's.
#include "engine.h"

#include <cstdint>
#include <string>

namespace gexo_python {

namespace {

// Keeps a null pointer null, so an output that is not wanted stays null in every slice. Otherwise
// it moves i elements by stride bytes: with stride -8 and i = 3 it gives p - 24, and with stride 0
// (a broadcast value) it gives p for every i.
template <class Pointer> // const char* or char*
Pointer advanced(Pointer p, std::ptrdiff_t stride, std::size_t i) {
    return p == nullptr ? p : p + static_cast<std::ptrdiff_t>(i) * stride;
}

// Gives gx::batch the job's four arrays as typed columns with their byte strides. s is passed even
// when it is null, as it is for convergence and scale.
gx::batch columns_of(const job& j) {
    const auto in = [](const input& v) {
        return gx::column<const double>{reinterpret_cast<const double*>(v.data), v.stride};
    };
    const auto out = [](const output& v) {
        return gx::column<double>{reinterpret_cast<double*>(v.data), v.stride};
    };
    return {j.n, in(j.a), in(j.b), out(j.r), out(j.s)};
}

template <class Zone> gx::column<const Zone> zone_column(const zone_array& z) {
    return {reinterpret_cast<const Zone*>(z.data), z.stride};
}

} // namespace

// Reads through memcpy because an element may be unaligned. A width of 4 reads an int32_t, and any
// other width reads an int64_t.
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

// Copies op, method and threads unchanged and moves each pointer forward by begin elements.
// Broadcast inputs (stride 0) stay where they are.
job slice_of(const job& j, std::size_t begin, std::size_t count) {
    job s = j;
    s.n = count;
    s.a.data = advanced(j.a.data, j.a.stride, begin);
    s.b.data = advanced(j.b.data, j.b.stride, begin);
    s.r.data = advanced(j.r.data, j.r.stride, begin);
    s.s.data = advanced(j.s.data, j.s.stride, begin);
    return s;
}

zone_array slice_of(const zone_array& zones, std::size_t begin) {
    return {advanced(zones.data, zones.stride, begin), zones.stride, zones.width};
}

// Gives a message such as "zone must be <range>, not 25 (element 3 of the zones)".
bad_zone::bad_zone(long long value, std::size_t index)
    : std::invalid_argument("zone must be " + gx::zone_range_text() + ", not " +
                            std::to_string(value) + " (element " + std::to_string(index) +
                            " of the zones)") {}

void run(const gx::projection& p, const job& j) {
    gx::run_batch(p.datum(), p.zone(), j.op, columns_of(j), j.method, j.threads);
}

// The generic lambda is built once per width, so memcpy reads exactly one element's bytes. When it
// throws, `to` already holds the zones before the bad one.
void copy_zones(const zone_array& zones, std::size_t n, std::int32_t* to) {
    const auto copy = [&](auto type) {
        using Zone = decltype(type);
        for (std::size_t i = 0; i < n; ++i) {
            Zone z;
            std::memcpy(&z, zones.data + static_cast<std::ptrdiff_t>(i) * zones.stride, sizeof z);
            // Checked before narrowing: an int64 of 2^32 + 5 would become 5 as an int32_t and
            // pass.
            if (!gx::zone::valid(z)) throw bad_zone(z, i);
            to[i] = static_cast<std::int32_t>(z);
        }
    };
    if (zones.width == 4) {
        copy(std::int32_t{});
    } else {
        copy(std::int64_t{});
    }
}

// Picks the column type by width; a copy made by copy_zones always has width 4.
void run(gx::datum d, const zone_array& zones, const job& j) {
    if (zones.width == 4) {
        gx::run_batch(d, zone_column<std::int32_t>(zones), j.op, columns_of(j), j.method,
                      j.threads);
    } else {
        gx::run_batch(d, zone_column<std::int64_t>(zones), j.op, columns_of(j), j.method,
                      j.threads);
    }
}

} // namespace gexo_python
