// The gexo command with the files that Japanese surveyors and GIS users
// have: Shift_JIS (CP932) spreadsheets with CRLF and Japanese headers, a
// zone in every row, sexagesimal output, GIS axis order, doubtful rows, and
// the messages of wrong arguments.
#include "cli_run.h"
#include "encoding.h"
#include "gexo.h"
#include "gexo/text.hpp"
#include "text.h"

#include <GeographicLib/TransverseMercatorExact.hpp>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace gexo_cli;
using gexo_test::result;
using gexo_test::slurp;
using gexo_test::spit;

class Survey : public gexo_test::Cli {
  protected:
    std::string path(const std::string& name) const { return file(name).string(); }
};

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> out = split(s, '\n');
    if (!out.empty() && out.back().empty()) out.pop_back();
    for (auto& l : out) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
    }
    return out;
}

std::string fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

double c_gexo(std::int32_t datum, std::int32_t zone, double lat, double lon, const char* item) {
    return gexo(&datum, &zone, &lat, &lon, item);
}

// The published origins of the zones, independent of the library's table
// (read with at(): a zone added to the table without its published values
// fails here). Central meridian of a zone, degrees.
double meridian(int zone) {
    static const std::array<double, 19> minutes = {7770, 7860, 7930, 8010, 8060, 8160, 8230,
                                                   8310, 8390, 8450, 8415, 8535, 8655, 8520,
                                                   7650, 7440, 7860, 8160, 9240};
    return minutes.at(static_cast<std::size_t>(zone - 1)) / 60.0;
}

double origin_lat(int zone) {
    static const std::array<double, 19> lat = {33, 33, 36, 33, 36, 36, 36, 36, 36, 40,
                                               44, 44, 44, 26, 26, 26, 26, 20, 26};
    return lat.at(static_cast<std::size_t>(zone - 1));
}

// Rows of a survey table over many zones, as a spreadsheet holds them: a
// point name in Japanese, latitude and longitude in decimal degrees, and the
// zone in the forms people type.
struct point {
    std::string name;
    double lat, lon;
    int zone;
    std::string zone_text;
};

std::vector<point> survey_points(int n, unsigned seed) {
    static const char* forms[] = {"%d", "%d系", "第%d系", "R", "U"};
    static const std::array<const char*, 20> roman = {
        "",  "I",  "II",  "III",  "IV",  "V",  "VI",  "VII",  "VIII",  "IX",
        "X", "XI", "XII", "XIII", "XIV", "XV", "XVI", "XVII", "XVIII", "XIX"};
    static const char* numerals[13] = {"",  "Ⅰ", "Ⅱ", "Ⅲ", "Ⅳ", "Ⅴ", "Ⅵ",
                                       "Ⅶ", "Ⅷ", "Ⅸ", "Ⅹ", "Ⅺ", "Ⅻ"};
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> dlat(-0.8, 0.8), dlon(-0.9, 0.9);
    std::vector<point> pts;
    for (int i = 0; i < n; ++i) {
        point p;
        p.zone = gx::zone::first + static_cast<int>(rng() % gx::zones.size());
        p.lat = origin_lat(p.zone) + 0.9 + dlat(rng);
        p.lon = meridian(p.zone) + dlon(rng);
        p.name = "基準点" + std::to_string(i + 1) + (i % 3 == 0 ? "（髙橋）" : "");
        const char* form = forms[rng() % 5];
        char buf[32];
        if (form[0] == 'R') {
            p.zone_text = roman.at(static_cast<std::size_t>(p.zone));
        } else if (form[0] == 'U') {
            // CP932 has the numerals Ⅰ to Ⅹ: XI to XIX are written ⅩⅠ to ⅩⅨ.
            p.zone_text =
                p.zone <= 10 ? numerals[p.zone] : std::string("Ⅹ") + numerals[p.zone - 10];
        } else {
            std::snprintf(buf, sizeof buf, form, p.zone);
            p.zone_text = buf;
        }
        pts.push_back(p);
    }
    return pts;
}

