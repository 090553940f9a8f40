#include "checks.h"

#include <gexo/plausibility.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <mutex>
#include <utility>

namespace gexo_python {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

constexpr std::uint8_t fault_bit = 0x80; // in position_check's flags, beside gx::doubt bits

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

// A position the projection cannot give: a latitude beyond a pole, which the
// gexo command rejects as a bad row. (NaN and infinity give NaN by themselves.)
bool rejected_latitude(double lat) {
    return std::isfinite(lat) && std::abs(lat) > 90.0;
}

// A value as the user might have typed it: up to 9 decimals, no trailing zeros.
std::string value_text(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.9f", v);
    std::string s = buf;
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s == "-0" ? "0" : s;
}

template <class Item> void append_first(std::vector<Item>& to, const std::vector<Item>& from) {
    for (const Item& x : from) {
        if (to.size() == position_check::shown) return;
        to.push_back(x);
    }
}

} // namespace

int zones_of_job::at(std::size_t i) const {
    if (one != nullptr) return one->zone().number();
    const long long z = many->at(i);
    return z >= 1 && z <= 19 ? static_cast<int>(z) : 0;
}

position_check::position_check(const job& j, const zones_of_job& zones, bool doubts)
    : j_(j), zones_(zones), doubts_(doubts) {}

bool position_check::has_latitude_input() const {
    return j_.op != operation::inverse;
}

std::uint8_t position_check::doubts_before(std::size_t i, double easting) const {
    if (j_.op == operation::inverse) return gx::doubts_of(nan, nan, j_.b.at(i));
    return gx::doubts_of(j_.a.at(i), j_.b.at(i), easting);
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
    // Convergence and scale: the Y of each position, by the fast forward, a
    // piece at a time (within 1e-8 m of exact where the check's distance matters).
    double xs[piece], ys[piece];
    for (std::size_t begin = first; begin < first + n; begin += piece) {
        const std::size_t count = std::min(piece, first + n - begin);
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
                try {
                    run(zones_.datum, slice_of(*zones_.many, begin), f);
                } catch (const std::invalid_argument&) {
                    // A zone changed to one out of range by another thread
                    // since it was checked: no Y (this runs on a thread of
                    // its own, where an exception would end the process).
                }
            }
        }
        for (std::size_t t = 0; t < count; ++t) {
            const std::size_t i = begin + t;
            if (has_latitude_input() && rejected_latitude(j_.a.at(i))) {
                flags_[i] = fault_bit;
                if (out.early_faults.size() < shown) {
                    out.early_faults.push_back({i, j_.a.at(i), nan, nan});
                }
                continue;
            }
            if (!doubts_) continue;
            const std::uint8_t d = doubts_before(i, ys[t]);
            flags_[i] = d;
            if (d != gx::doubt_none && out.early_doubts.size() < shown) {
                out.early_doubts.push_back({i, has_latitude_input() ? j_.a.at(i) : nan,
                                            has_latitude_input() ? j_.b.at(i) : nan,
                                            j_.op == operation::inverse ? j_.b.at(i) : ys[t]});
            }
        }
    }
}

void position_check::note_fault(part& out, std::size_t i, double lat) const {
    if (out.found.faulty++ < shown) {
        // The command's words for the same row (a bad row, not converted).
        out.found.faults.push_back(
            {i, "latitude " + value_text(lat) +
                    " is beyond 90 degrees (latitude and longitude swapped?)"});
    }
}

