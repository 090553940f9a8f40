// The C++ API against the C function (bit for bit) and against GeographicLib's
// exact transverse Mercator (to the stated tolerances).
#include "cases.h"
#include "gexo.h"
#include "gexo.hpp"

#include <GeographicLib/TransverseMercator.hpp>
#include <GeographicLib/TransverseMercatorExact.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <limits>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

using gx::test::bits;

struct ellipsoid_def {
    gx::datum datum;
    double a;
    double F;
};

constexpr ellipsoid_def ellipsoids[] = {
    {gx::datum::bessel, 6377397.155, 299.152813},
    {gx::datum::grs80, 6378137.0, 298.257222101},
    {gx::datum::wgs84, 6378137.0, 298.257223563},
};

// Origins of the zones in decimal degrees: whole degrees and whole minutes.
constexpr std::array<std::array<double, 3>, 19> origins = {{{33, 129, 30},
                                                            {33, 131, 0},
                                                            {36, 132, 10},
                                                            {33, 133, 30},
                                                            {36, 134, 20},
                                                            {36, 136, 0},
                                                            {36, 137, 10},
                                                            {36, 138, 30},
                                                            {36, 139, 50},
                                                            {40, 140, 50},
                                                            {44, 140, 15},
                                                            {44, 142, 15},
                                                            {44, 144, 15},
                                                            {26, 142, 0},
                                                            {26, 127, 30},
                                                            {26, 124, 0},
                                                            {26, 131, 0},
                                                            {20, 136, 0},
                                                            {26, 154, 0}}};

// The published origin of a zone (at(): a zone of the library's table
// without its published values here fails, and PublicTablesAreThePublishedOnes
// says so).
double origin_lat(int zone) {
    return origins.at(static_cast<std::size_t>(zone - 1))[0];
}
double origin_lon(int zone) {
    const auto& o = origins.at(static_cast<std::size_t>(zone - 1));
    return o[1] + o[2] / 60.0;
}

double c_gexo(std::int32_t datum, std::int32_t zone, double lat, double lon, const char* item) {
    return gexo(&datum, &zone, &lat, &lon, item);
}

// Positions within 10 degrees of the central meridian, from far south to far north.
std::vector<std::array<double, 2>> sample_offsets() {
    std::vector<std::array<double, 2>> out;
    for (double lat = -80.0; lat <= 84.0; lat += 4.1) {
        for (double dl = -10.0; dl <= 10.0; dl += 0.93)
            out.push_back({lat, dl});
        out.push_back({lat, 10.0});
        out.push_back({lat, -10.0});
    }
    return out;
}

TEST(Api, ForwardGivesTheBitsOfTwoCallsOfTheCFunction) {
    std::vector<double> lats, lons;
    for (const auto& e : ellipsoids) {
        for (int zone = gx::zone::first; zone <= gx::zone::last; ++zone) {
            const gx::projection p(e.datum, gx::zone(zone));
            lats.clear();
            lons.clear();
            // Far beyond the zone too: the same bits whatever the series give.
            for (double lat = -95.0; lat <= 95.0; lat += 2.3) {
                for (double dl = -40.0; dl <= 40.0; dl += 3.7) {
                    lats.push_back(lat);
                    lons.push_back(origin_lon(zone) + dl);
                }
            }
            std::vector<double> x(lats.size()), y(lats.size());
            p.forward(lats, lons, x, y);
            const auto code = static_cast<std::int32_t>(e.datum);
            for (std::size_t i = 0; i < lats.size(); ++i) {
                const double cx = c_gexo(code, zone, lats[i], lons[i], "X");
                const double cy = c_gexo(code, zone, lats[i], lons[i], "Y");
                const gx::xy one = gx::forward(e.datum, gx::zone(zone), lats[i], lons[i]);
                ASSERT_EQ(bits(one.x), bits(cx)) << code << " " << zone << " " << lats[i];
                ASSERT_EQ(bits(one.y), bits(cy)) << code << " " << zone << " " << lats[i];
                ASSERT_EQ(bits(x[i]), bits(cx)) << code << " " << zone << " " << lats[i];
                ASSERT_EQ(bits(y[i]), bits(cy)) << code << " " << zone << " " << lats[i];
            }
        }
    }
}

TEST(Api, ForwardReproducesTheReferenceValues) {
    for (const auto& c : gx::test::reference_points) {
        const gx::xy r =
            gx::forward(static_cast<gx::datum>(c.datum), gx::zone(c.zone), c.lat, c.lon);
        EXPECT_EQ(bits(r.x), bits(c.x)) << c.zone << " " << c.lat << " " << c.lon;
        EXPECT_EQ(r.y, c.y) << c.zone << " " << c.lat << " " << c.lon;
    }
}

TEST(Api, BatchInverseMatchesOnePointInverse) {
    const gx::projection p(gx::datum::grs80, gx::zone(12));
    std::vector<double> x{0.0, 1000.5, -250000.0, 123456.789}, y{0.0, -2000.0, 150000.0, 9.0};
    std::vector<double> lat(4), lon(4);
    p.inverse(x, y, lat, lon);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const gx::latlon g = gx::inverse(gx::datum::grs80, gx::zone(12), x[i], y[i]);
        EXPECT_EQ(bits(lat[i]), bits(g.lat));
        EXPECT_EQ(bits(lon[i]), bits(g.lon));
    }
    // In place: outputs in the input arrays.
    p.inverse(x, y, x, y);
    EXPECT_EQ(bits(x[3]), bits(lat[3]));
    EXPECT_EQ(bits(y[3]), bits(lon[3]));
}

