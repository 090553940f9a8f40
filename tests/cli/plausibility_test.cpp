// Doubtful rows: sign slips, wrong zones, and the far corners of Japan that
// must not be doubted.
#include "gexo.hpp"
#include "plausibility.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace gexo_cli;
using namespace gx;

std::uint8_t doubts(int zone, double lat, double lon) {
    const gx::xy c = gx::forward(gx::datum::grs80, gx::zone(zone), lat, lon);
    return doubts_of(lat, lon, c, default_warn_distance_m);
}

// Each zone's sentence names the zone and its central meridian.
TEST(Plausibility, CentralMeridiansAreTheZones) {
    const struct {
        int zone;
        const char* named;
    } cases[] = {{1, "zone I's central meridian (129°30′E)"},
                 {3, "zone III's central meridian (132°10′E)"},
                 {9, "zone IX's central meridian (139°50′E)"},
                 {11, "zone XI's central meridian (140°15′E)"},
                 {14, "zone XIV's central meridian (142°00′E)"},
                 {19, "zone XIX's central meridian (154°00′E)"}};
    for (const auto& c : cases) {
        const std::string t = doubt_text(doubt_far_from_meridian, zone(c.zone), 26.0, 142.0,
                                         {0.0, 200000.0}, default_warn_distance_m);
        EXPECT_NE(t.find(c.named), std::string::npos) << t;
    }
    // And the meridians of the table are the origins' longitudes.
    for (const gx::zone_info& z : gx::zones)
        EXPECT_NEAR(z.meridian_minutes() / 60.0, z.origin_longitude(), 1e-12) << z.number;
}

// Points at the ends of Japan, each in its own zone: none is doubted.
TEST(Plausibility, JapansFarPointsAreNotDoubted) {
    const struct {
        const char* place;
        int zone;
        double lat, lon;
    } places[] = {
        {"Cape Sada (Ehime)", 4, 33.3422, 132.0131},
        {"Yonaguni", 16, 24.4494, 122.9342},
        {"Hateruma", 16, 24.0450, 123.7870},
        {"Minamitorishima", 19, 24.2867, 153.9807},
        {"Okinotorishima", 18, 20.4253, 136.0810},
        {"Cape Soya", 12, 45.5225, 141.9364},
        {"Rebun", 12, 45.4400, 140.9800},
        {"Cape Nosappu", 13, 43.3853, 145.8170},
        {"Tsumagoi (Gunma)", 9, 36.4500, 138.4000},
        {"Yoron", 1, 27.0450, 128.4200},
        {"Sofu-gan (Izu islands)", 9, 29.7939, 140.3414},
        {"Cape Shirakami (Matsumae)", 11, 41.3950, 140.1060},
        {"Danjo islands", 1, 31.9900, 128.3500},
        {"Chichijima", 14, 27.0944, 142.1917},
        {"Minami-Daito", 17, 25.8500, 131.2300},
        {"Tokyo Station", 9, 35.6812, 139.7671},
    };
    for (const auto& p : places) {
        EXPECT_EQ(doubts(p.zone, p.lat, p.lon), doubt_none) << p.place;
    }
}

TEST(Plausibility, SignSlipsAndWrongZonesAreDoubted) {
    // A longitude with its sign lost: outside Japan and thousands of km off.
    EXPECT_EQ(doubts(9, 36.0, -140.0),
              doubt_outside_japan | doubt_far_from_meridian | doubt_far_from_origin);
    // A southern latitude: outside Japan, 8000 km south.
    EXPECT_EQ(doubts(9, -36.0, 140.0), doubt_outside_japan | doubt_far_from_origin);
    // Tokyo in zone II (131°E) and Sapporo in zone I: in Japan, in the wrong zone.
    EXPECT_EQ(doubts(2, 35.6812, 139.7671), doubt_far_from_meridian);
    EXPECT_EQ(doubts(1, 43.0621, 141.3544), doubt_far_from_meridian | doubt_far_from_origin);
    // Sapporo in zone IX: near its meridian, but 785 km north of its origin.
    EXPECT_EQ(doubts(9, 43.0621, 141.3544), doubt_far_from_origin);
    // Naha in zone I: 760 km south of its origin, 185 km west of its meridian.
    EXPECT_EQ(doubts(1, 26.2124, 127.6792), doubt_far_from_meridian | doubt_far_from_origin);
    // Latitude and longitude of Tokyo swapped is an error elsewhere (beyond
    // 90°); longitude 35.68 is outside Japan.
    EXPECT_EQ(doubts_of(35.6812, 35.6812, {0.0, 0.0}, default_warn_distance_m),
              doubt_outside_japan);
    // Values that are not finite are left to the row's error.
    EXPECT_EQ(doubts_of(NAN, 140.0, {NAN, NAN}, default_warn_distance_m), doubt_none);
    // The limit is a parameter: 151 km is doubted at 150, not at 200.
    EXPECT_EQ(doubts_of(36.0, 140.0, {0.0, -151000.0}, 150000.0), doubt_far_from_meridian);
    EXPECT_EQ(doubts_of(36.0, 140.0, {0.0, -151000.0}, 200000.0), doubt_none);
    // North and south, 700 km.
    EXPECT_EQ(doubts_of(36.0, 140.0, {-700001.0, 0.0}, 150000.0), doubt_far_from_origin);
    EXPECT_EQ(doubts_of(36.0, 140.0, {699999.0, 0.0}, 150000.0), doubt_none);
}

