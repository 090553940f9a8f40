#include "checks.h"

#include <gexo/plausibility.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <utility>

namespace gexo_python {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// In position_check's flags, beside the gx::doubt bits: the projection
// cannot give the point, or its inputs are not finite (NaN by themselves).
constexpr std::uint8_t fault_bit = 0x80;
constexpr std::uint8_t not_finite_bit = 0x40;

// An output read back.
double read(const output& out, std::size_t i) {
    return input{out.data, out.stride}.at(i);
}

bool same_array(const input& in, const output& out) {
    return out.data != nullptr && out.data == in.data && out.stride == in.stride;
}

// Points per piece where convergence and scale compute the Y of each
// position for the check: buffers of a few tens of kilobytes.
constexpr std::size_t piece = 4096;

// Points per thread at least: a pass over them costs far more than a thread.
constexpr std::size_t min_part = std::size_t{1} << 16;

// Whether an array's elements lie one after another, aligned: read as doubles.
bool plain_doubles(const char* data, std::ptrdiff_t stride) {
    return stride == static_cast<std::ptrdiff_t>(sizeof(double)) &&
           reinterpret_cast<std::uintptr_t>(data) % alignof(double) == 0;
}

bool finite(double a, double b) {
    return std::isfinite(a) && std::isfinite(b);
}

// Points the projection gives, told at a glance without asking the library:
// positions in Japan lie within 33 degrees of every zone's central meridian,
// and X and Y within 1000 km of a zone's origin lie within its domain (every
// zone's poles lie more than 5000 km away, its reach east and west beyond
// 18 000 km). No branches: blocks of them are tested a vector at a time.
bool given_at_a_glance(bool inverse, double a, double b) {
    return inverse ? (std::abs(a) <= 1e6) & (std::abs(b) <= 1e6)
                   : gx::latitude_in_japan(a) & gx::longitude_in_japan(b);
}

template <class Item> void append_first(std::vector<Item>& to, const std::vector<Item>& from) {
    for (const Item& x : from) {
        if (to.size() == position_check::shown) return;
        to.push_back(x);
    }
}

} // namespace

int zones_of_job::at(std::size_t i) const {
    return one != nullptr ? one->zone().number() : static_cast<int>(many->at(i));
}

position_check::position_check(const job& j, const zones_of_job& zones, bool doubts)
    : j_(j), zones_(zones), doubts_(doubts) {}

const gx::projection& position_check::projection_of(std::size_t i) const {
    if (zones_.one != nullptr) return *zones_.one;
    // Every datum's and zone's, made once (a few microseconds) on first use.
    static const std::vector<gx::projection> all = [] {
        std::vector<gx::projection> v;
        for (const gx::ellipsoid& e : gx::ellipsoids) {
            for (const gx::zone_info& z : gx::zones)
                v.emplace_back(e.datum, gx::zone(z.number));
        }
        return v;
    }();
    const auto datum = static_cast<std::size_t>(zones_.datum);
    const auto zone = static_cast<std::size_t>(zones_.at(i) - gx::zone::first);
    return all[datum * gx::zones.size() + zone];
}

gx::domain_fault position_check::fault_of(std::size_t i, double a, double b, double y) const {
    if (!finite(a, b) || given_at_a_glance(j_.op == operation::inverse, a, b)) {
        return gx::domain_fault::none;
    }
    const gx::projection& p = projection_of(i);
    if (j_.op == operation::inverse) return p.check_xy(a, b);
    // Convergence and scale compute no Y: the forward's, for the few far
    // from Japan. The forward's own Y not known yet: the latitude and the
    // longitude alone.
    const bool factors = j_.op == operation::convergence || j_.op == operation::scale;
    if (factors && std::isnan(y)) y = p.forward(a, b).y;
    return p.check_position(a, b, {0.0, std::isnan(y) ? 0.0 : y});
}