// The library's tables (gexo/zone.hpp, gexo/datum.hpp) hold the published
// values: the ellipsoids, each zone's Roman numeral and origin, and its EPSG
// codes in the three frames.
TEST(Api, PublicTablesAreThePublishedOnes) {
    ASSERT_EQ(gx::ellipsoids.size(), std::size(ellipsoids));
    for (const auto& e : ellipsoids) {
        const gx::ellipsoid& t = gx::ellipsoid_of(e.datum);
        EXPECT_EQ(t.datum, e.datum);
        EXPECT_EQ(t.a, e.a);
        EXPECT_EQ(t.inverse_flattening, e.F);
    }
    EXPECT_EQ(gx::ellipsoid_of(gx::datum::bessel).name, "Bessel 1841");
    const char* const roman[] = {"I",    "II",  "III",  "IV",    "V",   "VI",   "VII",
                                 "VIII", "IX",  "X",    "XI",    "XII", "XIII", "XIV",
                                 "XV",   "XVI", "XVII", "XVIII", "XIX"};
    ASSERT_EQ(gx::zones.size(), origins.size());
    ASSERT_EQ(gx::zones.size(), std::size(roman));
    EXPECT_EQ(gx::zone::first, 1);
    EXPECT_EQ(gx::zone::last, 19);
    for (int n = 1; n <= 19; ++n) {
        const gx::zone z(n);
        SCOPED_TRACE(n);
        EXPECT_EQ(z.roman(), roman[n - 1]);
        EXPECT_EQ(z.origin_latitude(), origin_lat(n));
        EXPECT_NEAR(z.origin_longitude(), origin_lon(n), 1e-13);
        EXPECT_EQ(z.info().meridian_minutes(),
                  static_cast<int>(origins[static_cast<std::size_t>(n - 1)][1]) * 60 +
                      static_cast<int>(origins[static_cast<std::size_t>(n - 1)][2]));
        EXPECT_EQ(z.epsg(gx::frame::tokyo), 30160 + n);
        EXPECT_EQ(z.epsg(gx::frame::jgd2000), 2442 + n);
        EXPECT_EQ(z.epsg(gx::frame::jgd2011), 6668 + n);
        EXPECT_EQ(z.epsg(gx::frame::none), std::nullopt);
        for (const gx::frame_info& f : gx::frames) {
            const auto back = gx::zone_of_epsg(*z.epsg(f.frame));
            ASSERT_TRUE(back.has_value());
            EXPECT_EQ(back->zone, n);
            EXPECT_EQ(back->frame, f.frame);
        }
    }
    for (long long code : {0LL, 6668LL, 6688LL, 2442LL, 2462LL, 30160LL, 30180LL, 4326LL}) {
        EXPECT_FALSE(gx::zone_of_epsg(code).has_value()) << code;
    }
    // Origins exactly as the projection uses them (the degrees.minutes form decoded).
    EXPECT_EQ(gx::zone(1).origin_longitude(), 129.50000000000003);
    EXPECT_EQ(gx::zone(9).origin_longitude(), 139.83333333333334);
    // The datum names the command took before, with their ellipsoids.
    const struct {
        const char* name;
        gx::datum datum;
    } names[] = {
        {"grs80", gx::datum::grs80}, {"jgd2000", gx::datum::grs80}, {"jgd2011", gx::datum::grs80},
        {"1", gx::datum::grs80},     {"bessel", gx::datum::bessel}, {"tokyo", gx::datum::bessel},
        {"0", gx::datum::bessel},    {"wgs84", gx::datum::wgs84},   {"2", gx::datum::wgs84}};
    for (const auto& n : names) {
        const gx::datum_name* d = gx::find_datum_name(n.name);
        ASSERT_NE(d, nullptr) << n.name;
        EXPECT_EQ(d->datum, n.datum) << n.name;
    }
    EXPECT_EQ(gx::find_datum_name("nad83"), nullptr);
}

TEST(Api, RejectsBadZonesDatumsAndSpans) {
    for (int z : {0, 20, -1, 100}) {
        EXPECT_THROW(gx::zone{z}, gx::error) << z;
    }
    EXPECT_EQ(gx::zone(19).number(), 19);
    for (int d : {3, -1, 7}) {
        EXPECT_THROW(gx::projection(static_cast<gx::datum>(d), gx::zone(9)), gx::error) << d;
        EXPECT_THROW(gx::forward(static_cast<gx::datum>(d), gx::zone(9), 36, 140), gx::error);
    }
    try {
        gx::zone z(20);
        (void)z;
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("1 to 19"), std::string::npos) << e.what();
    }
    const gx::projection p(gx::datum::wgs84, gx::zone(1));
    std::vector<double> a(3), b(3), c(2), d(3);
    EXPECT_THROW(p.forward(a, b, c, d), gx::error);
    EXPECT_THROW(p.inverse(a, b, d, c), gx::error);
    EXPECT_NO_THROW(p.forward(a, b, d, a));
}

