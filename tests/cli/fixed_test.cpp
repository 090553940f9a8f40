// The command's number printing against the C library's printf.
#include "fixed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

namespace {

std::string printf_fixed(double v, int decimals) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

std::string ours(double v, int decimals) {
    char buf[gexo_cli::fixed_max_chars + 8];
    char* end = gexo_cli::write_fixed(buf, v, decimals);
    return std::string(buf, end);
}

// v, and the doubles just below and above it.
void expect_same_around(double v, int decimals) {
    for (double w : {std::nextafter(v, -INFINITY), v, std::nextafter(v, INFINITY)}) {
        ASSERT_EQ(ours(w, decimals), printf_fixed(w, decimals))
            << std::hexfloat << w << " with " << decimals << " decimals";
    }
}

TEST(Fixed, SameTextAsPrintfForAnyMagnitude) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> exponent(-20.0, 22.0);
    std::uniform_int_distribution<int> decimals(0, 17);
    for (int i = 0; i < 300000; ++i) {
        const double v = std::pow(10.0, exponent(rng)) * (rng() % 2 == 0 ? 1.0 : -1.0);
        expect_same_around(v, decimals(rng));
    }
}

// Coordinates as the command prints them: metres to 4 decimals, degrees to 9.
TEST(Fixed, SameTextAsPrintfForCoordinates) {
    std::mt19937_64 rng(8);
    std::uniform_real_distribution<double> metres(-2e6, 2e6), degrees(-180.0, 180.0);
    for (int i = 0; i < 300000; ++i) {
        expect_same_around(metres(rng), 4);
        expect_same_around(degrees(rng), 9);
    }
}

// Exact ties: odd / 2^(d+1) times 10^d is an odd number of halves, so the
// rounding to d decimals must go to the even neighbour; and the decimal
// "halfway" values k.xxxx5 that are not exactly halfway in binary.
TEST(Fixed, TiesGoToEvenAndNearTiesGoToTheNearest) {
    std::mt19937_64 rng(9);
    for (int d = 0; d <= 17; ++d) {
        for (int i = 0; i < 4000; ++i) {
            const std::uint64_t odd = (rng() >> (11 + rng() % 53)) | 1;
            const double tie = std::ldexp(static_cast<double>(odd), -(d + 1));
            expect_same_around(tie, d);
            expect_same_around(-tie, d);
            const double k = static_cast<double>(rng() % 100000000);
            expect_same_around((k + 0.5) / std::pow(10.0, d), d);
        }
    }
    EXPECT_EQ(ours(0.125, 2), "0.12");
    EXPECT_EQ(ours(0.375, 2), "0.38");
    EXPECT_EQ(ours(2.5, 0), "2");
    EXPECT_EQ(ours(3.5, 0), "4");
    EXPECT_EQ(ours(1.00005, 4), "1.0001"); // 1.0000500000000000611 in binary
}

TEST(Fixed, EdgesOfTheIntegerPath) {
    const double specials[] = {0.0,
                               -0.0,
                               std::numeric_limits<double>::denorm_min(),
                               std::numeric_limits<double>::min(),
                               std::numeric_limits<double>::max(),
                               -std::numeric_limits<double>::max(),
                               9007199254740992.0,
                               1e15,
                               1e16,
                               0.99995,
                               9.99999999995,
                               999999999999.99995,
                               -0.00004,
                               -0.00005,
                               -0.00006};
    for (double v : specials) {
        for (int d = 0; d <= 17; ++d)
            expect_same_around(v, d);
    }
    // Around the largest value that the integer path takes, 10^16 once scaled.
    for (int d = 0; d <= 17; ++d) {
        expect_same_around(1e16 / std::pow(10.0, d), d);
        expect_same_around(-1e16 / std::pow(10.0, d), d);
    }
    EXPECT_EQ(ours(INFINITY, 4), "inf");
    EXPECT_EQ(ours(-INFINITY, 4), "-inf");
}

} // namespace
