// The grammar of angles: every spelling accepted gives its one value, every
// other is an error, never a different number.
#include "angles.h"
#include "cli_run.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using gexo_cli::axis;
using gexo_cli::parse_angle;
using gexo_cli::parse_status;
using namespace gexo_test;

std::uint64_t bits(double v) {
    return std::bit_cast<std::uint64_t>(v);
}

// 36°06′13.5″ and 36°30′ as doubles (the nearest to their exact values).
const double dms = 36.10375;
const double half = 36.5;

TEST(AngleGrammar, AcceptedSpellings) {
    const struct {
        const char* text;
        axis ax;
        double value;
    } cases[] = {
        // decimal degrees
        {"36.5", axis::latitude, half},
        {"-36.5", axis::latitude, -half},
        {"+36.5", axis::latitude, half},
        {".5", axis::latitude, 0.5},
        {"36.", axis::latitude, 36.0},
        {"3.65e1", axis::latitude, half},
        {"36.5N", axis::latitude, half},
        {"36.5S", axis::latitude, -half},
        {"N36.5", axis::latitude, half},
        {"S 36.5", axis::latitude, -half},
        {"36.5 S", axis::latitude, -half},
        {"140.5E", axis::longitude, 140.5},
        {"W140.5", axis::longitude, -140.5},
        {"1E", axis::longitude, 1.0},
        {"1E1", axis::longitude, 10.0}, // an exponent, not a letter
        // marks, in order
        {"36°06′13.5″", axis::latitude, dms},
        {"36°06'13.5\"", axis::latitude, dms},
        {"36°06'13.5''", axis::latitude, dms},
        {"36°06’13.5”", axis::latitude, dms},
        {"36d06m13.5s", axis::latitude, dms},
        {"36度06分13.5秒", axis::latitude, dms},
        {"36d06′13.5秒", axis::latitude, dms},
        {"36° 06′ 13.5″", axis::latitude, dms},
        {"36°06′13.5", axis::latitude, dms}, // the last mark left out
        {"36°30′", axis::latitude, half},
        {"36°30", axis::latitude, half},
        {"36°29.999999999999999999999′", axis::latitude, half},
        {"36°", axis::latitude, 36.0},
        {"36.5°", axis::latitude, half},
        {"-36°30′", axis::latitude, -half},
        {"36°30′S", axis::latitude, -half},
        {"36°06′13.5″S", axis::latitude, -dms},
        {"S36°06′13.5", axis::latitude, -dms},
        {"36d06m13.5sS", axis::latitude, -dms},
        {"140°30′E", axis::longitude, 140.5},
        // colons
        {"36:06:13.5", axis::latitude, dms},
        {"36:30", axis::latitude, half},
        {"36：30", axis::latitude, half},
        {"0:30S", axis::latitude, -0.5},
        {"S0:30", axis::latitude, -0.5},
        {"-0:30", axis::latitude, -0.5},
        {"140:30W", axis::longitude, -140.5},
        // any number of digits: the value is still rounded once
        {"0:0:0.000000000000000000000000000000036", axis::latitude, 1e-35},
        {"100000000000000000000:30", axis::longitude, 1e20},
        {"36:06:13.50000000000000000000000000000000000000001", axis::latitude, dms},
    };
    for (const auto& c : cases) {
        double v = 0;
        ASSERT_EQ(parse_angle(c.text, c.ax, false, v), parse_status::ok) << c.text;
        EXPECT_EQ(bits(v), bits(c.value)) << c.text << " gave " << v;
    }
    // Packed: DDDMMSS.sss.
    const struct {
        const char* text;
        axis ax;
        double value;
    } packed[] = {
        {"360613.5", axis::latitude, dms},    {"363000", axis::latitude, half},
        {"-363000", axis::latitude, -half},   {"363000S", axis::latitude, -half},
        {"1403000E", axis::longitude, 140.5}, {"3000", axis::latitude, 0.5},
    };
    for (const auto& c : packed) {
        double v = 0;
        ASSERT_EQ(parse_angle(c.text, c.ax, true, v), parse_status::ok) << c.text;
        EXPECT_EQ(bits(v), bits(c.value)) << c.text;
    }
}