// The fast batch against the exact one through the API, on every zone and
// datum: within 1e-8 m within 10 degrees of the central meridian, latitudes
// -80 to 80; and method::exact is the exact path whatever the threads.
TEST(Api, FastBatchAgreesWithExactOnEveryZoneAndDatum) {
    double worst_m = 0;
    for (const auto& e : ellipsoids) {
        for (int z = gx::zone::first; z <= gx::zone::last; ++z) {
            const gx::projection p(e.datum, gx::zone(z));
            std::vector<double> lat, lon;
            for (int i = 0; i < 5000; ++i) {
                // Golden-ratio sequences fill the area evenly, corners included.
                const double u = std::fmod(i * 0.6180339887498949, 1.0);
                const double v = std::fmod(i * 0.7548776662466927, 1.0);
                lat.push_back(i == 0 ? -80.0 : i == 1 ? 80.0 : -80.0 + 160.0 * u);
                lon.push_back(origin_lon(z) + (i < 2 ? 10.0 : -10.0 + 20.0 * v));
            }
            const std::size_t n = lat.size();
            std::vector<double> xe(n), ye(n), xf(n), yf(n), xe4(n), ye4(n), xf0(n), yf0(n);
            p.forward(lat, lon, xe, ye);
            p.forward(lat, lon, xf, yf, gx::method::fast);
            p.forward(lat, lon, xe4, ye4, gx::method::exact, 4);
            gx::forward(e.datum, gx::zone(z), lat, lon, xf0, yf0, gx::method::fast, 0);
            bool differs = false;
            for (std::size_t i = 0; i < n; ++i) {
                ASSERT_EQ(bits(xe4[i]), bits(xe[i])) << z << " " << i;
                ASSERT_EQ(bits(ye4[i]), bits(ye[i])) << z << " " << i;
                ASSERT_EQ(bits(xf0[i]), bits(xf[i])) << z << " " << i;
                ASSERT_EQ(bits(yf0[i]), bits(yf[i])) << z << " " << i;
                const double d = std::hypot(xf[i] - xe[i], yf[i] - ye[i]);
                ASSERT_LE(d, 1e-8) << "zone " << z << " at " << lat[i] << " " << lon[i];
                worst_m = std::max(worst_m, d);
                differs = differs || xf[i] != xe[i] || yf[i] != ye[i];
            }
            EXPECT_TRUE(differs) << "the fast method gave the exact bits: was it used?";
        }
    }
    std::printf("fast batch vs exact: largest difference %.3g m\n", worst_m);

    // Large enough for several threads of both methods: the same bits.
    const gx::projection p(gx::datum::grs80, gx::zone(9));
    std::vector<double> lat(100000), lon(100000);
    for (std::size_t i = 0; i < lat.size(); ++i) {
        lat[i] = 30.0 + 1e-4 * static_cast<double>(i);
        lon[i] = 135.0 + 9e-5 * static_cast<double>(i);
    }
    for (const gx::method m : {gx::method::fast, gx::method::exact}) {
        std::vector<double> x1(lat.size()), y1(lat.size()), xn(lat.size()), yn(lat.size());
        p.forward(lat, lon, x1, y1, m, 1);
        for (unsigned t : {0u, 3u}) {
            p.forward(lat, lon, xn, yn, m, t);
            EXPECT_TRUE(std::equal(x1.begin(), x1.end(), xn.begin()) &&
                        std::equal(y1.begin(), y1.end(), yn.begin()))
                << t << " threads";
        }
    }
}

// Outputs in the input arrays, for both methods; and a bad method value.
TEST(Api, FastBatchInPlace) {
    const gx::projection p(gx::datum::bessel, gx::zone(13));
    std::vector<double> lat, lon;
    for (int i = 0; i < 1000; ++i) {
        lat.push_back(40.0 + i * 0.01);
        lon.push_back(140.0 + i * 0.01);
    }
    std::vector<double> x(lat.size()), y(lat.size());
    for (const gx::method m : {gx::method::fast, gx::method::exact}) {
        p.forward(lat, lon, x, y, m);
        std::vector<double> a = lat, b = lon;
        p.forward(a, b, a, b, m, 0);
        for (std::size_t i = 0; i < lat.size(); ++i) {
            ASSERT_EQ(bits(a[i]), bits(x[i])) << i;
            ASSERT_EQ(bits(b[i]), bits(y[i])) << i;
        }
        std::vector<double> c = lon, d = lat; // crossed: x over longitudes, y over latitudes
        p.forward(d, c, c, d, m, 3);
        for (std::size_t i = 0; i < lat.size(); ++i) {
            ASSERT_EQ(bits(c[i]), bits(x[i])) << i;
            ASSERT_EQ(bits(d[i]), bits(y[i])) << i;
        }
    }
    EXPECT_THROW(p.forward(lat, lon, x, y, static_cast<gx::method>(7)), gx::error);
    std::vector<double> shorter(3);
    EXPECT_THROW(p.forward(lat, lon, shorter, y, gx::method::fast), gx::error);
}

// X and Y (from the exact forward) of positions spread evenly over latitudes
// -lim to lim and 10 degrees either side of the central meridian.
void spread_xy(const gx::projection& p, double lim, int count, std::vector<double>& x,
               std::vector<double>& y) {
    const double lon0 = origin_lon(p.zone().number());
    for (int i = 0; i < count; ++i) {
        const double u = std::fmod(i * 0.6180339887498949, 1.0);
        const double v = std::fmod(i * 0.7548776662466927, 1.0);
        const gx::xy c = p.forward(-lim + 2.0 * lim * u, lon0 - 10.0 + 20.0 * v);
        x.push_back(c.x);
        y.push_back(c.y);
    }
}

// The batch inverse through the API on every zone and datum: exact gives the
// one-point bits on any number of threads; fast stays within 1e-8 m on the
// ground of exact and gives its own bits on any number of threads.
TEST(Api, BatchInverseByMethodOnEveryZoneAndDatum) {
    double worst_m = 0;
    for (const auto& e : ellipsoids) {
        for (int z = gx::zone::first; z <= gx::zone::last; ++z) {
            const gx::projection p(e.datum, gx::zone(z));
            std::vector<double> x, y;
            spread_xy(p, 84.0, 3000, x, y);
            const std::size_t n = x.size();
            std::vector<double> la(n), lo(n), la4(n), lo4(n), laf(n), lof(n), laf0(n), lof0(n);
            p.inverse(x, y, la, lo);
            p.inverse(x, y, la4, lo4, gx::method::exact, 4);
            p.inverse(x, y, laf, lof, gx::method::fast);
            gx::inverse(e.datum, gx::zone(z), x, y, laf0, lof0, gx::method::fast, 0);
            bool differs = false;
            for (std::size_t i = 0; i < n; ++i) {
                const gx::latlon g = p.inverse(x[i], y[i]);
                const gx::latlon g1 = gx::inverse(e.datum, gx::zone(z), x[i], y[i]);
                ASSERT_EQ(bits(g1.lat), bits(g.lat)) << z << " " << i;
                ASSERT_EQ(bits(g1.lon), bits(g.lon)) << z << " " << i;
                ASSERT_EQ(bits(la[i]), bits(g.lat)) << z << " " << i;
                ASSERT_EQ(bits(lo[i]), bits(g.lon)) << z << " " << i;
                ASSERT_EQ(bits(la4[i]), bits(g.lat)) << z << " " << i;
                ASSERT_EQ(bits(lo4[i]), bits(g.lon)) << z << " " << i;
                ASSERT_EQ(bits(laf0[i]), bits(laf[i])) << z << " " << i;
                ASSERT_EQ(bits(lof0[i]), bits(lof[i])) << z << " " << i;
                const double dn = (laf[i] - la[i]) / 57.29577951308232 * 6.4e6;
                const double de = (lof[i] - lo[i]) / 57.29577951308232 * 6.4e6 *
                                  std::cos(la[i] / 57.29577951308232);
                const double d = std::hypot(dn, de);
                ASSERT_LE(d, 1e-8) << "zone " << z << " at " << x[i] << " " << y[i];
                worst_m = std::max(worst_m, d);
                differs = differs || laf[i] != la[i] || lof[i] != lo[i];
            }
            EXPECT_TRUE(differs) << "the fast method gave the exact bits: was it used?";
        }
    }
    std::printf("fast batch inverse vs exact: largest difference %.3g m\n", worst_m);
}

