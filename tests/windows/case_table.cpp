/*
 * Builds the table of calls that the Windows DLLs are run on, by calling the Linux build's gexo
 * for each case and recording what it returns. point fills in a case's inputs. run_here adds the
 * result and compares the recorded notices with the notice the case expects. A notice must be
 * shown exactly when one is expected, with the expected field, or building the table throws. The
 * table holds the reference points, the accept/reject calls, a grid around every zone origin and
 * the special positions.
 */
#include "case_table.h"

#include "call_cases.h"
#include "cases.h"
#include "core/tables.h"
#include "gexo.h"
#include "recording_notice.h"

#include <limits>
#include <stdexcept>

namespace gx::wintest {
namespace {

// Outcomes other than the three notices map to none.
notice_kind notice_of(test::outcome o) {
    switch (o) {
    case test::outcome::datum_notice:
        return notice_kind::datum;
    case test::outcome::zone_notice:
        return notice_kind::zone;
    case test::outcome::item_notice:
        return notice_kind::item;
    default:
        return notice_kind::none;
    }
}

// Fills in what the Linux build returns, and checks that it shows exactly
// the notice the table expects.
host_case run_here(host_case c) {
    // c is a copy taken by value, so the case returned carries the result while the caller's case
    // is left untouched.
    c.expected = gexo(&c.datum, &c.zone, &c.lat, &c.lon, c.item_pointer());
    // Only the first recorded notice's field is compared with the expected one.
    const auto notices = test::take_notices();
    const bool shown = !notices.empty();
    if (shown != (c.notice != notice_kind::none) ||
        (shown && notices[0].field != expected_field(c.notice)))
        throw std::logic_error("the Linux build disagrees with the table: " + describe(c));
    return c;
}

// A null item pointer becomes null_item with an empty text.
host_case point(std::int32_t datum, std::int32_t zone, double lat, double lon, const char* item) {
    host_case c;
    c.datum = datum;
    c.zone = zone;
    c.lat = lat;
    c.lon = lon;
    c.null_item = item == nullptr;
    c.item = item ? item : "";
    return c;
}

} // namespace

std::vector<host_case> make_case_table() {
    std::vector<host_case> cases;
    for (const auto& p : test::reference_points) {
        for (const char* item : {"X", "Y"})
            cases.push_back(run_here(point(p.datum, p.zone, p.lat, p.lon, item)));
    }

    // Every accept/reject call uses this one fixed point; only datum, zone and item vary from case
    // to case.
    const double tsukuba_lat = 36.103774791666666, tsukuba_lon = 140.08785504166664;
    for (const auto& t : test::call_cases) {
        host_case c = point(t.datum, t.zone, tsukuba_lat, tsukuba_lon, t.item);
        c.notice = notice_of(t.expected);
        cases.push_back(run_here(c));
    }

    // Up to about 2.5 degrees from each origin, which covers every zone.
    const double dlat[] = {-1.3, 0.0, 0.7, 2.1};
    const double dlon[] = {-1.9, -0.4, 0.0, 0.8, 2.5};
    for (std::int32_t datum = 0; datum < 3; ++datum) {
        for (std::int32_t zone = gx::zone::first; zone <= gx::zone::last; ++zone) {
            const detail::zone_origin& z = detail::zone_for(zone);
            // The zone origin's longitude is decoded with decode_dm before the offsets are added,
            // while z.lat is used as it stands.
            const double lon0 = detail::decode_dm(z.lon_dm);
            for (double a : dlat) {
                for (double b : dlon) {
                    // Runs each grid point with "X" and with the lowercase "y", so the table
                    // records both spellings of the item.
                    for (const char* item : {"X", "y"})
                        cases.push_back(run_here(point(datum, zone, z.lat + a, lon0 + b, item)));
                }
            }
        }
    }

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Adding and subtracting 90 gives equator points a quarter turn off this meridian; adding 179
    // gives a point almost opposite it.
    const double meridian = 139.83333333333334; // zone IX
    const struct {
        double lat, lon;
    } special[] = {
        {90.0, 141.0},
        {-90.0, 141.0},
        {0.0, meridian + 90.0},
        {0.0, meridian - 90.0},
        {nan, 140.0},
        {36.0, nan},
        {36.0, inf},
        {-inf, 140.0},
        {36.0, 1e300},
        {1e-310, 140.0},
        {45.0, meridian + 179.0},
    };
    // Every special position runs on datum 1, zone 9, the zone whose meridian the offsets above
    // are taken from.
    for (const auto& s : special) {
        for (const char* item : {"X", "Y"})
            cases.push_back(run_here(point(1, 9, s.lat, s.lon, item)));
    }
    return cases;
}

} // namespace gx::wintest