TEST(AngleGrammar, RejectedSpellings) {
    const struct {
        const char* text;
        axis ax;
        bool packed;
        parse_status status;
    } cases[] = {
        // marks out of order, repeated or skipped
        {"36°13″", axis::latitude, false, parse_status::marks_out_of_order},
        {"36″06′13°", axis::latitude, false, parse_status::marks_out_of_order},
        {"36s06d13m", axis::latitude, false, parse_status::marks_out_of_order},
        {"36′", axis::latitude, false, parse_status::marks_out_of_order},
        {"36°06°", axis::latitude, false, parse_status::marks_out_of_order},
        {"36°06''", axis::latitude, false, parse_status::marks_out_of_order},
        // hemisphere letters: the axis's, one, not with a sign
        {"W36", axis::latitude, false, parse_status::wrong_hemisphere},
        {"36E", axis::latitude, false, parse_status::wrong_hemisphere},
        {"140N", axis::longitude, false, parse_status::wrong_hemisphere},
        {"140:30S", axis::longitude, false, parse_status::wrong_hemisphere},
        {"-36N", axis::latitude, false, parse_status::sign_and_hemisphere},
        {"N-36", axis::latitude, false, parse_status::sign_and_hemisphere},
        {"N36S", axis::latitude, false, parse_status::sign_and_hemisphere},
        {"+36S", axis::latitude, false, parse_status::sign_and_hemisphere},
        {"n36", axis::latitude, false, parse_status::not_a_number},
        {"36.5s", axis::latitude, false, parse_status::marks_out_of_order},
        {"36d06m13S", axis::latitude, false, parse_status::last_mark_missing},
        {"36°30S", axis::latitude, false, parse_status::last_mark_missing},
        // parts and separators
        {"36.5°30′", axis::latitude, false, parse_status::fraction_not_last},
        {"36:29.5:30", axis::latitude, false, parse_status::fraction_not_last},
        {"36:06′13″", axis::latitude, false, parse_status::not_a_number},
        {"36°06:13", axis::latitude, false, parse_status::not_a_number},
        {"36:", axis::latitude, false, parse_status::not_a_number},
        {"36::30", axis::latitude, false, parse_status::not_a_number},
        {"36: 30", axis::latitude, false, parse_status::not_a_number},
        {"36 °", axis::latitude, false, parse_status::not_a_number},
        {"36:06:13:5", axis::latitude, false, parse_status::not_a_number},
        {"36°06′13″5", axis::latitude, false, parse_status::not_a_number},
        {"36D06M13S", axis::latitude, false, parse_status::not_a_number},
        {"3e1°", axis::latitude, false, parse_status::not_a_number},
        {"°30′", axis::latitude, false, parse_status::not_a_number},
        {"36,5", axis::latitude, false, parse_status::not_a_number},
        {"- 36", axis::latitude, false, parse_status::not_a_number},
        {"--36", axis::latitude, false, parse_status::not_a_number},
        {"0x1p3", axis::latitude, false, parse_status::not_a_number},
        {"", axis::latitude, false, parse_status::not_a_number},
        {"N", axis::latitude, false, parse_status::not_a_number},
        // ranges and values
        {"36:60", axis::latitude, false, parse_status::minutes_range},
        {"36°06′60″", axis::latitude, false, parse_status::seconds_range},
        {"nan", axis::latitude, false, parse_status::not_finite},
        {"-inf", axis::longitude, false, parse_status::not_finite},
        {"1e400", axis::latitude, false, parse_status::not_finite},
        // packed: one plain number
        {"36°30′", axis::latitude, true, parse_status::not_a_number},
        {"3.6e5", axis::latitude, true, parse_status::not_a_number},
        {"366000", axis::latitude, true, parse_status::minutes_range},
        {"W363000", axis::latitude, true, parse_status::wrong_hemisphere},
    };
    for (const auto& c : cases) {
        double v = 0;
        EXPECT_EQ(parse_angle(c.text, c.ax, c.packed, v), c.status) << c.text;
    }
}

// The spellings that were read as another number are bad rows now, with a
// message, and the row keeps its place.
TEST_F(Cli, AnglesOutsideTheGrammarAreBadRows) {
    const struct {
        const char* row;
        const char* message;
    } cases[] = {
        {"36°13″ 140", "latitude '36°13″' has its unit marks out of order"},
        {"36″06′13° 140", "latitude '36″06′13°' has its unit marks out of order"},
        {"36s06d13m 140", "latitude '36s06d13m' has its unit marks out of order"},
        {"W36 140", "latitude 'W36' has a longitude's hemisphere letter"},
        {"36 N140", "longitude 'N140' has a latitude's hemisphere letter"},
        {"-36S 140", "latitude '-36S' has more than one sign or hemisphere letter"},
    };
    for (const auto& c : cases) {
        const result r = run({"forward", "-z", "9"}, std::string(c.row) + "\n");
        EXPECT_EQ(r.status, 1) << c.row;
        EXPECT_EQ(r.out, std::string(c.row) + " nan nan\n");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // A trailing letter in colon form counts: south, as with the marks.
    const result colon = run({"forward", "-z", "9", "0:30S", "140"});
    const result marks = run({"forward", "-z", "9", "0°30′S", "140"});
    const result sign = run({"forward", "-z", "9", "--", "-0.5", "140"});
    EXPECT_EQ(colon.status, 0) << colon.err;
    EXPECT_EQ(colon.out, sign.out);
    EXPECT_EQ(marks.out, sign.out);
}

} // namespace