// Every short length (the exact batch works on eight points at a time), the
// outputs in the input arrays (also crossed) for both methods, and the errors.
TEST(Api, BatchInverseLengthsInPlaceAndErrors) {
    const gx::projection p(gx::datum::bessel, gx::zone(13));
    std::vector<double> x, y;
    spread_xy(p, 60.0, 40, x, y);
    for (std::size_t n = 0; n <= 17; ++n) {
        const std::span<const double> xs(x.data() + 3, n), ys(y.data() + 3, n);
        std::vector<double> la(n + 1, -1.0), lo(n + 1, -1.0);
        p.inverse(xs, ys, std::span(la).first(n), std::span(lo).first(n));
        for (std::size_t i = 0; i < n; ++i) {
            const gx::latlon g = p.inverse(xs[i], ys[i]);
            EXPECT_EQ(bits(la[i]), bits(g.lat)) << n << " " << i;
            EXPECT_EQ(bits(lo[i]), bits(g.lon)) << n << " " << i;
        }
        EXPECT_EQ(la[n], -1.0);
        EXPECT_EQ(lo[n], -1.0);
    }
    for (const gx::method m : {gx::method::fast, gx::method::exact}) {
        std::vector<double> la(x.size()), lo(x.size());
        p.inverse(x, y, la, lo, m);
        std::vector<double> a = x, b = y;
        p.inverse(a, b, a, b, m, 0);
        for (std::size_t i = 0; i < x.size(); ++i) {
            ASSERT_EQ(bits(a[i]), bits(la[i])) << i;
            ASSERT_EQ(bits(b[i]), bits(lo[i])) << i;
        }
        std::vector<double> c = x, d = y; // crossed: latitudes over Y, longitudes over X
        p.inverse(c, d, d, c, m, 3);
        for (std::size_t i = 0; i < x.size(); ++i) {
            ASSERT_EQ(bits(d[i]), bits(la[i])) << i;
            ASSERT_EQ(bits(c[i]), bits(lo[i])) << i;
        }
    }
    std::vector<double> la(x.size()), lo(x.size()), shorter(3);
    EXPECT_THROW(p.inverse(x, y, la, lo, static_cast<gx::method>(2)), gx::error);
    EXPECT_THROW(p.inverse(x, y, shorter, lo, gx::method::fast), gx::error);
    EXPECT_THROW(p.inverse(x, shorter, la, lo, gx::method::exact, 2), gx::error);
}

// The same bits in two arrays (NaN included).
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](double x, double y) { return bits(x) == bits(y); });
}

// Batch convergence and scale give the one-point bits, on any number of
// threads and in place.
TEST(Api, BatchConvergenceAndScaleGiveTheOnePointBits) {
    const gx::projection p(gx::datum::wgs84, gx::zone(2));
    std::vector<double> lat, lon;
    for (int i = 0; i < 10001; ++i) {
        lat.push_back(20.0 + 0.002 * i);
        lon.push_back(121.0 + 0.0017 * i);
    }
    lat.insert(lat.end(), {90.0, -90.0, 0.0});
    lon.insert(lon.end(), {131.0, 135.0, 131.0 + 90.0});
    const std::size_t n = lat.size();
    {
        std::vector<double> g(n), k(n);
        p.convergence(lat, lon, g);
        p.scale(lat, lon, k);
        for (std::size_t i = 0; i < n; ++i) {
            ASSERT_EQ(bits(g[i]), bits(p.convergence(lat[i], lon[i]))) << i;
            ASSERT_EQ(bits(k[i]), bits(p.scale(lat[i], lon[i]))) << i;
            // The one-call forms take the zone's constants from a table.
            ASSERT_EQ(bits(g[i]), bits(gx::convergence(p.datum(), p.zone(), lat[i], lon[i])));
            ASSERT_EQ(bits(k[i]), bits(gx::scale(p.datum(), p.zone(), lat[i], lon[i])));
        }
    }
    for (const unsigned threads : {1u, 3u, 0u}) {
        std::vector<double> g(n), k(n), g2(n), k2(n);
        p.convergence(lat, lon, g, gx::method::exact, threads);
        p.scale(lat, lon, k, gx::method::exact, threads);
        p.convergence_and_scale(lat, lon, g2, k2, gx::method::exact, threads);
        for (std::size_t i = 0; i < n; ++i) {
            ASSERT_EQ(bits(g[i]), bits(p.convergence(lat[i], lon[i]))) << threads << " " << i;
            ASSERT_EQ(bits(k[i]), bits(p.scale(lat[i], lon[i]))) << threads << " " << i;
            ASSERT_EQ(bits(g2[i]), bits(g[i])) << i;
            ASSERT_EQ(bits(k2[i]), bits(k[i])) << i;
        }
        std::vector<double> a = lat, b = lon;
        p.convergence_and_scale(a, b, a, b, gx::method::exact, threads);
        EXPECT_TRUE(same_bits(a, g));
        EXPECT_TRUE(same_bits(b, k));
        std::vector<double> gf(n);
        gx::convergence(gx::datum::wgs84, gx::zone(2), lat, lon, gf, gx::method::exact, threads);
        EXPECT_TRUE(same_bits(gf, g));
        gx::scale(gx::datum::wgs84, gx::zone(2), lat, lon, gf, gx::method::exact, threads);
        EXPECT_TRUE(same_bits(gf, k));
    }
    std::vector<double> shorter(2), out(n);
    EXPECT_THROW(p.convergence(lat, shorter, out), gx::error);
    EXPECT_THROW(p.scale(lat, lon, shorter, gx::method::fast), gx::error);
    EXPECT_THROW(p.convergence_and_scale(lat, lon, out, shorter), gx::error);
    EXPECT_THROW(p.convergence(lat, lon, out, static_cast<gx::method>(5)), gx::error);
}