std::string survey_csv(const std::vector<point>& pts) {
    std::string s = "点名,緯度,経度,系,備考\r\n";
    for (const auto& p : pts) {
        char buf[128];
        std::snprintf(buf, sizeof buf, ",%.10f,%.10f,", p.lat, p.lon);
        s += p.name + buf + p.zone_text + ",\r\n";
    }
    return s;
}

// A CP932 file with Japanese headers, CRLF and a zone in every row, both
// ways: forward equals the C function for each row's zone; the output is
// CP932 with every input line kept byte for byte; the inverse in sexagesimal
// reads back to the points, as GeographicLib's exact transverse Mercator
// gives them.
TEST_F(Survey, ShiftJisSpreadsheetWithMixedZonesBothWays) {
    const auto pts = survey_points(400, 1);
    const std::string sjis = utf8_to_cp932(survey_csv(pts));
    ASSERT_NE(sjis, survey_csv(pts)); // really CP932
    spit(path("points.csv"), sjis);
    const result fw = run({"forward", "-i", path("points.csv"), "-o", path("xy.csv")});
    ASSERT_EQ(fw.status, 0) << fw.err;
    EXPECT_EQ(fw.err, "");
    const std::string out = slurp(path("xy.csv"));
    EXPECT_EQ(detect_encoding(out, true).enc, encoding::cp932);
    const auto in_lines = split(sjis, '\n');
    const auto out_lines = split(out, '\n');
    ASSERT_EQ(out_lines.size(), in_lines.size());
    // The input line, then the results, then CRLF.
    for (std::size_t i = 0; i + 1 < in_lines.size(); ++i) {
        const std::string& in = in_lines[i];
        const std::string& o = out_lines[i];
        ASSERT_EQ(o.substr(0, in.size() - 1), in.substr(0, in.size() - 1)) << i;
        ASSERT_EQ(o.back(), '\r');
    }
    const auto rows = lines(cp932_to_utf8(out));
    ASSERT_EQ(rows[0], "点名,緯度,経度,系,備考,X_north,Y_east");
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const auto f6 = split(rows[i + 1], ',');
        ASSERT_EQ(f6.size(), 7u);
        const double lat = std::stod(f6[1]), lon = std::stod(f6[2]);
        EXPECT_EQ(f6[5], fixed(c_gexo(1, pts[i].zone, lat, lon, "X"), 4)) << rows[i + 1];
        EXPECT_EQ(f6[6], fixed(c_gexo(1, pts[i].zone, lat, lon, "Y"), 4)) << rows[i + 1];
    }

    // Back, with the zone column found by its name 系 and sexagesimal output.
    const result b = run({"inverse", "--dms", "-c", "-i", path("xy.csv"), "-o", path("bl.csv")});
    ASSERT_EQ(b.status, 0) << b.err;
    const auto back = lines(cp932_to_utf8(slurp(path("bl.csv"))));
    ASSERT_EQ(back[0], "点名,緯度,経度,系,備考,X_north,Y_east,lat,lon,convergence_grid_from_true");
    const GeographicLib::TransverseMercatorExact tm(6378137.0, 1 / 298.257222101, 0.9999);
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const auto f = split(back[i + 1], ',');
        ASSERT_EQ(f.size(), 10u);
        const double x = std::stod(f[5]), y = std::stod(f[6]);
        // GeographicLib's northing counts from the equator: add the origin's.
        const double lon0 = meridian(pts[i].zone);
        double east0 = 0, north0 = 0, lat = 0, lon = 0, gamma = 0, k = 0;
        tm.Forward(lon0, origin_lat(pts[i].zone), lon0, east0, north0);
        tm.Reverse(lon0, y, x + north0, lat, lon, gamma, k);
        double got_lat = 0, got_lon = 0, got_gamma = 0;
        ASSERT_EQ(gx::parse_angle(f[7], gx::angle_axis::latitude, false, got_lat),
                  gx::text_status::ok)
            << f[7];
        ASSERT_EQ(gx::parse_angle(f[8], gx::angle_axis::longitude, false, got_lon),
                  gx::text_status::ok)
            << f[8];
        ASSERT_EQ(gx::parse_angle(f[9], gx::angle_axis::longitude, false, got_gamma),
                  gx::text_status::ok)
            << f[9];
        // Half a unit of the fifth decimal of a second, and the peers' nanometres.
        const double tol = 0.5e-5 / 3600 + 1e-12;
        EXPECT_NEAR(got_lat, lat, tol) << back[i + 1];
        EXPECT_NEAR(got_lon, lon, tol) << back[i + 1];
        EXPECT_NEAR(got_gamma, gamma, tol) << back[i + 1];
        // And the round trip: within the 0.1 mm of the printed metres.
        EXPECT_NEAR(got_lat, pts[i].lat, 2e-9);
        EXPECT_NEAR(got_lon, pts[i].lon, 2e-9);
    }
}

