// The array engine: arrays as the C++ API's columns, its zone errors in
// Python's words. Every result, copy, grouping and thread is the C++ API's.
#include "engine.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

namespace gexo_python {

namespace {

template <class T> gx::column<T> advanced(gx::column<T> c, std::size_t i) {
    if (c.data == nullptr) return c;
    using byte = std::conditional_t<std::is_const_v<T>, const char, char>;
    return {reinterpret_cast<T*>(reinterpret_cast<byte*>(c.data) +
                                 static_cast<std::ptrdiff_t>(i) * c.stride),
            c.stride};
}

long long zone_at(const zone_array& z, std::size_t i) {
    const char* p = z.data + static_cast<std::ptrdiff_t>(i) * z.stride;
    if (z.width == 4) {
        std::int32_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    std::int64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class Zone> gx::column<const Zone> zone_column(const zone_array& z) {
    return {reinterpret_cast<const Zone*>(z.data), z.stride};
}

} // namespace

job slice_of(const job& j, std::size_t begin, std::size_t count) {
    job s = j;
    s.columns.n = count;
    s.columns.a = advanced(j.columns.a, begin);
    s.columns.b = advanced(j.columns.b, begin);
    s.columns.r = advanced(j.columns.r, begin);
    s.columns.s = advanced(j.columns.s, begin);
    return s;
}

zone_array slice_of(const zone_array& zones, std::size_t begin) {
    return {zones.data + static_cast<std::ptrdiff_t>(begin) * zones.stride, zones.stride,
            zones.width, zones.first + begin};
}

bad_zone::bad_zone(long long value, std::size_t index)
    : std::invalid_argument("zone must be 1 to 19 or I to XIX, not " + std::to_string(value) +
                            " (element " + std::to_string(index) + " of the zones)") {}

void run(gx::datum d, gx::zone z, const job& j) {
    gx::run_batch(d, z, j.op, j.columns, j.method, j.threads);
}

void check_zones(const zone_array& zones, std::size_t n) {
    // First the lowest and the highest, by a loop the compiler vectorises;
    // then, if one is out of range, which is the first.
    const auto in_range = [&zones, n](auto type) {
        using Zone = decltype(type);
        if (zones.stride != static_cast<std::ptrdiff_t>(sizeof(Zone)) ||
            reinterpret_cast<std::uintptr_t>(zones.data) % alignof(Zone) != 0) {
            return false;
        }
        const auto* z = reinterpret_cast<const Zone*>(zones.data);
        Zone lowest = 1, highest = 1;
        for (std::size_t i = 0; i < n; ++i) {
            lowest = std::min(lowest, z[i]);
            highest = std::max(highest, z[i]);
        }
        return lowest >= 1 && highest <= 19;
    };
    if (zones.width == 4 ? in_range(std::int32_t{}) : in_range(std::int64_t{})) return;
    for (std::size_t i = 0; i < n; ++i) {
        const long long z = zone_at(zones, i);
        if (z < 1 || z > 19) throw bad_zone(z, zones.first + i);
    }
}

void run(gx::datum d, const zone_array& zones, const job& j) {
    try {
        if (zones.width == 4) {
            gx::run_batch(d, zone_column<std::int32_t>(zones), j.op, j.columns, j.method,
                          j.threads);
        } else {
            gx::run_batch(d, zone_column<std::int64_t>(zones), j.op, j.columns, j.method,
                          j.threads);
        }
    } catch (const gx::error&) {
        // The C++ API found a zone out of range before writing anything: the
        // first one, in Python's words (unless another thread has changed it
        // back meanwhile).
        check_zones(zones, j.columns.n);
        throw;
    }
}

} // namespace gexo_python