// The fast batch convergence and scale against the exact ones on every zone
// and datum, within 10 degrees of the central meridian; its own bits on any
// number of threads and in place; the exact values at the poles, where the
// kernel hands over.
TEST(Api, FastConvergenceAndScaleAgreeWithExact) {
    double worst_g = 0, worst_k = 0;
    for (const auto& e : ellipsoids) {
        for (int z = gx::zone::first; z <= gx::zone::last; ++z) {
            const gx::projection p(e.datum, gx::zone(z));
            std::vector<double> lat, lon;
            for (int i = 0; i < 3000; ++i) {
                const double u = std::fmod(i * 0.6180339887498949, 1.0);
                const double v = std::fmod(i * 0.7548776662466927, 1.0);
                lat.push_back(-84.0 + 168.0 * u);
                lon.push_back(origin_lon(z) - 10.0 + 20.0 * v);
            }
            lat.insert(lat.end(), {90.0, -90.0});
            lon.insert(lon.end(), {origin_lon(z) + 3.0, origin_lon(z) - 4.0});
            const std::size_t n = lat.size();
            std::vector<double> g(n), k(n), gf(n), kf(n), gf0(n), kf0(n);
            p.convergence_and_scale(lat, lon, g, k);
            p.convergence_and_scale(lat, lon, gf, kf, gx::method::fast);
            p.convergence_and_scale(lat, lon, gf0, kf0, gx::method::fast, 0);
            bool differs = false;
            for (std::size_t i = 0; i < n; ++i) {
                ASSERT_EQ(bits(gf0[i]), bits(gf[i])) << z << " " << i;
                ASSERT_EQ(bits(kf0[i]), bits(kf[i])) << z << " " << i;
                ASSERT_LE(std::abs(gf[i] - g[i]), 1e-13) << z << " " << lat[i] << " " << lon[i];
                ASSERT_LE(std::abs(kf[i] - k[i]), 1e-14) << z << " " << lat[i] << " " << lon[i];
                worst_g = std::max(worst_g, std::abs(gf[i] - g[i]));
                worst_k = std::max(worst_k, std::abs(kf[i] - k[i]));
                differs = differs || gf[i] != g[i] || kf[i] != k[i];
            }
            EXPECT_TRUE(differs) << "the fast method gave the exact bits: was it used?";
            for (std::size_t i = n - 2; i < n; ++i) {
                EXPECT_EQ(bits(gf[i]), bits(g[i])) << "pole " << i;
                EXPECT_EQ(bits(kf[i]), bits(k[i])) << "pole " << i;
            }
            // In place, and one output alone.
            std::vector<double> a = lat, b = lon;
            p.convergence_and_scale(a, b, b, a, gx::method::fast, 3);
            EXPECT_TRUE(same_bits(b, gf)) << z;
            EXPECT_TRUE(same_bits(a, kf)) << z;
            std::vector<double> only(n);
            p.scale(lat, lon, only, gx::method::fast);
            EXPECT_TRUE(same_bits(only, kf)) << z;
        }
    }
    std::printf("fast convergence vs exact %.3g degrees, scale %.3g\n", worst_g, worst_k);
}

// Convergence and scale near and at the poles, by every form: within a metre
// of a pole the tangent of the conformal latitude lost its bits (scale 0.8537
// at 89.999999 degrees on the central meridian), and at the poles themselves
// the convergence came out as 45 degrees and the scale as 0 off the
// meridian, NaN on it. Against GeographicLib's series to n^6: its exact
// projection's convergence loses accuracy within a degree of a pole (4e-5
// degrees wrong at 1e-10 degrees from it).
TEST(Api, ConvergenceAndScaleNearThePoles) {
    for (const auto& e : ellipsoids) {
        const GeographicLib::TransverseMercator exact(e.a, 1.0 / e.F, 0.9999);
        for (const int zone : {9, 13}) {
            const gx::projection p(e.datum, gx::zone(zone));
            const double lon0 = origin_lon(zone);
            std::vector<double> lat, lon;
            for (const double pole : {90.0, -90.0}) {
                for (const double off : {1.0, 0.1, 1e-3, 1e-6, 1e-8, 1e-10, 0.0}) {
                    for (const double dl : {0.0, 0.3, -1.17, 4.0, -45.0, 89.0}) {
                        lat.push_back(pole > 0 ? pole - off : pole + off);
                        lon.push_back(lon0 + dl);
                    }
                }
            }
            const std::size_t n = lat.size();
            std::vector<double> g(n), k(n), gf(n), kf(n);
            p.convergence_and_scale(lat, lon, g, k);
            p.convergence_and_scale(lat, lon, gf, kf, gx::method::fast);
            for (std::size_t i = 0; i < n; ++i) {
                SCOPED_TRACE(testing::Message() << static_cast<int>(e.datum) << " " << zone << " "
                                                << lat[i] << " " << lon[i] - lon0);
                double ex, ey, eg, ek;
                exact.Forward(lon0, lat[i], lon[i], ex, ey, eg, ek);
                // At the pole itself: the limits along the meridian given.
                const double one_g = p.convergence(lat[i], lon[i]);
                const double one_k = p.scale(lat[i], lon[i]);
                EXPECT_NEAR(one_g, eg, 1e-12);
                EXPECT_NEAR(one_k, ek, 1e-13);
                EXPECT_EQ(bits(g[i]), bits(one_g));
                EXPECT_EQ(bits(k[i]), bits(one_k));
                EXPECT_EQ(bits(gx::convergence(e.datum, gx::zone(zone), lat[i], lon[i])),
                          bits(one_g));
                EXPECT_EQ(bits(gx::scale(e.datum, gx::zone(zone), lat[i], lon[i])), bits(one_k));
                EXPECT_NEAR(gf[i], eg, 1e-12);
                EXPECT_NEAR(kf[i], ek, 1e-13);
            }
        }
    }
}

