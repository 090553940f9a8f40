// Zones given per row: the projections of every zone a file uses, with their
// constants derived once. (The zone texts are read by gx::parse_zone.)
#pragma once

#include "gexo.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace gexo_cli {

// Points of several zones put in order zone by zone, so that each zone's
// points are converted by one batch call, and their results put back.
class zone_groups {
  public:
    struct run {
        int zone;
        std::size_t begin, count; // in the grouped order
    };

    // Groups the points by their zones (gx::zone numbers; anything else throws
    // gx::error). False when all are of one zone (or there are none): then
    // nothing needs reordering and runs() has that one zone.
    bool group(std::span<const std::uint8_t> zones);
    const std::vector<run>& runs() const { return runs_; }

    // in (in the points' order) into out (grouped), and back.
    void gather(std::span<const double> in, std::vector<double>& out) const;
    void scatter(std::span<const double> in, std::span<double> out) const;

  private:
    std::vector<std::uint32_t> order_; // point indices, zone by zone
    std::vector<run> runs_;
};

// The projections of one datum, one per zone, each made the first time it
// is used. Not thread-safe: one object per converter.
class zone_projections {
  public:
    explicit zone_projections(gx::datum d) : datum_(d) {}
    gx::datum datum() const { return datum_; }

    // The projection of zone z.
    const gx::projection& get(int z) {
        auto& p = cache_[static_cast<std::size_t>(z)];
        if (!p) p.emplace(datum_, gx::zone(z));
        return *p;
    }

    // Batch forms over points whose zones are given one per point: the points of each zone are
    // gathered and converted by that zone's batch, so the result of every point has the same bits
    // as the one-zone batch. The spans have equal lengths; outputs must not be inputs.
    void forward(std::span<const std::uint8_t> zones, std::span<const double> lat,
                 std::span<const double> lon, std::span<double> x, std::span<double> y,
                 gx::method m = gx::method::exact);
    void inverse(std::span<const std::uint8_t> zones, std::span<const double> x,
                 std::span<const double> y, std::span<double> lat, std::span<double> lon,
                 gx::method m = gx::method::exact);

  private:
    template <class F>
    void by_zone(std::span<const std::uint8_t> zones, std::span<const double> a,
                 std::span<const double> b, std::span<double> c, std::span<double> d, F f);

    gx::datum datum_;
    std::array<std::optional<gx::projection>, gx::zone::last + 1> cache_;
    zone_groups groups_;
    std::vector<double> ga_, gb_, gc_, gd_;
};

} // namespace gexo_cli