// A zone per row gives what one run per zone gives, any way it is chosen.
TEST_F(Survey, ZoneColumnEqualsOneRunPerZone) {
    std::string rows = "name lat lon zone\n";
    std::vector<std::string> per_zone[20];
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> d(-0.5, 0.5);
    for (int i = 0; i < 2000; ++i) {
        const int z = gx::zone::first + static_cast<int>(rng() % gx::zones.size());
        std::string row = "P";
        row += std::to_string(i);
        row += ' ';
        row += fixed(origin_lat(z) + 0.6 + d(rng), 9);
        row += ' ';
        row += fixed(meridian(z) + d(rng), 9);
        rows += row + " " + std::to_string(z) + "\n";
        per_zone[z].push_back(row);
    }
    spit(path("mixed.txt"), rows);
    for (const std::vector<std::string>& how :
         {std::vector<std::string>{"--zone-column", "zone"},
          std::vector<std::string>{"--zone-column", "4", "-H"}, std::vector<std::string>{}}) {
        std::vector<std::string> args = {"forward", "-r", "-c", "-k", "-i", path("mixed.txt")};
        args.insert(args.end(), how.begin(), how.end());
        const result r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const auto got = lines(r.out);
        ASSERT_EQ(got.size(), 2001u);
        std::size_t seen[20] = {};
        std::size_t k = 1;
        for (const std::string& line : lines(rows)) {
            if (line.substr(0, 4) == "name") continue;
            const int z = std::stoi(line.substr(line.rfind(' ') + 1));
            const std::string single = per_zone[z][seen[z]++];
            const result one =
                run({"forward", "-r", "-c", "-k", "--columns", "2,3", "-z", std::to_string(z)},
                    single + "\n");
            ASSERT_EQ(lines(one.out).at(0), got[k]) << line;
            ++k;
            if (k > 60) break; // the first rows, one run each
        }
    }
    // The same with threads and without.
    const result a = run({"forward", "-j", "1", "-i", path("mixed.txt")});
    const result b = run({"forward", "-j", "4", "-i", path("mixed.txt")});
    EXPECT_EQ(a.out, b.out);
}

TEST_F(Survey, ZoneFieldProblems) {
    const std::string in = "lat,lon,系\n36.1,140.1,9\n36.1,140.1,20\n36.1,140.1,\n36.1,140.1,IX\n";
    const result r = run({"forward", "--csv"}, in);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("<stdin>:3:12: error: zone '20' is not 1 to 19 or I to XIX"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("<stdin>:4:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("the zone field is empty (give -z for the rows without a zone)"),
              std::string::npos)
        << r.err;
    // -z fills the empty zone fields.
    const result z = run({"forward", "--csv", "-z", "9", "--zone-column", "系"}, in);
    EXPECT_EQ(z.status, 1);
    const auto out = lines(z.out);
    EXPECT_EQ(out[3], "36.1,140.1,,11127.8052,24010.8840");
    EXPECT_EQ(out[4], "36.1,140.1,IX,11127.8052,24010.8840");
    // -z with a zone column that is not asked for: -z wins, and the run says so.
    const result both = run({"forward", "--csv", "-z", "9"}, "lat,lon,系\n36.1,140.1,12\n");
    EXPECT_EQ(both.status, 0);
    EXPECT_EQ(lines(both.out)[1], "36.1,140.1,12,11127.8052,24010.8840");
    EXPECT_NE(both.err.find("the column '系' looks like zones, but -z gives zone IX to every row"),
              std::string::npos)
        << both.err;
    // A zone column by number, without a header; not a coordinate's column.
    const result numbered = run({"forward", "--zone-column", "3"}, "36.1 140.1 9\n36.1 140.1 X\n");
    EXPECT_EQ(numbered.out, "36.1 140.1 9 " + run({"forward", "-z", "9", "36.1", "140.1"}).out +
                                "36.1 140.1 X " +
                                run({"forward", "-z", "10", "36.1", "140.1"}).out);
    const result same = run({"forward", "--zone-column", "1"}, "36.1 140.1 9\n");
    EXPECT_EQ(same.status, 2);
    EXPECT_EQ(same.err, "gexo: the zone would be read from column 1, which holds the latitude; "
                        "choose the zone's column with --zone-column.\n");
    // No zone at all: an argument error.
    const result none = run({"forward", "--csv"}, "lat,lon\n36.1,140.1\n");
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.err.substr(0, 20), "gexo: give the zone:");
    EXPECT_EQ(none.out, "");
    const result named = run({"forward", "--csv", "--zone-column", "kei"}, in);
    EXPECT_EQ(named.status, 1);
    EXPECT_NE(named.err.find("no zone column named 'kei' in the header (lat, lon, 系)"),
              std::string::npos)
        << named.err;
}