// The largest differences seen against the exact projection, printed so that a
// run shows them.
struct worst {
    double forward_m = 0, inverse_m = 0, roundtrip_deg = 0, gamma_deg = 0, scale = 0;
    ~worst() {
        std::printf("largest differences within 10 degrees of the central meridian:\n"
                    "  forward vs exact %.3g m, inverse vs exact %.3g m, round trip %.3g deg,\n"
                    "  convergence vs exact %.3g deg, scale vs exact %.3g\n",
                    forward_m, inverse_m, roundtrip_deg, gamma_deg, scale);
    }
};

TEST(Api, AgreesWithTheExactTransverseMercator) {
    worst w;
    const auto offsets = sample_offsets();
    for (const auto& e : ellipsoids) {
        const GeographicLib::TransverseMercatorExact exact(e.a, 1.0 / e.F, 0.9999);
        for (int zone = gx::zone::first; zone <= gx::zone::last; ++zone) {
            SCOPED_TRACE(testing::Message()
                         << "datum " << static_cast<int>(e.datum) << " zone " << zone);
            const gx::projection p(e.datum, gx::zone(zone));
            const double lon0 = origin_lon(zone);
            double ox, oy, og, ok;
            exact.Forward(lon0, origin_lat(zone), lon0, ox, oy, og, ok);
            for (const auto& [lat, dl] : offsets) {
                const double lon = lon0 + dl;
                double ex, ey, eg, ek;
                exact.Forward(lon0, lat, lon, ex, ey, eg, ek);
                const double X = ey - oy; // northing
                const double Y = ex;      // easting
                const gx::xy f = p.forward(lat, lon);
                const double df = std::hypot(f.x - X, f.y - Y);
                w.forward_m = std::max(w.forward_m, df);
                ASSERT_LT(df, 2e-8) << lat << " " << dl;

                // Inverse of the exact X and Y, against the position they came from,
                // in metres on the ground. A few nanometres is the rounding of
                // doubles at these magnitudes (the longitude's last bit near 140
                // degrees is 2.5 nm on the ground).
                const gx::latlon g = p.inverse(X, Y);
                const double dn = (g.lat - lat) / 57.29577951308232 * 6.4e6;
                const double de =
                    (g.lon - lon) / 57.29577951308232 * 6.4e6 * std::cos(lat / 57.29577951308232);
                const double di = std::hypot(dn, de);
                w.inverse_m = std::max(w.inverse_m, di);
                ASSERT_LT(di, 2e-8) << lat << " " << dl;

                // Round trip through our own forward.
                const gx::latlon r = p.inverse(f.x, f.y);
                const double dr = std::max(std::abs(r.lat - lat), std::abs(r.lon - lon));
                w.roundtrip_deg = std::max(w.roundtrip_deg, dr);
                ASSERT_LT(dr, 1e-11) << lat << " " << dl;

                const double gamma = p.convergence(lat, lon);
                const double k = p.scale(lat, lon);
                w.gamma_deg = std::max(w.gamma_deg, std::abs(gamma - eg));
                w.scale = std::max(w.scale, std::abs(k - ek));
                ASSERT_LT(std::abs(gamma - eg), 1e-12) << lat << " " << dl << " " << gamma;
                ASSERT_LT(std::abs(k - ek), 1e-12) << lat << " " << dl << " " << k;
            }
        }
    }
}

// Named points, each checked against the exact projection.
struct named_case {
    const char* where;
    gx::datum datum;
    int zone;
    double lat;
    double lon;
};

constexpr named_case named_cases[] = {
    {"Tsukuba", gx::datum::grs80, 9, 36.103774791666666, 140.08785504166664},
    {"Tsukuba, Tokyo datum", gx::datum::bessel, 9, 36.103774791666666, 140.08785504166664},
    {"Sapporo", gx::datum::grs80, 12, 43.0686, 141.3508},
    {"Wakkanai", gx::datum::grs80, 11, 45.4156, 141.6731},
    {"Naha", gx::datum::wgs84, 15, 26.2124, 127.6792},
    {"Ishigaki", gx::datum::grs80, 16, 24.3448, 124.1572},
    {"Okinotorishima", gx::datum::grs80, 18, 20.4225, 136.0819},
    {"Minamitorishima", gx::datum::wgs84, 19, 24.2867, 153.9807},
    {"Nemuro", gx::datum::bessel, 13, 43.3301, 145.5828},
    {"Fukuoka", gx::datum::grs80, 2, 33.5904, 130.4017},
};

TEST(Api, NamedPointsAgreeWithTheExactProjection) {
    for (const auto& c : named_cases) {
        SCOPED_TRACE(c.where);
        const auto& e = ellipsoids[static_cast<int>(c.datum)];
        const GeographicLib::TransverseMercatorExact exact(e.a, 1.0 / e.F, 0.9999);
        const double lon0 = origin_lon(c.zone);
        double ox, oy, og, ok, ex, ey, eg, ek;
        exact.Forward(lon0, origin_lat(c.zone), lon0, ox, oy, og, ok);
        exact.Forward(lon0, c.lat, c.lon, ex, ey, eg, ek);
        const gx::projection p(c.datum, gx::zone(c.zone));
        const gx::xy f = p.forward(c.lat, c.lon);
        EXPECT_NEAR(f.x, ey - oy, 1e-8);
        EXPECT_NEAR(f.y, ex, 1e-8);
        const gx::latlon g = gx::inverse(c.datum, gx::zone(c.zone), ey - oy, ex);
        EXPECT_NEAR(g.lat, c.lat, 1e-13);
        EXPECT_NEAR(g.lon, c.lon, 1e-13);
        EXPECT_NEAR(gx::convergence(c.datum, gx::zone(c.zone), c.lat, c.lon), eg, 1e-12);
        EXPECT_NEAR(gx::scale(c.datum, gx::zone(c.zone), c.lat, c.lon), ek, 1e-12);
    }
}