// Runs scan(begin, count, part) over contiguous parts of the points, on up
// to the job's number of threads (this one takes the last part, and the
// rest if the system refuses a thread); parts[k] is part k's.
template <class Scan>
void position_check::in_parts(const Scan& scan, std::vector<part>& parts) const {
    std::vector<std::pair<std::size_t, part>> found; // by the part's first point
    std::mutex m;
    gx::in_shares(j_.n, j_.threads, min_part, [&](std::size_t begin, std::size_t count) {
        part p;
        scan(begin, count, p);
        const std::lock_guard<std::mutex> lock(m);
        found.emplace_back(begin, std::move(p));
    });
    std::sort(found.begin(), found.end(),
              [](const auto& x, const auto& y) { return x.first < y.first; });
    parts.clear();
    for (auto& f : found)
        parts.push_back(std::move(f.second));
}

void position_check::before() {
    const bool in_place = same_array(j_.a, j_.r) || same_array(j_.b, j_.r) ||
                          same_array(j_.a, j_.s) || same_array(j_.b, j_.s);
    const bool factors = j_.op == operation::convergence || j_.op == operation::scale;
    if (!in_place && !(factors && doubts_)) return; // after() reads everything itself
    early_ = true;
    flags_.assign(j_.n, 0);
    std::vector<part> parts;
    in_parts([this](std::size_t b, std::size_t c, part& p) { before(b, c, p); }, parts);
    for (const part& p : parts) {
        append_first(early_doubts_, p.early_doubts);
        append_first(early_faults_, p.early_faults);
    }
}

void position_check::before(std::size_t first, std::size_t n, part& out) {
    const bool factors = j_.op == operation::convergence || j_.op == operation::scale;
    // Convergence and scale: the X and Y of each position, by the fast
    // forward, a piece at a time (within 1e-8 m of exact where the check's
    // distances matter; the east-west bound lies far beyond).
    double xs[piece], ys[piece];
    for (std::size_t begin = first; begin < first + n; begin += piece) {
        const std::size_t count = std::min(piece, first + n - begin);
        std::fill(xs, xs + count, nan);
        std::fill(ys, ys + count, nan);
        if (factors && doubts_) {
            job f = j_;
            f.op = operation::forward;
            f.method = gx::method::fast;
            f.threads = 1;
            f.n = count;
            f.a.data += static_cast<std::ptrdiff_t>(begin) * j_.a.stride;
            f.b.data += static_cast<std::ptrdiff_t>(begin) * j_.b.stride;
            f.r = {reinterpret_cast<char*>(xs), sizeof(double)};
            f.s = {reinterpret_cast<char*>(ys), sizeof(double)};
            if (zones_.one != nullptr) {
                run(*zones_.one, f);
            } else {
                run(zones_.datum, slice_of(*zones_.many, begin), f);
            }
        }
        // Convergence and scale of plain arrays, most of them in Japan and
        // near their meridian: blocks of such positions at a glance.
        const bool glance = factors && doubts_ && plain_doubles(j_.a.data, j_.a.stride) &&
                            plain_doubles(j_.b.data, j_.b.stride);
        constexpr std::size_t block = 256;
        for (std::size_t t = 0; t < count; ++t) {
            if (glance && t % block == 0) {
                const auto* la = reinterpret_cast<const double*>(j_.a.data) + begin;
                const auto* lo = reinterpret_cast<const double*>(j_.b.data) + begin;
                const std::size_t stop = std::min(count, t + block);
                bool all = true;
                for (std::size_t k = t; k < stop; ++k) {
                    all &= gx::latitude_in_japan(la[k]) & gx::longitude_in_japan(lo[k]) &
                           (std::abs(xs[k]) <= gx::far_north_south_m) &
                           (std::abs(ys[k]) <= gx::default_warn_distance_m);
                }
                if (all) {
                    t = stop - 1;
                    continue;
                }
            }
            const std::size_t i = begin + t;
            const double a = j_.a.at(i), b = j_.b.at(i);
            if (!finite(a, b)) {
                flags_[i] = not_finite_bit;
                continue;
            }
            // The forward's own Y is known only after: its east-west bound then.
            if (!given_at_a_glance(j_.op == operation::inverse, a, b) &&
                fault_of(i, a, b, ys[t]) != gx::domain_fault::none) {
                flags_[i] = fault_bit;
                if (out.early_faults.size() < shown) {
                    out.early_faults.push_back({i, a, b, {xs[t], ys[t]}});
                }
                continue;
            }
            if (!doubts_) continue;
            const bool inv = j_.op == operation::inverse;
            const std::uint8_t d =
                inv ? gx::doubts_of(nan, nan, {a, b}) : gx::doubts_of(a, b, {xs[t], ys[t]});
            flags_[i] = d;
            if (d != gx::doubt_none && out.early_doubts.size() < shown) {
                out.early_doubts.push_back(
                    {i, inv ? nan : a, inv ? nan : b, inv ? gx::xy{a, b} : gx::xy{xs[t], ys[t]}});
            }
        }
    }
}