TEST_F(Survey, EncodingsInAndOut) {
    const std::string utf8 = "点名,緯度,経度\r\n筑波,36.103774791666666,140.08785504166664\r\n";
    const std::string sjis = utf8_to_cp932(utf8);
    const std::string result_utf8 =
        "点名,緯度,経度,X_north,Y_east\r\n筑波,36.103774791666666,140.08785504166664,"
        "11543.6883,22916.2436\r\n";
    const struct {
        std::string input;
        std::vector<std::string> options;
        std::string output;
    } cases[] = {
        {sjis, {}, utf8_to_cp932(result_utf8)},
        {sjis, {"--encoding", "shift_jis"}, utf8_to_cp932(result_utf8)},
        {sjis, {"--output-encoding", "utf-8"}, result_utf8},
        {sjis, {"--output-encoding", "utf-8-bom"}, std::string(utf8_bom) + result_utf8},
        {utf8, {}, result_utf8},
        {std::string(utf8_bom) + utf8, {}, std::string(utf8_bom) + result_utf8},
        {std::string(utf8_bom) + utf8, {"--output-encoding", "cp932"}, utf8_to_cp932(result_utf8)},
        {utf8, {"--output-encoding", "CP932"}, utf8_to_cp932(result_utf8)},
        // --columns in Japanese, typed in UTF-8, for a CP932 file.
        {sjis, {"--columns", "緯度,経度"}, utf8_to_cp932(result_utf8)},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"forward", "-z", "9", "--csv"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const result r = run(args, c.input);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(r.out == c.output) << gexo_cli::printable(r.out);
    }
    // Half-width katakana, NEC's row 13, IBM's extensions and NEC's selection
    // of them (as Python's cp932 codec, and so pandas, writes 纊 and 髙), a
    // byte that is not CP932: the characters come back in Windows' codes, the
    // stray byte as read; in UTF-8 every character is itself and the stray
    // byte U+FFFD, so the output is valid UTF-8.
    const std::string odd = "\xB7\xDE\xAC\xDD\x87\x40\xFA\x5C\xED\x40\xEE\xE0\x80,36.1,140.1\r\n";
    const result o =
        run({"forward", "-z", "9", "--csv", "--encoding", "cp932", "-r", "--columns", "2,3"}, odd);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "11127.8052,24010.8840\r\n");
    const result k =
        run({"forward", "-z", "9", "--csv", "--encoding", "cp932", "--columns", "2,3"}, odd);
    EXPECT_EQ(k.out, "\xB7\xDE\xAC\xDD\x87\x40\xFA\x5C\xFA\x5C\xFB\xFC\x80,36.1,140.1,11127.8052,"
                     "24010.8840\r\n");
    EXPECT_NE(k.err.find("<stdin>:1: 1 byte is not Shift_JIS (CP932) text (the first on this "
                         "line); copied as read"),
              std::string::npos)
        << k.err;
    for (const char* enc : {"auto", "cp932"}) {
        const result u8 = run({"forward", "-z", "9", "--csv", "--encoding", enc, "--columns", "2,3",
                               "--output-encoding", "utf-8"},
                              odd);
        EXPECT_EQ(u8.out, "ｷﾞｬﾝ①纊纊髙\xEF\xBF\xBD,36.1,140.1,11127.8052,24010.8840\r\n");
        EXPECT_NE(u8.err.find("1 byte is not Shift_JIS (CP932) text (the first on this line); "
                              "written as U+FFFD"),
                  std::string::npos)
            << u8.err;
    }
    // UTF-16 is refused with a reason.
    const result u = run({"forward", "-z", "9"}, std::string("\xFF\xFE"
                                                             "3\0"
                                                             "6\0",
                                                             6));
    EXPECT_EQ(u.status, 1);
    EXPECT_NE(u.err.find("UTF-16"), std::string::npos) << u.err;
    // Not valid UTF-8 when told it is: copied, and said once.
    const result bad =
        run({"forward", "-z", "9", "--encoding", "utf-8", "--csv", "-H", "--columns", "2,3"}, sjis);
    EXPECT_EQ(bad.status, 0);
    EXPECT_NE(bad.err.find("<stdin>:1: 8 bytes are not UTF-8 text (the first on this line); copied "
                           "as read"),
              std::string::npos)
        << bad.err;
    EXPECT_EQ(bad.out, sjis.substr(0, sjis.find('\r')) + ",X_north,Y_east\r\n" +
                           sjis.substr(sjis.find('\n') + 1, sjis.size() - sjis.find('\n') - 3) +
                           ",11543.6883,22916.2436\r\n");
    // One-shot output in CP932 when asked (the degree sign is 0x818B).
    EXPECT_EQ(
        run({"forward", "-z", "9", "--output-encoding", "cp932", "-c", "--dms", "36.1", "140.1"})
            .out,
        "11127.8052 24010.8840 0\x81\x8B"
        "09\x81\x8C"
        "25.63120\x81\x8D\n");
    const result name = run({"forward", "-z", "9", "--encoding", "latin1", "1", "2"});
    EXPECT_EQ(name.status, 2);
}