TEST(Api, ConvergenceAndScaleOnTheCentralMeridian) {
    const gx::projection p(gx::datum::grs80, gx::zone(9));
    for (double lat = -60; lat <= 60; lat += 15) {
        EXPECT_EQ(p.convergence(lat, 139.83333333333334), 0.0) << lat;
        EXPECT_NEAR(p.scale(lat, 139.83333333333334), 0.9999, 1e-15) << lat;
    }
    // East of the central meridian in the north, grid north lies east of true north.
    EXPECT_GT(p.convergence(36.0, 141.0), 0.0);
    EXPECT_LT(p.convergence(36.0, 139.0), 0.0);
}

// gx::in_shares: each point once, in contiguous shares, on no more threads
// than asked and no share smaller than asked (but a lone one).
TEST(Api, InSharesCoversEachPointOnceWithinTheLimits) {
    struct share_case {
        std::size_t n;
        unsigned threads;
        std::size_t min_share;
        std::size_t most_shares;
    };
    for (const share_case c :
         {share_case{0, 4, 16, 1}, share_case{1, 4, 16, 1}, share_case{100, 4, 16, 4},
          share_case{100, 8, 30, 3}, share_case{100000, 3, 1, 3}, share_case{1000, 0, 1, 10000}}) {
        std::vector<std::atomic<int>> seen(c.n);
        std::mutex m;
        std::vector<std::pair<std::size_t, std::size_t>> shares;
        gx::in_shares(c.n, c.threads, c.min_share, [&](std::size_t begin, std::size_t count) {
            for (std::size_t i = begin; i < begin + count; ++i)
                ++seen[i];
            const std::lock_guard<std::mutex> lock(m);
            shares.emplace_back(begin, count);
        });
        const std::string what = std::to_string(c.n) + " points, " + std::to_string(c.threads) +
                                 " threads, shares of " + std::to_string(c.min_share);
        for (std::size_t i = 0; i < c.n; ++i)
            ASSERT_EQ(seen[i], 1) << what << ": point " << i;
        EXPECT_LE(shares.size(), c.most_shares) << what;
        if (shares.size() > 1) {
            for (const auto& [begin, count] : shares)
                EXPECT_GE(count, c.min_share) << what;
        }
    }
}

} // namespace

namespace {

constexpr double nan_v = std::numeric_limits<double>::quiet_NaN();
constexpr double inf_v = std::numeric_limits<double>::infinity();

// The plane domain is what the exact projection reaches: X of the poles, and
// the easting of the branch point on the equator at (1 - e) 90 degrees.
TEST(Domain, IsWhatTheExactTransverseMercatorReaches) {
    for (const auto& e : ellipsoids) {
        const GeographicLib::TransverseMercatorExact exact(e.a, 1.0 / e.F, 0.9999);
        const double ecc = std::sqrt((2.0 - 1.0 / e.F) / e.F);
        for (const int zone : {1, 9, 13, 18, 19}) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(e.datum) << " " << zone);
            const gx::projection p(e.datum, gx::zone(zone));
            const gx::plane_domain d = p.domain();
            const double lon0 = origin_lon(zone);
            double ox, oy, px, py, bx, by, g, k;
            exact.Forward(lon0, origin_lat(zone), lon0, ox, oy, g, k);
            exact.Forward(lon0, 90.0, lon0, px, py, g, k);
            exact.Forward(lon0, 0.0, lon0 + (1.0 - ecc) * 90.0, bx, by, g, k);
            EXPECT_NEAR(d.x_max, py - oy, 1e-8);
            EXPECT_NEAR(d.x_min, -py - oy, 1e-8);
            EXPECT_NEAR(d.y_max, bx, 1e-6);
            // The poles' X are the forward's own, bit for bit.
            EXPECT_EQ(bits(d.x_max), bits(p.forward(90.0, lon0).x));
            EXPECT_EQ(bits(d.x_min), bits(p.forward(-90.0, lon0).x));
        }
    }
}

// X and Y outside the domain give NaN in every form of the inverse: one
// point, one call, the batch by each method, on threads, in place.
TEST(Domain, InverseOutsideIsNaNInEveryForm) {
    const gx::projection p(gx::datum::grs80, gx::zone(9));
    const gx::plane_domain d = p.domain();
    struct plane_case {
        double x, y;
        gx::domain_fault fault;
    };
    const plane_case cases[] = {
        {0.0, 0.0, gx::domain_fault::none},
        {d.x_max, 0.0, gx::domain_fault::none},
        {d.x_min, 0.0, gx::domain_fault::none},
        {0.0, std::nextafter(d.y_max, 0.0), gx::domain_fault::none},
        {1e9, 0.0, gx::domain_fault::north_south}, // gave 35.13 N 139.83 E
        {-1e300, 0.0, gx::domain_fault::north_south},
        {std::nextafter(d.x_max, inf_v), 0.0, gx::domain_fault::north_south},
        {std::nextafter(d.x_min, -inf_v), 1.0, gx::domain_fault::north_south},
        {0.0, d.y_max, gx::domain_fault::east_west},
        {0.0, -d.y_max, gx::domain_fault::east_west},
        {22916.0, 2.29e10, gx::domain_fault::east_west}, // Y in millimetres... of a far point
        {nan_v, 0.0, gx::domain_fault::north_south},
        {0.0, nan_v, gx::domain_fault::east_west},
        {0.0, inf_v, gx::domain_fault::east_west},
    };
    std::vector<double> xs, ys;
    for (const auto& c : cases) {
        xs.push_back(c.x);
        ys.push_back(c.y);
    }
    // Enough copies for the batches' side-by-side paths and several threads.
    const std::size_t copies = 2400;
    std::vector<double> bx, by;
    for (std::size_t i = 0; i < copies; ++i) {
        bx.insert(bx.end(), xs.begin(), xs.end());
        by.insert(by.end(), ys.begin(), ys.end());
    }
    const std::size_t n = bx.size();
    std::vector<double> la(n), lo(n), laf(n), lof(n), laf0(n), lof0(n), lae(n), loe(n);
    p.inverse(bx, by, la, lo);
    p.inverse(bx, by, laf, lof, gx::method::fast);
    p.inverse(bx, by, laf0, lof0, gx::method::fast, 0);
    p.inverse(bx, by, lae, loe, gx::method::exact, 0);
    std::vector<double> ix = bx, iy = by; // in place
    p.inverse(ix, iy, ix, iy, gx::method::fast);
    for (std::size_t i = 0; i < n; ++i) {
        const plane_case& c = cases[i % std::size(cases)];
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y);
        const bool out = c.fault != gx::domain_fault::none;
        if (i < std::size(cases)) {
            EXPECT_EQ(p.check_xy(c.x, c.y), c.fault);
            const gx::latlon one = p.inverse(c.x, c.y);
            const gx::latlon call = gx::inverse(gx::datum::grs80, gx::zone(9), c.x, c.y);
            EXPECT_EQ(std::isnan(one.lat) && std::isnan(one.lon), out);
            EXPECT_EQ(std::isnan(call.lat) && std::isnan(call.lon), out);
            EXPECT_EQ(std::isnan(one.lat) || std::isnan(one.lon), out);
        }
        for (const auto* v : {&la, &lo, &laf, &lof, &laf0, &lof0, &lae, &loe, &ix, &iy})
            ASSERT_EQ(std::isnan((*v)[i]), out) << i;
    }
}

