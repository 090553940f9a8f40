#include "zones.h"

#include <algorithm>
#include <string>

namespace gexo_cli {

bool zone_groups::group(std::span<const std::uint8_t> zones) {
    runs_.clear();
    order_.clear();
    for (std::uint8_t z : zones) {
        if (!gx::zone::valid(z)) gx::detail::throw_bad_zone(z);
    }
    const std::size_t n = zones.size();
    if (n == 0) return false;
    const std::uint8_t first = zones[0];
    if (std::all_of(zones.begin(), zones.end(), [first](std::uint8_t z) { return z == first; })) {
        runs_.push_back({first, 0, n});
        return false;
    }
    // A counting sort by zone.
    std::array<std::size_t, gx::zone::last + 2> start{};
    for (std::uint8_t z : zones)
        ++start[static_cast<std::size_t>(z) + 1];
    for (std::size_t z = 1; z < start.size(); ++z)
        start[z] += start[z - 1];
    for (int z = gx::zone::first; z <= gx::zone::last; ++z) {
        const std::size_t from = start[static_cast<std::size_t>(z)];
        const std::size_t count = start[static_cast<std::size_t>(z) + 1] - from;
        if (count > 0) runs_.push_back({z, from, count});
    }
    order_.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        order_[start[zones[i]]++] = static_cast<std::uint32_t>(i);
    return true;
}

void zone_groups::gather(std::span<const double> in, std::vector<double>& out) const {
    out.resize(order_.size());
    for (std::size_t k = 0; k < order_.size(); ++k)
        out[k] = in[order_[k]];
}

void zone_groups::scatter(std::span<const double> in, std::span<double> out) const {
    for (std::size_t k = 0; k < order_.size(); ++k)
        out[order_[k]] = in[k];
}

template <class F>
void zone_projections::by_zone(std::span<const std::uint8_t> zones, std::span<const double> a,
                               std::span<const double> b, std::span<double> c, std::span<double> d,
                               F f) {
    const std::size_t n = zones.size();
    if (a.size() != n || b.size() != n || c.size() != n || d.size() != n) {
        throw gx::error("zone_projections: spans of different lengths");
    }
    if (!groups_.group(zones)) {
        if (n > 0) f(get(groups_.runs()[0].zone), a, b, c, d);
        return;
    }
    groups_.gather(a, ga_);
    groups_.gather(b, gb_);
    gc_.resize(n);
    gd_.resize(n);
    for (const auto& r : groups_.runs()) {
        f(get(r.zone), std::span<const double>(ga_).subspan(r.begin, r.count),
          std::span<const double>(gb_).subspan(r.begin, r.count),
          std::span<double>(gc_).subspan(r.begin, r.count),
          std::span<double>(gd_).subspan(r.begin, r.count));
    }
    groups_.scatter(gc_, c);
    groups_.scatter(gd_, d);
}

void zone_projections::forward(std::span<const std::uint8_t> zones, std::span<const double> lat,
                               std::span<const double> lon, std::span<double> x,
                               std::span<double> y, gx::method m) {
    by_zone(zones, lat, lon, x, y,
            [m](const gx::projection& p, std::span<const double> a, std::span<const double> b,
                std::span<double> c, std::span<double> d) { p.forward(a, b, c, d, m); });
}

void zone_projections::inverse(std::span<const std::uint8_t> zones, std::span<const double> x,
                               std::span<const double> y, std::span<double> lat,
                               std::span<double> lon, gx::method m) {
    by_zone(zones, x, y, lat, lon,
            [m](const gx::projection& p, std::span<const double> a, std::span<const double> b,
                std::span<double> c, std::span<double> d) { p.inverse(a, b, c, d, m); });
}

} // namespace gexo_cli