// Messages about rows of a CP932 file show the Japanese text, in UTF-8.
TEST_F(Survey, MessagesAreUtf8) {
    const std::string sjis =
        utf8_to_cp932("点名,緯度,経度\r\n東京,北緯三十六度,140.1\r\nP,36\x1b[2J,140\r\n");
    const result r = run({"forward", "-z", "9", "--csv"}, sjis);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(valid_utf8_prefix(r.err), r.err.size());
    EXPECT_NE(r.err.find("<stdin>:2:4: error: latitude '北緯三十六度' is not a number or an angle"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos); // no terminal escapes
    // A file name that is not UTF-8.
    spit(path("\x93\x5F.csv"), "lat,lon\n36,140\n");
    const result n = run({"forward", "-i", path("\x93\x5F.csv")});
    EXPECT_EQ(n.status, 2);
    EXPECT_EQ(valid_utf8_prefix(n.err), n.err.size());
    EXPECT_NE(n.err.find("\\x93_.csv"), std::string::npos) << n.err;
}

TEST_F(Survey, SexagesimalOutputReadsBack) {
    std::mt19937_64 rng(8);
    std::uniform_real_distribution<double> dx(-150000, 150000), dy(-120000, 120000);
    std::string in;
    for (int i = 0; i < 3000; ++i)
        in += fixed(dx(rng), 4) + " " + fixed(dy(rng), 4) + "\n";
    const result dec = run({"inverse", "-z", "9", "-r", "-c", "--full"}, in);
    ASSERT_EQ(dec.status, 0) << dec.err;
    const auto want = lines(dec.out);
    for (const char* style : {"dms", "colon", "packed"}) {
        for (int d : {0, 3, 5, 8}) {
            const result r = run({"inverse", "-z", "9", "-r", "-c", "--angles", style,
                                  "--seconds-decimals", std::to_string(d)},
                                 in);
            ASSERT_EQ(r.status, 0) << r.err;
            const auto got = lines(r.out);
            ASSERT_EQ(got.size(), want.size());
            const double half = 0.5 * std::pow(10.0, -d) / 3600.0;
            for (std::size_t i = 0; i < got.size(); ++i) {
                const auto g = split(got[i], ' ');
                const auto w = split(want[i], ' ');
                ASSERT_EQ(g.size(), 3u);
                for (std::size_t k = 0; k < 3; ++k) {
                    double v = 0;
                    ASSERT_EQ(gx::parse_angle(g[k],
                                              k == 0 ? gx::angle_axis::latitude
                                                     : gx::angle_axis::longitude,
                                              style[0] == 'p', v),
                              gx::text_status::ok)
                        << g[k];
                    ASSERT_LE(std::abs(v - std::stod(w[k])), half * (1 + 1e-9) + 1e-13)
                        << g[k] << " for " << w[k];
                    // Never 60 seconds or 60 minutes.
                    if (style[0] == 'd') {
                        ASSERT_NE(g[k].substr(g[k].find("°") + 2, 2), "60") << g[k];
                        ASSERT_NE(g[k].substr(g[k].find("′") + 3, 2), "60") << g[k];
                    } else if (style[0] == 'c') {
                        const auto parts = split(g[k], ':');
                        ASSERT_EQ(parts.size(), 3u);
                        ASSERT_LT(std::stod(parts[1]), 60.0) << g[k];
                        ASSERT_LT(std::stod(parts[2]), 60.0) << g[k];
                    }
                }
            }
        }
    }
    // The forward command prints the convergence in the same forms.
    const result f = run({"forward", "-z", "9", "-c", "--dms", "36.1", "140.2"});
    EXPECT_EQ(f.out, "11157.1266 33014.9983 0°12′57.74621″\n");
    const result p = run({"forward", "-z", "9", "-c", "--packed-out", "--convergence-sign",
                          "survey", "36.1", "140.2"});
    EXPECT_EQ(p.out, "11157.1266 33014.9983 -1257.74621\n");
}

TEST_F(Survey, ConvergenceSignIsNamed) {
    const std::string in = "lat,lon\n36.1,140.2\n36.1,139.5\n";
    const result g = run({"forward", "-z", "9", "-c", "--csv"}, in);
    const result s = run({"forward", "-z", "9", "-c", "--csv", "--convergence-sign", "survey"}, in);
    const auto gl = lines(g.out), sl = lines(s.out);
    EXPECT_EQ(gl[0], "lat,lon,X_north,Y_east,convergence_grid_from_true");
    EXPECT_EQ(sl[0], "lat,lon,X_north,Y_east,convergence_true_from_grid");
    // East of the meridian grid north lies east of true north: positive,
    // and the survey angle its negative; west, the other way round.
    EXPECT_EQ(gl[1], "36.1,140.2,11157.1266,33014.9983,0.216040615");
    EXPECT_EQ(sl[1], "36.1,140.2,11157.1266,33014.9983,-0.216040615");
    EXPECT_EQ(split(gl[2], ',')[4][0], '-');
    EXPECT_EQ(split(sl[2], ',')[4], split(gl[2], ',')[4].substr(1));
    const result help = run({"forward", "--help"});
    EXPECT_NE(help.out.find("geodetic: the bearing of grid north from true north"),
              std::string::npos);
    EXPECT_NE(help.out.find("SIGN:{geodetic,survey}=geodetic"), std::string::npos) << help.out;
}

TEST_F(Survey, AxisOrderForGis) {
    // One-shot output stays X Y unless asked.
    EXPECT_EQ(run({"forward", "-z", "9", "36.1", "140.1"}).out, "11127.8052 24010.8840\n");
    EXPECT_EQ(run({"forward", "-z", "9", "--en", "140.1", "36.1"}).out, "24010.8840 11127.8052\n");
    EXPECT_EQ(run({"inverse", "-z", "9", "11127.8052", "24010.8840"}).out,
              "36.100000000 140.100000000\n");
    EXPECT_EQ(run({"inverse", "-z", "9", "--en", "24010.8840", "11127.8052"}).out,
              "140.100000000 36.100000000\n");
    // A file without a header: --en reads Y (or the longitude) first too.
    EXPECT_EQ(run({"forward", "-z", "9", "--en"}, "140.1 36.1\n").out,
              "140.1 36.1 24010.8840 11127.8052\n");
    // Files: names decide the input, --en the output.
    const result f = run({"forward", "-z", "9", "--csv", "--en"}, "lon,lat\n140.1,36.1\n");
    EXPECT_EQ(f.out, "lon,lat,Y_east,X_north\n140.1,36.1,24010.8840,11127.8052\n");
    const result i =
        run({"inverse", "-z", "9", "--csv", "--en"}, "Y_east,X_north\n24010.8840,11127.8052\n");
    EXPECT_EQ(i.out, "Y_east,X_north,lon,lat\n24010.8840,11127.8052,140.100000000,36.100000000\n");
}

// Doubtful rows are converted, counted and shown (the first few), never errors.
TEST_F(Survey, SignSlipsAndWrongZonesAreWarned) {
    const result one = run({"forward", "-z", "9", "36", "-140"});
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.out, "4547035.0661 6955612.9835\n");
    EXPECT_EQ(one.err,
              "gexo: warning: 1 of 1 row looks wrong for its zone (converted all the same; "
              "--no-warnings hides this):\ngexo: arguments 1 and 2: warning: longitude -140 is "
              "outside Japan (122°E to 155°E), and the point lies 6955.6 km east of zone IX's "
              "central meridian (139°50′E), more than 150 km: a wrong sign, or a wrong zone?\n");
    EXPECT_EQ(run({"forward", "-z", "9", "--no-warnings", "36", "-140"}).err, "");

    // A CP932 table with a Tokyo point given zone II, a southern latitude,
    // and eight sign slips among good rows.
    std::string table =
        "点名,緯度,経度,系\r\n東京駅,35.6812,139.7671,2\r\n南,-35.6812,139.7671,9\r\n";
    for (int i = 0; i < 8; ++i) {
        table += "P" + std::to_string(i) + ",36." + std::to_string(i) + ",140.1,9\r\n";
        table += "Q" + std::to_string(i) + ",36." + std::to_string(i) + ",-140.1,9\r\n";
    }
    spit(path("t.csv"), utf8_to_cp932(table));
    const result r = run({"forward", "-i", path("t.csv"), "-o", path("o.csv")});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto err = lines(r.err);
    ASSERT_EQ(err.size(), 6u) << r.err;
    EXPECT_EQ(err[0], "gexo: warning: 10 of 18 rows look wrong for their zone (converted all the "
                      "same; --no-warnings hides this), the first 5:");
    EXPECT_EQ(err[1].substr(0, std::string(path("t.csv")).size() + 12),
              path("t.csv") + ":2: warning:");
    EXPECT_NE(err[1].find("794.6 km east of zone II's central meridian (131°00′E)"),
              std::string::npos);
    EXPECT_NE(err[2].find(":3: warning: latitude -35.6812 is outside Japan (20°N to 46°N)"),
              std::string::npos);
    EXPECT_NE(err[3].find(":5: warning: longitude -140.1 is outside Japan"), std::string::npos);
    EXPECT_EQ(lines(cp932_to_utf8(slurp(path("o.csv")))).size(), 19u);
    // A wider allowance lets the wrong zone pass, not the slips.
    const result w =
        run({"forward", "--warn-distance", "900", "-i", path("t.csv"), "-o", path("o.csv")});
    EXPECT_EQ(lines(w.err)[0].substr(0, 22), "gexo: warning: 9 of 18");
    // The inverse: Y beyond the allowance, and a position outside Japan.
    const result inv = run({"inverse", "-z", "9"}, "0 200000\n-3000000 0\n0 0\n");
    EXPECT_NE(inv.err.find("<stdin>:1: warning: the point lies 200.0 km east"), std::string::npos)
        << inv.err;
    EXPECT_NE(inv.err.find("<stdin>:2: warning: latitude 8."), std::string::npos) << inv.err;
    EXPECT_EQ(inv.err.find("<stdin>:3:"), std::string::npos) << inv.err;
    // X in millimetres with Y in metres: beyond a pole a bad row, nearer a
    // warning, even where the point lands inside Japan (45.3°N).
    const result mm = run({"inverse", "-z", "9"}, "1032883.9 -33970.8\n145215832.8 55172.2\n");
    EXPECT_EQ(mm.status, 1);
    EXPECT_NE(mm.err.find("<stdin>:1: warning: the point lies 1032.9 km north of zone IX's "
                          "origin, more than 700 km: a wrong zone?"),
              std::string::npos)
        << mm.err;
    EXPECT_NE(mm.err.find("<stdin>:2:1: error: X '145215832.8' lies beyond the north pole"),
              std::string::npos)
        << mm.err;
    // Sapporo given zone IX: near the meridian, far north of the origin.
    EXPECT_NE(run({"forward", "-z", "9", "43.0621", "141.3544"})
                  .err.find("warning: the point lies 785.1 km north of zone IX's origin"),
              std::string::npos);
}

