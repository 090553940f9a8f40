#include "zones.h"

#include "angles.h"

#include <algorithm>
#include <string>

namespace gexo_cli {

namespace {

constexpr std::string_view romans[20] = {"",    "I",    "II",  "III",  "IV",    "V",   "VI",
                                         "VII", "VIII", "IX",  "X",    "XI",    "XII", "XIII",
                                         "XIV", "XV",   "XVI", "XVII", "XVIII", "XIX"};

bool starts_with(std::string_view s, std::string_view p) {
    return s.substr(0, p.size()) == p;
}

bool ends_with(std::string_view s, std::string_view p) {
    return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

} // namespace

std::string_view roman_zone(int zone) {
    return zone >= 1 && zone <= 19 ? romans[zone] : std::string_view{};
}

int parse_zone_text(std::string_view text) {
    // Full-width digits and letters, the Roman numeral characters and the
    // ideographic space made ASCII; anything else kept as it is.
    std::string s;
    for (std::size_t i = 0; i < text.size();) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        if (b0 == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
            const auto b2 = static_cast<unsigned char>(text[i + 2]);
            if (b2 >= 0xA0 && b2 <= 0xAB) { // U+2160 to U+216B: Ⅰ to Ⅻ
                s.append(romans[b2 - 0xA0 + 1]);
                i += 3;
                continue;
            }
            if (b2 >= 0xB0 && b2 <= 0xBB) { // U+2170 to U+217B: ⅰ to ⅻ
                s.append(romans[b2 - 0xB0 + 1]);
                i += 3;
                continue;
            }
        }
        if (b0 == 0xEF && i + 2 < text.size()) {
            // U+FF01 to U+FF5E: EF BC 81 to EF BD 9E.
            const auto b1 = static_cast<unsigned char>(text[i + 1]);
            const auto b2 = static_cast<unsigned char>(text[i + 2]);
            const unsigned cp = (0xFu << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
            if (cp >= 0xFF01 && cp <= 0xFF5E) {
                s += static_cast<char>(cp - 0xFEE0);
                i += 3;
                continue;
            }
        }
        if (text.substr(i, 3) == "\xE3\x80\x80") { // ideographic space
            s += ' ';
            i += 3;
            continue;
        }
        s += text[i];
        ++i;
    }
    std::string_view v = s;
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t'))
        v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t'))
        v.remove_suffix(1);
    if (starts_with(v, "第")) v.remove_prefix(std::string_view("第").size());
    if (ends_with(v, "系")) v.remove_suffix(std::string_view("系").size());
    if (v.empty() || v.front() == ' ' || v.back() == ' ') return 0;
    return parse_zone(v);
}

bool zone_groups::group(std::span<const std::uint8_t> zones) {
    runs_.clear();
    order_.clear();
    for (std::uint8_t z : zones) {
        if (z < 1 || z > 19) gx::detail::throw_bad_zone(z);
    }
    const std::size_t n = zones.size();
    if (n == 0) return false;
    const std::uint8_t first = zones[0];
    if (std::all_of(zones.begin(), zones.end(), [first](std::uint8_t z) { return z == first; })) {
        runs_.push_back({first, 0, n});
        return false;
    }
    // A counting sort by zone.
    std::array<std::size_t, 21> start{};
    for (std::uint8_t z : zones)
        ++start[static_cast<std::size_t>(z) + 1];
    for (std::size_t z = 1; z < start.size(); ++z)
        start[z] += start[z - 1];
    for (int z = 1; z <= 19; ++z) {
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