void position_check::note_fault(part& out, std::size_t i, gx::domain_fault f, double a,
                                double b) const {
    if (out.found.faulty++ < shown) {
        // The command's words for the same row (a bad row, not converted).
        out.found.faults.push_back(
            {i, gx::domain_text(projection_of(i), f, j_.op == operation::inverse, a, b)});
    }
}

void position_check::note_doubt(part& out, std::size_t i, std::uint8_t d, double lat, double lon,
                                gx::xy projected) const {
    if (out.found.doubtful++ < shown) {
        out.found.doubts.push_back(
            {i, gx::doubt_text(d, gx::zone(zones_.at(i)), lat, lon, projected)});
    }
}

void position_check::after() {
    std::vector<part> parts;
    in_parts([this](std::size_t b, std::size_t c, part& p) { after(b, c, p); }, parts);
    for (const part& p : parts) {
        found_.doubtful += p.found.doubtful;
        found_.faulty += p.found.faulty;
        append_first(found_.doubts, p.found.doubts);
        append_first(found_.faults, p.found.faults);
    }
}

void position_check::after(std::size_t first, std::size_t n, part& out) const {
    const std::size_t end = first + n;
    const bool fwd = j_.op == operation::forward;
    // Most positions are in Japan and near their meridian: the forward's
    // and the inverse's are told at a glance, a block at a time where the
    // arrays are plain (the loop without branches is vectorised).
    // (A point the projection cannot give is outside Japan or far from its
    // meridian, so not at a glance.)
    if (!early_ && doubts_ && j_.s.data != nullptr) {
        const input lat = fwd ? j_.a : input{j_.r.data, j_.r.stride};
        const input lon = fwd ? j_.b : input{j_.s.data, j_.s.stride};
        const input northing = fwd ? input{j_.r.data, j_.r.stride} : j_.a;
        const input easting = fwd ? input{j_.s.data, j_.s.stride} : j_.b;
        const auto good = [](double la, double lo, double no, double e) {
            return gx::latitude_in_japan(la) & gx::longitude_in_japan(lo) &
                   (std::abs(no) <= gx::far_north_south_m) &
                   (std::abs(e) <= gx::default_warn_distance_m);
        };
        if (plain_doubles(lat.data, lat.stride) && plain_doubles(lon.data, lon.stride) &&
            plain_doubles(northing.data, northing.stride) &&
            plain_doubles(easting.data, easting.stride)) {
            const auto* la = reinterpret_cast<const double*>(lat.data);
            const auto* lo = reinterpret_cast<const double*>(lon.data);
            const auto* no = reinterpret_cast<const double*>(northing.data);
            const auto* e = reinterpret_cast<const double*>(easting.data);
            constexpr std::size_t block = 256;
            for (std::size_t i = first; i < end; i += block) {
                const std::size_t stop = std::min(end, i + block);
                bool all = true;
                for (std::size_t k = i; k < stop; ++k)
                    all &= good(la[k], lo[k], no[k], e[k]);
                if (!all) after_each(i, stop - i, out);
            }
        } else {
            for (std::size_t i = first; i < end; ++i) {
                if (!good(lat.at(i), lon.at(i), northing.at(i), easting.at(i))) {
                    after_each(i, 1, out);
                }
            }
        }
        return;
    }
    // Unchecked, what the projection cannot give alone: at a glance too.
    if (!early_ && !doubts_ && plain_doubles(j_.a.data, j_.a.stride) &&
        plain_doubles(j_.b.data, j_.b.stride)) {
        const auto* a = reinterpret_cast<const double*>(j_.a.data);
        const auto* b = reinterpret_cast<const double*>(j_.b.data);
        const bool inverse = j_.op == operation::inverse;
        constexpr std::size_t block = 256;
        for (std::size_t i = first; i < end; i += block) {
            const std::size_t stop = std::min(end, i + block);
            bool all = true;
            for (std::size_t k = i; k < stop; ++k)
                all &= given_at_a_glance(inverse, a[k], b[k]);
            if (!all) after_each(i, stop - i, out);
        }
        return;
    }
    after_each(first, n, out);
}