// No position taken is one that the forward folds: the fold is that of the
// forward's own angle, whose rounding may reach 90 degrees where the
// longitude stays an ulp short of it (zone XIII, 414.25000000000006 east,
// 36 north, was taken, with the south pole's X). Every zone, each side,
// several turns, the last few hundred ulps of the longitude on each side
// of 90 degrees.
TEST(Domain, NoPositionTakenIsFolded) {
    for (int z = 1; z <= 19; ++z) {
        const gx::projection p(gx::datum::grs80, gx::zone(z));
        const double lon0 = origin_lon(z);
        for (const double edge :
             {lon0 + 90.0, lon0 - 90.0, lon0 + 450.0, lon0 - 270.0, lon0 + 270.0, lon0 - 450.0}) {
            double lon = edge;
            for (int i = 0; i < 200; ++i)
                lon = std::nextafter(lon, -1e9);
            for (int i = 0; i < 400; ++i, lon = std::nextafter(lon, 1e9)) {
                for (const double lat : {36.0, -36.0}) {
                    const gx::xy f = p.forward(lat, lon);
                    if (p.check_position(lat, lon, f) != gx::domain_fault::none) continue;
                    // Unfolded, X lies on the latitude's side of the equator.
                    const double equator = p.forward(0.0, lon0).x;
                    ASSERT_EQ(f.x > equator, lat > 0)
                        << "zone " << z << " " << std::setprecision(17) << lat << " " << lon;
                }
            }
        }
    }
}

// Whether forward() gives a position's own X and Y: not beyond a pole, less
// than 90 degrees from the central meridian, |Y| within the domain.
TEST(Domain, CheckPosition) {
    const gx::projection p(gx::datum::grs80, gx::zone(9));
    const double lon0 = origin_lon(9);
    struct position_case {
        double lat, dlon; // dlon from the central meridian
        gx::domain_fault fault;
    };
    const position_case cases[] = {
        {36.0, 0.3, gx::domain_fault::none},
        {90.0, 0.0, gx::domain_fault::none},
        {90.0, 89.0, gx::domain_fault::none},
        {-90.0, -45.0, gx::domain_fault::none},
        {45.0, 89.99, gx::domain_fault::none},
        {0.0, 82.0, gx::domain_fault::none},
        {36.0, 400.0, gx::domain_fault::none}, // 40 degrees east, once round
        {36.0, -279.8, gx::domain_fault::none},
        {90.5, 0.0, gx::domain_fault::latitude},
        {-95.0, 0.0, gx::domain_fault::latitude},
        {nan_v, 0.0, gx::domain_fault::latitude},
        {36.0, 90.0, gx::domain_fault::longitude},
        {36.0, -90.0, gx::domain_fault::longitude},
        {10.0, 90.1, gx::domain_fault::longitude},  // X folded back south
        {90.0, 180.0, gx::domain_fault::longitude}, // the north pole given the south pole's X
        {36.0, 270.0, gx::domain_fault::longitude},
        {36.0, inf_v, gx::domain_fault::longitude},
        {36.0, nan_v, gx::domain_fault::longitude},
        {0.0, 85.0, gx::domain_fault::east_west},
        {0.0, -89.999, gx::domain_fault::east_west},
        {1.0, 89.5, gx::domain_fault::east_west},
        // A longitude is within 720 degrees east or west: beyond, the
        // forward's angle is not its angle (exact gave 1e300 and 1e20 X and
        // Y, the fast path NaN or a Y of 4.5e9 m).
        {36.0, -720.0, gx::domain_fault::none},
        {36.0, 720.0, gx::domain_fault::longitude},
        {36.0, 1e20, gx::domain_fault::longitude},
        {36.0, 1e300, gx::domain_fault::longitude},
        {36.0, -1e300, gx::domain_fault::longitude},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lat << " " << c.dlon);
        const double lon = lon0 + c.dlon;
        EXPECT_EQ(p.check_position(c.lat, lon), c.fault);
        for (const gx::method m : {gx::method::exact, gx::method::fast}) {
            const double la[1] = {c.lat}, lo[1] = {lon};
            double x[1], y[1];
            p.forward(la, lo, x, y, m);
            EXPECT_EQ(p.check_position(c.lat, lon, {x[0], y[0]}), c.fault);
        }
        // A position with X and Y is where its X and Y lie: within the domain,
        // and back by the inverse (roughly, this far from the central
        // meridian: 0.007 degrees at 82 degrees on the equator).
        if (c.fault == gx::domain_fault::none) {
            const gx::xy f = p.forward(c.lat, lon);
            EXPECT_EQ(p.check_xy(f.x, f.y), gx::domain_fault::none);
            const gx::latlon g = p.inverse(f.x, f.y);
            EXPECT_NEAR(g.lat, c.lat, 0.01);
            if (std::fabs(c.lat) < 90.0) {
                EXPECT_NEAR(std::remainder(g.lon - lon, 360.0), 0.0, 0.01);
            }
        }
    }
}

} // namespace
