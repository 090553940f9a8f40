// Angles and metres read from text: decimal degrees as strtod reads them,
// texts of any length rounded once, the caller's floating-point environment.
#include "gexo/text.hpp"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

// The one-pass reading of plain decimal degrees gives the correctly rounded
// value, as strtod does, in every notation the general path accepts.
TEST(Angles, DecimalDegreesReadAsStrtodReadsThem) {
    std::mt19937_64 rng(10);
    std::uniform_real_distribution<double> deg(-180.0, 180.0);
    const char* formats[] = {"%.9f", "%.17g", "%.3e", "%.0f", "%.20f"};
    for (int i = 0; i < 100000; ++i) {
        char buf[64];
        std::snprintf(buf, sizeof buf, formats[i % 5], deg(rng));
        double v = 0;
        ASSERT_EQ(gx::parse_angle(buf, gx::angle_axis::longitude, false, v), gx::text_status::ok)
            << buf;
        ASSERT_EQ(v, std::strtod(buf, nullptr)) << buf;
    }
    const struct {
        const char* text;
        gx::text_status status;
        double value;
    } cases[] = {
        {".5", gx::text_status::ok, 0.5},
        {"-.5", gx::text_status::ok, -0.5},
        {"+36.25", gx::text_status::ok, 36.25},
        {"-0", gx::text_status::ok, -0.0},
        {"1e-400", gx::text_status::ok, 0.0},
        {"1e400", gx::text_status::not_finite, 0.0},
        {"-inf", gx::text_status::not_finite, 0.0},
        {"nan", gx::text_status::not_finite, 0.0},
        {"36.1.2", gx::text_status::not_a_number, 0.0},
        {"36-", gx::text_status::not_a_number, 0.0},
        {"0x1p3", gx::text_status::not_a_number, 0.0},
    };
    for (const auto& c : cases) {
        double v = 0;
        EXPECT_EQ(gx::parse_angle(c.text, gx::angle_axis::longitude, false, v), c.status) << c.text;
        if (c.status == gx::text_status::ok) {
            EXPECT_EQ(v, c.value) << c.text;
            EXPECT_EQ(std::signbit(v), std::signbit(c.value)) << c.text;
        }
    }
}

// A value exactly halfway between two doubles goes to the even one; any
// nonzero digit however far after it decides upwards.
TEST(Angles, LongTextsAreRoundedOnce) {
    const double one_up = std::nextafter(1.0, 2.0);
    // 1 + 2^-53, and the same in minutes: 60 * 2^-53 minutes.
    const std::string midpoint = "1.00000000000000011102230246251565404236316680908203125";
    const std::string minutes = "1°00.000000000000006661338147750939242541790008544921875";
    const std::string far = std::string(5000, '0') + "1";
    double v = 0;
    ASSERT_EQ(gx::parse_number(midpoint, v), gx::text_status::ok);
    EXPECT_EQ(v, 1.0);
    ASSERT_EQ(gx::parse_number(midpoint + far, v), gx::text_status::ok);
    EXPECT_EQ(v, one_up);
    ASSERT_EQ(gx::parse_number(midpoint + far + "e0", v), gx::text_status::ok);
    EXPECT_EQ(v, one_up);
    for (const gx::angle_axis ax : {gx::angle_axis::latitude, gx::angle_axis::any}) {
        ASSERT_EQ(gx::parse_angle(minutes + "′", ax, false, v), gx::text_status::ok);
        EXPECT_EQ(v, 1.0);
        ASSERT_EQ(gx::parse_angle(minutes + far + "′", ax, false, v), gx::text_status::ok);
        EXPECT_EQ(v, one_up);
    }
    // A megabyte of digits, in ASCII and in full-width digits.
    const std::string mega(1 << 20, '0');
    ASSERT_EQ(gx::parse_angle("1." + mega + "1", gx::angle_axis::latitude, false, v),
              gx::text_status::ok);
    EXPECT_EQ(v, 1.0);
    ASSERT_EQ(gx::parse_angle("0." + mega + "1°", gx::angle_axis::latitude, false, v),
              gx::text_status::ok);
    EXPECT_EQ(v, 0.0);
    EXPECT_EQ(gx::parse_angle("1" + mega + "°", gx::angle_axis::latitude, false, v),
              gx::text_status::not_finite);
    std::string wide;
    for (int i = 0; i < 100000; ++i)
        wide += "\xEF\xBC\x93"; // ３
    ASSERT_EQ(gx::parse_angle("0:00:00." + wide, gx::angle_axis::latitude, false, v),
              gx::text_status::ok);
    // 0.333...″ is 1/10800 degrees, far from a midpoint between doubles.
    EXPECT_EQ(v, std::strtod("0.0000925925925925925925925925925925925925925926", nullptr));
}

// The value does not depend on the caller's rounding mode, which comes back
// unchanged.
TEST(Angles, TheCallersRoundingModeIsLeftAlone) {
    const char* texts[] = {"36.103774791666666", "36°06′13.58925″", "0.1", "1e-320",
                           "140:05:16.27815"};
    for (const int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        for (const char* t : texts) {
            double nearest = 0, other = 0;
            ASSERT_EQ(gx::parse_angle(t, gx::angle_axis::longitude, false, nearest),
                      gx::text_status::ok);
            std::fesetround(mode);
            const gx::text_status s = gx::parse_angle(t, gx::angle_axis::longitude, false, other);
            const int after = std::fegetround();
            std::fesetround(FE_TONEAREST);
            ASSERT_EQ(s, gx::text_status::ok) << t;
            EXPECT_EQ(other, nearest) << t << " in rounding mode " << mode;
            EXPECT_EQ(after, mode);
        }
    }
}

} // namespace