// Every argument error is one sentence that starts with "gexo: ", exit status 2.
TEST_F(Survey, ArgumentErrorsAreSentences) {
    const std::vector<std::vector<std::string>> bad = {
        {"forward", "-z", "9", "-z", "10", "36", "140"},
        {"frwd", "-z", "9", "36", "140"},
        {},
        {"forward", "-z", "9", "36"},
        {"forward", "36", "140"},
        {"forward", "-z", "9", "-j", "abc", "36", "140"},
        {"forward", "-z", "9", "-p", "20", "36", "140"},
        {"forward", "-z", "9", "--bogus", "36", "140"},
        {"forward", "-z"},
        {"forward", "-z", "9", "--progress", "x", "36", "140"},
        {"forward", "-z", "9", "-d", "tky2jgd", "36", "140"},
        {"forward", "-z", "20", "36", "140"},
        {"forward", "-z", "9", "--columns", "a", "-i", "-"},
        {"forward", "-z", "9", "--angles", "grad", "36", "140"},
        {"forward", "-z", "9", "--dms", "--packed-out", "36", "140"},
        {"forward", "-z", "9", "--convergence-sign", "negative", "36", "140"},
        {"forward", "-z", "9", "--output-encoding", "ebcdic", "-i", "-"},
        {"forward", "--zone-column", "系", "36", "140"},
        {"inverse", "-z", "9", "--warn-distance", "-5", "1", "2"},
        {"forward", "-z", "9", "--delimiter", "ab", "-i", "-"},
    };
    for (const auto& args : bad) {
        const result r = run(args, "lat,lon\n36,140\n");
        std::string shown;
        for (const auto& a : args)
            shown += a + " ";
        EXPECT_EQ(r.status, 2) << shown << "\n" << r.err;
        EXPECT_EQ(r.err.substr(0, 6), "gexo: ") << shown << "\n" << r.err;
        EXPECT_EQ(r.err.substr(r.err.size() - 2), ".\n") << shown << "\n" << r.err;
        EXPECT_EQ(lines(r.err).size(), 1u) << shown << "\n" << r.err;
        EXPECT_EQ(r.out, "") << shown;
    }
    EXPECT_EQ(run({"forward", "-z", "9", "-z", "10", "36", "140"}).err,
              "gexo: --zone is given more than once; give it once.\n");
    EXPECT_EQ(run({"forward", "-z", "9", "36"}).err,
              "gexo: the values come in pairs (LAT LON); 1 value was given.\n");
}

// What -d does, and what it does not do, is said where users look.
TEST_F(Survey, HelpSaysWhatTheDatumOptionDoes) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, std::vector<std::string>{"forward", "--help"},
          std::vector<std::string>{"inverse", "--help"}}) {
        const result r = run(args);
        EXPECT_EQ(r.status, 0);
        std::string text = r.out; // as one line: the help wraps its paragraphs
        std::replace(text.begin(), text.end(), '\n', ' ');
        EXPECT_NE(text.find("It does not move a point between the Tokyo datum and JGD2000/JGD2011"),
                  std::string::npos)
            << r.out;
    }
    const result d = run({"forward", "-z", "9", "-d", "jgd", "36", "140"});
    EXPECT_NE(d.err.find("does not move points between the Tokyo datum and JGD2000/JGD2011"),
              std::string::npos)
        << d.err;
}

} // namespace