void position_check::after_each(std::size_t first, std::size_t n, part& out) const {
    const auto recorded = [](const std::vector<values>& list, std::size_t i) -> const values* {
        for (const values& v : list) {
            if (v.index == i) return &v;
        }
        return nullptr;
    };
    const bool both = j_.s.data != nullptr;
    const bool fwd = j_.op == operation::forward;
    for (std::size_t i = first; i < first + n; ++i) {
        // What the projection cannot give, with the inputs where still known.
        gx::domain_fault fault = gx::domain_fault::none;
        bool not_finite = false;
        double a = nan, b = nan;
        if (early_) {
            not_finite = (flags_[i] & not_finite_bit) != 0;
            if ((flags_[i] & fault_bit) != 0) {
                if (const values* v = recorded(early_faults_, i); v != nullptr) {
                    a = v->lat;
                    b = v->lon;
                    fault = fault_of(i, a, b, v->projected.y);
                }
            } else if (fwd && !not_finite &&
                       projection_of(i).check_xy(0.0, read(j_.s, i)) ==
                           gx::domain_fault::east_west) {
                // The forward's own Y beyond the projection's reach (its
                // latitude and longitude passed before).
                fault = gx::domain_fault::east_west;
            }
        } else {
            a = j_.a.at(i);
            b = j_.b.at(i);
            not_finite = !finite(a, b);
            fault = fault_of(i, a, b, fwd ? read(j_.s, i) : nan);
        }
        if (fault != gx::domain_fault::none || (early_ && (flags_[i] & fault_bit) != 0)) {
            j_.r.set(i, nan);
            if (both) j_.s.set(i, nan);
            note_fault(out, i, fault, a, b);
            continue;
        }
        if (!doubts_ || not_finite) continue;
        // The doubts only the results show: X and Y of the forward, the
        // position of the inverse.
        std::uint8_t d = early_ ? flags_[i] : std::uint8_t{gx::doubt_none};
        double lat = nan, lon = nan;
        gx::xy projected{nan, nan};
        switch (j_.op) {
        case operation::forward:
            projected = {read(j_.r, i), read(j_.s, i)};
            if (!early_) {
                lat = a;
                lon = b;
            }
            d = early_ ? static_cast<std::uint8_t>(d | gx::doubts_of(nan, nan, projected))
                       : gx::doubts_of(lat, lon, projected);
            break;
        case operation::inverse:
            lat = read(j_.r, i);
            lon = read(j_.s, i);
            if (!early_) projected = {a, b};
            d = early_ ? static_cast<std::uint8_t>(d | gx::doubts_of(lat, lon, {nan, nan}))
                       : gx::doubts_of(lat, lon, projected);
            break;
        case operation::convergence:
        case operation::scale:
        case operation::convergence_and_scale: // (not one of the package's)
            break;                             // all found before
        }
        if (d == gx::doubt_none) continue;
        if (const values* v = early_ ? recorded(early_doubts_, i) : nullptr; v != nullptr) {
            if (j_.op != operation::inverse) {
                lat = v->lat;
                lon = v->lon;
            }
            if (!fwd) projected = v->projected;
        }
        note_doubt(out, i, d, lat, lon, projected);
    }
}

} // namespace gexo_python