TEST(Plausibility, Sentences) {
    const gx::xy c = gx::forward(gx::datum::grs80, gx::zone(9), 36.0, -140.0);
    EXPECT_EQ(doubt_text(doubt_outside_japan | doubt_far_from_meridian | doubt_far_from_origin,
                         zone(9), 36.0, -140.0, c, default_warn_distance_m),
              "longitude -140 is outside Japan (122°E to 155°E), and the point lies 6955.6 km "
              "east of zone IX's central meridian (139°50′E), more than 150 km: a wrong sign, "
              "or a wrong zone?");
    EXPECT_EQ(
        doubt_text(doubt_far_from_meridian, zone(2), 35.68, 139.77, {300000.0, 795123.4}, 150000.0),
        "the point lies 795.1 km east of zone II's central meridian (131°00′E), more than "
        "150 km: a wrong zone?");
    EXPECT_EQ(doubt_text(doubt_outside_japan, zone(9), -36.0, 140.0, {-8e6, 0.0}, 150000.0),
              "latitude -36 is outside Japan (20°N to 46°N): a wrong sign or a slip?");
    EXPECT_EQ(
        doubt_text(doubt_far_from_origin, zone(9), 45.3, 139.4, {1032883.9, -33970.8}, 150000.0),
        "the point lies 1032.9 km north of zone IX's origin, more than 700 km: a wrong "
        "zone?");
    // Far from the meridian says it; far from the origin too adds nothing.
    EXPECT_EQ(doubt_text(doubt_far_from_meridian | doubt_far_from_origin, zone(1), 26.2, 127.7,
                         {-760000.0, -185000.0}, 150000.0),
              "the point lies 185.0 km west of zone I's central meridian (129°30′E), more than "
              "150 km: a wrong zone?");
    EXPECT_EQ(doubt_text(doubt_outside_japan | doubt_far_from_origin, zone(9), 81.0, 139.9,
                         {5e6, 1e3}, 150000.0),
              "latitude 81 is outside Japan (20°N to 46°N), and the point lies 5000.0 km north of "
              "zone IX's origin, more than 700 km: a wrong sign, or a wrong zone?");
}

// The words for what the projection cannot give: the command's bad rows.
TEST(Plausibility, DomainSentences) {
    const projection p9(datum::grs80, zone(9));
    const projection p19(datum::grs80, zone(19));
    const struct {
        const projection& p;
        domain_fault fault;
        bool inverse;
        double a, b;
        const char *a_text, *b_text, *said;
    } cases[] = {
        {p9, domain_fault::none, true, 0.0, 0.0, "", "", ""},
        {p9, domain_fault::north_south, true, 1e9, 0.0, "", "",
         "X 1000000000 lies beyond the north pole: zone IX's X runs from -13986109.6486 to "
         "6015821.4166 m (a wrong unit or column?)"},
        {p9, domain_fault::north_south, true, -1e300, 0.0, "", "",
         "X -1e+300 lies beyond the south pole: zone IX's X runs from -13986109.6486 to "
         "6015821.4166 m (a wrong unit or column?)"},
        {p9, domain_fault::north_south, true, -1e300, 0.0, "'-1e300'", "'0'",
         "X '-1e300' lies beyond the south pole: zone IX's X runs from -13986109.6486 to "
         "6015821.4166 m (a wrong unit or column?)"},
        {p9, domain_fault::east_west, true, 0.0, -3e7, "", "",
         "Y -30000000 lies beyond the projection's reach: |Y| stays below 18386469.6089 m (a wrong "
         "unit or column?)"},
        {p9, domain_fault::longitude, false, 36.0, 40.0, "", "",
         "longitude 40 lies 99.8 degrees west of zone IX's central meridian (139°50′E): the "
         "projection gives X and Y only less than 90 degrees from it (a wrong zone or sign?)"},
        {p19, domain_fault::longitude, false, -90.0, -26.0, "", "",
         "longitude -26 lies 180.0 degrees west of zone XIX's central meridian (154°00′E): the "
         "projection gives X and Y only less than 90 degrees from it (a wrong zone or sign?)"},
        {p9, domain_fault::longitude, false, 36.0, INFINITY, "", "", "longitude inf is not finite"},
        {p9, domain_fault::longitude, false, 36.0, 1e300, "", "",
         "longitude 1e+300 is no longitude: beyond 720 degrees east or west (a wrong column or "
         "unit?)"},
        {p9, domain_fault::longitude, false, 36.0, -859.8, "", "'-859.8'",
         "longitude '-859.8' is no longitude: beyond 720 degrees east or west (a wrong column or "
         "unit?)"},
        {p9, domain_fault::east_west, false, 0.5, 225.0, "'0.5'", "'225'",
         "the position lies too far from zone IX's central meridian (139°50′E): the "
         "projection's Y reaches only 18386.5 km east and west of it"},
        {p9, domain_fault::latitude, false, 95.0, 140.0, "", "",
         "latitude 95 is beyond 90 degrees (latitude and longitude swapped?)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(domain_text(c.p, c.fault, c.inverse, c.a, c.b, c.a_text, c.b_text), c.said);
    }
}

TEST(Plausibility, ReportShowsTheFirstRowsAndCountsAll) {
    warning_report r(2);
    EXPECT_EQ(r.text(10), "");
    r.add("a.csv:3", "first");
    EXPECT_EQ(r.text(1), "gexo: warning: 1 of 1 row looks wrong for its zone (converted all the "
                         "same; --no-warnings hides this):\na.csv:3: warning: first\n");
    r.add("a.csv:5", "second");
    r.add("a.csv:9", "third");
    EXPECT_EQ(r.count(), 3u);
    EXPECT_EQ(r.text(10),
              "gexo: warning: 3 of 10 rows look wrong for their zone (converted all the same; "
              "--no-warnings hides this), the first 2:\na.csv:3: warning: first\na.csv:5: "
              "warning: second\n");
}

} // namespace
