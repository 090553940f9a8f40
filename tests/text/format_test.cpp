// Sexagesimal printing against an exact decimal reference, its carries, and
// its round trip through the angle reader.
#include "gexo/text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

namespace {

using gx::angle_style;
using gx::parse_angle_style;
using gx::to_sexagesimal;
using sexagesimal_parts = gx::sexagesimal;

std::string angle(double v, angle_style s, int decimals) {
    char buf[gx::angle_max_chars];
    const std::string text(buf, gx::format_angle(buf, v, s, decimals));
    EXPECT_EQ(text, gx::format_angle(v, s, decimals)); // the std::string form
    return text;
}

// The reference: |v| in units of 10^-d seconds, rounded half to even, by
// decimal arithmetic on the exact expansion of v that the C library prints
// (every double has a finite decimal expansion, and glibc prints it
// exactly): multiply the digits by 36, move the point d + 2 places.
std::uint64_t reference_units(double v, int d) {
    char buf[1200];
    std::snprintf(buf, sizeof buf, "%.1100f", std::abs(v));
    std::string digits;
    std::size_t point = 0;
    for (const char* p = buf; *p != 0; ++p) {
        if (*p == '.') {
            point = digits.size();
        } else {
            digits += *p;
        }
    }
    // digits * 36, as a decimal string of the same scale.
    std::string product(digits.size() + 2, '0');
    unsigned carry = 0;
    for (std::size_t i = digits.size(); i-- > 0;) {
        const unsigned x = static_cast<unsigned>(digits[i] - '0') * 36 + carry;
        product[i + 2] = static_cast<char>('0' + x % 10);
        carry = x / 10;
    }
    product[1] = static_cast<char>('0' + carry % 10);
    product[0] = static_cast<char>('0' + carry / 10);
    // The value is product with the point after point + 2 digits; times
    // 10^(d+2): the point after point + 2 + d + 2 digits.
    const std::size_t whole = point + 2 + static_cast<std::size_t>(d) + 2;
    std::uint64_t n = 0;
    for (std::size_t i = 0; i < whole; ++i)
        n = n * 10 + static_cast<std::uint64_t>(product[i] - '0');
    const std::string rest = product.substr(whole);
    const std::size_t nonzero = rest.find_first_not_of('0', 1);
    const bool above_half = rest[0] > '5' || (rest[0] == '5' && nonzero != std::string::npos);
    const bool half = rest[0] == '5' && nonzero == std::string::npos;
    if (above_half || (half && n % 2 == 1)) ++n;
    return n;
}

std::uint64_t pow10(int n) {
    std::uint64_t p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

std::uint64_t units_of(const sexagesimal_parts& s, int d) {
    return (s.degrees * 60 + s.minutes) * 60 * pow10(d) + s.second_units;
}

void expect_exact(double v, int d) {
    sexagesimal_parts s;
    ASSERT_TRUE(to_sexagesimal(v, d, s)) << v;
    const std::uint64_t want = reference_units(v, d);
    ASSERT_EQ(units_of(s, d), want) << std::hexfloat << v << " with " << d << " decimals";
    ASSERT_LT(s.minutes, 60u);
    ASSERT_LT(s.second_units, 60 * pow10(d));
    ASSERT_EQ(s.negative, v < 0 && want != 0);
}

TEST(Format, RoundedOnceFromTheExactBinaryValue) {
    std::mt19937_64 rng(12);
    std::uniform_real_distribution<double> deg(-180.0, 180.0);
    std::uniform_int_distribution<int> dec(0, 9);
    for (int i = 0; i < 20000; ++i)
        expect_exact(deg(rng), dec(rng));
    // Small angles, as convergences are, with up to the most decimals.
    std::uniform_real_distribution<double> small(-1.9, 1.9);
    std::uniform_int_distribution<int> all_decimals(0, gx::max_second_decimals);
    for (int i = 0; i < 20000; ++i)
        expect_exact(std::ldexp(small(rng), -static_cast<int>(rng() % 40)), all_decimals(rng));
    for (int i = 0; i < 2000; ++i)
        expect_exact(small(rng), gx::max_second_decimals);
}

// The doubles around every boundary where the seconds carry into the minutes
// and the minutes into the degrees, and around the ties of the last digit.
TEST(Format, CarriesAtMinuteAndDegreeBoundaries) {
    std::mt19937_64 rng(13);
    for (int i = 0; i < 3000; ++i) {
        const int d = static_cast<int>(rng() % 8);
        const double deg = static_cast<double>(rng() % 180);
        const double min = static_cast<double>(rng() % 60);
        const double boundary = deg + min / 60.0;
        double v = boundary;
        for (int k = 0; k < 4; ++k)
            v = std::nextafter(v, 0.0);
        for (int k = 0; k < 9; ++k, v = std::nextafter(v, 1000.0))
            expect_exact(v, d);
        // A value half a unit of the last decimal below the next minute.
        const double below = boundary - 0.5 / (3600.0 * static_cast<double>(pow10(d)));
        for (double w : {std::nextafter(below, 0.0), below, std::nextafter(below, 1000.0)})
            expect_exact(w, d);
    }
}

TEST(Format, PrintedForms) {
    const double v = 36.0 + 6.0 / 60 + 13.58925 / 3600;
    const struct {
        double value;
        angle_style style;
        int decimals;
        const char* text;
    } cases[] = {
        {v, angle_style::dms, 5, "36°06′13.58925″"},
        {v, angle_style::colon, 5, "36:06:13.58925"},
        {v, angle_style::packed, 5, "360613.58925"},
        {v, angle_style::dms, 2, "36°06′13.59″"},
        {v, angle_style::dms, 0, "36°06′14″"},
        {-v, angle_style::dms, 3, "-36°06′13.589″"},
        {-v, angle_style::packed, 3, "-360613.589"},
        // 59.999996″ to 5 decimals carries into the minute, and 59′60″ into the degree.
        {36.0 + 6.0 / 60 + 59.999996 / 3600, angle_style::dms, 5, "36°07′00.00000″"},
        {140.0 + 59.0 / 60 + 59.9999996 / 3600, angle_style::colon, 6, "141:00:00.000000"},
        {140.0 + 59.0 / 60 + 59.9999996 / 3600, angle_style::colon, 7, "140:59:59.9999996"},
        {140.0 + 59.0 / 60 + 59.9999996 / 3600, angle_style::packed, 5, "1410000.00000"},
        // Packed without leading zeros: minutes and seconds, seconds alone.
        {(8.0 + 59.91864 / 60) / 60, angle_style::packed, 5, "859.91864"},
        {-(8.0 + 59.91864 / 60) / 60, angle_style::packed, 5, "-859.91864"},
        {-(8.0 + 59.91864 / 60) / 60, angle_style::dms, 5, "-0°08′59.91864″"},
        {3.5 / 3600, angle_style::packed, 1, "3.5"},
        {0.0, angle_style::dms, 5, "0°00′00.00000″"},
        {-0.0, angle_style::packed, 2, "0.00"},
        // Rounds to zero: no sign.
        {-1e-12, angle_style::dms, 5, "0°00′00.00000″"},
        {-1e-300, angle_style::colon, 2, "0:00:00.00"},
        // Ties of the exact binary value go to even: 0.5″ = 1/7200° is not a
        // double, but 2^-10 degrees = 3.515625″ is, and so is its half unit.
        {std::ldexp(1.0, -10), angle_style::packed, 5, "3.51562"},
        {std::ldexp(3.0, -10), angle_style::packed, 5, "10.54688"},
        // Not an angle that can be split: the number as it is.
        {NAN, angle_style::dms, 5, "nan"},
        {INFINITY, angle_style::packed, 5, "inf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(angle(c.value, c.style, c.decimals), c.text) << c.value;
    }
}

// What is printed reads back through the angle reader to the value within
// half a unit of the last decimal of the seconds.
TEST(Format, ReadsBackThroughTheCommandsReader) {
    std::mt19937_64 rng(14);
    std::uniform_real_distribution<double> deg(-179.0, 179.0);
    for (int i = 0; i < 20000; ++i) {
        const double v = deg(rng);
        const int d = static_cast<int>(rng() % 10);
        const double half = 0.5 / (3600.0 * static_cast<double>(pow10(d)));
        for (angle_style s : {angle_style::dms, angle_style::colon, angle_style::packed}) {
            const std::string text = angle(v, s, d);
            double back = 0;
            ASSERT_EQ(
                gx::parse_angle(text, gx::angle_axis::longitude, s == angle_style::packed, back),
                gx::text_status::ok)
                << text;
            ASSERT_LE(std::abs(back - v), half * (1 + 1e-9) + 1e-13) << text << " from " << v;
        }
    }
}

TEST(Format, StyleNames) {
    EXPECT_EQ(parse_angle_style("dms"), angle_style::dms);
    EXPECT_EQ(parse_angle_style("colon"), angle_style::colon);
    EXPECT_EQ(parse_angle_style("packed"), angle_style::packed);
    EXPECT_EQ(parse_angle_style("decimal"), angle_style::decimal);
    EXPECT_FALSE(parse_angle_style("DMS2"));
    sexagesimal_parts s;
    EXPECT_FALSE(to_sexagesimal(1.0, 16, s));
    EXPECT_FALSE(to_sexagesimal(1.0, -1, s));
    EXPECT_FALSE(to_sexagesimal(3e9, 2, s));
}

} // namespace