void position_check::note_doubt(part& out, std::size_t i, std::uint8_t d, double lat, double lon,
                                double easting) const {
    const int zone = zones_.at(i);
    if (zone == 0) return; // changed by another thread during the call: no result to doubt
    if (out.found.doubtful++ < shown) {
        out.found.doubts.push_back({i, gx::doubt_text(d, gx::zone(zone), lat, lon, easting)});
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

namespace {

// Whether an array's elements lie one after another, aligned: read as doubles.
bool plain_doubles(const char* data, std::ptrdiff_t stride) {
    return stride == static_cast<std::ptrdiff_t>(sizeof(double)) &&
           reinterpret_cast<std::uintptr_t>(data) % alignof(double) == 0;
}

} // namespace

void position_check::after(std::size_t first, std::size_t n, part& out) const {
    const std::size_t end = first + n;
    const bool fwd = j_.op == operation::forward;
    // Most positions are in Japan and near their meridian: the forward's
    // and the inverse's are told at a glance, a block at a time where the
    // arrays are plain (the loop without branches is vectorised).
    if (!early_ && doubts_ && j_.s.data != nullptr) {
        const input lat = fwd ? j_.a : input{j_.r.data, j_.r.stride};
        const input lon = fwd ? j_.b : input{j_.s.data, j_.s.stride};
        const input easting = fwd ? input{j_.s.data, j_.s.stride} : j_.b;
        const auto good = [](double la, double lo, double e) {
            return gx::latitude_in_japan(la) & gx::longitude_in_japan(lo) &
                   (std::abs(e) <= gx::default_warn_distance_m);
        };
        if (plain_doubles(lat.data, lat.stride) && plain_doubles(lon.data, lon.stride) &&
            plain_doubles(easting.data, easting.stride)) {
            const auto* la = reinterpret_cast<const double*>(lat.data);
            const auto* lo = reinterpret_cast<const double*>(lon.data);
            const auto* e = reinterpret_cast<const double*>(easting.data);
            constexpr std::size_t block = 256;
            for (std::size_t i = first; i < end; i += block) {
                const std::size_t stop = std::min(end, i + block);
                bool all = true;
                for (std::size_t k = i; k < stop; ++k)
                    all &= good(la[k], lo[k], e[k]);
                if (!all) after_each(i, stop - i, out);
            }
        } else {
            for (std::size_t i = first; i < end; ++i) {
                if (!good(lat.at(i), lon.at(i), easting.at(i))) after_each(i, 1, out);
            }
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
    for (std::size_t i = first; i < first + n; ++i) {
        std::uint8_t f = 0;
        if (early_) {
            f = flags_[i];
        } else if (has_latitude_input() && rejected_latitude(j_.a.at(i))) {
            f = fault_bit;
        }
        if (f == fault_bit) {
            j_.r.set(i, nan);
            if (both) j_.s.set(i, nan);
            const values* v = early_ ? recorded(early_faults_, i) : nullptr;
            note_fault(out, i, v != nullptr ? v->lat : early_ ? nan : j_.a.at(i));
            continue;
        }
        if (!doubts_) continue;
        // The doubts only the results show: Y of the forward, the position
        // of the inverse.
        double lat = nan, lon = nan, easting = nan;
        switch (j_.op) {
        case operation::forward:
            easting = read(j_.s, i);
            if (!early_) {
                lat = j_.a.at(i);
                lon = j_.b.at(i);
            }
            f = early_ ? static_cast<std::uint8_t>(f | gx::doubts_of(nan, nan, easting))
                       : gx::doubts_of(lat, lon, easting);
            break;
        case operation::inverse:
            lat = read(j_.r, i);
            lon = read(j_.s, i);
            if (!early_) easting = j_.b.at(i);
            f = early_ ? static_cast<std::uint8_t>(f | gx::doubts_of(lat, lon, nan))
                       : gx::doubts_of(lat, lon, easting);
            break;
        case operation::convergence:
        case operation::scale:
            break; // all found before
        }
        if (f == gx::doubt_none) continue;
        if (const values* v = early_ ? recorded(early_doubts_, i) : nullptr; v != nullptr) {
            if (j_.op != operation::inverse) {
                lat = v->lat;
                lon = v->lon;
            }
            if (j_.op != operation::forward) easting = v->easting;
        }
        note_doubt(out, i, f, lat, lon, easting);
    }
}

} // namespace gexo_python
