// The gexo command run as a real process, as a user runs it.
#include "cli_run.h"
#include "gexo.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace gexo_test;

// Compares doubles by their bit patterns, so two results match only when they are the same double:
// 0.0 and -0.0 differ here, and a NaN can equal a NaN of the same bits, neither of which holds
// under ==.
std::uint64_t bits(double v) {
    return std::bit_cast<std::uint64_t>(v);
}

// Calls the C function, which takes every argument by pointer, through locals. item picks the
// result, "X" (north) or "Y" (east), and datum is the numeric code that the command's datum names
// map to.
double c_gexo(std::int32_t datum, std::int32_t zone, double lat, double lon, const char* item) {
    return gexo(&datum, &zone, &lat, &lon, item);
}

// Splits text on whitespace and reads each word with strtod. A word that is not a number becomes 0
// rather than being skipped, so the count of values always equals the count of words, and "nan"
// reads as a NaN.
std::vector<double> numbers(const std::string& text) {
    std::vector<double> v;
    std::istringstream s(text);
    std::string w;
    while (s >> w)
        v.push_back(std::strtod(w.c_str(), nullptr));
    return v;
}

TEST_F(Cli, OneShotPrintsXAndY) {
    // Two positional values are one latitude and longitude pair, and without --full each result is
    // printed to 4 decimals with one space between.
    const result r = run({"forward", "-z", "9", "36.103774791666666", "140.08785504166664"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "11543.6883 22916.2436\n");
    EXPECT_EQ(r.err, "");
}

// Datums are given by name, in any case, or by number, and zones by Roman numeral in any case or
// by Arabic number. The table pairs each spelling with the code and zone number passed to the C
// function.
TEST_F(Cli, FullPrecisionGivesTheBitsOfTheCFunction) {
    const struct {
        const char* datum;
        std::int32_t code;
        const char* zone;
        std::int32_t zone_number;
    } cases[] = {{"tokyo", 0, "IX", 9},
                 {"jgd2011", 1, "ix", 9},
                 {"2", 2, "xiii", 13},
                 {"bessel", 0, "19", 19},
                 {"GRS80", 1, "I", 1}};
    for (const auto& c : cases) {
        // Two pairs on one command line give four numbers in order X1 Y1 X2 Y2. The second pair,
        // at 10 degrees south, checks the southern hemisphere against the same bits.
        const result r =
            run({"forward", "--full", "-d", c.datum, "-z", c.zone, "36.5", "141.25", "-10", "150"});
        ASSERT_EQ(r.status, 0) << r.err;
        const auto v = numbers(r.out);
        ASSERT_EQ(v.size(), 4u) << r.out;
        EXPECT_EQ(bits(v[0]), bits(c_gexo(c.code, c.zone_number, 36.5, 141.25, "X"))) << c.datum;
        EXPECT_EQ(bits(v[1]), bits(c_gexo(c.code, c.zone_number, 36.5, 141.25, "Y"))) << c.datum;
        EXPECT_EQ(bits(v[2]), bits(c_gexo(c.code, c.zone_number, -10, 150, "X"))) << c.datum;
        EXPECT_EQ(bits(v[3]), bits(c_gexo(c.code, c.zone_number, -10, 150, "Y"))) << c.datum;
    }
}

TEST_F(Cli, InverseOneShotAndNegativeValues) {
    // Values beginning with '-' must be read as coordinates, not options. X = -3985144.116029223
    // with Y = 0 is expected back at latitude 0 on the zone's central meridian, 139.8333...°E,
    // because zone IX's origin lies at 36°N.
    const result r = run({"inverse", "-z", "9", "--full", "11543.688321483321",
                          "22916.243554318808", "-3985144.116029223", "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto v = numbers(r.out);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_NEAR(v[0], 36.103774791666666, 1e-12);
    EXPECT_NEAR(v[1], 140.08785504166664, 1e-12);
    EXPECT_NEAR(v[2], 0.0, 1e-12);
    EXPECT_NEAR(v[3], 139.83333333333334, 1e-12);
}

// Every way of writing 36°06′13.58925″ 140°05′16.27815″ gives the same bits.
TEST_F(Cli, SexagesimalInputInEveryForm) {
    // The reference is given in decimal degrees: 36 + 6/60 + 13.58925/3600 = 36.103774791666666
    // and 140 + 5/60 + 16.27815/3600 = 140.08785504166667. Every form below must print these same
    // bits.
    const result ref =
        run({"forward", "--full", "-z", "9", "36.103774791666666", "140.08785504166667"});
    ASSERT_EQ(ref.status, 0);
    const std::vector<std::vector<std::string>> forms = {
        {"36:06:13.58925", "140:05:16.27815"},
        {"36°06′13.58925″", "140°05′16.27815″"},
        {"36°06'13.58925\"", "140°05'16.27815\""},
        {"36d06m13.58925s", "140d06m-0s"}, // the second is wrong on purpose: see below
        {"N36°06′13.58925″", "140°05′16.27815″E"},
        {"36度06分13.58925秒", "140度05分16.27815秒"},
        {"--packed", "360613.58925", "1400516.27815"},
    };
    for (const auto& f : forms) {
        // Each form's words follow the fixed options, so "--packed" in the last form becomes an
        // option that applies to the DDDMMSS.sss values after it.
        std::vector<std::string> args = {"forward", "--full", "-z", "9"};
        args.insert(args.end(), f.begin(), f.end());
        const result r = run(args);
        // The deliberately broken longitude must fail with status 1 and name its argument
        // position. Its output is not compared.
        if (f[1] == "140d06m-0s") {
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find("argument 2: error: longitude '140d06m-0s' is not a number"),
                      std::string::npos)
                << r.err;
            continue;
        }
        EXPECT_EQ(r.status, 0) << f[0] << r.err;
        EXPECT_EQ(r.out, ref.out) << f[0];
    }
}

TEST_F(Cli, CsvWithHeaderKeepsColumnsAndAppendsResults) {
    // The header names the columns Lat and Lon in mixed case. The quoted field holding a comma,
    // the doubled quotes and the CRLF line ends must all come back byte for byte, with the four
    // result columns from -c and -k appended after the input's columns.
    spit(file("in.csv"), "id,name,Lat,Lon,note\r\n"
                         "1,\"Tsukuba, centre\",36.103774791666666,140.08785504166664,a\r\n"
                         "2,origin,36,139.83333333333334,\"b \"\"q\"\"\"\r\n");
    const result r = run({"forward", "-z", "9", "-i", file("in.csv").string(), "-c", "-k"});
    ASSERT_EQ(r.status, 0) << r.err;
    // At the zone origin (36°N, 139°50′E), X, Y and convergence are zero and the scale is 0.9999,
    // the zone's scale factor on its central meridian.
    EXPECT_EQ(r.out, "id,name,Lat,Lon,note,X_north,Y_east,convergence_grid_from_true,scale\r\n"
                     "1,\"Tsukuba, centre\",36.103774791666666,140.08785504166664,a,"
                     "11543.6883,22916.2436,0.149977464,0.999906469\r\n"
                     "2,origin,36,139.83333333333334,\"b \"\"q\"\"\",0.0000,0.0000,0.000000000,"
                     "0.999900000\r\n");
    // Columns by name and by number, semicolons, results alone.
    spit(file("in.txt"), "a;b;c\n5;140.1;36.1\n");
    // "c,b" takes latitude from column c (36.1) and longitude from column b (140.1), in that
    // order. -r prints only the results, with their own header line.
    const result byname = run({"forward", "-z", "9", "--delimiter", ";", "--columns", "c,b", "-r",
                               "-i", file("in.txt").string()});
    // Column numbers count from 1, so 3,2 picks the same fields as c,b. This run is also given -H,
    // and its output must still equal the named run's output, header line included.
    const result bynumber = run({"forward", "-z", "9", "--delimiter", ";", "--columns", "3,2", "-H",
                                 "-r", "-i", file("in.txt").string()});
    EXPECT_EQ(byname.status, 0) << byname.err;
    EXPECT_EQ(byname.out, "X_north;Y_east\n11127.8052;24010.8840\n");
    EXPECT_EQ(bynumber.out, byname.out);
}

// Rows of plain decimal numbers, however the fields are spaced and whichever
// columns hold them, are read to the nearest double (as strtod reads them):
// the results have the bits of the C function at those doubles.
TEST_F(Cli, DecimalRowsReadExactlyInEveryLayout) {
    // A fixed seed makes the 600 rows the same on every run, so a failure can be reproduced.
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> lat(20.0, 46.0), dlon(-5.0, 5.0);
    const char* formats[] = {"%.4f", "%.9f", "%.12f", "%.15f", "%.17g", "%.0f"};
    const struct {
        std::vector<std::string> args;
        const char* row; // printf format of one row: latitude text, longitude text
    } layouts[] = {
        {{}, "%s %s\n"},
        {{}, "\t %s\t\t%s  \n"},
        {{"--csv"}, "%s,%s\n"},
        {{"--csv"}, " %s , %s ,extra\r\n"},
        {{"--csv", "--columns", "3,1"}, "%2$s,x,%1$s\n"},
        {{"--delimiter", ";", "--columns", "2,3"}, "p;%s;%s;q\n"},
    };
    for (const auto& l : layouts) {
        std::string in;
        std::vector<double> lats, lons;
        for (int i = 0; i < 600; ++i) {
            char a[64], b[64], row[160];
            // Latitude cycles through the six formats with i and longitude with i/6, so over each
            // 36 rows every pairing of the two formats occurs once. "%.0f" gives whole degrees
            // with no decimal point.
            std::snprintf(a, sizeof a, formats[i % 6], lat(rng));
            std::snprintf(b, sizeof b, formats[(i / 6) % 6], 139.83333333333334 + dlon(rng));
            // Every fifth latitude is made negative by shifting its text, terminator included, one
            // byte right and writing '-' in front. The latitudes lie in 20–46, so the text is
            // never "-0".
            if (i % 5 == 0) std::memmove(a + 1, a, std::strlen(a) + 1), a[0] = '-';
            // The expected doubles come from strtod on the very same text the command reads.
            lats.push_back(std::strtod(a, nullptr));
            lons.push_back(std::strtod(b, nullptr));
            // The "%2$s,x,%1$s" layout writes longitude first, which is why that layout names
            // columns 3,1 so that latitude is taken from the third field.
            std::snprintf(row, sizeof row, l.row, a, b);
            in += row;
        }
        std::vector<std::string> args = {"forward", "-z", "9", "--full", "-r"};
        args.insert(args.end(), l.args.begin(), l.args.end());
        const result r = run(args, in);
        ASSERT_EQ(r.status, 0) << l.row << r.err;
        std::string text = r.out;
        // Commas and semicolons become spaces so that numbers() can split every layout's output
        // the same way.
        std::replace(text.begin(), text.end(), ',', ' ');
        std::replace(text.begin(), text.end(), ';', ' ');
        const auto v = numbers(text);
        ASSERT_EQ(v.size(), 2 * lats.size()) << l.row;
        for (std::size_t k = 0; k < lats.size(); ++k) {
            // ASSERT, not EXPECT, stops at the first mismatch rather than reporting hundreds of
            // rows.
            ASSERT_EQ(bits(v[2 * k]), bits(c_gexo(1, 9, lats[k], lons[k], "X"))) << l.row << k;
            ASSERT_EQ(bits(v[2 * k + 1]), bits(c_gexo(1, 9, lats[k], lons[k], "Y"))) << l.row << k;
        }
    }
}

// A row with fewer fields than the header is padded with empty fields, so
// that its results (empty when it failed) stay under x and y.
TEST_F(Cli, ShortCsvRowsArePaddedUnderTheHeader) {
    // P3 lacks its longitude and fails. The empty line must stay empty, and P4's extra fifth field
    // is kept in front of the results.
    const std::string in = "name,lat,lon,note\r\n"
                           "\"P1, top\",36.1,140.1,a\r\n"
                           "P2,36.2,140.2\r\n"
                           "P3,36.3\r\n"
                           "\r\n"
                           "P4,36.4,140.4,d,extra\r\n";
    // P3 is padded to the header's four fields (name, lat, empty lon, empty note), and its two
    // failed results follow empty, giving five commas in all.
    const std::string want = "name,lat,lon,note,X_north,Y_east\r\n"
                             "\"P1, top\",36.1,140.1,a,11127.8052,24010.8840\r\n"
                             "P2,36.2,140.2,,22252.2651,32973.1125\r\n"
                             "P3,36.3,,,,\r\n"
                             "\r\n"
                             "P4,36.4,140.4,d,extra,44529.8073,50828.6585\r\n";
    // One and three threads must give the same bytes and the same message, so row order and
    // padding cannot depend on how the rows are split up.
    for (const char* threads : {"1", "3"}) {
        const result r = run({"forward", "-z", "9", "--csv", "-j", threads}, in);
        EXPECT_EQ(r.status, 1) << threads;
        EXPECT_EQ(r.out, want) << threads;
        EXPECT_NE(r.err.find("<stdin>:4:8: error: no longitude: the line has 2 fields, not 3"),
                  std::string::npos)
            << r.err;
    }
    // Without a header nothing tells the width: rows are left as they are.
    const result bare = run({"forward", "-z", "9", "--csv"}, "P3,36.3\n");
    // The two empty result fields are simply appended to the two given fields.
    EXPECT_EQ(bare.out, "P3,36.3,,\n");
    // Results alone need no padding.
    const result alone = run({"forward", "-z", "9", "--csv", "-r"}, "lat,lon,note\n36.3\n");
    // The failed row "36.3" under a three-column header prints just two empty results.
    EXPECT_EQ(alone.out, "X_north,Y_east\n,\n");
}

// Each kind of bad input: its message on standard error and the exit status.
TEST_F(Cli, BadInputIsReportedWithPlaceAndText) {
    // With a header of lat,lon, the --columns case below can report which names the header holds.
    spit(file("named.csv"), "lat,lon\n36,140\n");
    const struct {
        std::vector<std::string> args;
        std::string input;
        std::string message;
        int status;
        std::string out; // expected output, when checked
    } cases[] = {
        {{"forward", "-z", "9"},
         "36 140\n36.1x 140.2\n",
         "<stdin>:2:1: error: latitude '36.1x' is not a number",
         1,
         "36 140 12.8455 15025.7852\n36.1x 140.2 nan nan\n"},
        {{"forward", "-z", "9"},
         "  36.1\n",
         "<stdin>:1:7: error: no longitude: the line has 1 field, not 2",
         1,
         "  36.1 nan nan\n"},
        {{"forward", "-z", "9", "--csv"},
         "36,nan\n",
         "<stdin>:1:4: error: longitude 'nan' is not finite",
         1,
         "36,nan,,\n"},
        {{"forward", "-z", "9", "--csv"},
         "36°06′13″,x°\n",
         "<stdin>:1:11: error: longitude 'x°'",
         1,
         "36°06′13″,x°,,\n"},
        {{"forward", "-z", "9"},
         "36:75:00 140\n",
         "<stdin>:1:1: error: latitude '36:75:00' has minutes of 60 or more",
         1,
         ""},
        {{"forward", "-z", "9"}, "140 36\n", "latitude '140' is beyond 90 degrees", 1, ""},
        // Beyond what the projection gives, in both methods (the row's
        // results are nan).
        {{"forward", "-z", "9"},
         "0 229.83333333333334\n",
         "<stdin>:1:3: error: longitude '229.83333333333334' lies 90.0 degrees east of zone IX's "
         "central meridian (139°50′E): the projection gives X and Y only less than 90 degrees "
         "from it (a wrong zone or sign?)",
         1,
         "0 229.83333333333334 nan nan\n"},
        {{"forward", "-z", "9", "--fast", "-c", "-k"},
         "36 40\n",
         "<stdin>:1:4: error: longitude '40' lies 99.8 degrees west",
         1,
         "36 40 nan nan nan nan\n"},
        {{"forward", "-z", "9", "--csv"},
         "0.5,225\n",
         "<stdin>:1:1: error: the position lies too far from zone IX's central meridian "
         "(139°50′E): the projection's Y reaches only 18386.5 km east and west of it",
         1,
         "0.5,225,,\n"},
        {{"inverse", "-z", "9"},
         "1e9 0\n",
         "<stdin>:1:1: error: X '1e9' lies beyond the north pole: zone IX's X runs from "
         "-13986109.6486 to 6015821.4166 m (a wrong unit or column?)",
         1,
         "1e9 0 nan nan\n"},
        {{"inverse", "-z", "9", "--fast", "-c"},
         "-1e300 0\n",
         "<stdin>:1:1: error: X '-1e300' lies beyond the south pole",
         1,
         "-1e300 0 nan nan nan\n"},
        {{"inverse", "-z", "9", "--csv"},
         "0,-18386469.6089\n",
         "<stdin>:1:3: error: Y '-18386469.6089' lies beyond the projection's reach: |Y| stays "
         "below 18386469.6089 m (a wrong unit or column?)",
         1,
         "0,-18386469.6089,,\n"},
        {{"inverse", "-z", "9", "--csv"},
         "1e400,5\n",
         "<stdin>:1:1: error: X '1e400' is not finite",
         1,
         "1e400,5,,\n"},
        {{"inverse", "-z", "9"}, "1 2 3\n4\n", "<stdin>:2:2: error: no Y", 1, ""},
        {{"forward", "-z", "9", "-d", "itrf", "1", "2"}, "", "unknown datum 'itrf'", 2, ""},
        {{"forward", "-z", "XX", "1", "2"}, "", "unknown zone 'XX'", 2, ""},
        {{"forward", "-z", "0", "1", "2"}, "", "unknown zone '0'", 2, ""},
        {{"forward", "1", "2"}, "", "gexo: give the zone with -z", 2, ""},
        {{"forward", "-z", "9", "1"},
         "",
         "gexo: the values come in pairs (LAT LON); 1 value was given.",
         2,
         ""},
        {{"forward", "-z", "9", "-i", "no-such-file.txt"},
         "",
         "no-such-file.txt: cannot open",
         1,
         ""},
        {{"forward", "-z", "9", "--columns", "Lat2,lon", "-i", file("named.csv").string()},
         "",
         "named.csv:1: error: no latitude column named 'Lat2' in the header (lat, lon)",
         1,
         ""},
    };
    for (const auto& c : cases) {
        // c.input is given on standard input, and rows that follow a bad row must still be
        // processed.
        const result r = run(c.args, c.input);
        EXPECT_EQ(r.status, c.status) << c.message << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos)
            << "wanted: " << c.message << "\ngot: " << r.err;
        if (!c.out.empty()) {
            EXPECT_EQ(r.out, c.out) << c.message;
        }
    }
}

// Bad rows never move or drop good ones: one output line per input line.
TEST_F(Cli, BadRowsKeepTheirPlace) {
    std::string in;
    // Every 7th row, from i = 3 on, is bad, and after each row with i divisible by 11, i = 0
    // included, an empty line and a "# note" line are added.
    for (int i = 0; i < 5000; ++i) {
        char buf[32];
        std::snprintf(buf, sizeof buf, i % 7 == 3 ? "bad %d\n" : "36.%d 140\n", i);
        in.append(buf);
        if (i % 11 == 0) in.append("\n# note\n");
    }
    const result r = run({"forward", "-z", "9", "-j", "3"}, in);
    EXPECT_EQ(r.status, 1);
    // Counting lines on both sides shows that empty and comment lines are echoed too, not dropped.
    EXPECT_EQ(count_lines(r.out), count_lines(in));
    std::istringstream ins(in), outs(r.out);
    std::string a, b;
    while (std::getline(ins, a) && std::getline(outs, b)) {
        // Each output line starts with its input line unchanged, so results are appended and never
        // replace the input text.
        ASSERT_EQ(b.substr(0, a.size()), a);
        if (a.rfind("bad", 0) == 0) {
            EXPECT_EQ(b, a + " nan nan");
        }
    }
    EXPECT_NE(r.err.find("<stdin>:6:1: error: latitude 'bad' is not a number"), std::string::npos)
        << r.err.substr(0, 300);
    EXPECT_NE(r.err.find("rows failed"), std::string::npos);
}

TEST_F(Cli, RoundTripThroughFiles) {
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> lat(20.0, 46.0), dlon(-10.0, 10.0);
    // The header line uses a tab between its two names, and every value is printed with "%.17g",
    // which gives back the exact double under strtod.
    std::string in = "lat\tlon\n";
    std::vector<double> lats, lons;
    for (int i = 0; i < 300000; ++i) {
        lats.push_back(lat(rng));
        lons.push_back(139.83333333333334 + dlon(rng));
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.17g\t%.17g\n", lats.back(), lons.back());
        in += buf;
    }
    spit(file("ll.txt"), in);
    const result f = run({"forward", "-z", "9", "--full", "-r", "-i", file("ll.txt").string(), "-o",
                          file("xy.txt").string()});
    ASSERT_EQ(f.status, 0) << f.err;
    // Single-threaded output is the same text.
    const result f1 = run({"forward", "-z", "9", "--full", "-r", "-j", "1", "-i",
                           file("ll.txt").string(), "-o", file("xy1.txt").string()});
    ASSERT_EQ(f1.status, 0) << f1.err;
    const std::string xy = slurp(file("xy.txt"));
    EXPECT_EQ(slurp(file("xy1.txt")), xy);

    // xy.txt starts with the header line that -r writes, and -H is passed with it to this inverse
    // run.
    const result i = run({"inverse", "-z", "9", "--full", "-r", "-H", "-i", file("xy.txt").string(),
                          "-o", file("back.txt").string()});
    ASSERT_EQ(i.status, 0) << i.err;
    // Everything before the first newline, the header line, is cut off before the numbers are
    // read.
    const auto xyv = numbers(xy.substr(xy.find('\n')));
    const std::string back = slurp(file("back.txt"));
    const auto llv = numbers(back.substr(back.find('\n')));
    ASSERT_EQ(xyv.size(), 2 * lats.size());
    ASSERT_EQ(llv.size(), 2 * lats.size());
    double worst = 0;
    // Only every 97th row is checked bitwise, to keep the test short, while the round trip below
    // covers every row.
    for (std::size_t k = 0; k < lats.size(); k += 97) {
        ASSERT_EQ(bits(xyv[2 * k]), bits(c_gexo(1, 9, lats[k], lons[k], "X"))) << k;
        ASSERT_EQ(bits(xyv[2 * k + 1]), bits(c_gexo(1, 9, lats[k], lons[k], "Y"))) << k;
    }
    for (std::size_t k = 0; k < lats.size(); ++k) {
        worst =
            std::max({worst, std::abs(llv[2 * k] - lats[k]), std::abs(llv[2 * k + 1] - lons[k])});
    }
    // 1e-11 degrees is about a micrometre on the ground.
    EXPECT_LT(worst, 1e-11);
}

// --fast against the exact default: within 1e-8 m at full precision; with 4
// decimals the same text except a last digit where the exact value lies
// within 1e-8 m of the boundary between two roundings.
TEST_F(Cli, FastAgreesWithExactToThePrintedDecimals) {
    std::mt19937_64 rng(12);
    std::uniform_real_distribution<double> lat(20.0, 46.0), dlon(-10.0, 10.0);
    std::string in;
    for (int i = 0; i < 100000; ++i) {
        char buf[64];
        // Nine decimals of degrees, about 0.1 mm on the ground, fix the input, so the exact and
        // fast runs read the same doubles.
        std::snprintf(buf, sizeof buf, "%.9f %.9f\n", lat(rng), 139.83333333333334 + dlon(rng));
        in += buf;
    }
    spit(file("ll.txt"), in);
    const auto out = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {"forward", "-z", "9", "-r", "-i", file("ll.txt").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        const result r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    };
    const std::string exact_full = out({"--full"});
    const std::string fast_full = out({"--full", "--fast"});
    const std::string exact4 = out({});
    const std::string fast4 = out({"--fast"});
    // The fast path must also give the same text whatever the thread count.
    EXPECT_EQ(out({"--fast", "-j", "3"}), out({"--fast", "-j", "1"}));
    // If every bit matched, the test could not tell whether --fast was used at all.
    EXPECT_NE(fast_full, exact_full) << "--fast gave the exact bits: was it used?";

    const auto ef = numbers(exact_full), ff = numbers(fast_full);
    const auto e4 = numbers(exact4), f4 = numbers(fast4);
    // 100000 rows give 200000 values, X and Y for each.
    ASSERT_EQ(ef.size(), 200000u);
    ASSERT_EQ(ff.size(), ef.size());
    ASSERT_EQ(e4.size(), ef.size());
    ASSERT_EQ(f4.size(), ef.size());
    int last_digit = 0;
    for (std::size_t i = 0; i < ef.size(); ++i) {
        ASSERT_LE(std::abs(ff[i] - ef[i]), 1e-8) << i;
        if (f4[i] == e4[i]) continue;
        ++last_digit;
        // Differing 4-decimal texts must be one unit apart. For example, with printed values
        // 100.0000 and 100.0001, the exact value must lie within 1e-8 of 100.00005, the point
        // where rounding turns over.
        EXPECT_NEAR(std::abs(f4[i] - e4[i]), 1e-4, 1e-9) << i;
        // Distance of the exact value from the midpoint of the two printed ones.
        EXPECT_LE(std::abs(ef[i] - 0.5 * (e4[i] + f4[i])), 1e-8) << i;
    }
    std::printf("--fast: %d of %zu values differ in the 4th decimal\n", last_digit, ef.size());
}

// inverse --fast against the exact inverse: within 1e-8 m on the ground at
// full precision; with 9 decimals of degrees the same text except a last
// digit where the exact value lies within 1e-8 m of a rounding boundary.
TEST_F(Cli, FastInverseAgreesWithExactToThePrintedDecimals) {
    std::mt19937_64 rng(13);
    // Grid values up to 300 km north and south and 200 km east and west of the origin, printed to
    // 4 decimals (0.1 mm), are the input.
    std::uniform_real_distribution<double> north(-300000.0, 300000.0), east(-200000.0, 200000.0);
    std::string in;
    for (int i = 0; i < 100000; ++i) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.4f %.4f\n", north(rng), east(rng));
        in += buf;
    }
    spit(file("xy.txt"), in);
    const auto out = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {"inverse", "-z", "9", "-r", "-i", file("xy.txt").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        const result r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    };
    const std::string exact_full = out({"--full"});
    const std::string fast_full = out({"--full", "--fast"});
    const std::string exact9 = out({});
    const std::string fast9 = out({"--fast"});
    EXPECT_EQ(out({"--fast", "-j", "3"}), out({"--fast", "-j", "1"}));
    EXPECT_NE(fast_full, exact_full) << "--fast gave the exact bits: was it used?";

    const auto ef = numbers(exact_full), ff = numbers(fast_full);
    const auto e9 = numbers(exact9), f9 = numbers(fast9);
    ASSERT_EQ(ef.size(), 200000u);
    ASSERT_EQ(ff.size(), ef.size());
    ASSERT_EQ(e9.size(), ef.size());
    ASSERT_EQ(f9.size(), ef.size());
    // 1e-8 m on the ground is 9e-14 degrees of latitude, and of longitude
    // at the equator (more nearer the poles).
    int last_digit = 0;
    for (std::size_t i = 0; i < ef.size(); i += 2) {
        // 6.4e6 / (180/π) is about 111700 m per degree, a round Earth radius that is enough for a
        // 1e-8 m bound.
        const double metres_per_degree = 6.4e6 / 57.29577951308232;
        const double dn = (ff[i] - ef[i]) * metres_per_degree;
        // A degree of longitude shrinks with the cosine of latitude, and dividing by 57.3 turns
        // degrees into radians closely enough here.
        const double de = (ff[i + 1] - ef[i + 1]) * metres_per_degree * std::cos(ef[i] / 57.3);
        ASSERT_LE(std::hypot(dn, de), 1e-8) << i;
    }
    for (std::size_t i = 0; i < ef.size(); ++i) {
        if (f9[i] == e9[i]) continue;
        ++last_digit;
        EXPECT_NEAR(std::abs(f9[i] - e9[i]), 1e-9, 1e-12) << i;
        // 2e-13 degrees is the 1e-8 m ground bound in degrees, with some margin, at about 111700 m
        // per degree.
        EXPECT_LE(std::abs(ef[i] - 0.5 * (e9[i] + f9[i])), 2e-13) << i;
    }
    std::printf("inverse --fast: %d of %zu values differ in the 9th decimal\n", last_digit,
                ef.size());
    // Convergence and scale follow the fast positions.
    const result r = run({"inverse", "-z", "9", "--fast", "-c", "-k", "--full", "1000", "2000"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(numbers(r.out).size(), 4u) << r.out;
}

// The progress bar: only on standard error, only when asked for or when that
// is a terminal, and cleared before a message so the message starts a line.
TEST_F(Cli, ProgressBarStaysOnStandardError) {
    spit(file("good.txt"), "36.1 140.1\n36.2 140.2\n");
    spit(file("bad.txt"), "north 140.3\n");
    const std::vector<std::string> args = {
        "forward", "-z", "9", "-i", file("good.txt").string(), "-i", file("bad.txt").string()};
    const result quiet = run(args); // standard error is a file: no bar
    std::vector<std::string> with_bar = args;
    with_bar.insert(with_bar.end(), {"--progress", "always"});
    const result shown = run(with_bar);

    EXPECT_EQ(shown.status, 1);
    EXPECT_EQ(shown.out, quiet.out);
    // A carriage return would mean the bar was drawn although it was not asked for.
    EXPECT_EQ(quiet.err.find('\r'), std::string::npos) << quiet.err;
    EXPECT_NE(shown.err.find("] 100%"), std::string::npos) << shown.err;
    // "\r\033[K" is a carriage return followed by the ANSI erase-to-end-of-line sequence, which
    // clears the bar so that the message starts at column 1.
    EXPECT_NE(shown.err.find("\r\033[K" + file("bad.txt").string() + ":1:1: error"),
              std::string::npos)
        << shown.err;
    EXPECT_NE(shown.err.find("\r\033[Kgexo: 1 of 3 rows failed"), std::string::npos) << shown.err;
}

TEST_F(Cli, HelpShowsExamples) {
    for (const char* sub : {"forward", "inverse"}) {
        // Help goes to standard output with status 0, and it must show an example line for the
        // same subcommand.
        const result r = run({sub, "--help"});
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("Examples:"), std::string::npos) << sub;
        EXPECT_NE(r.out.find("gexo " + std::string(sub) + " -z 9"), std::string::npos) << sub;
    }
    // Running with no arguments at all is a usage error, with status 2.
    const result none = run({});
    EXPECT_EQ(none.status, 2);
}

} // namespace
